// The import wizard's step from the file page to the mapping page (reading
// a 100,000-row .xlsx and mapping its columns) beside the spreadsheet
// reader alone reading the same file, by wall clock and peak memory, on
// SQLite and, with VOMARK_TEST_PG set, on PostgreSQL.
//
//   bench_import_wizard [--rows 100000]
//
// With VOMARK_STALL_LOG=<file> the window's stalls go there too, each with
// the event that took the longest in it, as the program logs them.
//
// The database holds as many customers as the file has rows, one in ten
// of them named like a row of the file, so the records page that follows
// (the duplicate check by name and its two lists) is timed too, beside the
// same reader's time as a scale.
//
// The same step with the rows as comma text: the window's longest stall
// while the file is read beside it, against the comma-text reader alone
// (the stall the window had when it read the file on its thread).
//
// Goals: the wizard's step at most twice the reader's time, and at most
// 300 MB above the memory in use before it; the file's read and the records
// page hold the window's event loop no longer than 50 ms at a time.
#include "bench/data/BenchTempDatabases.h"
#include "bench/data/ImportRows.h"
#include "bench/data/WallRatios.h"
#include "core/users/Session.h"
#include "dialogs/import/ImportWizard.h"
#include "platform/database/RowInserter.h"
#include "platform/database/Transaction.h"
#include "platform/files/CommaTextReader.h"
#include "platform/files/SpreadsheetReader.h"
#include "platform/files/SpreadsheetWriter.h"
#include "platform/system/StallLog.h"
#include "tests/support/Builders.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/PeakMemory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>

#include <cstdio>
#include <vector>

using namespace vm;

namespace {

constexpr int kRuns = 3;

QString WriteWorkbook(const QString& path, int rows) {
  SpreadsheetWriter w;
  if (!w.open(path)) qFatal("cannot write the workbook");
  const QStringList& header = ImportBenchHeader();
  w.writeRow(QVariantList(header.begin(), header.end()), true);
  for (int i = 0; i < rows; ++i) {
    const QStringList row = ImportBenchRow(i);
    w.writeRow(QVariantList(row.begin(), row.end()));
  }
  if (!w.close()) qFatal("cannot write the workbook");
  return path;
}

QString WriteCommaText(const QString& path, int rows) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write the comma text");
  QByteArray bytes = ImportBenchHeader().join(QLatin1Char(',')).toUtf8() + "\r\n";
  for (int i = 0; i < rows; ++i) bytes += ImportBenchRow(i).join(QLatin1Char(',')).toUtf8() + "\r\n";
  f.write(bytes);
  return path;
}

QString LoadAverage() {
  QFile f(QStringLiteral("/proc/loadavg"));
  return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2) : QString();
}

// Memory the measured work took beyond what was in use before it, in MB.
struct PeakScope {
  qint64 before = 0;
  PeakScope() {
    malloc_trim(0);
    vmtest::ResetPeakMemory();
    before = vmtest::PeakMemory();
  }
  double megabytes() const { return (vmtest::PeakMemory() - before) / 1048576.0; }
};

void StoreCustomers(Database& db, int rows) {
  Transaction tx(db);
  RowInserter insert(db, QStringLiteral("CLIENTINFO"),
                     {QStringLiteral("ClientID"), QStringLiteral("ClientName"), QStringLiteral("UserID"),
                      QStringLiteral("RangeEdit")});
  for (int i = 0; i < rows; ++i) {
    insert.bind(0, QStringLiteral("K%1").arg(i, 8, 10, QLatin1Char('0')));
    insert.bind(1, QStringLiteral("客户%1").arg(i * 10));
    insert.bind(2, QStringLiteral("U-BENCH"));
    insert.bind(3, 0);
    insert.insert();
  }
  tx.commit();
}

// The longest time the GUI thread spent away from its event loop while it
// lived, from a timer that fires whenever the loop turns.
class StallProbe {
 public:
  StallProbe() {
    m_since.start();
    QObject::connect(&m_tick, &QTimer::timeout, [this] { note(); });
    m_tick.start(0);
  }
  qint64 longestMs() {
    note();
    return m_longest;
  }

 private:
  void note() { m_longest = std::max(m_longest, m_since.restart()); }
  QTimer m_tick;
  QElapsedTimer m_since;
  qint64 m_longest = 0;
};

QString EngineLabel(DbEngine e) {
  return e == DbEngine::SQLite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  StartStallLogFromEnvironment();
  int rows = 100000;
  const QStringList args = app.arguments();
  if (const qsizetype i = args.indexOf(QStringLiteral("--rows")); i > 0 && i + 1 < args.size())
    rows = args[i + 1].toInt();
  QTemporaryDir dir;
  const QString path = WriteWorkbook(dir.filePath(QStringLiteral("in.xlsx")), rows);
  const QString csv = WriteCommaText(dir.filePath(QStringLiteral("in.csv")), rows);
  std::printf("%d rows, %.1f MB workbook, %.1f MB comma text; load %s\n", rows, QFileInfo(path).size() / 1048576.0,
              QFileInfo(csv).size() / 1048576.0, qPrintable(LoadAverage()));

  QMap<QString, std::vector<double>> peaks;
  auto medianPeak = [&peaks](const QString& name) {
    std::vector<double> v = peaks.value(name);
    std::sort(v.begin(), v.end());
    return v.empty() ? -1.0 : v[v.size() / 2];
  };
  for (int run = 0; run < kRuns; ++run) {
    PeakScope peak;
    {
      WallTimer t(QStringLiteral("reader alone"));
      SpreadsheetReader reader;
      if (!reader.open(path) || reader.rowCount() != rows + 1) qFatal("read: %s", qPrintable(reader.errorString()));
    }
    peaks[QStringLiteral("reader alone")].push_back(peak.megabytes());
    WallTimer t(QStringLiteral("comma text reader alone"));
    CommaTextReader reader;
    if (!reader.open(csv) || reader.records().size() != rows + 1) qFatal("read: %s", qPrintable(reader.errorString()));
  }
  // PostgreSQL where VOMARK_TEST_PG names a server.
  std::vector<DbEngine> engines{DbEngine::SQLite};
  if (!qEnvironmentVariableIsEmpty("VOMARK_TEST_PG")) engines.push_back(DbEngine::PostgreSQL);
  for (DbEngine engine : engines) {
    Database& db = BenchTempDatabase(engine, [rows](Database& d) {
                     vmtest::InstallDatabase(d);
                     StoreCustomers(d, rows);
                   }).db();
    Session session;
    // The right to update duplicates: their list takes ticks too.
    session.RightModule = vmtest::AddRightsGroup(db, QStringLiteral("导入员"), {10, 103});
    session.UserID = QStringLiteral("U-BENCH");
    session.Range = 5;
    session.UserFilter = QStringLiteral(" (UserID = 'U-BENCH') ");
    const QString name = QStringLiteral("wizard read and map, ") + EngineLabel(engine);
    for (int run = 0; run < kRuns; ++run) {
      // The wizard closed with its file and lists, on the window's thread.
      struct CloseTimer {
        QElapsedTimer clock;
        ~CloseTimer() {
          if (clock.isValid()) std::printf("  closing the wizard: %.0f ms\n", clock.nsecsElapsed() / 1e6);
        }
      } closing;
      ImportWizard w(db, session);
      w.show();
      w.ListBoxFile->setCurrentRow(0);
      w.btnNext->click();
      w.EditFileName->setText(path);
      PeakScope peak;
      qint64 readStall = 0;
      {
        WallTimer t(name);
        StallProbe probe;
        w.btnNext->click();
        readStall = probe.longestMs();
      }
      std::printf("file page to mapping page (workbook), %s: longest stall %lld ms (goal <= 50 ms: %s); load %s\n",
                  qPrintable(EngineLabel(engine)), static_cast<long long>(readStall),
                  readStall <= 50 ? "met" : "not met", qPrintable(LoadAverage()));
      peaks[name].push_back(peak.megabytes());
      if (w.FPageIndex != 2 || w.table().rowCount() != rows + 1) qFatal("the wizard did not read the file");
      w.btnNext->click();
      qint64 stall = 0;
      {
        WallTimer t(QStringLiteral("records page, ") + EngineLabel(engine));
        StallProbe probe;
        w.btnNext->click();
        stall = probe.longestMs();
      }
      if (w.FPageIndex != 4) qFatal("the wizard did not reach the records page");
      std::printf(
          "records page, %s: longest stall of the window's loop %lld ms (goal <= 50 ms: %s), %d new, %d "
          "duplicates\n",
          qPrintable(EngineLabel(engine)), static_cast<long long>(stall), stall <= 50 ? "met" : "not met",
          w.CListBoxNewRecord->model()->rowCount(), w.CListBoxReportRecord->model()->rowCount());
      peaks[QStringLiteral("records page, ") + EngineLabel(engine)].push_back(peak.megabytes());
      // 全部取消 and 全部选择 on both lists, each with the repaint it causes.
      for (QPushButton* button : {w.BtnNewAS, w.BtnNewAU, w.BtnReportAU, w.BtnReportAS}) {
        StallProbe probe;
        button->click();
        QCoreApplication::processEvents();
        const qint64 ms = probe.longestMs();
        std::printf("  %s %s: longest stall %lld ms (goal <= 50 ms: %s)\n", qPrintable(button->objectName()),
                    qPrintable(button->text()), static_cast<long long>(ms), ms <= 50 ? "met" : "not met");
      }
      w.hide();
      closing.clock.start();
    }
    // The comma text: the read beside the window against the reader on its thread.
    std::vector<qint64> csvStalls;
    const QString csvName = QStringLiteral("wizard read and map (comma text), ") + EngineLabel(engine);
    for (int run = 0; run < kRuns; ++run) {
      ImportWizard w(db, session);
      w.show();
      w.ListBoxFile->setCurrentRow(1);
      w.btnNext->click();
      w.EditFileName->setText(csv);
      {
        WallTimer t(csvName);
        StallProbe probe;
        w.btnNext->click();
        csvStalls.push_back(probe.longestMs());
      }
      if (w.FPageIndex != 2 || w.table().rowCount() != rows + 1) qFatal("the wizard did not read the comma text");
      w.hide();
    }
    std::sort(csvStalls.begin(), csvStalls.end());
    const double alone = MedianWallMs(QStringLiteral("comma text reader alone"));
    std::printf(
        "file page to mapping page (comma text), %s: longest stall median %lld ms (max %lld; goal <= 50 ms: "
        "%s) against the reader alone on the window's thread %.0f ms: %.1fx shorter; load %s\n",
        qPrintable(EngineLabel(engine)), static_cast<long long>(csvStalls[csvStalls.size() / 2]),
        static_cast<long long>(csvStalls.back()), csvStalls[csvStalls.size() / 2] <= 50 ? "met" : "not met", alone,
        alone / std::max<double>(1, csvStalls[csvStalls.size() / 2]), qPrintable(LoadAverage()));
    PrintWallRatio(csvName, QStringLiteral("comma text reader alone"), 2.0);
    PrintWallRatio(name, QStringLiteral("reader alone"), 2.0);
    PrintWallRatio(QStringLiteral("records page, ") + EngineLabel(engine), QStringLiteral("reader alone"), 2.0);
    std::printf("peak from the file page through the records page %.1f MB\n",
                medianPeak(QStringLiteral("records page, ") + EngineLabel(engine)));
    const double mb = medianPeak(name);
    std::printf("%-40s peak %7.1f MB above the memory before (goal <= 300 MB: %s); the reader alone %7.1f MB\n",
                qPrintable(name), mb, mb <= 300 ? "met" : "not met", medianPeak(QStringLiteral("reader alone")));
  }
  return 0;
}
