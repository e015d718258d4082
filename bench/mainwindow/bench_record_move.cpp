// A record move in "所有记录" on a large customer base: the current row of
// the real customer view moved by one row (Down), by a page (PageDown) and
// by a page back up from the end (PageUp after Ctrl+End), with the record
// editor of the main window showing each record, beside the same work done
// the best way:
//   - the reads of a move by the engine alone, on a connection of their own,
//     each statement prepared once and run per record (SQLite's C API;
//     libpq's PQexecPrepared): the record's row by its key through the
//     view's statement, its bookkeeping date and its owner's name with
//     department;
//   - the paint alone: the grid and the editor's page painted again with
//     nothing changed.
// It prints per move the time of the key press itself (the move, the
// reads, the editor filled), of the press with its paint, the yardstick and
// the ratio, the longest stall, and the statements the move sent on the
// window's connection (PostgreSQL: the messages libpq sent, each one round
// trip; SQLite: the statements stepped) with their texts.
//
//   bench_record_move [--engine sqlite|postgresql] [--customers N] [--db FILE] [--pgdb NAME] [--moves N]
//
// Works on a copy of bench_view_million's data (FILE, default
// /tmp/vomark-bench-<n>.db; database NAME, default vmbench_<n>, copied as a
// template, so nobody may be connected to it) in which every record has its
// bookkeeping row, as records saved in the program have; the copy is removed
// at the end.
#include "bench/data/BenchClientView.h"
#include "bench/data/BenchDatabase.h"
#include "bench/data/StallMeter.h"
#include "core/app/AppState.h"
#include "core/app/ProgramOptions.h"
#include "core/database/DataModule.h"
#include "core/database/DatabaseHelpers.h"
#include "core/users/LoginAuth.h"
#include "core/view/CustomerQuery.h"
#include "mainwindow/editor/RecordEditor.h"
#include "mainwindow/frame/MainWindow.h"
#include "mainwindow/view/CustomerGrid.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/database/Dataset.h"
#include "platform/database/Query.h"
#include "platform/files/AppPaths.h"
#include "platform/system/SystemHelpers.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace vm;

namespace {

// The shared options and "--moves N".
struct Options : CustomerBenchOptions {
  int moves = 200;

  bool parse(const QStringList& args) {
    const bool ok = CustomerBenchOptions::parse(args, [this](const QString& a, const QString& v) {
      if (a != QLatin1String("--moves")) return 0;
      moves = v.toInt();
      return 2;
    });
    return ok && moves > 0;
  }
};

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
double worst(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

void waitFor(const std::function<bool()>& done, int limitMs = 600000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

void settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The copy of the shared data the benchmark works on, gone with it.
class DataCopy {
 public:
  DataCopy(const Options& o) : m_engine(o.engine) {
    if (o.engine == DbEngine::SQLite) {
      m_settings =
          BenchSettings(o.engine, QStringLiteral("/tmp/move-bench-%1-%2.db").arg(o.spec.customers).arg(getpid()), {});
      QFile::remove(m_settings.database);
      QString error;
      auto source = Database::open(BenchSettings(o.engine, o.file, {}), &error);
      if (!source || BenchCustomerCount(*source) != o.spec.customers)
        qFatal("%s does not hold %d customers: run bench_view_million first", qPrintable(o.file), o.spec.customers);
      source.reset();
      // Whole in its main file once nobody writes it (no write-ahead log left).
      if (QFileInfo(o.file + QStringLiteral("-wal")).size() > 0) qFatal("%s has a write-ahead log", qPrintable(o.file));
      if (!QFile::copy(o.file, m_settings.database)) qFatal("cannot copy %s", qPrintable(o.file));
    } else {
      m_settings = BenchSettings(o.engine, {}, QStringLiteral("move_bench_%1_%2").arg(o.spec.customers).arg(getpid()));
      m_server = Database::open(BenchPgSettings(QStringLiteral("postgres")));
      if (!m_server) qFatal("no server");
      m_server->execute(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(m_settings.database, o.pgName));
    }
  }
  ~DataCopy() {
    if (m_engine == DbEngine::SQLite) {
      for (const char* tail : {"", "-wal", "-shm"}) QFile::remove(m_settings.database + QLatin1String(tail));
    } else {
      m_server->execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_settings.database));
    }
  }
  const ConnectionSettings& settings() const { return m_settings; }

 private:
  DbEngine m_engine;
  ConnectionSettings m_settings;
  std::unique_ptr<Database> m_server;
};

// Every record gets its bookkeeping row; the administrator sees the
// generated owners' customers.
void prepareCopy(Database& db) {
  db.execute(QStringLiteral("INSERT INTO CLIENTMAIN(CMID, LastModifyDate, Frequency) SELECT ClientID, ?, 1 "
                            "FROM CLIENTINFO"),
             {QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9))});
  db.execute(QStringLiteral("ANALYZE CLIENTMAIN"));
  const QString module = QueryScalar(db, QStringLiteral("SELECT RightModuleID FROM RightUser WHERE UserID = "
                                                        "(SELECT ID FROM Employee WHERE IsSystem = 1)"))
                             .toString();
  Query owners(db);
  owners.open(QStringLiteral("SELECT DISTINCT UserID FROM CLIENTINFO"));
  QStringList ids;
  while (owners.next()) ids << owners.value(0).toString();
  for (const QString& owner : ids)
    db.execute(QStringLiteral("INSERT INTO RightQuery(QueryID, ModuleID, UserID) VALUES(?, ?, ?)"),
               {NewGuidText(), module, owner});
}

// The statements a connection sends, as its engine reports them.
class StatementCounter {
 public:
  explicit StatementCounter(Database& db) : m_db(db) {}
  ~StatementCounter() { stop(); }
  void start() {
    m_texts.clear();
    m_count = 0;
    const QVariant h = m_db.handle().driver()->handle();
    if (m_db.engine() == DbEngine::SQLite) {
      m_sqlite = *static_cast<sqlite3* const*>(h.constData());
      sqlite3_trace_v2(
          m_sqlite, SQLITE_TRACE_STMT,
          [](unsigned, void* self, void* stmt, void*) {
            static_cast<StatementCounter*>(self)->note(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
            return 0;
          },
          this);
    } else {
      m_pg = *static_cast<PGconn* const*>(h.constData());
      m_trace = std::tmpfile();
      PQtrace(m_pg, m_trace);
      PQsetTraceFlags(m_pg, PQTRACE_SUPPRESS_TIMESTAMPS);
    }
  }
  void stop() {
    if (m_sqlite) sqlite3_trace_v2(m_sqlite, 0, nullptr, nullptr);
    m_sqlite = nullptr;
    if (m_pg) {
      PQuntrace(m_pg);
      m_pg = nullptr;
      std::rewind(m_trace);
      char line[4096];
      // "F <length> Query "<text>"": one message the client sent, one round trip.
      while (std::fgets(line, sizeof line, m_trace)) {
        const std::string l(line);
        const size_t q = l.find("\tQuery\t");
        if (l.rfind("F\t", 0) == 0 && q != std::string::npos) note(l.substr(q + 7).c_str());
      }
      std::fclose(m_trace);
      m_trace = nullptr;
    }
  }
  int count() const { return m_count; }
  // The statements by their text, values cut off, with how often each came.
  void print(int moves) const {
    for (const auto& [text, n] : m_texts) std::printf("    %6.2f a move  %s\n", double(n) / moves, text.c_str());
  }

 private:
  void note(const char* sql) {
    ++m_count;
    QString text = QString::fromUtf8(sql ? sql : "").trimmed();
    // Qt's names for prepared statements vary; an EXECUTE's values are cut off.
    static const QRegularExpression name(QStringLiteral("qpsqlpstmt_[0-9a-f]+"));
    text.replace(name, QStringLiteral("qpsqlpstmt_N"));
    if (text.startsWith(QLatin1String("\"EXECUTE "))) text = text.left(text.indexOf(u'('));
    if (text.size() > 150) text = text.left(150) + QStringLiteral("…");
    ++m_texts[text.toStdString()];
  }

  Database& m_db;
  sqlite3* m_sqlite = nullptr;
  PGconn* m_pg = nullptr;
  FILE* m_trace = nullptr;
  int m_count = 0;
  std::map<std::string, int> m_texts;
};

// The reads of a move done the best way, on a connection of their own: each
// statement prepared once, run per record.
class EngineReads {
 public:
  EngineReads(Database& db, const QString& viewSql) : m_db(db) {
    const QStringList texts = {
        m_db.translate(QStringLiteral("SELECT * FROM (%1) vm_w WHERE vm_w.ClientID = ?").arg(viewSql)),
        m_db.translate(QStringLiteral("SELECT LastModifyDate FROM CLIENTMAIN WHERE (CMID = ?)")),
        m_db.translate(QStringLiteral("SELECT Employee.Name, Dept.DeptName FROM Dept, Employee "
                                      "WHERE Dept.DeptID = Employee.DeptID AND Employee.ID = ?")),
    };
    const QVariant h = m_db.handle().driver()->handle();
    for (int i = 0; i < texts.size(); ++i) {
      if (m_db.engine() == DbEngine::SQLite) {
        m_sqlite = *static_cast<sqlite3* const*>(h.constData());
        const QByteArray text = texts[i].toUtf8();
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_sqlite, text.constData(), -1, &st, nullptr) != SQLITE_OK)
          qFatal("prepare: %s", sqlite3_errmsg(m_sqlite));
        m_statements.push_back(st);
      } else {
        m_pg = *static_cast<PGconn* const*>(h.constData());
        QString withPlace = texts[i];
        withPlace.replace(withPlace.lastIndexOf(u'?'), 1, QStringLiteral("$1"));
        const QByteArray text = withPlace.toUtf8();
        PGresult* r = PQprepare(m_pg, ("bench_move_" + std::to_string(i)).c_str(), text.constData(), 1, nullptr);
        if (PQresultStatus(r) != PGRES_COMMAND_OK) qFatal("prepare: %s", PQerrorMessage(m_pg));
        PQclear(r);
      }
    }
  }
  ~EngineReads() {
    for (sqlite3_stmt* st : m_statements) sqlite3_finalize(st);
  }
  // The three reads for the record `id` owned by `owner`; the time of each
  // is added to `ms`.
  void read(const QString& id, const QString& owner, std::vector<double>* ms) {
    const QByteArray values[] = {id.toUtf8(), id.toUtf8(), owner.toUtf8()};
    for (int i = 0; i < 3; ++i) {
      QElapsedTimer t;
      t.start();
      if (m_sqlite) {
        sqlite3_stmt* st = m_statements[i];
        sqlite3_bind_text(st, 1, values[i].constData(), values[i].size(), SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW)
          for (int c = 0, n = sqlite3_column_count(st); c < n; ++c) m_sink += sqlite3_column_bytes(st, c);
        sqlite3_reset(st);
      } else {
        const char* param = values[i].constData();
        PGresult* r = PQexecPrepared(m_pg, ("bench_move_" + std::to_string(i)).c_str(), 1, &param, nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK) qFatal("read: %s", PQerrorMessage(m_pg));
        for (int row = 0; row < PQntuples(r); ++row)
          for (int c = 0; c < PQnfields(r); ++c) m_sink += PQgetlength(r, row, c);
        PQclear(r);
      }
      ms[i].push_back(t.nsecsElapsed() / 1e6);
    }
  }

 private:
  Database& m_db;
  sqlite3* m_sqlite = nullptr;
  PGconn* m_pg = nullptr;
  std::vector<sqlite3_stmt*> m_statements;
  qint64 m_sink = 0;
};

void press(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent e(QEvent::KeyPress, key, modifiers);
  QCoreApplication::sendEvent(w, &e);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  Options o;
  if (!o.parse(app.arguments())) {
    std::fprintf(stderr,
                 "usage: bench_record_move [--engine sqlite|postgresql] [--customers N] [--db FILE] [--pgdb NAME] "
                 "[--moves N]\n");
    return 2;
  }
  QElapsedTimer made;
  made.start();
  DataCopy copy(o);
  {
    auto db = Database::open(copy.settings());
    if (!db) qFatal("cannot open the copy");
    prepareCopy(*db);
  }
  std::printf("engine %s, %d customers: copy made in %.1f s\n", o.engineName(),
              o.spec.customers, made.elapsed() / 1000.0);

  QTemporaryDir folder;
  SetProgramFolderOverride(folder.path());
  AppFolder = ProgramFolder();
  SetInternetConnectedOverride(false);
  ProgramOptions = ProgramOptionsRecord{};
  ProgramOptions.IsSortSeach = false;
  auto dm = std::make_unique<DataModule>();
  dm->attach(Database::open(copy.settings()));
  DM = dm.get();
  DbConnected = true;
  {
    const QString admin =
        QueryScalar(*DM->ADOCM, QStringLiteral("SELECT ID FROM Employee WHERE IsSystem = 1")).toString();
    LoginAccount account;
    if (!AuthenticateLogin(*DM->ADOCM, admin, QString(), &account)) qFatal("no administrator login");
    ApplyLogin(*DM->ADOCM, account, QStringLiteral("管理员"));
  }
  auto window = std::make_unique<MainWindow>();
  Fmain = window.get();
  window->FEditor->makePage(window->FEditor->TabSheetPerson);
  window->FEditor->makePage(window->FEditor->TabSheetCompany);
  window->resize(1280, 880);
  window->show();
  settle(1500);
  CustomerView* view = window->FClientView;
  QTableView* grid = view->cxGDB;
  bool counted = false;
  QObject::connect(view, &CustomerView::countDone, [&counted] { counted = true; });
  view->OpenNode(AllRecordsNode());
  waitFor([&] { return counted; });
  settle(500);
  grid->setFocus();

  std::unique_ptr<Database> engineConn = DM->ADOCM->clone();
  EngineReads engine(*engineConn, BuildClientQuery(*DM->ADOCM, AllRecordsNode(), CurrentSession));
  StatementCounter statements(*DM->ADOCM);
  Dataset* list = DM->QryViewClient;
  QWidget* page = window->PageControlM->currentWidget();

  const auto moves = [&](const char* what, int key, const std::function<void()>& before) {
    before();
    settle(300);
    std::vector<double> own, painted, reads, paints, each[3];
    std::vector<std::pair<QString, QString>> shown;
    std::vector<std::pair<double, double>> slow;  // presses over 50 ms: start (monotonic s), ms
    StallMeter stall;
    stall.start();
    statements.start();
    for (int i = 0; i < o.moves; ++i) {
      QElapsedTimer t;
      t.start();
      timespec at{};
      clock_gettime(CLOCK_MONOTONIC, &at);
      press(grid, key);
      own.push_back(t.nsecsElapsed() / 1e6);
      if (own.back() > 50) slow.emplace_back(at.tv_sec + at.tv_nsec / 1e9, own.back());
      QCoreApplication::processEvents();
      painted.push_back(t.nsecsElapsed() / 1e6);
      shown.emplace_back(list->text(QStringLiteral("ClientID")), list->text(QStringLiteral("UserID")));
    }
    statements.stop();
    const double stallMs = stall.stopMs();
    for (const auto& [id, owner] : shown) {
      QElapsedTimer t;
      t.start();
      engine.read(id, owner, each);
      reads.push_back(t.nsecsElapsed() / 1e6);
      t.start();
      grid->viewport()->repaint();
      page->repaint();
      paints.push_back(t.nsecsElapsed() / 1e6);
    }
    const double yard = median(reads) + median(paints);
    std::printf(
        "%-24s press %7.2f ms (worst %7.2f)   with its paint %7.2f ms (worst %7.2f)   engine's reads %6.2f ms"
        " + paint alone %6.2f ms   ratio %5.2f   longest stall %6.1f ms\n",
        what, median(own), worst(own), median(painted), worst(painted), median(reads), median(paints),
        median(painted) / std::max(yard, 0.001), stallMs);
    std::printf("%-24s engine's reads: the row %.2f ms, the date %.2f ms, the owner %.2f ms\n", what, median(each[0]),
                median(each[1]), median(each[2]));
    std::printf("%-24s %.2f statements sent on the window's connection a move%s:\n", what,
                double(statements.count()) / o.moves, o.engine == DbEngine::PostgreSQL ? " (round trips)" : "");
    statements.print(o.moves);
    // For matching with a profile of the process (perf --clockid=monotonic).
    for (const auto& [at, ms] : slow) std::printf("%-24s a press of %.1f ms at %.6f\n", what, ms, at);
    std::fflush(stdout);
  };
  const auto top = [&] { press(grid, Qt::Key_Home, Qt::ControlModifier); };
  moves("Down (one row)", Qt::Key_Down, top);
  moves("PageDown (a page)", Qt::Key_PageDown, top);
  moves("PageUp from the end", Qt::Key_PageUp, [&] {
    // The current record stays by its key when the whole list comes: among
    // rows that sort alike it may then not be the very last. A press that
    // came while the list was still reading on is given again.
    const auto atEnd = [&] {
      return !view->model()->canFetchMore({}) && grid->currentIndex().row() >= view->model()->rowCount() - 40;
    };
    for (int attempt = 0; attempt < 10 && !atEnd(); ++attempt) {
      press(grid, Qt::Key_End, Qt::ControlModifier);
      waitFor(atEnd, 20000);
    }
    if (!atEnd()) qFatal("Ctrl+End did not reach the end");
    std::printf("at the end: pressing PageUp\n");
    std::fflush(stdout);
    // VM_MOVE_PAUSE=<s>: time to attach a profiler to the pages up.
    settle(qEnvironmentVariableIntValue("VM_MOVE_PAUSE") * 1000);
  });

  window.reset();
  Fmain = nullptr;
  DM = nullptr;
  dm.reset();
  engineConn.reset();
  SetProgramFolderOverride({});
  return 0;
}
