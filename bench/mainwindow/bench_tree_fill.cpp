// The group-tree fill on a large SQLite database: 100,000 customers, 2,000
// groups in three levels and 20 owners. Measures the whole fill as the user
// waits for it (worker reading plus the GUI thread adding the nodes), the
// longest stall of the GUI thread meanwhile, the worker's reading alone,
// and the raw engine running the same statements and the count statements
// behind the counts the tree shows.
#include "bench/data/BenchSize.h"
#include "core/app/AppState.h"
#include "core/database/DataModule.h"
#include "core/database/DatabaseHelpers.h"
#include "core/database/Schema.h"
#include "initdb/InstallerSchema.h"
#include "mainwindow/grouptree/FillTreeThread.h"
#include "mainwindow/grouptree/GroupTreePanel.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

using namespace vm;

namespace {

// The full run has 100,000 customers. Each customer gets exactly one CLASSRECORD row, so both
// count benchmarks require their per-group counts to add up to this value.
const int kCustomers = vmbench::BenchSize(100000, 300);
// The parent formula in fillBulk places ids 1–50 at the top, 51–300 one level down and the rest
// below that. With a small size such as 40, every group is top-level.
const int kGroups = vmbench::BenchSize(2000, 40);
constexpr int kOwners = 20;

// On failure, the engine's message is copied before sqlite3_free releases it, then thrown. A
// failed BEGIN, UPDATE or COMMIT aborts the fixture.
void exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : "sqlite error";
    sqlite3_free(error);
    throw std::runtime_error(message);
  }
}

// Builds one temporary SQLite database, fills it through the raw engine, then attaches a
// DataModule and sets the session globals so the panel reads as the administrator.
struct Fixture {
  QTemporaryDir dir;
  ConnectionSettings settings;
  std::unique_ptr<DataModule> dm;
  QString adminModule, adminId;

  Fixture() {
    settings.engine = DbEngine::SQLite;
    settings.database = dir.filePath(QStringLiteral("bench.db"));
    auto conn = Database::open(settings);
    InstallTables(*conn);
    UpgradeDatabase(*conn, CreateMissingTables(*conn));
    // The installed schema's rows supply the administrator's module, id and department. fillBulk
    // and params() reuse these values.
    adminModule = QueryScalar(*conn, QStringLiteral("SELECT ModuleID FROM RightModule")).toString();
    adminId = QueryScalar(*conn, QStringLiteral("SELECT ID FROM Employee")).toString();
    const QString dept = QueryScalar(*conn, QStringLiteral("SELECT DeptID FROM Dept")).toString();
    // The schema connection is closed before fillBulk writes through its own raw handle.
    conn.reset();
    fillBulk(dept);

    dm = std::make_unique<DataModule>();
    dm->attach(Database::open(settings));
    // The globals mirror params(): a system user with range 100. The raw fill statements'
    // RangeRefer < 100 filter relies on the same figure.
    DM = dm.get();
    CurrentRightModule = adminModule;
    CurrentUserID = adminId;
    CurrentUserName = QStringLiteral("管理员");
    CurrentUserIsSystem = true;
    CurrentRange = 100;
  }

  // Rows written through the raw engine: the fixture, not the subject.
  void fillBulk(const QString& dept) {
    sqlite3* db = nullptr;
    sqlite3_open(settings.database.toUtf8().constData(), &db);
    // All inserts share this one transaction, committed once at the end.
    exec(db, "BEGIN");
    sqlite3_stmt* st = nullptr;
    // Three levels: 50 top groups, 250 below them, 1,700 below those.
    sqlite3_prepare_v2(db, "INSERT INTO CLASS(ID,PID,Caption,ClassSort,RangeRefer,RCount) VALUES(?,?,?,?,0,0)", -1, &st,
                       nullptr);
    for (int id = 1; id <= kGroups; ++id) {
      // Worked values: id 51 gives pid 1, id 100 gives 50, id 101 wraps to 1, id 301 gives 51, and
      // id 551 wraps to 51.
      const int pid = id <= 50 ? 0 : id <= 300 ? 1 + (id - 51) % 50 : 51 + (id - 301) % 250;
      const QByteArray caption = QStringLiteral("分组%1").arg(id).toUtf8();
      sqlite3_bind_int(st, 1, id);
      sqlite3_bind_int(st, 2, pid);
      sqlite3_bind_text(st, 3, caption.constData(), -1, SQLITE_TRANSIENT);
      // ClassSort falls as id rises, so ordering by ClassSort ASC lists a parent's children from
      // the highest id down.
      sqlite3_bind_int(st, 4, kGroups - id);
      // The statement is reset after each step so the next iteration can bind and step it again.
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);

    // The administrator is the first owner; the loop adds kOwners − 1, giving 20 in all.
    QStringList owners{adminId};
    sqlite3_prepare_v2(db, "INSERT INTO Employee(ID,Name,DeptID,IsSystem) VALUES(?,?,?,0)", -1, &st, nullptr);
    sqlite3_stmt* rq = nullptr;
    // Each new employee gets a RightQuery row on the administrator's module. This is what the
    // owners statement filters on.
    sqlite3_prepare_v2(db, "INSERT INTO RightQuery(QueryID,ModuleID,UserID) VALUES(?,?,?)", -1, &rq, nullptr);
    for (int i = 1; i < kOwners; ++i) {
      const QByteArray id = NewGuidText().toUtf8(), name = QStringLiteral("员工%1").arg(i).toUtf8();
      const QByteArray deptId = dept.toUtf8(), module = adminModule.toUtf8(), query = NewGuidText().toUtf8();
      sqlite3_bind_text(st, 1, id.constData(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, name.constData(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 3, deptId.constData(), -1, SQLITE_TRANSIENT);
      sqlite3_step(st);
      sqlite3_reset(st);
      sqlite3_bind_text(rq, 1, query.constData(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(rq, 2, module.constData(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(rq, 3, id.constData(), -1, SQLITE_TRANSIENT);
      sqlite3_step(rq);
      sqlite3_reset(rq);
      owners << QString::fromUtf8(id);
    }
    sqlite3_finalize(st);
    sqlite3_finalize(rq);

    sqlite3_prepare_v2(db, "INSERT INTO CLIENTINFO(ClientID,ClientName,UserID,ClassView,RangeEdit) VALUES(?,?,?,?,0)",
                       -1, &st, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO CLASSRECORD(CLASSID,CID) VALUES(?,?)", -1, &rq, nullptr);
    for (int i = 0; i < kCustomers; ++i) {
      // 7919 shares no factor with 2000, so every run of 2,000 consecutive customers hits each
      // group once: 50 customers per group at full size. Example: i=1 goes to group 1920, i=2 to
      // group 1839. The product stays below 8×10⁸, so it fits in an int.
      const int group = 1 + (i * 7919) % kGroups;
      const QByteArray id = NewGuidText().toUtf8(), name = QStringLiteral("客户%1").arg(i).toUtf8();
      // Owners are taken round-robin. ClassView holds the caption text of the same group the
      // CLASSRECORD row points to.
      const QByteArray owner = owners[i % owners.size()].toUtf8(), view = QStringLiteral("分组%1").arg(group).toUtf8();
      sqlite3_bind_text(st, 1, id.constData(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, name.constData(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 3, owner.constData(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 4, view.constData(), -1, SQLITE_TRANSIENT);
      sqlite3_step(st);
      sqlite3_reset(st);
      sqlite3_bind_int(rq, 1, group);
      sqlite3_bind_text(rq, 2, id.constData(), -1, SQLITE_TRANSIENT);
      sqlite3_step(rq);
      sqlite3_reset(rq);
    }
    sqlite3_finalize(st);
    sqlite3_finalize(rq);
    // The stored counts the tree shows to administrators.
    exec(db, "UPDATE CLASS SET RCount = (SELECT count(*) FROM CLASSRECORD WHERE CLASSRECORD.CLASSID = CLASS.ID)");
    exec(db, "COMMIT");
    sqlite3_close(db);
  }

  // These values match the globals set in the constructor, so the worker reads with the same
  // rights as the panel.
  FillTreeParams params() const {
    return FillTreeParams{settings, true, 100, QStringLiteral("管理员"), adminModule, adminId};
  }
};

// The function-local static is built by the first benchmark that calls it, after main has created
// the QApplication. It is shared by every benchmark, and the temporary directory lives until exit.
Fixture& fixture() {
  static Fixture f;
  return f;
}

// A whole refresh as the user sees it, with a 1 ms timer on the GUI thread
// measuring the longest gap between its ticks.
void BM_FillThread(benchmark::State& state) {
  Fixture& f = fixture();
  GroupTreePanel panel;
  panel.resize(300, 800);
  panel.show();
  double longestStall = 0;
  size_t nodes = 0;
  for (auto _ : state) {
    QElapsedTimer clock, sinceTick;
    QEventLoop loop;
    QTimer ticker;
    ticker.setInterval(1);
    double stall = 0;
    // With a 1 ms interval, any gap well above 1 ms means the GUI thread was busy elsewhere.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      stall = std::max(stall, sinceTick.nsecsElapsed() / 1e6);
      sinceTick.restart();
    });
    // The handle is kept so the connection can be dropped after each iteration. Otherwise a later
    // treeFilled would queue a quit on a loop that no longer exists.
    const auto done = QObject::connect(&panel, &GroupTreePanel::treeFilled, [&] {
      // Let the view lay out and paint the new tree before stopping.
      QTimer::singleShot(0, &loop, &QEventLoop::quit);
    });
    clock.start();
    sinceTick.start();
    ticker.start();
    panel.actStRefreshExecute();
    // Returns only after treeFilled has fired and the queued quit has run.
    loop.exec();
    // The synchronous paint is counted in the iteration's time. The next line also counts it as a
    // possible stall.
    panel.repaint();
    stall = std::max(stall, sinceTick.nsecsElapsed() / 1e6);
    // Seconds, as UseManualTime expects.
    state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    ticker.stop();
    QObject::disconnect(done);
    longestStall = std::max(longestStall, stall);
    nodes = 0;
    // Counts every descendant of the root, but not the root itself. Only the last iteration's
    // total is reported.
    std::function<void(const GroupNode*)> countNodes = [&](const GroupNode* n) {
      nodes += static_cast<size_t>(n->childCount());
      for (int i = 0; i < n->childCount(); ++i) countNodes(n->child(i));
    };
    countNodes(panel.tree().root());
  }
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["longest_gui_stall_ms"] = longestStall;
  (void)f;
}
// The measured time comes from SetIterationTime. Five fixed iterations keep the long refresh
// affordable.
BENCHMARK(BM_FillThread)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The worker's reading alone, on its own connection, no thread.
void BM_ReadGroupTree(benchmark::State& state) {
  Fixture& f = fixture();
  auto conn = Database::open(f.settings);
  size_t nodes = 0;
  for (auto _ : state) {
    // Runs ReadGroupTree on the calling thread, with no event loop.
    const PreparedTree tree = ReadGroupTree(*conn, f.params());
    if (!tree.complete) state.SkipWithError("incomplete read");
    nodes = tree.nodes.size();
  }
  state.counters["nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BM_ReadGroupTree)->Unit(benchmark::kMillisecond)->Iterations(5);

// Adding a prepared tree on the GUI thread (the one synchronised step).
void BM_AddPreparedTree(benchmark::State& state) {
  Fixture& f = fixture();
  auto conn = Database::open(f.settings);
  // The tree is read once outside the loop, so only the adding is timed. Each iteration adds into
  // a fresh GroupTree.
  const PreparedTree prepared = ReadGroupTree(*conn, f.params());
  for (auto _ : state) {
    GroupTree tree;
    AddPreparedTree(tree, prepared);
    benchmark::DoNotOptimize(tree.root()->childCount());
  }
}
BENCHMARK(BM_AddPreparedTree)->Unit(benchmark::kMillisecond);

// The raw engine running the fill's statements: one per group parent, and
// the owners.
void BM_RawEngine_FillStatements(benchmark::State& state) {
  Fixture& f = fixture();
  sqlite3* db = nullptr;
  sqlite3_open_v2(f.settings.database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  for (auto _ : state) {
    // A depth-first stack starting at parent 0. Every popped id gets its own prepared statement,
    // leaves included, so the full tree runs 2,001 statements.
    std::vector<int> pending{0};
    int rows = 0;
    while (!pending.empty()) {
      const int pid = pending.back();
      pending.pop_back();
      const QByteArray sql =
          QStringLiteral("SELECT * FROM CLASS WHERE ((PID = %1) and (RangeRefer < 100)) Order by ClassSort ASC")
              .arg(pid)
              .toUtf8();
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
      while (sqlite3_step(st) == SQLITE_ROW) {
        // The first column of each row is pushed as a parent still to visit. Reading column 2
        // makes the engine produce the caption text.
        pending.push_back(sqlite3_column_int(st, 0));
        sqlite3_column_text(st, 2);
        ++rows;
      }
      sqlite3_finalize(st);
    }
    const QByteArray owners =
        QStringLiteral(
            "select RightQuery.UserID,Employee.Name from RightQuery,Employee where ((RightQuery.UserID = "
            "Employee.ID) and ((ModuleID = '%1') or (UserID = '%2'))) order by Name")
            .arg(f.adminModule, f.adminId)
            .toUtf8();
    sqlite3_stmt* st = nullptr;
    // The owners statement is prepared and run once per iteration, as the fill does.
    sqlite3_prepare_v2(db, owners.constData(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) ++rows;
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(rows);
  }
  sqlite3_close(db);
}
BENCHMARK(BM_RawEngine_FillStatements)->Unit(benchmark::kMillisecond);

// The raw engine counting every group's records: once per group (as opening
// each node does) and in one grouped statement.
void BM_RawEngine_CountPerGroup(benchmark::State& state) {
  Fixture& f = fixture();
  sqlite3* db = nullptr;
  sqlite3_open_v2(f.settings.database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  // Prepared once outside the loop, so each iteration times only 2,000 bind, step and reset
  // cycles.
  sqlite3_prepare_v2(db, "SELECT count(*) FROM CLASSRECORD WHERE CLASSID = ?", -1, &st, nullptr);
  for (auto _ : state) {
    long total = 0;
    for (int id = 1; id <= kGroups; ++id) {
      sqlite3_bind_int(st, 1, id);
      if (sqlite3_step(st) == SQLITE_ROW) total += sqlite3_column_int(st, 0);
      sqlite3_reset(st);
    }
    // Every customer sits in one group, so the per-group counts must add up to kCustomers.
    if (total != kCustomers) state.SkipWithError("count mismatch");
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
}
BENCHMARK(BM_RawEngine_CountPerGroup)->Unit(benchmark::kMillisecond);

void BM_RawEngine_CountGrouped(benchmark::State& state) {
  Fixture& f = fixture();
  sqlite3* db = nullptr;
  sqlite3_open_v2(f.settings.database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  for (auto _ : state) {
    sqlite3_stmt* st = nullptr;
    // Preparing happens inside the loop, so the single grouped statement is timed with its
    // preparation.
    sqlite3_prepare_v2(db, "SELECT CLASSID, count(*) FROM CLASSRECORD GROUP BY CLASSID", -1, &st, nullptr);
    long total = 0;
    while (sqlite3_step(st) == SQLITE_ROW) total += sqlite3_column_int(st, 1);
    sqlite3_finalize(st);
    if (total != kCustomers) state.SkipWithError("count mismatch");
  }
  sqlite3_close(db);
}
BENCHMARK(BM_RawEngine_CountGrouped)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Defaults to the offscreen platform so the panel can show and paint without a display, while
  // leaving any platform already chosen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The QApplication must exist before any benchmark builds the fixture or widgets.
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Cleared before exit destroys the static Fixture that owns the DataModule, so the global never
  // points at a destroyed object.
  DM = nullptr;
  return 0;
}
