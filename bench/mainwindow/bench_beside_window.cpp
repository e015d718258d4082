// The print preview of every customer and the contact export of as many
// contact records, as the window runs them: read and laid out (or
// written) beside the window with progress and a stop, then the preview
// shown. For each it prints the longest stall of the window's event loop
// (a timer ticking every 2 ms on the GUI thread; goal: 50 ms or less)
// beside the same work done straight on the window's thread, whose wall
// time is the stall the window would have; and the ratio of the wall
// times (the price of the work beside).
//
//   bench_beside_window [--engine sqlite|postgresql] [--customers N] [--runs R] [--db FILE] [--pgdb NAME]
//
// With VOMARK_STALL_LOG=<file> the window's stalls go there too, each with
// the event that took the longest in it, as the program logs them.
//
// Data: bench/data/CustomerGenerator (default 100,000 customers), with one
// contact record a customer added once, kept between runs in FILE
// (SQLite) or database NAME on the server of VOMARK_TEST_PG.
#include "bench/data/BenchClientView.h"
#include "bench/data/BenchSize.h"
#include "bench/data/RawSql.h"
#include "bench/data/StallMeter.h"
#include "core/export/PrintBinding.h"
#include "core/export/PrintStatements.h"
#include "core/records/ContactStore.h"
#include "platform/database/Query.h"
#include "platform/database/ServerWait.h"
#include "platform/report/ReportLayout.h"
#include "platform/report/ReportTemplateFormat.h"
#include "platform/system/Clock.h"
#include "platform/system/StallLog.h"
#include "platform/ui/ProgressBeside.h"
#include "platform/ui/ServerWaits.h"
#include "platform/ui/report/ReportPreview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vm;

namespace {

struct Options : CustomerBenchOptions {
  int runs = 3;
};

report::ReportTemplate listTemplate() {
  report::ReportTemplateFormat format(PrintCatalog());
  report::ReportTemplate out;
  const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/report/01客户列表.fr3");
  if (!format.read(path, &out)) qFatal("%s: %s", qPrintable(path), qPrintable(format.errorString()));
  return out;
}

Session admin(const CustomerSpec& spec) {
  Session s;
  s.IsSystem = true;
  s.Range = 10;
  s.UserID = QStringLiteral("U1");
  s.UserFilter = OwnerFilter(spec);
  return s;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

QByteArray loadAverage() {
  QFile f(QStringLiteral("/proc/loadavg"));
  return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').mid(0, 3).join(' ') : QByteArray("?");
}

struct Figures {
  std::vector<double> besideWall, besideStall, directWall;
  void print(const char* what) const {
    const double beside = median(besideWall), direct = median(directWall);
    std::printf(
        "%s: beside the window %.1f ms, longest stall %.1f ms (max %.1f; goal <= 50); "
        "on the window's thread %.1f ms (its stall); ratio %.2f\n",
        what, beside, median(besideStall), *std::max_element(besideStall.begin(), besideStall.end()), direct,
        beside / direct);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InstallServerWaits();
  StartStallLogFromEnvironment();
  Options o;
  if (vmbench::SmokeRun()) {
    o.spec.customers = 300;
    o.runs = 1;
  }
  const bool parsed = o.parse(
      app.arguments(),
      [&o](const QString& a, const QString& v) {
        if (a != QLatin1String("--runs")) return 0;
        o.runs = std::max(1, v.toInt());
        return 2;
      },
      vmbench::SmokeRun() ? QStringLiteral("vomark-bench-beside-%1.db")
                          : QStringLiteral("/tmp/vomark-bench-beside-%1.db"),
      QStringLiteral("vmbench_beside_%1"));
  if (!parsed) {
    std::fprintf(stderr,
                 "usage: bench_beside_window [--engine sqlite|postgresql] [--customers N] [--runs R] "
                 "[--db FILE] [--pgdb NAME]\n");
    return 2;
  }
  std::unique_ptr<Database> db = GeneratedCustomerDatabase(
      o, [](Database& d) { return QueryScalar(d, QStringLiteral("SELECT count(*) FROM CONTACT")).toInt() > 0; },
      [](Database& d) {
        RawExec(d, QStringLiteral("INSERT INTO CONTACT(ContactID,ClientID,InputDate,ContactBeginTime,ContactType,"
                                  "ContactMode,ContactAddress,ContactContent,ContactCourse,NextTaskMatter,Remark) "
                                  "SELECT 'C' || ClientID, ClientID, '2024-05-01 10:30:00', '2024-05-01 10:30:00', "
                                  "'销售促进', '电话', '杭州市西湖区', '谈了价格和交货期', '继续联系', '发送合同', "
                                  "'备注' FROM CLIENTINFO"));
      });
  const int contacts = QueryScalar(*db, QStringLiteral("SELECT count(*) FROM CONTACT")).toInt();
  std::printf("engine %s, %d customers, %d contact records\n", o.engineName(), o.spec.customers, contacts);

  const Session session = admin(o.spec);
  const QString printSql = PrintAllStatement(session) + QStringLiteral(" ORDER BY ClientSName");
  const QString exportSql = ContactExportSql(ContactExportMode::All, {}, {}, session);
  const report::ReportTemplate chosen = listTemplate();
  const QDate today = Clock::currentDate();
  QTemporaryDir dir;
  QWidget window;
  window.resize(1000, 700);
  window.show();
  QCoreApplication::processEvents();
  {
    StallMeter idle;
    idle.start();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::printf("idle event loop for 3 s: longest stall %.1f ms (load %s)\n", idle.stopMs(), loadAverage().constData());
  }

  Figures preview, exporting;
  int pages = 0;
  for (int run = 0; run < o.runs; ++run) {
    // The preview as the print window opens it: rows and layout beside the
    // window, then the preview shown (it draws its visible pages) and closed.
    {
      StallMeter stall;
      QElapsedTimer t;
      stall.start();
      t.start();
      report::ReportPages laid;
      RunWithProgress({&window, QStringLiteral("打印预览"), QStringLiteral("正在准备打印预览 ..."), db.get()},
                      [&](const BesideProgress& progress) {
                        const report::ReportData data =
                            ReadPrintRows(*db, printSql, [&](int rows) { return progress(rows, 0); });
                        laid = report::LayoutReport(chosen, data, today,
                                                    [&](int done) { return progress(done, int(data.rows.size())); });
                      });
      pages = int(laid.pages.size());
      {
        report::ReportPreview shown(chosen, std::move(laid), QStringLiteral("客户列表"), &window);
        QTimer::singleShot(300, &shown, &QDialog::accept);
        shown.exec();
      }
      preview.besideWall.push_back(t.nsecsElapsed() / 1e6 - 300);
      preview.besideStall.push_back(stall.stopMs());
    }
    // The yardsticks run as the program did before: in place, with no
    // waiter between the window's thread and the engine.
    SetServerWaiter({});
    {
      QElapsedTimer t;
      t.start();
      const report::ReportData data = ReadPrintRows(*db, printSql);
      const report::ReportPages laid = report::LayoutReport(chosen, data, today);
      preview.directWall.push_back(t.nsecsElapsed() / 1e6);
    }
    // The contact export as the contact page runs it.
    {
      StallMeter stall;
      QElapsedTimer t;
      stall.start();
      t.start();
      ContactExportOutcome out;
      RunWithProgress({&window, QStringLiteral("导出联系记录"), QStringLiteral("正在导出联系记录 ..."), db.get()},
                      [&](const BesideProgress& progress) {
                        out = ExportContactRecords(*db, exportSql, dir.filePath(QStringLiteral("a.xlsx")),
                                                   [&](int rows) { return progress(rows, 0); });
                      });
      exporting.besideWall.push_back(t.nsecsElapsed() / 1e6);
      exporting.besideStall.push_back(stall.stopMs());
      if (!out.ok() || out.rows != contacts) qFatal("export: %d rows, %s", out.rows, qPrintable(out.error));
    }
    {
      QElapsedTimer t;
      t.start();
      const ContactExportOutcome out = ExportContactRecords(*db, exportSql, dir.filePath(QStringLiteral("b.xlsx")));
      exporting.directWall.push_back(t.nsecsElapsed() / 1e6);
      if (!out.ok()) qFatal("export: %s", qPrintable(out.error));
    }
    InstallServerWaits();
  }
  std::printf("%d runs (medians); the preview has %d pages\n", o.runs, pages);
  preview.print("print preview");
  exporting.print("contact export");
  return 0;
}
