// The operation-log viewer on a large log, beside the engine alone.
//
//   bench_log_viewer [--engine sqlite|postgresql] [--rows 500000] [--db FILE] [--pgdb NAME]
//
// The log is generated once into FILE (SQLite; default
// /tmp/vomark-bench-xlog-<n>.db) or database NAME on the server of
// VOMARK_TEST_PG (default vmbench_xlog_<n>) and reused while it holds that
// many rows. Prints the viewer's time from its showing to the first rows
// in its grid beside the engine's own time for the first screen of the same
// statement (SQLite through its C API, PostgreSQL through a cursor's first
// FETCH), and their ratio (the goal: at most 1.5); and the same for
// "查询" on the open window (the statement alone, no window to lay out).
#include "bench/data/BenchDatabase.h"
#include "core/app/AppState.h"
#include "core/database/DataModule.h"
#include "core/database/Schema.h"
#include "core/rights/OperationLog.h"
#include "dialogs/tools/OperationLogWindow.h"
#include "initdb/InstallerSchema.h"
#include "platform/database/DatasetModel.h"
#include "platform/database/Query.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vm;

namespace {

constexpr int kRuns = 15;

struct Options {
  DbEngine engine = DbEngine::SQLite;
  int rows = 500000;
  QString file;
  QString pgName;
};

int logRows(Database& db) {
  try {
    return db.hasTable(QStringLiteral("XLOG")) ? QueryScalar(db, QStringLiteral("SELECT count(*) FROM XLOG")).toInt()
                                               : -1;
  } catch (const DbError&) {
    return -1;
  }
}

std::unique_ptr<Database> prepareDatabase(const Options& o) {
  const ConnectionSettings s = BenchSettings(o.engine, o.file, o.pgName);
  QString error;
  std::unique_ptr<Database> db = Database::open(s, &error);
  if (db && logRows(*db) == o.rows) return db;
  db.reset();
  db = RecreateBenchDatabase(s);
  InstallTables(*db);
  UpgradeDatabase(*db, CreateMissingTables(*db));
  db->execute(QStringLiteral("DELETE FROM XLOG"));
  // The fixture, written by the engine itself.
  QSqlQuery q(db->handle());
  const QString fill =
      QStringLiteral(
          "INSERT INTO XLOG(WriteDate, Operator, Remark) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
          "SELECT i + 1 FROM n WHERE i < %1) SELECT %2, 'user' || (i % 20), 'remark number ' || i FROM n")
          .arg(o.rows)
          .arg(o.engine == DbEngine::SQLite ? QStringLiteral("datetime('now')") : QStringLiteral("now()"));
  if (!q.exec(fill)) qFatal("fill: %s", qPrintable(q.lastError().text()));
  return db;
}

// The engine reads as many rows as the viewer read for its first screen.
double engineFirstScreenMs(Database& db, const QString& sql, int screenRows) {
  const QString text = db.translate(sql);
  qint64 sink = 0;
  QElapsedTimer t;
  t.start();
  if (db.engine() == DbEngine::SQLite) {
    sqlite3* h = *static_cast<sqlite3* const*>(db.handle().driver()->handle().constData());
    sqlite3_stmt* st = nullptr;
    const QByteArray utf8 = text.toUtf8();
    if (sqlite3_prepare_v2(h, utf8.constData(), -1, &st, nullptr) != SQLITE_OK)
      qFatal("prepare: %s", sqlite3_errmsg(h));
    for (int read = 0; read < screenRows && sqlite3_step(st) == SQLITE_ROW; ++read)
      for (int c = 0, n = sqlite3_column_count(st); c < n; ++c) sink += sqlite3_column_bytes(st, c);
    sqlite3_finalize(st);
  } else {
    QSqlQuery q(db.handle());
    q.setForwardOnly(true);
    const auto run = [&](const QString& s) {
      if (!q.exec(s)) qFatal("%s: %s", qPrintable(s.left(60)), qPrintable(q.lastError().text()));
    };
    run(QStringLiteral("BEGIN"));
    run(QStringLiteral("DECLARE bench_screen NO SCROLL CURSOR FOR ") + text);
    run(QStringLiteral("FETCH %1 FROM bench_screen").arg(screenRows));
    while (q.next())
      for (int c = 0, n = q.record().count(); c < n; ++c) sink += q.value(c).toString().size();
    run(QStringLiteral("CLOSE bench_screen"));
    run(QStringLiteral("COMMIT"));
  }
  const double ms = t.nsecsElapsed() / 1e6;
  if (sink < 0) std::printf("%lld\n", static_cast<long long>(sink));
  return ms;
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
  const QStringList args = app.arguments();
  for (int i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == QLatin1String("--engine"))
      o.engine = args[i + 1] == QLatin1String("postgresql") ? DbEngine::PostgreSQL : DbEngine::SQLite;
    else if (args[i] == QLatin1String("--rows"))
      o.rows = args[i + 1].toInt();
    else if (args[i] == QLatin1String("--db"))
      o.file = args[i + 1];
    else if (args[i] == QLatin1String("--pgdb"))
      o.pgName = args[i + 1];
  }
  if (o.file.isEmpty()) o.file = QStringLiteral("/tmp/vomark-bench-xlog-%1.db").arg(o.rows);
  if (o.pgName.isEmpty()) o.pgName = QStringLiteral("vmbench_xlog_%1").arg(o.rows);

  std::unique_ptr<Database> db = prepareDatabase(o);
  std::unique_ptr<Database> engineConn = db->clone();
  DataModule dm;
  dm.attach(std::move(db));
  DM = &dm;
  const QString sql = OperationLogSql(o.engine);

  std::vector<double> ours, searches, theirs;
  int screenRows = 0;
  for (int run = 0; run < kRuns; ++run) {
    auto* log = new OperationLogWindow;
    QElapsedTimer t;
    t.start();
    log->show();  // opens the log
    while (log->model()->rowCount() == 0) QCoreApplication::processEvents();
    log->model()->index(0, 0).data();
    ours.push_back(t.nsecsElapsed() / 1e6);
    screenRows = log->model()->rowCount();
    // "查询" with an empty box: the same statement again, the window up.
    t.restart();
    log->btnSeachClick();
    while (log->model()->rowCount() == 0) QCoreApplication::processEvents();
    log->model()->index(0, 0).data();
    searches.push_back(t.nsecsElapsed() / 1e6);
    delete log;
    dm.qrylog->close();
    theirs.push_back(engineFirstScreenMs(*engineConn, sql, screenRows));
  }
  const double a = median(ours), c = median(searches), b = median(theirs);
  std::printf(
      "engine %s, %d log rows, first screen %d rows: engine %.2f ms; viewer shown %.2f ms (ratio %.2f), search %.2f ms "
      "(ratio %.2f)\n",
      o.engine == DbEngine::SQLite ? "SQLite" : "PostgreSQL", o.rows, screenRows, b, a, a / std::max(b, 0.001), c,
      c / std::max(b, 0.001));
  return 0;
}
