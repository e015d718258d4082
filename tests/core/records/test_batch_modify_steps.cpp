// A batch change written in steps, on each engine, with steps of three
// records so every scope spans several: it changes exactly the records
// and values that marking the scope and updating by the marks in one
// statement changes (the scopes by a table of cases, text, date, quoted
// and owner values), and a stop after the first step keeps every value
// and group link as it was. Every record and checked groups are changed
// by their conditions, leaving the session's marks alone; a record another
// workstation holds is waited for and written as that workstation left it.
#include "core/records/BatchModify.h"
#include "core/users/SessionMarks.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"
#include "tests/support/Builders.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/LockWaits.h"


#include <functional>

using namespace vm;

namespace {

using R = BatchMarkRequest;

class BatchStepsTest : public vmtest::InstalledEngineTest {
 protected:
  void SetUp() override {
    vmtest::InstalledEngineTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    SetBatchStepSize(3);
    vmtest::GroupBuilder(db()).id(1).caption(QStringLiteral("客户")).insert();
    vmtest::GroupBuilder(db()).id(2).caption(QStringLiteral("供应商")).insert();
    owner = vmtest::UserBuilder(db()).insert();
    // Keys out of entry order, some in groups 1, 2, both or none; a few
    // removed again, so row numbers have gaps.
    const char* const keys[] = {"K07", "k02", "K11", "K05", "K13", "K01", "K09", "K03",
                                "K12", "K04", "K08", "K10", "K06", "K14", "K00"};
    int n = 0;
    for (const char* key : keys) {
      vmtest::CustomerBuilder c(db());
      c.id(QLatin1String(key))
          .name(QStringLiteral("客户%1").arg(n))
          .range(0)
          .field(QStringLiteral("ClientGrade"), QStringLiteral("普通"));
      if (n % 2 == 1) c.inGroup(1);
      if (n % 3 == 0) c.inGroup(2);
      if (n % 2 == 0) c.owner(owner);
      c.insert();
      ++n;
    }
    for (const char* gone : {"K13", "K09", "K04"}) {
      db().execute(QStringLiteral("DELETE FROM CLASSRECORD WHERE CID = ?"), {QLatin1String(gone)});
      db().execute(QStringLiteral("DELETE FROM CLIENTINFO WHERE ClientID = ?"), {QLatin1String(gone)});
    }
  }
  void TearDown() override {
    SetBatchStepSize(0);
    vmtest::InstalledEngineTest::TearDown();
  }

  QStringList records() {
    QStringList out;
    Query q(db());
    q.open(
        QStringLiteral("SELECT ClientID, ClientGrade, Birthday, COAddress, UserID FROM CLIENTINFO ORDER BY ClientID"));
    while (q.next())
      out << QStringLiteral("%1|%2|%3|%4|%5")
                 .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                      q.value(4).toString());
    return out;
  }
  QStringList links() {
    QStringList out;
    Query q(db());
    q.open(QStringLiteral("SELECT CID, CLASSID FROM CLASSRECORD ORDER BY CID, CLASSID"));
    while (q.next()) out << q.value(0).toString() + QLatin1Char(':') + q.value(1).toString();
    return out;
  }
  int fieldId(const char* column) {
    return QueryScalar(db(),
                       QStringLiteral("SELECT FieldID FROM VIEWCFG WHERE TableName = 'CLIENTINFO' AND "
                                      "OldFieldName = ?"),
                       {QLatin1String(column)})
        .toInt();
  }

  struct ScopeCase {
    const char* what;
    R request;
  };
  std::vector<ScopeCase> scopes() const {
    return {
        {"every record", R::all()},
        {"grid selection: a key in other case, one twice, one gone",
         R::selected({QStringLiteral("K02"), QStringLiteral("K05"), QStringLiteral("K05"), QStringLiteral("K09"),
                      QStringLiteral("K12"), QStringLiteral("K00"), QStringLiteral("K14")})},
        {"grid rows", R::view(true, QStringLiteral("SELECT ClientID, ClientName FROM CLIENTINFO WHERE ClientID > 'K05' "
                                                   "ORDER BY ClientName DESC"))},
        {"group 1", R::groups({1})},
        {"groups 2 and 1 and the root", R::groups({2, 1, 0})},
    };
  }

  QString owner;
};

// The reference: the scope marked, then one UPDATE over the marks, in a
// transaction that is undone; what it left, and the rows it changed.
TEST_P(BatchStepsTest, EachScopeAndValueChangesWhatOneStatementOverTheMarksChanges) {
  SetClause text, date, two, quoted;
  QString error;
  ASSERT_TRUE(BuildSetClause(db(), {{fieldId("ClientGrade"), QStringLiteral("VIP")}}, &text, &error));
  ASSERT_TRUE(BuildSetClause(db(), {{fieldId("Birthday"), QStringLiteral("1980-02-29")}}, &date, &error));
  ASSERT_TRUE(BuildSetClause(
      db(), {{fieldId("ClientGrade"), QStringLiteral("金牌")}, {fieldId("COAddress"), QStringLiteral("北京")}}, &two,
      &error));
  ASSERT_TRUE(BuildSetClause(db(), {{fieldId("COAddress"), QStringLiteral("O'Brien; --")}}, &quoted, &error));
  const struct {
    const char* what;
    QString assignments;  // for the reference
    std::function<int(const R&)> change;
  } values[] = {
      {"text", text.assignments, [&](const R& r) { return ApplySetClause(db(), r, text.assignments); }},
      {"date", date.assignments, [&](const R& r) { return ApplySetClause(db(), r, date.assignments); }},
      {"two fields", two.assignments, [&](const R& r) { return ApplySetClause(db(), r, two.assignments); }},
      {"quoted", quoted.assignments, [&](const R& r) { return ApplySetClause(db(), r, quoted.assignments); }},
      {"owner", QStringLiteral("UserID = 'E-NEW'"),
       [&](const R& r) { return ChangeSelectedOwner(db(), r, QStringLiteral("E-NEW")); }},
  };
  for (const ScopeCase& scope : scopes())
    for (const auto& value : values) {
      SCOPED_TRACE(std::string(scope.what) + ", " + value.what);
      const QStringList before = records();
      QStringList expected;
      int expectedRows = 0;
      {
        Transaction tx(db());
        MarkSelection(db(), scope.request);
        db().execute(QStringLiteral("UPDATE CLIENTINFO SET %1 WHERE %2")
                         .arg(value.assignments, MarkedCondition(db(), MarkSet::Command)));
        expectedRows = db().rowsAffected();
        expected = records();
      }
      ASSERT_EQ(records(), before) << "the reference was undone";
      ASSERT_GT(expectedRows, 3) << "more records than one step";
      EXPECT_EQ(CountScope(db(), scope.request), expectedRows);
      EXPECT_EQ(value.change(scope.request), expectedRows);
      EXPECT_EQ(records(), expected);
      // The next case starts from other values.
      db().execute(QStringLiteral("UPDATE CLIENTINFO SET ClientGrade = '普通', Birthday = NULL, COAddress = NULL, "
                                  "UserID = ?"),
                   {owner});
    }
}

// A stop asked for once the first step is written ends each change with
// nothing of it kept.
TEST_P(BatchStepsTest, AStopAfterTheFirstStepKeepsEveryRecordWhole) {
  const struct {
    const char* what;
    std::function<void(const R&, const ProgressFn&, const StatementStop*)> change;
  } changes[] = {
      {"field", [&](const R& r, const ProgressFn& p,
                    const StatementStop* s) { ApplySetClause(db(), r, QStringLiteral("ClientGrade = 'VIP'"), p, s); }},
      {"owner", [&](const R& r, const ProgressFn& p,
                    const StatementStop* s) { ChangeSelectedOwner(db(), r, QStringLiteral("E-NEW"), p, s); }},
      {"groups",
       [&](const R& r, const ProgressFn& p, const StatementStop* s) {
         QString error;
         if (!RewriteGroupLinks(db(), r, {QStringLiteral("2")}, QStringLiteral("供应商"), &error, p, s))
           throw DbError(error, QString());
       }},
  };
  const QStringList recordsBefore = records();
  const QStringList linksBefore = links();
  for (const ScopeCase& scope : scopes())
    for (const auto& change : changes) {
      SCOPED_TRACE(std::string(scope.what) + ", " + change.what);
      StatementStop stop;
      int writtenWhenStopped = 0;
      const ProgressFn progress = [&](int done, int) {
        if (done > 0 && !stop.requested()) {
          writtenWhenStopped = done;
          stop.request(nullptr);
        }
      };
      try {
        change.change(scope.request, progress, &stop);
        ADD_FAILURE() << "the change ended as if not stopped";
      } catch (const DbError& e) {
        EXPECT_EQ(e.message(), kBatchStoppedMessage);
      }
      EXPECT_GT(writtenWhenStopped, 0);
      EXPECT_EQ(records(), recordsBefore);
      EXPECT_EQ(links(), linksBefore);
    }
  // Not stopped, the same change goes through.
  EXPECT_EQ(ApplySetClause(db(), R::all(), QStringLiteral("ClientGrade = 'VIP'")),
            static_cast<int>(recordsBefore.size()));
}

// The gauge as the window runs a change (with the question's count): it
// never goes back and ends full. Where the selection's keys are listed
// before they are written (PostgreSQL), it moves while they are listed,
// part by part, before the first record is written.
TEST_P(BatchStepsTest, TheGaugeMovesFromTheStartAndNeverGoesBack) {
  for (const ScopeCase& scope : scopes()) {
    SCOPED_TRACE(scope.what);
    db().execute(QStringLiteral("UPDATE CLIENTINFO SET ClientGrade = '普通'"));
    const int counted = CountScope(db(), scope.request);
    struct Report {
      int done, total, written;
    };
    std::vector<Report> reports;
    const ProgressFn progress = [&](int done, int total) {
      reports.push_back(
          {done, total,
           QueryScalar(db(), QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE ClientGrade = 'VIP'")).toInt()});
    };
    EXPECT_EQ(ApplySetClause(db(), scope.request, QStringLiteral("ClientGrade = 'VIP'"), progress, nullptr, counted),
              counted);
    ASSERT_FALSE(reports.empty());
    int last = 0, beforeTheFirstWrite = 0;
    for (const Report& r : reports) {
      EXPECT_GE(r.done, last) << "the gauge went back";
      EXPECT_LE(r.done, r.total);
      last = r.done;
      if (r.written == 0 && r.done > 0) ++beforeTheFirstWrite;
    }
    EXPECT_EQ(reports.back().done, reports.back().total);
    const bool listsFirst = db().engine() == DbEngine::PostgreSQL && scope.request.scope == BatchScope::Selected;
    if (listsFirst) EXPECT_GE(beforeTheFirstWrite, 1) << "no progress while the keys were listed";
  }
}

// The group rewrite's gauge, with the question's count and without: it
// reports while the records are marked and locked, part by part, before
// the first link is written, never goes back and ends full.
TEST_P(BatchStepsTest, TheGroupRewritesGaugeMovesBeforeItsFirstWrite) {
  for (const ScopeCase& scope : scopes())
    for (const bool withCount : {true, false}) {
      SCOPED_TRACE(std::string(scope.what) + (withCount ? ", counted" : ", not counted"));
      // Every record in group 1, so the first write (the old links going) shows.
      db().execute(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID, CID) SELECT 1, ClientID FROM CLIENTINFO WHERE "
                                  "NOT EXISTS (SELECT * FROM CLASSRECORD C WHERE C.CID = CLIENTINFO.ClientID AND "
                                  "C.CLASSID = 1)"));
      const QStringList before = links();
      std::vector<std::pair<int, int>> reports;
      int beforeTheFirstWrite = 0;
      const ProgressFn progress = [&](int done, int total) {
        reports.push_back({done, total});
        if (links() == before) ++beforeTheFirstWrite;
      };
      QString error;
      ASSERT_TRUE(RewriteGroupLinks(db(), scope.request, {QStringLiteral("2")}, QStringLiteral("供应商"), &error,
                                    progress, nullptr, withCount ? CountScope(db(), scope.request) : -1))
          << error.toStdString();
      ASSERT_FALSE(reports.empty());
      int last = 0;
      for (const auto& [done, total] : reports) {
        EXPECT_GE(done, last) << "the gauge went back";
        EXPECT_LE(done, total);
        last = done;
      }
      EXPECT_EQ(reports.back().first, reports.back().second);
      // The start, then steps of three records: at least two parts found
      // and locked by one cursor on PostgreSQL; SQLite marks in one
      // statement and needs no locks, yet reports both.
      EXPECT_GE(beforeTheFirstWrite, 3);
    }
}

// A change takes no marks, whatever its scope: the marks of the session
// stay as they were. The grid's scopes are found by the grid's statement
// or by a list of their keys (row numbers on SQLite).
TEST_P(BatchStepsTest, NoScopeTouchesTheSessionsMarks) {
  const struct {
    const char* what;
    R request;
  } cases[] = {
      {"every record", R::all()},
      {"group 1", R::groups({1})},
      {"groups 2 and 1", R::groups({2, 1})},
      {"grid selection", R::selected({QStringLiteral("K05"), QStringLiteral("K12")})},
      {"grid rows", R::view(true, QStringLiteral("SELECT ClientID FROM CLIENTINFO WHERE ClientID IN ('K05', 'K12')"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearMarks(db(), MarkSet::Command);
    AddMarks(db(), MarkSet::Command, {QStringLiteral("K07")});
    EXPECT_GT(ApplySetClause(db(), c.request, QStringLiteral("ClientGrade = 'VIP'")), 0);
    EXPECT_EQ(MarkedKeys(db(), MarkSet::Command), QStringList{QStringLiteral("K07")});
  }
}

// Selected keys holding what a list of keys must carry through as written
// (quotes, a backslash, a control character, letters beyond ASCII, a key
// given in another case and twice): the count, the change and the group
// rewrite each find exactly their stored records.
TEST_P(BatchStepsTest, SelectedKeysAreFoundWhateverCharactersTheyHold) {
  const QStringList awkward{QStringLiteral("q\"uote'd"), QStringLiteral("back\\slash"), QStringLiteral("tab\tkey"),
                            QStringLiteral("客户Ä"), QStringLiteral("MiXed")};
  for (const QString& key : awkward) vmtest::CustomerBuilder(db()).id(key).name(key).inGroup(1).insert();
  const R scope = R::selected({QStringLiteral("q\"uote'd"), QStringLiteral("back\\slash"), QStringLiteral("tab\tkey"),
                               QStringLiteral("客户Ä"), QStringLiteral("mixed"), QStringLiteral("MIXED"),
                               QStringLiteral("K05"), QStringLiteral("K05"), QStringLiteral("q\"uote"),
                               QStringLiteral("back\\"), QStringLiteral("tab")});
  const int expected = static_cast<int>(awkward.size()) + 1;
  EXPECT_EQ(CountScope(db(), scope), expected);
  EXPECT_EQ(ApplySetClause(db(), scope, QStringLiteral("ClientGrade = 'VIP'")), expected);
  QStringList changed;
  {
    Query q(db());
    q.open(QStringLiteral("SELECT ClientID FROM CLIENTINFO WHERE ClientGrade = 'VIP'"));
    while (q.next()) changed << q.value(0).toString();
  }
  QStringList wanted = awkward;
  wanted << QStringLiteral("K05");
  changed.sort();
  wanted.sort();
  EXPECT_EQ(changed, wanted);
  QString error;
  ASSERT_TRUE(RewriteGroupLinks(db(), scope, {QStringLiteral("2")}, QStringLiteral("供应商"), &error))
      << error.toStdString();
  for (const QString& key : wanted) {
    EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT ClassView FROM CLIENTINFO WHERE ClientID = ?"), {key}).toString(),
              QStringLiteral("供应商"))
        << key.toStdString();
    EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT count(*) FROM CLASSRECORD WHERE CID = ? AND CLASSID = 2"), {key})
                  .toInt(),
              1)
        << key.toStdString();
  }
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT count(*) FROM CLASSRECORD WHERE CLASSID = 1 AND CID IN ('K05', "
                                             "'MiXed')"))
                .toInt(),
            0);
}

// The question's count, given to a change of a condition scope, is only
// the gauge's end: a count gone stale (records added or removed since)
// never decides which records are written.
TEST_P(BatchStepsTest, AGivenCountOnlySetsTheGaugesEnd) {
  for (const R& scope : {R::all(), R::groups({1})}) {
    const int records = CountScope(db(), scope);
    for (int counted : {0, 2, records + 5}) {
      SCOPED_TRACE(counted);
      db().execute(QStringLiteral("UPDATE CLIENTINFO SET ClientGrade = '普通'"));
      int lastTotal = -1;
      EXPECT_EQ(ApplySetClause(
                    db(), scope, QStringLiteral("ClientGrade = 'VIP'"), [&](int, int total) { lastTotal = total; },
                    nullptr, counted),
                records);
      EXPECT_EQ(lastTotal, counted);
      EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE ClientGrade = 'VIP'")).toInt(),
                records);
    }
  }
}

// Another workstation changes a record of the group and keeps its
// transaction open while the change runs: the change waits for it, then
// writes that record too, over the other workstation's value, and keeps it.
// The same records as a group, the grid's rows and its selection.
TEST_P(BatchStepsTest, ARecordAnotherWorkstationHoldsIsWaitedForAndWritten) {
  const QStringList group1 = [&] {
    QStringList keys;
    Query q(db());
    q.open(QStringLiteral("SELECT CID FROM CLASSRECORD WHERE CLASSID = 1 ORDER BY CID"));
    while (q.next()) keys << q.value(0).toString();
    return keys;
  }();
  ASSERT_GT(group1.size(), 3);
  const struct {
    const char* what;
    R request;
  } scopes[] = {
      {"group 1", R::groups({1})},
      {"grid rows", R::view(true, QStringLiteral("SELECT CLIENTINFO.ClientID, ClientName FROM CLIENTINFO INNER JOIN "
                                                 "CLASSRECORD ON CLASSRECORD.CID = CLIENTINFO.ClientID WHERE "
                                                 "CLASSRECORD.CLASSID = 1 ORDER BY ClientName"))},
      {"grid selection", R::selected(group1)},
  };
  for (const auto& scope : scopes)
  for (const QString& held : {group1.first(), group1.last()}) {
    SCOPED_TRACE(std::string(scope.what) + ", " + held.toStdString());
    db().execute(QStringLiteral("UPDATE CLIENTINFO SET ClientGrade = '普通', COAddress = NULL"));
    auto other = Database::open(temp().settings());
    ASSERT_TRUE(other);
    other->execute(QStringLiteral("BEGIN"));
    other->execute(QStringLiteral("UPDATE CLIENTINFO SET COAddress = 'B', ClientName = 'moved' WHERE ClientID = ?"),
                   {held});
    int rows = -1;
    vmtest::Workstation change(temp().settings());
    change.start([&](Database& conn) {
      SetBatchStepSize(3);
      rows = ApplySetClause(conn, scope.request, QStringLiteral("ClientGrade = 'VIP'"));
    });
    EXPECT_TRUE(change.waitsForALock(db())) << "the change did not wait for the other workstation";
    other->execute(QStringLiteral("COMMIT"));
    change.join();
    EXPECT_FALSE(change.threw()) << change.error().toStdString();
    EXPECT_EQ(rows, group1.size());
    EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE ClientGrade = 'VIP'")).toInt(),
              group1.size());
    EXPECT_EQ(QueryScalar(db(),
                          QStringLiteral("SELECT ClientGrade || COAddress || ClientName FROM CLIENTINFO "
                                         "WHERE ClientID = ?"),
                          {held})
                  .toString(),
              QStringLiteral("VIPBmoved"));
  }
}

VM_INSTANTIATE_ENGINE_TEST(BatchStepsTest);

}  // namespace
