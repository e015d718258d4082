// The customer view on a large customer base, beside the engine alone.
//
//   bench_view_million [--engine sqlite|postgresql] [--customers 100000|1000000] [--db FILE] [--pgdb NAME]
//                      [--program-folder DIR] [--end-only] [--search-only]
//
// With --program-folder it only makes (or keeps) the data, gives the
// administrator sight of the generated owners' customers and writes
// DIR/dbset.ini pointing at it, for running the program itself on it
// (scripts/measure-stalls).
//
// Data: bench/data/CustomerGenerator (2,000 groups, 20 owners), generated
// once into FILE (SQLite; default /tmp/vomark-bench-<n>.db) or database NAME
// on the server of VOMARK_TEST_PG (default vmbench_<n>) and reused while it
// holds that many customers.
//
// For each opening it prints the view's time to its first screen and to
// its record count beside the engine's own time for the first screen of
// the same statement (first rows through the same index, no count: SQLite
// through its C API, PostgreSQL through a cursor's first FETCH; for the
// key-word searches the faster of the engine's two plans for the same rows
// in the same order: PostgreSQL's cursor or plain statement, SQLite's
// statement with its scan hint or without it), and their ratio; the longest stall of the event loop (a timer ticking every 2 ms
// on the GUI thread) while the view opens and loads, and is left; and the
// resident memory at each step.
//
// The end of "所有记录" in one step (Ctrl+End, and the scroll bar dragged to
// its bottom), once the view has counted the records: the time from the
// request to the last row current and painted (the tail, read by the
// statement turned around) beside the engine's first screen of that
// turned-around statement, and the time to the whole list in place beside
// the engine reading the keys of the same statement to its end (the
// statement cut down to its key, and on SQLite the statement itself stepped
// with only its key read, through the C API; the faster is the yardstick),
// with the peak resident memory and the longest stall. The same for
// Ctrl+End in the broad key-word search 科技, beside the engine's best plan
// for its last rows (the statement turned around with its scan hint or
// without it).
// --end-only skips the other openings; --search-only stops after the
// key-word searches.
#include "bench/data/BenchClientView.h"
#include "bench/data/StallMeter.h"
#include "core/app/AppState.h"
#include "core/app/ProgramOptions.h"
#include "core/database/DataModule.h"
#include "core/database/DatabaseHelpers.h"
#include "core/database/DatabaseSettings.h"
#include "core/database/Schema.h"
#include "core/users/PasswordScramble.h"
#include "core/users/Session.h"
#include "core/view/CustomerQuery.h"
#include "initdb/InstallerSchema.h"
#include "mainwindow/view/CustomerGrid.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/database/Dataset.h"
#include "platform/database/Query.h"
#include "platform/sql/ReversedOrder.h"
#include "tests/support/PeakMemory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollBar>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

using namespace vm;

namespace {

constexpr int kScreenRows = 40;  // rows a grid shows after opening
constexpr int kRuns = 5;

double rssMb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return -1;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Runs the event loop until `done` holds (checked every millisecond) or
// `limitMs` passed; the time it took.
double waitFor(const std::function<bool()>& done, int limitMs = 600000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  return t.nsecsElapsed() / 1e6;
}

// The event loop until the view's result stops growing for `quietMs`.
void settle(Dataset* q, int quietMs = 400) {
  int last = -1;
  QElapsedTimer quiet;
  quiet.start();
  while (quiet.elapsed() < quietMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const int now = q->loadedRowCount();
    if (now != last) {
      last = now;
      quiet.restart();
    }
  }
}

struct Options : CustomerBenchOptions {
  QString programFolder;
  bool endOnly = false;  // only the figures of a move to the end
  bool searchOnly = false;  // only the figures of the key-word searches
};

bool parse(const QStringList& args, Options* o) {
  return o->parse(args, [o](const QString& a, const QString& v) {
    if (a == QLatin1String("--end-only")) return int(o->endOnly = true);
    if (a == QLatin1String("--search-only")) return int(o->searchOnly = true);
    if (a != QLatin1String("--program-folder")) return 0;
    o->programFolder = v;
    return 2;
  });
}

// The last rows compared: a screen and a bit.
constexpr int kLastRows = 26;

struct KeysRun {
  double ms = 0;
  int rows = 0;
  QString lastKey;
  QStringList lastKeys;  // the last kLastRows keys, in order
};

// The engine alone: the first screen of `sql` through its own interface.
class Engine {
 public:
  explicit Engine(Database& db) : m_db(db) {}

  double firstScreenMs(const QString& sql) {
    const QString text = m_db.translate(sql);
    QElapsedTimer t;
    t.start();
    if (m_db.engine() == DbEngine::SQLite)
      sqliteScreen(text.toUtf8());
    else
      cursorScreen(text);
    return t.nsecsElapsed() / 1e6;
  }

 private:
  void sqliteScreen(const QByteArray& text) {
    sqlite3* h = *static_cast<sqlite3* const*>(m_db.handle().driver()->handle().constData());
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, text.constData(), -1, &st, nullptr) != SQLITE_OK)
      qFatal("prepare: %s", sqlite3_errmsg(h));
    for (int read = 0; read < kScreenRows && sqlite3_step(st) == SQLITE_ROW; ++read)
      for (int c = 0, n = sqlite3_column_count(st); c < n; ++c) m_sink += sqlite3_column_bytes(st, c);
    sqlite3_finalize(st);
  }
  void cursorScreen(const QString& text) {
    QSqlQuery q(m_db.handle());
    q.setForwardOnly(true);
    const auto run = [&](const QString& s) {
      if (!q.exec(s)) qFatal("%s: %s", qPrintable(s.left(60)), qPrintable(q.lastError().text()));
    };
    run(QStringLiteral("BEGIN"));
    run(QStringLiteral("DECLARE bench_screen NO SCROLL CURSOR FOR ") + text);
    run(QStringLiteral("FETCH %1 FROM bench_screen").arg(kScreenRows));
    while (q.next())
      for (int c = 0, n = q.record().count(); c < n; ++c) m_sink += q.value(c).toString().size();
    run(QStringLiteral("CLOSE bench_screen"));
    run(QStringLiteral("COMMIT"));
  }

  // The statement run plainly to its end (PostgreSQL), given up once it
  // takes longer than `limitMs`: -1 then.
  double plainScreenMs(const QString& text, double limitMs) {
    QSqlQuery q(m_db.handle());
    q.setForwardOnly(true);
    q.exec(QStringLiteral("SET statement_timeout = %1").arg(static_cast<int>(limitMs) + 1));
    QElapsedTimer t;
    t.start();
    const bool ok = q.exec(text);
    for (int read = 0; ok && read < kScreenRows && q.next(); ++read)
      for (int c = 0, n = q.record().count(); c < n; ++c) m_sink += q.value(c).toString().size();
    const double ms = t.nsecsElapsed() / 1e6;
    q = QSqlQuery(m_db.handle());
    q.exec(QStringLiteral("RESET statement_timeout"));
    return ok ? ms : -1;
  }

  Database& m_db;
  qint64 m_sink = 0;

 public:
  // The first screen of `text` through SQLite's C API, given up once it
  // takes longer than `limitMs`: -1 then.
  double sqliteScreenWithin(const QString& text, double limitMs) {
    struct Limit {
      QElapsedTimer clock;
      double ms;
    } limit{QElapsedTimer(), limitMs};
    limit.clock.start();
    sqlite3_progress_handler(
        sqliteHandle(), 1000,
        [](void* p) {
          auto* l = static_cast<Limit*>(p);
          return l->clock.nsecsElapsed() / 1e6 > l->ms ? 1 : 0;
        },
        &limit);
    sqlite3_stmt* st = nullptr;
    QElapsedTimer t;
    t.start();
    const QByteArray utf8 = text.toUtf8();
    bool ok = sqlite3_prepare_v2(sqliteHandle(), utf8.constData(), -1, &st, nullptr) == SQLITE_OK;
    int rc = SQLITE_ROW;
    for (int read = 0; ok && read < kScreenRows && (rc = sqlite3_step(st)) == SQLITE_ROW; ++read)
      for (int c = 0, n = sqlite3_column_count(st); c < n; ++c) m_sink += sqlite3_column_bytes(st, c);
    const double ms = t.nsecsElapsed() / 1e6;
    ok = ok && (rc == SQLITE_ROW || rc == SQLITE_DONE);
    sqlite3_finalize(st);
    sqlite3_progress_handler(sqliteHandle(), 0, nullptr, nullptr);
    return ok ? ms : -1;
  }

 public:
  // The engine's best plan for the first screen of `sql`, the faster of
  // two plans giving the same rows in the same order (the second is given
  // up once it is slower than the first). PostgreSQL: a cursor (planned for
  // its first rows, never spread over workers) and the plain statement
  // (planned for all its rows, spread over the workers the server allows).
  // SQLite: the statement as written (its hint: the table scanned, what is
  // found sorted) and the same without the hint (the sort column's index
  // walked). -1 in *otherMs: given up, or no second plan.
  double bestScreenMs(const QString& sql, double* firstMs, double* otherMs) {
    *firstMs = firstScreenMs(sql);
    *otherMs = -1;
    if (m_db.engine() == DbEngine::PostgreSQL)
      *otherMs = plainScreenMs(m_db.translate(sql), *firstMs);
    else if (WithoutScanHint(sql) != sql)
      *otherMs = sqliteScreenWithin(m_db.translate(WithoutScanHint(sql)), *firstMs);
    return *otherMs >= 0 ? std::min(*firstMs, *otherMs) : *firstMs;
  }

 public:
  // The keys of `sql` read to its end, the faster of two ways: the
  // statement cut down to its key, and (SQLite) the statement itself with
  // only its key column read. Prints both.
  // The keys of `batch` rows from each of `starts` in the statement's
  // order, read apart from any timing (keeping every key of a million
  // rows would weigh on the figures of memory and time it sits beside).
  std::vector<std::vector<QString>> keysAt(const QString& sql, const QString& key, std::vector<int> starts,
                                           int batch) {
    std::sort(starts.begin(), starts.end());
    std::vector<std::vector<QString>> sets(starts.size());
    QSqlQuery q(m_db.handle());
    q.setForwardOnly(true);
    if (!q.exec(m_db.translate(QStringLiteral("SELECT vm_k.%1 FROM (%2) vm_k").arg(key, sql))))
      qFatal("%s", qPrintable(q.lastError().text()));
    for (int row = 0; q.next(); ++row)
      for (size_t i = 0; i < starts.size(); ++i)
        if (row >= starts[i] && row < starts[i] + batch) sets[i].push_back(q.value(0).toString());
    return sets;
  }

  KeysRun keysToEnd(const QString& sql, const QString& key) {
    const QString keysSql = m_db.translate(QStringLiteral("SELECT vm_k.%1 FROM (%2) vm_k").arg(key, sql));
    const QString full = m_db.translate(sql);
    std::vector<double> cut, whole;
    KeysRun r;
    for (int i = 0; i < 3; ++i) {
      QElapsedTimer t;
      t.start();
      r = m_db.engine() == DbEngine::SQLite ? sqliteKeys(keysSql.toUtf8(), 0) : serverKeys(keysSql);
      cut.push_back(t.nsecsElapsed() / 1e6);
      if (m_db.engine() == DbEngine::SQLite) {
        t.start();
        sqliteKeys(full.toUtf8(), sqliteColumn(full.toUtf8(), key));
        whole.push_back(t.nsecsElapsed() / 1e6);
      }
    }
    r.ms = median(cut);
    std::printf("engine keys to the end: the key alone %.2f ms", r.ms);
    if (!whole.empty()) {
      std::printf(", the whole statement stepped %.2f ms", median(whole));
      r.ms = std::min(r.ms, median(whole));
    }
    std::printf(" (%d rows)\n", r.rows);
    return r;
  }

  // The rows of `keys` read by key the best way the engine can: the same
  // statement as the list's lookup, prepared once (PostgreSQL: a server-side
  // statement taking the keys as one array; SQLite: one compiled statement),
  // then run for each set of keys. Milliseconds of each run.
  std::vector<double> lookups(const QString& selectFrom, const QString& key,
                              const std::vector<std::vector<QString>>& keySets) {
    std::vector<double> ms;
    if (m_db.engine() == DbEngine::SQLite) {
      const int places = 128;
      const QByteArray text = (m_db.translate(selectFrom) + QStringLiteral(" WHERE vm_w.%1 IN (").arg(key) +
                               QStringList(places, QStringLiteral("?")).join(u',') + u')')
                                  .toUtf8();
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(sqliteHandle(), text.constData(), -1, &st, nullptr) != SQLITE_OK)
        qFatal("prepare: %s", sqlite3_errmsg(sqliteHandle()));
      for (const auto& keys : keySets) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < places; ++i) {
          if (i < static_cast<int>(keys.size())) {
            const QByteArray k = keys[i].toUtf8();
            sqlite3_bind_text(st, i + 1, k.constData(), k.size(), SQLITE_TRANSIENT);
          } else {
            sqlite3_bind_null(st, i + 1);
          }
        }
        while (sqlite3_step(st) == SQLITE_ROW)
          for (int c = 0, n = sqlite3_column_count(st); c < n; ++c) m_sink += sqlite3_column_bytes(st, c);
        sqlite3_reset(st);
        ms.push_back(t.nsecsElapsed() / 1e6);
      }
      sqlite3_finalize(st);
      return ms;
    }
    QSqlQuery q(m_db.handle());
    q.setForwardOnly(true);
    const QString prepare = QStringLiteral("PREPARE bench_lookup AS ") + m_db.translate(selectFrom) +
                            QStringLiteral(" WHERE vm_w.%1 = ANY($1)").arg(key);
    if (!q.exec(prepare)) qFatal("%s", qPrintable(q.lastError().text()));
    for (const auto& keys : keySets) {
      QStringList quoted;
      for (const QString& k : keys) quoted << QStringLiteral("\"") + k + u'"';
      const QString execute = QStringLiteral("EXECUTE bench_lookup('{") + quoted.join(u',') + QStringLiteral("}')");
      QElapsedTimer t;
      t.start();
      if (!q.exec(execute)) qFatal("%s", qPrintable(q.lastError().text()));
      while (q.next())
        for (int c = 0, n = q.record().count(); c < n; ++c) m_sink += q.value(c).toString().size();
      ms.push_back(t.nsecsElapsed() / 1e6);
    }
    q.exec(QStringLiteral("DEALLOCATE bench_lookup"));
    return ms;
  }

  QString valueOf(const QString& id, const QString& field) {
    return QueryScalar(m_db, QStringLiteral("SELECT %1 FROM CLIENTINFO WHERE ClientID = ?").arg(field), {id})
        .toString();
  }
  QString sortValueOf(const QString& id) { return valueOf(id, QStringLiteral("ClientSName")); }

 private:
  sqlite3* sqliteHandle() { return *static_cast<sqlite3* const*>(m_db.handle().driver()->handle().constData()); }
  int sqliteColumn(const QByteArray& text, const QString& key) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(sqliteHandle(), text.constData(), -1, &st, nullptr);
    int column = 0;
    for (int c = 0, n = sqlite3_column_count(st); c < n; ++c)
      if (key.compare(QString::fromUtf8(sqlite3_column_name(st, c)), Qt::CaseInsensitive) == 0) column = c;
    sqlite3_finalize(st);
    return column;
  }
  KeysRun sqliteKeys(const QByteArray& text, int column) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(sqliteHandle(), text.constData(), -1, &st, nullptr) != SQLITE_OK)
      qFatal("prepare: %s", sqlite3_errmsg(sqliteHandle()));
    KeysRun r;
    std::vector<std::string> ring(kLastRows);
    while (sqlite3_step(st) == SQLITE_ROW) {
      ring[r.rows % kLastRows].assign(reinterpret_cast<const char*>(sqlite3_column_text(st, column)),
                                      sqlite3_column_bytes(st, column));
      ++r.rows;
    }
    for (int i = std::max(0, r.rows - kLastRows); i < r.rows; ++i)
      r.lastKeys << QString::fromStdString(ring[i % kLastRows]);
    r.lastKey = r.lastKeys.isEmpty() ? QString() : r.lastKeys.last();
    m_sink += static_cast<qint64>(r.lastKey.size());
    sqlite3_finalize(st);
    return r;
  }
  KeysRun serverKeys(const QString& text) {
    QSqlQuery q(m_db.handle());
    q.setForwardOnly(true);
    if (!q.exec(text)) qFatal("%s", qPrintable(q.lastError().text()));
    KeysRun r;
    QStringList ring(kLastRows);
    while (q.next()) {
      ring[r.rows % kLastRows] = q.value(0).toString();
      ++r.rows;
    }
    for (int i = std::max(0, r.rows - kLastRows); i < r.rows; ++i) r.lastKeys << ring[i % kLastRows];
    r.lastKey = r.lastKeys.isEmpty() ? QString() : r.lastKeys.last();
    return r;
  }
};

struct Timing {
  double screen = 0;  // first rows in the grid
  double count = 0;   // the record count shown
};

class Bench {
 public:
  Bench(DataModule* dm, CustomerView* view) : m_dm(dm), m_view(view) {
    QObject::connect(view, &CustomerView::statusPane1Changed, [this](const QString& text) {
      if (!text.contains(QStringLiteral("记录数为"))) return;
      m_countShown = true;
      m_countedNone = text.endsWith(QStringLiteral(": 0"));
    });
  }

  // Runs `open` from the event loop and times its first screen and count.
  Timing time(const std::function<void()>& open) {
    m_countShown = false;
    m_countedNone = false;
    QElapsedTimer t;
    Timing r;
    bool started = false;
    QTimer::singleShot(0, [&] {
      t.start();
      open();
      // The rows are in the grid's model; the next pass of the event loop
      // paints them (timed apart from later work of the loop, such as the
      // dataset's reading ahead).
      if (m_view->model()->rowCount() > 0) r.screen = t.nsecsElapsed() / 1e6;
      started = true;
    });
    waitFor([&] { return started; });
    if (r.screen == 0) {
      // A result without rows (a small data set may hold no 王伟) has no
      // first screen: its count of 0 ends the wait.
      waitFor([&] { return m_view->model()->rowCount() > 0 || (m_countShown && m_countedNone); });
      r.screen = t.nsecsElapsed() / 1e6;
    }
    waitFor([&] { return m_countShown; });
    r.count = t.nsecsElapsed() / 1e6;
    return r;
  }

  void compare(const char* what, const std::function<void()>& open, const QString& sql, Engine& engine,
               bool bestPlan = false) {
    std::vector<double> screens, counts, engines, stalls, cursors, plains;
    for (int i = 0; i < kRuns; ++i) {
      StallMeter stall;
      stall.start();
      const Timing r = time(open);
      stalls.push_back(stall.stopMs());
      screens.push_back(r.screen);
      counts.push_back(r.count);
      settle(m_dm->QryViewClient, 50);
      if (bestPlan) {
        double cursor = 0, plain = 0;
        engines.push_back(engine.bestScreenMs(sql, &cursor, &plain));
        cursors.push_back(cursor);
        plains.push_back(plain);
      } else {
        engines.push_back(engine.firstScreenMs(sql));
      }
    }
    const double ours = median(screens), theirs = median(engines);
    std::printf("%-28s first screen %9.2f ms   count %9.2f ms   engine %8.2f ms   ratio %7.2f   longest stall %7.1f ms   RSS %.0f MB\n",
                what, ours, median(counts), theirs, ours / std::max(theirs, 0.001), median(stalls), rssMb());
    if (bestPlan) {
      const bool pg = m_dm->ADOCM->engine() == DbEngine::PostgreSQL;
      // Runs given up count as slower.
      for (double& p : plains)
        if (p < 0) p = 1e12;
      const double plain = median(plains);
      std::printf("%-28s engine's plans: %s %.2f ms, %s %s\n", what, pg ? "cursor" : "scan and sort", median(cursors),
                  pg ? "plain statement" : "walking the sort index",
                  plain < 1e12 ? qPrintable(QStringLiteral("%1 ms").arg(plain, 0, 'f', 2)) : "slower");
    }
  }

 private:
  DataModule* m_dm;
  CustomerView* m_view;
  bool m_countShown = false;
  bool m_countedNone = false;
};

// The administrator sees the customers of the owners his right module is
// given sight of: all the generated ones.
void showOwnersToAdministrator(Database& db, const CustomerSpec& spec) {
  const QString module = QueryScalar(db, QStringLiteral("SELECT RightModuleID FROM RightUser WHERE UserID = "
                                                        "(SELECT ID FROM Employee WHERE IsSystem = 1)"))
                             .toString();
  for (int o = 0; o < spec.owners; ++o) {
    const QString owner = QStringLiteral("bench-e%1").arg(o);
    if (QueryScalar(db, QStringLiteral("SELECT count(*) FROM RightQuery WHERE ModuleID = ? AND UserID = ?"),
                    {module, owner})
            .toInt() == 0)
      db.execute(QStringLiteral("INSERT INTO RightQuery(QueryID, ModuleID, UserID) VALUES(?, ?, ?)"),
                 {NewGuidText(), module, owner});
  }
}

// The program folder's dbset.ini for the database of `s`.
bool writeDbSettings(const ConnectionSettings& s, const QString& folder) {
  DbSettingsFile f;
  f.engine = EngineName(s.engine);
  f.notView = QStringLiteral("True");  // set up: the program goes straight to its login
  if (s.engine == DbEngine::SQLite) {
    f.dbName = QFileInfo(s.database).absoluteFilePath();
  } else {
    f.serverName = s.port > 0 ? QStringLiteral("%1:%2").arg(s.server).arg(s.port) : s.server;
    f.dbName = s.database;
    f.userId = s.user;
    f.password = EncodePassword(s.password);
    f.loginType = QStringLiteral("False");
  }
  QString error;
  if (!WriteDbSettings(DbSettingsPath(folder), f, &error)) {
    std::fprintf(stderr, "dbset.ini: %s\n", qPrintable(error));
    return false;
  }
  std::printf("%s points at %s\n", qPrintable(DbSettingsPath(folder)), qPrintable(f.dbName));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  Options o;
  if (!parse(app.arguments(), &o)) {
    std::fprintf(stderr,
                 "usage: bench_view_million [--engine sqlite|postgresql] [--customers N] [--db FILE] [--pgdb NAME] [--program-folder DIR] [--end-only] [--search-only]\n");
    return 2;
  }
  std::unique_ptr<Database> db = GeneratedCustomerDatabase(o);
  if (!o.programFolder.isEmpty()) {
    showOwnersToAdministrator(*db, o.spec);
    return writeDbSettings(db->settings(), o.programFolder) ? 0 : 1;
  }
  std::unique_ptr<Database> engineConn = db->clone();
  std::printf("engine %s, %d customers, %d groups, %d owners\n", o.engine == DbEngine::SQLite ? "SQLite" : "PostgreSQL",
              o.spec.customers, o.spec.groups, o.spec.owners);

  AdminClientView admin;
  if (!admin.open(std::move(db), o.spec, QSize(1000, 700))) return 1;
  DataModule* dm = admin.dm.get();
  CustomerView* view = admin.view.get();
  QCoreApplication::processEvents();

  Engine engine(*engineConn);
  Bench bench(dm, view);
  const double rssStart = rssMb();
  const QString allSql = BuildClientQuery(*dm->ADOCM, AllRecordsNode(), CurrentSession) + CurrentOrderBy;

  // Longest stall and memory over one opening of "所有记录" and its loading.
  StallMeter stall;
  stall.start();
  const Timing first = bench.time([&] { view->OpenNode(AllRecordsNode()); });
  settle(dm->QryViewClient);
  const double stallOpen = stall.stopMs();
  const double engineFirst = engine.firstScreenMs(allSql);
  std::printf("%-28s first screen %9.2f ms   count %9.2f ms   engine %8.2f ms   ratio %7.2f\n",
              "所有记录, first opening", first.screen, first.count, engineFirst,
              first.screen / std::max(engineFirst, 0.001));
  const double rssOpen = rssMb();
  std::printf("loaded after opening: %d rows\n", dm->QryViewClient->loadedRowCount());

  if (!o.endOnly) {
  bench.compare(
      "所有记录", [&] { view->OpenNode(AllRecordsNode()); }, allSql, engine);

  const QString keyword = QStringLiteral("王伟");
  KeywordSearch search;
  search.keyword = keyword;
  search.fields = ReadSearchFields(*dm->ADOCM);
  search.orderBy = CurrentOrderBy;
  // The engine's yardstick is the faster of its two plans for these rows
  // (Engine::bestScreenMs), both shown beside it.
  const QString keywordSql = KeywordStatement(search, CurrentSession);
  bench.compare(
      "key word 王伟", [&] { view->BuildViewSql(dm->QryViewClient, keyword); }, keywordSql, engine, true);
  {
    // A broad search: a tenth of the customers, spread over the sort order.
    KeywordSearch broad = search;
    broad.keyword = QStringLiteral("科技");
    bench.compare(
        "key word 科技", [&] { view->BuildViewSql(dm->QryViewClient, broad.keyword); },
        KeywordStatement(broad, CurrentSession), engine, true);
  }
  if (o.searchOnly) return 0;
  {
    QString walk = keywordSql;
    walk.replace(QStringLiteral(" WITH (INDEX(0))"), QString());
    std::vector<double> walks;
    for (int i = 0; i < 3; ++i) walks.push_back(engine.firstScreenMs(walk));
    std::printf("%-28s engine walking the sort column's index: first screen %8.2f ms\n", "key word 王伟",
                median(walks));
  }

  view->OpenNode(AllRecordsNode());
  settle(dm->QryViewClient, 50);
  bench.compare(
      "pinyin tab B", [&] { view->FilterByInitial(QStringLiteral("B")); },
      InitialFilterStatement(CurrentViewSql, QStringLiteral("B"), CurrentOrderBy), engine);
  }

  // The end of "所有记录" in one step: Ctrl+End, and the scroll bar dragged
  // to its bottom, beside the engine reading the statement's keys to the end.
  const QString keyField = QStringLiteral("ClientID");
  const KeysRun engineKeys = engine.keysToEnd(allSql, keyField);
  double engineTail = -1;
  if (const QString reversed = ReversedOrder(allSql); !reversed.isEmpty()) {
    std::vector<double> tails;
    for (int i = 0; i < 3; ++i) tails.push_back(engine.firstScreenMs(reversed));
    engineTail = median(tails);
    std::printf("engine's first screen of the statement turned around: %.2f ms\n", engineTail);
  }
  const auto toEndOf = [&](const char* what, const std::function<void()>& open, const KeysRun& endKeys,
                           double endTail, const std::function<void()>& ask) {
    // As a user would: the count is in the status pane before the move.
    bool counted = false;
    const auto countWatch = QObject::connect(view, &CustomerView::countDone, [&counted] { counted = true; });
    // A small result is read whole and counted at once, with no count to
    // wait for.
    const auto paneWatch = QObject::connect(view, &CustomerView::statusPane1Changed, [&counted](const QString& text) {
      if (text.contains(QStringLiteral("记录数为"))) counted = true;
    });
    open();
    waitFor([&] { return counted; });
    QObject::disconnect(countWatch);
    QObject::disconnect(paneWatch);
    settle(dm->QryViewClient, 50);
    vmtest::ResetPeakMemory();
    StallMeter endStall;
    endStall.start();
    QElapsedTimer clock;
    bool asked = false;
    QTimer::singleShot(0, [&] {
      clock.start();
      ask();
      asked = true;
    });
    QTableView* grid = view->cxGDB;
    double tailMs = -1;
    const auto lastShown = [&] {
      QStringList ids;
      const int rows = view->model()->rowCount();
      for (int row = std::max(0, rows - kLastRows); row < rows; ++row) ids << view->model()->clientIdAt(row);
      return ids;
    };
    QStringList firstPaint;
    waitFor([&] {
      if (!asked) return false;
      if (tailMs < 0 && grid->currentIndex().row() == view->model()->rowCount() - 1) {
        grid->viewport()->repaint();  // the last rows painted
        tailMs = clock.nsecsElapsed() / 1e6;
        firstPaint = lastShown();
      }
      return tailMs >= 0 && !view->model()->canFetchMore({}) && !dm->QryViewClient->readingBehind();
    });
    grid->viewport()->repaint();  // the last rows' values, read by key, painted
    const double ms = clock.nsecsElapsed() / 1e6;
    const double stallMs = endStall.stopMs();
    const int last = view->model()->rowCount() - 1;
    // Every order ends in the key: the last rows are the engine's last
    // rows, at first paint and with the whole list in place.
    const QString lastId = view->model()->clientIdAt(last);
    const QStringList inPlace = lastShown();
    const bool same = last + 1 == endKeys.rows && !lastId.isEmpty() && inPlace == endKeys.lastKeys &&
                      firstPaint == endKeys.lastKeys &&
                      view->model()->data(view->model()->index(last, 0)).toString() ==
                          engine.valueOf(lastId, view->model()->fieldNameOfColumn(0));
    if (!same)
      std::printf("grid's last %d rows at first paint: %s\n  in place: %s\n  engine's of %d: %s\n", kLastRows,
                  qPrintable(firstPaint.join(u' ')), qPrintable(inPlace.join(u' ')), endKeys.rows,
                  qPrintable(endKeys.lastKeys.join(u' ')));
    std::printf("%-28s last row shown %9.2f ms   engine's turned-around first screen %8.2f ms   ratio %6.2f\n", what,
                tailMs, endTail, tailMs / std::max(endTail, 0.001));
    std::printf("%-28s whole list      %9.2f ms   engine keys %8.2f ms   ratio %6.2f   rows %d (%s)   peak RSS %.0f MB"
                "   longest stall %.1f ms\n",
                what, ms, endKeys.ms, ms / std::max(endKeys.ms, 0.001), last + 1,
                same ? "the engine's last 26 rows at first paint and in place" : "NOT the engine's last rows", vmtest::PeakMemory() / 1048576.0,
                stallMs);
  };
  const auto toEnd = [&](const char* what, const std::function<void()>& ask) {
    toEndOf(what, [&] { view->OpenNode(AllRecordsNode()); }, engineKeys, engineTail, ask);
  };
  const auto ctrlEnd = [&] {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QCoreApplication::sendEvent(view->cxGDB, &press);
  };
  {
    // The end of a broad key-word search (a tenth of the customers): its
    // last rows beside the engine's best plan for them, the statement
    // turned around with its scan hint or without it. First, so that the
    // rest works on "所有记录".
    KeywordSearch broad;
    broad.keyword = QStringLiteral("科技");
    broad.fields = ReadSearchFields(*dm->ADOCM);
    broad.orderBy = CurrentOrderBy;
    const QString broadSql = KeywordStatement(broad, CurrentSession);
    const KeysRun broadKeys = engine.keysToEnd(broadSql, keyField);
    double broadTail = -1;
    if (const QString reversed = ReversedOrder(broadSql); !reversed.isEmpty()) {
      double hinted = 0, walk = 0;
      broadTail = engine.bestScreenMs(reversed, &hinted, &walk);
      std::printf("engine's first screen of 科技 turned around: %.2f ms (as written %.2f ms, the other plan %.2f ms)\n",
                  broadTail, hinted, walk);
    }
    toEndOf("Ctrl+End in 科技", [&] { view->BuildViewSql(dm->QryViewClient, broad.keyword); }, broadKeys, broadTail,
            ctrlEnd);
  }
  toEnd("Ctrl+End", ctrlEnd);
  toEnd("scroll bar to its bottom", [&] {
    QScrollBar* bar = view->cxGDB->verticalScrollBar();
    bar->setSliderDown(true);
    bar->setSliderPosition(bar->maximum());
    bar->setSliderDown(false);
  });
  // Scrolling back up from the end: rows read again by key.
  stall.start();
  std::vector<double> presses;
  for (int i = 0; i < 200; ++i) {
    QElapsedTimer press;
    press.start();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
    QCoreApplication::sendEvent(view->cxGDB, &key);
    QCoreApplication::processEvents();
    presses.push_back(press.nsecsElapsed() / 1e6);
  }
  const auto worst = std::max_element(presses.begin(), presses.end());
  std::printf("%-28s a press and its paint: median %.2f ms, worst %.2f ms (press %d of %zu)\n", "PageUp from the end",
              median(presses), *worst, static_cast<int>(worst - presses.begin()) + 1, presses.size());
  settle(dm->QryViewClient);
  const double stallEnd = stall.stopMs();
  const double rssEnd = rssMb();

  // One lookup of the list: a screen far from the rows holding values, read
  // again by key, beside the engine reading as many rows of the list by key
  // (other rows of it, so that neither finds the other's pages cached).
  {
    Dataset* list = dm->QryViewClient;
    const int rows = list->loadedRowCount();
    const int samples = 15, batch = 128;
    const int nameColumn = list->fieldIndex(QStringLiteral("ClientName"));
    std::vector<double> ours;
    std::vector<int> theirStarts;
    for (int i = 0; i < samples; ++i) {
      const int row = rows / 40 + static_cast<int>(static_cast<qint64>(rows) * i / (2 * samples));
      QElapsedTimer t;
      t.start();
      list->valueAt(row, nameColumn);
      ours.push_back(t.nsecsElapsed() / 1e6);
      const int theirs = std::min(rows - batch, row + rows / 2);
      if (theirs >= 0 && theirs + batch <= engineKeys.rows) theirStarts.push_back(theirs);
    }
    const std::vector<std::vector<QString>> keySets = engine.keysAt(allSql, keyField, theirStarts, batch);
    QStringList names, kept;  // the fields the list keeps for a row
    for (const QString& f : view->model()->visibleFields() + QStringList{QStringLiteral("ClientID"),
                                                                         QStringLiteral("ClientName"),
                                                                         QStringLiteral("TextColor")})
      if (!names.contains(f, Qt::CaseInsensitive)) {
        names << f;
        kept << QStringLiteral("vm_w.") + f;
      }
    const std::vector<double> engineLookups = engine.lookups(
        QStringLiteral("SELECT %1 FROM (%2) vm_w").arg(kept.join(QStringLiteral(", ")), BuildClientQuery(*dm->ADOCM, AllRecordsNode(), CurrentSession)),
        keyField, keySets);
    const double a = median(ours), b = median(engineLookups);
    std::printf("%-28s lookup of %d rows by key %8.2f ms (worst %.2f)   engine prepared %8.2f ms (worst %.2f)   ratio %6.2f\n",
                "rows read again", batch, a, *std::max_element(ours.begin(), ours.end()), b,
                engineLookups.empty() ? 0.0 : *std::max_element(engineLookups.begin(), engineLookups.end()),
                a / std::max(b, 0.001));
  }
  stall.start();
  view->OpenClientView();  // closes the client query
  settle(dm->QryViewClient);
  const double stallLeave = stall.stopMs();
  const double rssLeft = rssMb();

  std::printf(
      "longest stall: opening %.1f ms, 200 pages up from the end %.1f ms, leaving %.1f ms\n", stallOpen,
      stallEnd, stallLeave);
  std::printf("RSS: start %.0f MB, after opening %.0f MB, at the end and 200 pages up %.0f MB, after leaving %.0f MB\n", rssStart,
              rssOpen, rssEnd, rssLeft);
  admin.view.reset();
  DM = nullptr;
  return 0;
}
