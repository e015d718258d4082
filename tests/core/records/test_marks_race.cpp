// Three workstations (threads with connections of their own) change their
// own records at once, on each engine: batch field changes, group rewrites
// and imports into their own group, each command asking its question (a
// pause all three share) between counting and writing, as the batch window
// does. Afterwards no value, link or imported record may belong to another
// workstation, and no command may have failed (a deadlock included).
// VOMARK_SOAK_SECONDS=n makes the first test run for n seconds instead of a
// few rounds (scripts/soak-workstations; not for the suite).
#include "core/database/ConflictRetry.h"
#include "core/import/ImportRun.h"
#include "core/records/BatchModify.h"
#include "core/users/SessionMarks.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"
#include "tests/support/Builders.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/SessionScope.h"
#include "tests/support/Workstations.h"

#include <QElapsedTimer>

#include <atomic>
#include <barrier>
#include <functional>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

using namespace vm;

namespace {

constexpr int kWorkstations = 3;
constexpr int kRecords = 20;  // each workstation's own
constexpr int kRounds = 8;
constexpr int kImportedPerRound = 4;

class MarksRaceTest : public vmtest::InstalledEngineTest {
 protected:
  void SetUp() override {
    vmtest::InstalledEngineTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    Transaction tx(db());
    for (int w = 0; w < kWorkstations; ++w) {
      groups.push_back(vmtest::GroupBuilder(db()).id(w + 1).caption(caption(w)).insert());
      QStringList keys;
      for (int i = 0; i < kRecords; ++i) {
        const QString key = QStringLiteral("W%1-%2").arg(w).arg(i, 2, 10, QLatin1Char('0'));
        vmtest::CustomerBuilder(db()).id(key).name(key).range(0).inGroup(groups[w]).insert();
        keys << key;
      }
      own.push_back(keys);
    }
    tx.commit();
  }

  static QString caption(int w) { return QStringLiteral("站%1").arg(w); }

  // Runs fn(workstation, connection) on each workstation's thread at once.
  void race(const std::function<void(int, Database&)>& fn) {
    vmtest::RaceWorkstations(temp().settings(), kWorkstations, fn);
  }

  ImportPlan importPlan(int w, int round) {
    ImportPlan plan;
    plan.table.kind = ImportFileKind::Spreadsheet;
    plan.table.rows.append({QStringLiteral("姓名")});
    for (int k = 0; k < kImportedPerRound; ++k) {
      plan.table.rows.append({QStringLiteral("I%1-%2-%3").arg(w).arg(round).arg(k)});
      plan.newRows << k + 1;
    }
    plan.table.columnCount = 1;
    plan.mapping.reset(HeaderFields(plan.table), fields);
    plan.mapping.autoMap();
    plan.rules.checkNone = true;
    plan.group = ImportGroupTarget::group(groups[w]);
    return plan;
  }

  int count(const QString& sql, const QVariantList& params = {}) { return QueryScalar(db(), sql, params).toInt(); }

  std::vector<int> groups;
  std::vector<QStringList> own;
  QList<LocalField> fields;
};

TEST_P(MarksRaceTest, WorkstationsNeverCrossEachOthersChanges) {
  fields = LoadImportFields(db());
  std::barrier answer(kWorkstations);
  std::atomic<int> failures{0};
  std::atomic<int> conflicts{0};  // failures for a deadlock or a busy database
  std::atomic<int> silent{0};     // failures that do not say why
  std::mutex printing;
  const auto failed = [&](const char* what, const QString& message) {
    ++failures;
    if (message.isEmpty()) ++silent;
    if (message.contains(QStringLiteral("deadlock"), Qt::CaseInsensitive) ||
        message.contains(QStringLiteral("locked"), Qt::CaseInsensitive) ||
        message.contains(QStringLiteral("其他工作站")))
      ++conflicts;
    std::lock_guard<std::mutex> lock(printing);
    std::cout << "[ race     ] " << what << ": " << message.toStdString() << "\n";
  };

  const int conflictsBefore = ConflictsMet();
  const qint64 soakMs = qEnvironmentVariableIntValue("VOMARK_SOAK_SECONDS") * 1000LL;
  QElapsedTimer clock;
  clock.start();
  std::atomic<bool> goOn{true};
  int rounds = 0;  // decided by the first workstation, for all
  race([&](int w, Database& conn) {
    const Session session = vmtest::ViewerSession(5, QStringLiteral("1 = 1"), true, {}, QStringLiteral("U%1").arg(w));
    const BatchMarkRequest mine = BatchMarkRequest::selected(own[w]);
    for (int round = 0;; ++round) {
      answer.arrive_and_wait();
      if (w == 0) {
        goOn = soakMs > 0 ? clock.elapsed() < soakMs : round < kRounds;
        if (goOn) rounds = round + 1;
      }
      answer.arrive_and_wait();
      if (!goOn) break;
      // 单位地址 of the own records; the question comes between count and write.
      try {
        CountScope(conn, mine);
        answer.arrive_and_wait();
        const int rows = ApplySetClause(conn, mine, QStringLiteral("COAddress = 'FROM%1-%2'").arg(w).arg(round));
        if (rows != kRecords) failed("batch change", QStringLiteral("%1 rows changed").arg(rows));
      } catch (const DbError& e) {
        failed("batch change", e.message());
      }
      // The own records into the own group (and only there).
      try {
        CountScope(conn, mine);
        answer.arrive_and_wait();
        QString error;
        if (!RewriteGroupLinks(conn, mine, {QString::number(groups[w])}, caption(w), &error))
          failed("group rewrite", error);
      } catch (const DbError& e) {
        failed("group rewrite", e.message());
      }
      // An import into the own group.
      answer.arrive_and_wait();
      try {
        ImportRun run(conn, session, importPlan(w, round));
        while (run.step()) {
        }
        if (run.failed()) failed("import", run.errorString());
        if (run.added() != kImportedPerRound) failed("import", QStringLiteral("%1 added").arg(run.added()));
      } catch (const DbError& e) {
        failed("import", e.message());
      }
    }
  });

  // Values: each record holds its own workstation's last value.
  int crossedValues = 0;
  int crossedLinks = 0;
  int crossedImports = 0;
  for (int w = 0; w < kWorkstations; ++w) {
    crossedValues += count(QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE ClientID LIKE ? AND "
                                          "(COAddress IS NULL OR COAddress <> ?)"),
                           {QStringLiteral("W%1-%").arg(w), QStringLiteral("FROM%1-%2").arg(w).arg(rounds - 1)});
    // Links: own records in the own group alone, no other record there.
    crossedLinks += count(QStringLiteral("SELECT count(*) FROM CLASSRECORD WHERE CID LIKE ? AND CLASSID <> ?"),
                          {QStringLiteral("W%1-%").arg(w), groups[w]});
    crossedLinks += kRecords - count(QStringLiteral("SELECT count(*) FROM CLASSRECORD WHERE CID IN "
                                                    "(SELECT ClientID FROM CLIENTINFO WHERE ClientID LIKE ?) "
                                                    "AND CLASSID = ?"),
                                     {QStringLiteral("W%1-%").arg(w), groups[w]});
    crossedValues += count(QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE ClientName LIKE ? AND "
                                          "COAddress IS NOT NULL AND COAddress <> ''"),
                           {QStringLiteral("I%1-%").arg(w)});
    // Imports: every imported record once, in its own group alone, with its text.
    const QString imported = QStringLiteral("I%1-%").arg(w);
    crossedImports +=
        std::abs(rounds * kImportedPerRound -
                 count(QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE ClientName LIKE ?"), {imported}));
    crossedImports += count(QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE ClientName LIKE ? AND "
                                           "(ClassView IS NULL OR ClassView <> ?)"),
                            {imported, caption(w)});
    crossedImports += count(QStringLiteral("SELECT count(*) FROM CLIENTINFO I WHERE I.ClientName LIKE ? AND "
                                           "(SELECT count(*) FROM CLASSRECORD C WHERE C.CID = I.ClientID) <> 1"),
                            {imported});
    crossedImports += count(QStringLiteral("SELECT count(*) FROM CLASSRECORD C, CLIENTINFO I WHERE C.CID = I.ClientID "
                                           "AND I.ClientName LIKE ? AND C.CLASSID <> ?"),
                            {imported, groups[w]});
  }
  std::cout << "[ race     ] crossed values " << crossedValues << ", crossed links " << crossedLinks
            << ", crossed imports " << crossedImports << ", failures " << failures.load() << " (conflicts "
            << conflicts.load() << ", silent " << silent.load() << ") of " << kWorkstations * rounds * 3
            << " commands in " << clock.elapsed() / 1000 << " s; conflicts met and retried "
            << ConflictsMet() - conflictsBefore << "\n";
  EXPECT_EQ(crossedValues, 0);
  EXPECT_EQ(crossedLinks, 0);
  EXPECT_EQ(crossedImports, 0);
  EXPECT_EQ(conflicts.load(), 0);
  EXPECT_EQ(silent.load(), 0);
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(ConflictsMet() - conflictsBefore, 0) << "not even a deadlock that a retry hid";
}

// Two workstations change the same records at once, each the whole set:
// they take turns (lowest key first), so neither fails for a deadlock and
// every record ends with one of the two values, the same one throughout.
TEST_P(MarksRaceTest, ChangesOfTheSameRecordsWaitInsteadOfDeadlocking) {
  QStringList everyone;
  for (const QStringList& keys : own) everyone += keys;
  std::reverse(everyone.begin(), everyone.end());  // the order the grid gave them in
  std::barrier start(2);
  std::atomic<int> failures{0};
  const int conflictsBefore = ConflictsMet();
  race([&](int w, Database& conn) {
    if (w >= 2) return;
    QStringList keys = everyone;
    if (w == 1) std::reverse(keys.begin(), keys.end());
    for (int round = 0; round < 15; ++round) {
      start.arrive_and_wait();
      try {
        ApplySetClause(conn, BatchMarkRequest::selected(keys),
                       QStringLiteral("COAddress = 'R%1-W%2'").arg(round).arg(w));
        QString error;
        if (!RewriteGroupLinks(conn, BatchMarkRequest::selected(keys), {QString::number(groups[w])}, caption(w),
                               &error)) {
          std::cout << "[ race     ] " << error.toStdString() << "\n";
          ++failures;
        }
      } catch (const DbError& e) {
        std::cout << "[ race     ] " << e.message().toStdString() << "\n";
        ++failures;
      }
    }
  });
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(ConflictsMet() - conflictsBefore, 0) << "not even a deadlock that a retry hid";
  EXPECT_EQ(count(QStringLiteral("SELECT count(DISTINCT COAddress) FROM CLIENTINFO WHERE ClientID LIKE 'W%'")), 1);
  EXPECT_EQ(count(QStringLiteral("SELECT count(DISTINCT CLASSID) FROM CLASSRECORD WHERE CID LIKE 'W%'")), 1);
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM CLASSRECORD WHERE CID LIKE 'W%'")), kWorkstations * kRecords);
}

// Two imports update the same stored records (their duplicates) in opposite
// orders of their files, at once: each run takes the records' locks lowest
// key first, so one waits for the other.
TEST_P(MarksRaceTest, ImportsUpdatingTheSameDuplicatesWaitInsteadOfDeadlocking) {
  fields = LoadImportFields(db());
  QStringList everyone;
  for (const QStringList& keys : own) everyone += keys;
  std::barrier start(2);
  std::atomic<int> failures{0};
  const int conflictsBefore = ConflictsMet();
  race([&](int w, Database& conn) {
    if (w >= 2) return;
    const Session session = vmtest::ViewerSession(5, QStringLiteral("1 = 1"), true, {}, QStringLiteral("U%1").arg(w));
    QStringList names = everyone;
    if (w == 1) std::reverse(names.begin(), names.end());
    for (int round = 0; round < 10; ++round) {
      ImportPlan plan;
      plan.table.kind = ImportFileKind::Spreadsheet;
      plan.table.rows.append({QStringLiteral("姓名"), QStringLiteral("单位地址")});
      for (const QString& name : names) {
        plan.table.rows.append({name, QStringLiteral("D%1-W%2").arg(round).arg(w)});
        plan.duplicates.append({static_cast<int>(plan.table.rows.size() - 1), name});
      }
      plan.table.columnCount = 2;
      plan.mapping.reset(HeaderFields(plan.table), fields);
      plan.mapping.autoMap();
      plan.mayUpdate = true;
      start.arrive_and_wait();
      ImportRun run(conn, session, plan);
      while (run.step()) {
      }
      if (run.failed() || run.updated() != names.size()) {
        std::cout << "[ race     ] " << run.updated() << " updated; " << run.errorString().toStdString() << "\n";
        ++failures;
      }
    }
  });
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(ConflictsMet() - conflictsBefore, 0) << "not even a deadlock that a retry hid";
  EXPECT_EQ(count(QStringLiteral("SELECT count(DISTINCT COAddress) FROM CLIENTINFO WHERE ClientID LIKE 'W%'")), 1);
}

VM_INSTANTIATE_ENGINE_TEST(MarksRaceTest);

}  // namespace
