// Several workstations changing the groups of one database at once: threads
// with connections of their own race through the group store, on each
// engine. Counts of failures are printed; afterwards the tree must be
// whole: no cycle, no orphan, no lost add.
#include "core/database/Schema.h"
#include "core/groups/GroupRecords.h"
#include "core/groups/GroupStore.h"
#include "core/groups/GroupTree.h"
#include "core/groups/GroupWrite.h"
#include "initdb/InstallerSchema.h"
#include "platform/database/Query.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/Workstations.h"

#include <atomic>
#include <barrier>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <thread>
#include <vector>

using namespace vm;

namespace {

CatalogRow allRecordsRoot() {
  CatalogRow d;
  d.Caption = QStringLiteral("所有记录");
  d.IsSystem = 1;
  d.Kind = KindAllRecords;
  return d;
}

CatalogRow groupNode(int id, const QString& caption) {
  CatalogRow d;
  d.ID = id;
  d.Caption = caption;
  d.ImageIndex = 1;
  d.IsGroup = 1;
  return d;
}

class GroupRaceTest : public vmtest::EngineTest {
 protected:
  void SetUp() override {
    vmtest::EngineTest::SetUp();
    InstallTables(db());
    UpgradeDatabase(db(), CreateMissingTables(db()));
  }

  // Runs fn(worker, connection) on `workers` threads at once, each with a
  // connection of its own, as workstations have.
  void race(int workers, const std::function<void(int, Database&)>& fn) {
    vmtest::RaceWorkstations(temp().settings(), workers, fn);
  }

  void addGroup(int id, int pid, const QString& caption) {
    db().execute(QStringLiteral("INSERT INTO CLASS(ID, PID, Caption, ClassSort, RangeRefer) VALUES(?,?,?,?,0)"),
                 {id, pid, caption, id});
  }
  static std::map<int, int> parents(Database& conn) {
    std::map<int, int> pid;
    Query q(conn);
    q.open(QStringLiteral("SELECT ID, PID FROM CLASS"));
    while (q.next()) pid[q.integer(QStringLiteral("ID"))] = q.integer(QStringLiteral("PID"));
    return pid;
  }
  // Groups whose chain of parents does not end at a top group (PID 0): on
  // a cycle or below a group that is gone. The fill never shows them.
  static std::set<int> unreachable(Database& conn) {
    const std::map<int, int> pid = parents(conn);
    std::set<int> lost;
    for (const auto& [id, parent] : pid) {
      std::set<int> seen{id};
      int p = parent;
      while (p != 0) {
        const auto it = pid.find(p);
        if (it == pid.end() || seen.count(p)) {
          lost.insert(id);
          break;
        }
        seen.insert(p);
        p = it->second;
      }
    }
    return lost;
  }
  static void report(const char* what, int failures, int attempts) {
    std::cout << "[ race     ] " << what << ": " << failures << " of " << attempts << " failed\n";
  }
};

TEST_P(GroupRaceTest, ConcurrentAddsNeverCollideOrGetLost) {
  constexpr int kWorkers = 3;
  constexpr int kAdds = 60;
  std::atomic<int> failures{0};
  std::atomic<int> silent{0};  // failed without saying why
  race(kWorkers, [&](int w, Database& conn) {
    GroupTree tree;
    GroupNode* all = tree.addChild(tree.root(), allRecordsRoot());
    for (int i = 0; i < kAdds; ++i) {
      QString error;
      if (!InsertChildClassNode(conn, tree, QStringLiteral("w%1-%2").arg(w).arg(i), all, &error)) {
        ++failures;
        if (error.isEmpty()) ++silent;
      }
    }
  });
  report("adds", failures, kWorkers * kAdds);
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(silent.load(), 0);
  // Every add is there, once, each with an id of its own.
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT count(*) FROM CLASS")).toInt(), kWorkers * kAdds);
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT count(DISTINCT Caption) FROM CLASS")).toInt(), kWorkers * kAdds);
  EXPECT_TRUE(unreachable(db()).empty());
}

// Cases for PostgreSQL alone: single writer.
class GroupRacePostgresTest : public GroupRaceTest {};
VM_INSTANTIATE_ENGINE_TEST_ON(GroupRacePostgresTest, vm::DbEngine::PostgreSQL);

TEST_P(GroupRacePostgresTest, AnAddWhoseIdIsTakenMeanwhileTakesTheNextOne) {
  // SQLite has one writer at a time: nobody can take the id meanwhile.
  // An empty table gives an add no group row to wait on: another
  // workstation adds group 1 between this add's reading and its insert.
  auto other = db().clone();
  ASSERT_TRUE(other);
  bool taken = false;
  SetGroupWriteHook([&](int statement) {
    if (statement == 2 && !taken) {
      taken = true;
      other->execute(
          QStringLiteral("INSERT INTO CLASS(ID, PID, Caption, ClassSort, RangeRefer) VALUES(1, 0, '别', 1, 0)"));
    }
  });
  GroupTree tree;
  GroupNode* all = tree.addChild(tree.root(), allRecordsRoot());
  QString error;
  const bool added = InsertChildClassNode(db(), tree, QStringLiteral("新"), all, &error);
  SetGroupWriteHook({});
  ASSERT_TRUE(taken);
  ASSERT_TRUE(added) << error.toStdString();
  ASSERT_EQ(all->childCount(), 1);
  EXPECT_EQ(all->child(0)->data.ID, 2);
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT Caption FROM CLASS WHERE ID = 2")).toString(),
            QStringLiteral("新"));
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT count(*) FROM CLASS")).toInt(), 2);
}

TEST_P(GroupRaceTest, CrossedMovesNeverMakeACycle) {
  constexpr int kTrials = 25;
  addGroup(1, 0, QStringLiteral("X"));
  addGroup(2, 0, QStringLiteral("Y"));
  std::barrier sync(2);
  std::vector<int> moved(2 * kTrials, 0);
  std::vector<QString> errors(2 * kTrials);
  std::atomic<int> cycles{0};
  race(2, [&](int w, Database& conn) {
    for (int t = 0; t < kTrials; ++t) {
      sync.arrive_and_wait();
      // X under Y and, at the same moment, Y under X.
      QString error;
      moved[2 * t + w] = SetClassParent(conn, w == 0 ? 2 : 1, w == 0 ? 1 : 2, &error) ? 1 : 0;
      errors[2 * t + w] = error;
      sync.arrive_and_wait();
      if (w == 0) {
        const QVariant x = QueryScalar(conn, QStringLiteral("SELECT PID FROM CLASS WHERE ID = 1"));
        const QVariant y = QueryScalar(conn, QStringLiteral("SELECT PID FROM CLASS WHERE ID = 2"));
        if (x.toInt() == 2 && y.toInt() == 1) ++cycles;
        conn.execute(QStringLiteral("UPDATE CLASS SET PID = 0"));
      }
      sync.arrive_and_wait();
    }
  });
  int refused = 0;
  for (int t = 0; t < kTrials; ++t) {
    SCOPED_TRACE(t);
    // Exactly one of the two moves happens; the other says why not.
    EXPECT_EQ(moved[2 * t] + moved[2 * t + 1], 1);
    for (int w = 0; w < 2; ++w)
      if (!moved[2 * t + w]) {
        ++refused;
        EXPECT_FALSE(errors[2 * t + w].isEmpty());
      }
  }
  report("crossed moves (cycles)", cycles, kTrials);
  report("crossed moves (refused)", refused, 2 * kTrials);
  EXPECT_EQ(cycles.load(), 0);
}

TEST_P(GroupRaceTest, AddBelowAGroupBeingDeletedLeavesNoOrphan) {
  constexpr int kTrials = 20;
  std::barrier sync(2);
  std::atomic<int> orphans{0};
  std::atomic<int> silent{0};
  std::atomic<int> addFailures{0};
  std::atomic<int> deleteFailures{0};
  race(2, [&](int w, Database& conn) {
    for (int t = 0; t < kTrials; ++t) {
      // A top group P with a child C, seen in both trees.
      const int p = 10 * t + 1;
      const int c = p + 1;
      if (w == 0) {
        conn.execute(QStringLiteral("INSERT INTO CLASS(ID, PID, Caption, ClassSort, RangeRefer) VALUES(?,0,'P',?,0)"),
                     {p, p});
        conn.execute(QStringLiteral("INSERT INTO CLASS(ID, PID, Caption, ClassSort, RangeRefer) VALUES(?,?,'C',?,0)"),
                     {c, p, c});
      }
      GroupTree tree;
      GroupNode* all = tree.addChild(tree.root(), allRecordsRoot());
      GroupNode* pNode = tree.addChild(all, groupNode(p, QStringLiteral("P")));
      GroupNode* cNode = tree.addChild(pNode, groupNode(c, QStringLiteral("C")));
      sync.arrive_and_wait();
      QString error;
      if (w == 0) {
        // One workstation deletes P with everything below it ...
        if (!DeleteClassNode(conn, tree, pNode, &error)) {
          ++deleteFailures;
          if (error.isEmpty()) ++silent;
        }
      } else {
        // ... while another adds a sub-group to C through its stale tree.
        if (!InsertChildClassNode(conn, tree, QStringLiteral("new"), cNode, &error)) {
          ++addFailures;
          if (error.isEmpty()) ++silent;
        }
      }
      sync.arrive_and_wait();
      if (w == 0) {
        orphans += static_cast<int>(unreachable(conn).size());
        conn.execute(QStringLiteral("DELETE FROM CLASS"));
      }
      sync.arrive_and_wait();
    }
  });
  report("add below a deleted group (orphans)", orphans, kTrials);
  report("add below a deleted group (adds refused)", addFailures, kTrials);
  report("add below a deleted group (deletes failed)", deleteFailures, kTrials);
  EXPECT_EQ(orphans.load(), 0);
  EXPECT_EQ(deleteFailures.load(), 0);
  EXPECT_EQ(silent.load(), 0);
}

TEST_P(GroupRaceTest, ConcurrentSubtreeDeletesWaitTheirTurn) {
  constexpr int kWorkers = 3;
  constexpr int kRounds = 15;
  std::atomic<int> failures{0};
  std::atomic<int> silent{0};
  race(kWorkers, [&](int w, Database& conn) {
    for (int r = 0; r < kRounds; ++r) {
      // Each workstation builds a small subtree of its own and deletes it.
      const int base = 1000 * (w + 1) + 10 * r;
      for (int i = 0; i < 4; ++i)
        conn.execute(QStringLiteral("INSERT INTO CLASS(ID, PID, Caption, ClassSort, RangeRefer) VALUES(?,?,'d',?,0)"),
                     {base + i, i == 0 ? 0 : base + i - 1, base + i});
      GroupTree tree;
      GroupNode* all = tree.addChild(tree.root(), allRecordsRoot());
      GroupNode* top = tree.addChild(all, groupNode(base, QStringLiteral("d")));
      QString error;
      if (!DeleteClassNode(conn, tree, top, &error)) {
        ++failures;
        if (error.isEmpty()) ++silent;
      }
    }
  });
  report("subtree deletes", failures, kWorkers * kRounds);
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(silent.load(), 0);
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT count(*) FROM CLASS")).toInt(), 0);
}

TEST_P(GroupRaceTest, RecordsDroppedOnTwoGroupsAtOnceAreNeverSeenHalfMoved) {
  constexpr int kRecords = 40;
  constexpr int kRounds = 20;
  addGroup(1, 0, QStringLiteral("甲"));
  addGroup(2, 0, QStringLiteral("乙"));
  QStringList ids;
  for (int i = 0; i < kRecords; ++i) {
    ids << QStringLiteral("c%1").arg(i);
    db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID, ClientName, ClassView) VALUES(?, 'n', '甲')"),
                 {ids.last()});
    db().execute(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID, CID) VALUES(1, ?)"), {ids.last()});
  }
  QStringList reversed;
  for (auto it = ids.crbegin(); it != ids.crend(); ++it) reversed << *it;
  // Records whose links and group text disagree: in no group, in two, or
  // with the text of another group.
  const auto torn = [](Database& conn) {
    Query q(conn);
    q.open(
        QStringLiteral("SELECT CLIENTINFO.ClientID, CLIENTINFO.ClassView, count(CLASSRECORD.AUTOID) AS links, "
                       "min(CLASS.Caption) AS caption FROM CLIENTINFO "
                       "LEFT JOIN CLASSRECORD ON CLASSRECORD.CID = CLIENTINFO.ClientID "
                       "LEFT JOIN CLASS ON CLASS.ID = CLASSRECORD.CLASSID "
                       "GROUP BY CLIENTINFO.ClientID, CLIENTINFO.ClassView"));
    int count = 0;
    while (q.next())
      if (q.integer(QStringLiteral("links")) != 1 ||
          q.text(QStringLiteral("caption")) != q.text(QStringLiteral("ClassView")))
        ++count;
    return count;
  };
  std::atomic<int> failures{0};
  std::atomic<int> silent{0};
  std::atomic<int> dropping{2};
  std::atomic<int> looks{0};
  std::atomic<int> tornLooks{0};
  race(3, [&](int w, Database& conn) {
    if (w == 0) {
      // A third workstation reads the records while the drops run.
      while (dropping.load() > 0) {
        ++looks;
        if (torn(conn) > 0) ++tornLooks;
      }
      return;
    }
    for (int r = 0; r < kRounds; ++r) {
      // The two lists cross: each workstation drops the records in its own order.
      QString error;
      if (!AddRecordsToGroup(conn, w ? reversed : ids, w, &error)) {
        ++failures;
        if (error.isEmpty()) ++silent;
      }
    }
    --dropping;
  });
  report("record drops", failures, 2 * kRounds);
  report("record drops (torn states seen by a reader)", tornLooks, looks);
  EXPECT_EQ(silent.load(), 0);
  EXPECT_EQ(tornLooks.load(), 0);
  EXPECT_EQ(torn(db()), 0);
}

VM_INSTANTIATE_ENGINE_TEST(GroupRaceTest);

}  // namespace
