// "自动添加分组" on a large customer base, beside the engine alone.
//
//   bench_auto_groups [--engine sqlite|postgresql] [--customers N] [--runs R] [--db FILE] [--pgdb NAME]
//
// Data: bench/data/CustomerGenerator, generated once into FILE (SQLite;
// default /tmp/vomark-bench-autogroups-<n>.db) or database NAME on the
// server of VOMARK_TEST_PG (default vmbench_autogroups_<n>), then given
// work for the command once: 2,000 group texts naming groups that do not
// exist yet ("自动分组N/下级"), one record in 16 without a text, and half of
// the records out of every group. That state is kept in side tables, and
// every run starts from it again, because the command writes.
//
// For each run it prints the command's wall time as the user waits for it
// (from the menu to the end of the command; the tree's refill after it is
// timed apart), the longest stall of the event loop (a timer ticking every
// 2 ms on the GUI thread) during the command and during the refill, and
// the engine doing the same work the best way it can: the same reads and
// writes as set-based statements in one transaction, no GUI; and the ratio.
#include "bench/data/BenchClientView.h"
#include "bench/data/RawSql.h"
#include "bench/data/StallMeter.h"
#include "core/app/AppState.h"
#include "core/database/DataModule.h"
#include "core/database/Schema.h"
#include "initdb/InstallerSchema.h"
#include "mainwindow/grouptree/GroupTreePanel.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

using namespace vm;

namespace {


// Runs the event loop until `done` holds (checked every millisecond) or
// `limitMs` passed.
void waitFor(const std::function<bool()>& done, int limitMs = 600000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

struct Options : CustomerBenchOptions {
  int runs = 3;
};

bool parse(const QStringList& args, Options* o) {
  const bool read = o->parse(
      args,
      [o](const QString& a, const QString& v) {
        if (a != QLatin1String("--runs")) return 0;
        o->runs = v.toInt();
        return 2;
      },
      QStringLiteral("/tmp/vomark-bench-autogroups-%1.db"), QStringLiteral("vmbench_autogroups_%1"));
  return read && o->runs > 0;
}

// A record without a group text.
QString emptyText(const QString& column) { return QStringLiteral("(%1 IS NULL OR %1 = '')").arg(column); }

// The group name of a ClassView text in the engine's own SQL.
QString leadingName(DbEngine engine, const QString& column) {
  if (engine == DbEngine::PostgreSQL) return QStringLiteral("split_part(%1, '/', 1)").arg(column);
  return QStringLiteral("CASE WHEN instr(%1, '/') > 0 THEN substr(%1, 1, instr(%1, '/') - 1) ELSE %1 END")
      .arg(column);
}

// An installed database holding the generated customers and the work for
// the command.
std::unique_ptr<Database> prepareDatabase(const Options& o) {
  return GeneratedCustomerDatabase(
      o, [](Database& db) { return db.hasTable(QStringLiteral("BENCH_AG_LINKS")); },
      [](Database& db) {
        // The generator's texts name its own groups; these name new ones. The
        // last character of a key is a hex digit of the record's number.
        const QString lastChar = QStringLiteral("substr(%1, length(%1), 1)");
        RawExec(db, QStringLiteral("BEGIN"));
        RawExec(db, QStringLiteral("UPDATE CLIENTINFO SET ClassView = CASE WHEN %1 = '0' THEN '' "
                                   "ELSE '自动' || ClassView || '/下级' END")
                        .arg(lastChar.arg(QLatin1String("ClientID"))));
        RawExec(db, QStringLiteral("DELETE FROM CLASSRECORD WHERE %1 IN ('1','2','3','4','5','6','7','8')")
                        .arg(lastChar.arg(QLatin1String("CID"))));
        RawExec(db, QStringLiteral("CREATE TABLE BENCH_AG_LINKS (CLASSID int, CID varchar(64))"));
        RawExec(db, QStringLiteral("INSERT INTO BENCH_AG_LINKS SELECT CLASSID, CID FROM CLASSRECORD"));
        RawExec(db, QStringLiteral("CREATE TABLE BENCH_AG_BASE (LastGroup int)"));
        RawExec(db, QStringLiteral("INSERT INTO BENCH_AG_BASE SELECT max(ID) FROM CLASS"));
        RawExec(db, QStringLiteral("COMMIT"));
      });
}

// Back to the state before any run: the generated groups and the links
// kept aside.
void resetWork(Database& db) {
  RawExec(db, QStringLiteral("BEGIN"));
  RawExec(db, QStringLiteral("DELETE FROM CLASS WHERE ID > (SELECT LastGroup FROM BENCH_AG_BASE)"));
  RawExec(db, db.engine() == DbEngine::PostgreSQL ? QStringLiteral("TRUNCATE CLASSRECORD")
                                              : QStringLiteral("DELETE FROM CLASSRECORD"));
  RawExec(db, QStringLiteral("INSERT INTO CLASSRECORD (CLASSID, CID) SELECT CLASSID, CID FROM BENCH_AG_LINKS"));
  RawExec(db, QStringLiteral("COMMIT"));
  if (db.engine() == DbEngine::PostgreSQL) RawExec(db, QStringLiteral("VACUUM ANALYZE CLASSRECORD, CLASS"));
}

struct Outcome {
  int groups = 0;
  int links = 0;
  int linked = 0;  // records in some group
};

Outcome outcome(Database& db) {
  return {RawInt(db, QStringLiteral("SELECT count(*) FROM CLASS")),
          RawInt(db, QStringLiteral("SELECT count(*) FROM CLASSRECORD")),
          RawInt(db, QStringLiteral("SELECT count(DISTINCT CID) FROM CLASSRECORD"))};
}

// The engine alone: the command's reads and writes as set-based statements
// in one transaction.
double engineMs(Database& db) {
  const DbEngine e = db.engine();
  const QString column = QStringLiteral("c.ClassView"), empty = emptyText(column);
  const QString name =
      QStringLiteral("CASE WHEN %1 THEN '未分组记录' ELSE %2 END").arg(empty, leadingName(e, column));
  QElapsedTimer t;
  t.start();
  RawExec(db, QStringLiteral("BEGIN"));
  RawExec(db, QStringLiteral("UPDATE CLASS SET PID = PID WHERE ID = (SELECT min(ID) FROM CLASS)"));
  const int last = std::max(RawInt(db, QStringLiteral("SELECT coalesce(max(ID), 0) FROM CLASS")),
                            RawInt(db, QStringLiteral("SELECT coalesce(max(CLASSID), 0) FROM CLASSRECORD")));
  RawExec(db, QStringLiteral("INSERT INTO CLASS (ID, PID, Caption, ClassSort, RangeRefer) "
                         "SELECT %1 + n.k, 0, n.name, %1 + n.k, 0 FROM ("
                         "SELECT name, row_number() OVER (ORDER BY name) AS k FROM ("
                         "SELECT DISTINCT %2 AS name FROM CLIENTINFO c) d "
                         "WHERE NOT EXISTS (SELECT 1 FROM CLASS g WHERE g.Caption = d.name)) n")
               .arg(last)
               .arg(name));
  RawExec(db, QStringLiteral("DELETE FROM CLASSRECORD WHERE CID IN (SELECT c.ClientID FROM CLIENTINFO c WHERE %1)")
               .arg(empty));
  // The command links the record that made a group even when it is in
  // other groups already: the first record naming it, in reading order.
  const QString firstOfEachName =
      e == DbEngine::PostgreSQL
          ? QStringLiteral("SELECT DISTINCT ON (name) name, ClientID FROM (SELECT %1 AS name, c.ClientID, c.ctid AS t "
                           "FROM CLIENTINFO c WHERE NOT (%2)) x ORDER BY name, t")
          : QStringLiteral("SELECT x.name, c.ClientID FROM (SELECT %1 AS name, min(c.rowid) AS rid FROM CLIENTINFO c "
                           "WHERE NOT (%2) GROUP BY 1) x JOIN CLIENTINFO c ON c.rowid = x.rid");
  RawExec(db, QStringLiteral("INSERT INTO CLASSRECORD (CLASSID, CID) SELECT g.ID, f.ClientID FROM (%1) f "
                         "JOIN CLASS g ON g.Caption = f.name AND g.ID > %2")
               .arg(firstOfEachName.arg(leadingName(e, column), empty))
               .arg(last));
  RawExec(db, QStringLiteral("INSERT INTO CLASSRECORD (CLASSID, CID) SELECT g.ID, c.ClientID FROM CLIENTINFO c "
                         "JOIN CLASS g ON g.Caption = %1 "
                         "WHERE NOT EXISTS (SELECT 1 FROM CLASSRECORD r WHERE r.CID = c.ClientID)")
               .arg(name));
  RawExec(db, QStringLiteral("COMMIT"));
  return t.nsecsElapsed() / 1e6;
}

QByteArray loadAverage() {
  QFile f(QStringLiteral("/proc/loadavg"));
  return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').mid(0, 3).join(' ') : QByteArray("?");
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  Options o;
  if (!parse(app.arguments(), &o)) {
    std::fprintf(stderr,
                 "usage: bench_auto_groups [--engine sqlite|postgresql] [--customers N] [--runs R] [--db FILE] "
                 "[--pgdb NAME]\n");
    return 2;
  }
  std::unique_ptr<Database> db = prepareDatabase(o);
  std::unique_ptr<Database> engineConn = db->clone();
  std::printf("engine %s, %d customers\n", o.engine == DbEngine::SQLite ? "SQLite" : "PostgreSQL", o.spec.customers);

  CurrentUserIsSystem = true;
  CurrentRange = 100;
  CurrentUserName = QStringLiteral("管理员");
  auto dm = std::make_unique<DataModule>();
  dm->attach(std::move(db));
  DM = dm.get();
  auto panel = std::make_unique<GroupTreePanel>();
  panel->resize(300, 800);
  panel->show();
  bool filled = false;
  QObject::connect(panel.get(), &GroupTreePanel::treeFilled, [&] { filled = true; });
  QString status;
  QObject::connect(panel.get(), &GroupTreePanel::statusText, [&](const QString& text) { status = text; });
  // Where the command went longest without reporting progress: on the GUI
  // thread the place of a stall, on a worker the statement to look at.
  QElapsedTimer sinceReport;
  double longestSilence = 0;
  QString silenceAt;
  QPair<int, int> lastReport;
  QObject::connect(panel.get(), &GroupTreePanel::progressChanged, [&](int done, int total) {
    const double ms = sinceReport.nsecsElapsed() / 1e6;
    if (ms > longestSilence) {
      longestSilence = ms;
      silenceAt = QStringLiteral("%1/%2 -> %3/%4").arg(lastReport.first).arg(lastReport.second).arg(done).arg(total);
    }
    lastReport = {done, total};
    sinceReport.start();
  });
  QCoreApplication::processEvents();

  // The machine's own noise: the same meter over an idle loop.
  {
    StallMeter idle;
    idle.start();
    waitFor([] { return false; }, 5000);
    std::printf("idle event loop for 5 s: longest stall %.1f ms (load %s)\n", idle.stopMs(), loadAverage().constData());
  }

  std::vector<double> walls, stalls, fillStalls, engines;
  for (int run = 0; run < o.runs; ++run) {
    resetWork(*engineConn);
    filled = false;
    StallMeter stall;
    double wall = 0, commandStall = 0, stallEnd = 0;
    bool ran = false;
    stall.start();
    QTimer::singleShot(0, [&] {
      QElapsedTimer t;
      t.start();
      sinceReport.start();
      longestSilence = 0;
      lastReport = {-1, -1};
      panel->NAutoAddsortClick(false);
      wall = t.nsecsElapsed() / 1e6;
      commandStall = stall.longestMs();
      stallEnd = stall.longestEndMs();
      ran = true;
    });
    waitFor([&] { return ran; });
    stall.stopMs();
    stall.start();
    waitFor([&] { return filled; });
    const double fillStall = stall.stopMs();
    const Outcome ours = outcome(*engineConn);

    resetWork(*engineConn);
    const double engine = engineMs(*engineConn);
    const Outcome theirs = outcome(*engineConn);
    std::printf("run %d: command %9.1f ms  longest stall %7.1f ms (tree refill after it %6.1f ms)  engine %8.1f ms  "
                "ratio %6.2f\n",
                run + 1, wall, commandStall, fillStall, engine, wall / std::max(engine, 0.001));
    std::printf("       the longest stall ended %.0f ms after the command's start (it ended at %.0f ms)\n", stallEnd,
                wall);
    std::printf("       longest without a progress report %.1f ms (%s)\n", longestSilence, qPrintable(silenceAt));
    std::printf("       %s | groups %d, links %d, records in a group %d; engine: groups %d, links %d, records %d\n",
                qPrintable(status), ours.groups, ours.links, ours.linked, theirs.groups, theirs.links, theirs.linked);
    walls.push_back(wall);
    stalls.push_back(commandStall);
    fillStalls.push_back(fillStall);
    engines.push_back(engine);
  }
  resetWork(*engineConn);
  std::printf("median: command %.1f ms, longest stall %.1f ms (max %.1f), tree refill stall %.1f ms, engine %.1f ms, "
              "ratio %.2f\n",
              median(walls), median(stalls), *std::max_element(stalls.begin(), stalls.end()), median(fillStalls),
              median(engines), median(walls) / std::max(median(engines), 0.001));
  panel.reset();
  DM = nullptr;
  return 0;
}
