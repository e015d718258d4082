// The phone rules of the import run, pinned: which rows update which
// records when a duplicate is found by a piece of its office phone or
// mobile anywhere inside a stored number. Several numbers in one field and
// in several fields, a number inside a longer text, empty numbers and
// pieces, letters in another case, a hidden record, a record found by two
// rows, a number one row writes that a later row is found by (and one it
// erases); and lookups that see what another connection wrote between them. However the
// numbers are searched, these answers stay.
#include "core/import/ImportDuplicateLookup.h"
#include "core/import/ImportDuplicates.h"
#include "core/import/ImportMapping.h"
#include "core/import/ImportRun.h"
#include "core/import/ImportTable.h"
#include "core/view/SubstringSearch.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"
#include "tests/support/Builders.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/SessionScope.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <thread>

using namespace vm;

namespace {

const QString kMe = QStringLiteral("U-ME");

class ImportPhonesTest : public vmtest::InstalledEngineTest {
 protected:
  void SetUp() override {
    vmtest::InstalledEngineTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    session = vmtest::ViewerSession(5, QStringLiteral(" (UserID = '%1') ").arg(kMe), false, {}, kMe);
  }

  ImportTable sheet(const QList<QStringList>& rows) {
    ImportTable t;
    t.kind = ImportFileKind::Spreadsheet;
    for (const QStringList& r : rows) {
      t.rows.append(r);
      t.columnCount = std::max(t.columnCount, int(r.size()));
    }
    return t;
  }
  ImportMapping mapped(const ImportTable& t) {
    ImportMapping m;
    m.reset(HeaderFields(t), LoadImportFields(db()));
    m.autoMap();
    return m;
  }
  QString stored(const QString& id, const QString& field) {
    return QueryScalar(db(), QStringLiteral("SELECT %1 FROM CLIENTINFO WHERE ClientID = ?").arg(field), {id})
        .toString();
  }
  // Runs `statements` on a connection of its own, in a thread of its own,
  // committed before it returns.
  void writeElsewhere(const QStringList& statements) {
    const ConnectionSettings settings = db().settings();
    bool done = false;
    std::thread other([&] {
      std::unique_ptr<Database> conn = Database::open(settings);
      if (!conn) return;
      Transaction tx(*conn);
      for (const QString& s : statements) conn->execute(s);
      tx.commit();
      done = true;
    });
    other.join();
    ASSERT_TRUE(done) << "the other connection wrote";
  }

  Session session;
};

// Stored records: their key, owner's view level and numbers; the QQ column
// tells which rows wrote each record.
struct StoredRecord {
  const char* key;
  int range;
  const char* coTel;
  const char* mobile;
  const char* homeTel;
  const char* moveTel;
};

TEST_P(ImportPhonesTest, RowsUpdateTheRecordsTheirPiecesAreFoundIn) {
  const StoredRecord start[] = {
      {"K1", 0, "0571-88886666,0571-22223333", "13900001111", "", ""},  // two numbers in one field, and a mobile
      {"K2", 0, "", "", "电话:020-5550001 转 8", ""},                   // a number inside a longer text
      {"K3", 0, "", "", "", ""},                                         // no numbers at all
      {"K4", 0, "", "", "", "13700004444"},                              // found by two rows
      {"K5", 0, "0311-1234", "", "", ""},                                // given a number a later row is found by
      {"K6", 9, "4444", "887766", "", ""},                               // hidden: above the user's level
      {"K7", 0, "0755-86660000 EXT 12", "", "", ""},                     // letters, found whatever their case
  };
  const QList<QStringList> rows = {
      {QStringLiteral("姓名"), QStringLiteral("办公电话"), QStringLiteral("手机"), QStringLiteral("QQ")},
      {QStringLiteral("甲"), QStringLiteral("22223333"), QString(), QStringLiteral("n1")},          // 1 inside a list
      {QStringLiteral("乙"), QString(), QStringLiteral("13900001111"), QStringLiteral("n2")},       // 2 the mobile
      {QStringLiteral("丙"), QStringLiteral("5550001"), QString(), QStringLiteral("n3")},           // 3 inside a text
      {QStringLiteral("丁"), QString(), QString(), QStringLiteral("n4")},                           // 4 no numbers
      {QStringLiteral("戊"), QStringLiteral(",,13700004444,"), QString(), QStringLiteral("n5")},    // 5 empty pieces
      {QStringLiteral("己"), QStringLiteral("0311-1234"), QStringLiteral("99887766"), QStringLiteral("n6")},  // 6
      {QStringLiteral("庚"), QString(), QStringLiteral("887766"), QStringLiteral("n7")},  // 7 inside what 6 wrote
      {QStringLiteral("辛"), QStringLiteral("4444"), QString(), QStringLiteral("n8")},    // 8 K4 again, not K6
      {QStringLiteral("壬"), QStringLiteral("999000"), QString(), QStringLiteral("n9")},  // 9 nowhere
      {QStringLiteral("癸"), QStringLiteral("88886666"), QString(), QStringLiteral("n10")},  // 10 unless 1 erased it
      {QStringLiteral("子"), QStringLiteral("ext 12"), QString(), QStringLiteral("n11")},    // 11 K7's, in small letters
  };
  struct Values {
    QString qq, coTel, mobile;
  };
  struct Case {
    const char* what;
    DuplicateMode mode;
    int updated;
    QMap<QString, Values> changed;  // records whose QQ, office phone or mobile differ from the start
  };
  const Case cases[] = {
      {"append: stored numbers stay, every row finds them",
       DuplicateMode::Append,
       9,
       {{QStringLiteral("K1"), {QStringLiteral("n1,n2,n10"), QStringLiteral("0571-88886666,0571-22223333"),
                                QStringLiteral("13900001111")}},
        {QStringLiteral("K2"), {QStringLiteral("n3"), QStringLiteral("5550001"), QString()}},
        {QStringLiteral("K4"), {QStringLiteral("n5,n8"), QStringLiteral(",,13700004444,"), QString()}},
        {QStringLiteral("K5"), {QStringLiteral("n6,n7"), QStringLiteral("0311-1234"), QStringLiteral("99887766")}},
        {QStringLiteral("K7"), {QStringLiteral("n11"), QStringLiteral("0755-86660000 EXT 12,ext 12"), QString()}}}},
      {"update: a row's numbers replace those later rows would have found",
       DuplicateMode::Update,
       7,
       {{QStringLiteral("K1"), {QStringLiteral("n1"), QStringLiteral("22223333"), QString()}},
        {QStringLiteral("K2"), {QStringLiteral("n3"), QStringLiteral("5550001"), QString()}},
        {QStringLiteral("K4"), {QStringLiteral("n8"), QStringLiteral("4444"), QString()}},
        {QStringLiteral("K5"), {QStringLiteral("n7"), QString(), QStringLiteral("887766")}},
        {QStringLiteral("K7"), {QStringLiteral("n11"), QStringLiteral("ext 12"), QString()}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db().execute(QStringLiteral("DELETE FROM CLIENTINFO"));
    for (const StoredRecord& r : start)
      vmtest::CustomerBuilder(db())
          .id(QString::fromLatin1(r.key))
          .name(QStringLiteral("存") + QString::fromLatin1(r.key))
          .owner(kMe)
          .range(r.range)
          .field(QStringLiteral("COTel"), QString::fromUtf8(r.coTel))
          .field(QStringLiteral("MobileTel"), QString::fromUtf8(r.mobile))
          .field(QStringLiteral("HomeTel"), QString::fromUtf8(r.homeTel))
          .field(QStringLiteral("MoveTel"), QString::fromUtf8(r.moveTel))
          .insert();
    ImportPlan plan;
    plan.table = sheet(rows);
    plan.mapping = mapped(plan.table);
    for (int r = 1; r < rows.size(); ++r) plan.duplicates << ImportRecord{r, rows[r][0]};
    for (bool& on : plan.rules.on) on = false;
    plan.rules.on[RuleTel] = plan.rules.on[RuleMobile] = true;
    plan.mode = c.mode;
    plan.mayUpdate = true;
    ImportRun run(db(), session, std::move(plan));
    while (run.step()) {
    }
    EXPECT_TRUE(run.finished());
    EXPECT_EQ(run.errorString(), QString());
    EXPECT_EQ(run.added(), 0);
    EXPECT_EQ(run.updated(), c.updated);
    for (const StoredRecord& r : start) {
      const QString key = QString::fromLatin1(r.key);
      const Values expected = c.changed.value(
          key, {QString(), QString::fromUtf8(r.coTel), QString::fromUtf8(r.mobile)});
      EXPECT_EQ(stored(key, QStringLiteral("QQ")), expected.qq) << r.key;
      EXPECT_EQ(stored(key, QStringLiteral("COTel")), expected.coTel) << r.key;
      EXPECT_EQ(stored(key, QStringLiteral("MobileTel")), expected.mobile) << r.key;
    }
  }
}

// A lookup of later rows, in a later transaction, finds the records another
// connection added, gave a number or made visible after the first lookup
// read the numbers, and no longer finds one it deleted or emptied.
TEST_P(ImportPhonesTest, LaterLookupsSeeWhatAnotherConnectionWrote) {
  const QString unchanged = vmtest::CustomerBuilder(db()).name(QStringLiteral("A")).owner(kMe)
                                .field(QStringLiteral("COTel"), QStringLiteral("010-1000")).insert();
  const QString renumbered = vmtest::CustomerBuilder(db()).name(QStringLiteral("B")).owner(kMe)
                                 .field(QStringLiteral("MobileTel"), QStringLiteral("13800000000")).insert();
  const QString hidden = vmtest::CustomerBuilder(db()).name(QStringLiteral("C")).owner(kMe).range(9)
                             .field(QStringLiteral("HomeFax"), QStringLiteral("777-3000")).insert();
  const QString deleted = vmtest::CustomerBuilder(db()).name(QStringLiteral("D")).owner(kMe)
                              .field(QStringLiteral("COTel"), QStringLiteral("020-4000")).insert();
  const QString emptied = vmtest::CustomerBuilder(db()).name(QStringLiteral("E")).owner(kMe)
                              .field(QStringLiteral("HomeTel"), QStringLiteral("030-5000")).insert();
  const QList<QStringList> rows = {
      {QStringLiteral("姓名"), QStringLiteral("办公电话")},
      {QStringLiteral("r0"), QStringLiteral("1000")},  // the first lookup
      {QStringLiteral("r1"), QStringLiteral("4000")},
      {QStringLiteral("r2"), QStringLiteral("1000")},  // the later one: as before
      {QStringLiteral("r3"), QStringLiteral("2000")},  // B's new number
      {QStringLiteral("r4"), QStringLiteral("3000")},  // C, now visible
      {QStringLiteral("r5"), QStringLiteral("6000")},  // a record added
      {QStringLiteral("r6"), QStringLiteral("4000")},  // D, deleted
      {QStringLiteral("r7"), QStringLiteral("5000")},  // E, emptied
  };
  const ImportTable table = sheet(rows);
  const ImportMapping mapping = mapped(table);
  DuplicateRules rules;
  for (bool& on : rules.on) on = false;
  rules.on[RuleTel] = true;
  QList<ImportRecord> records;
  for (int r = 1; r < rows.size(); ++r) records << ImportRecord{r, rows[r][0]};

  DuplicateLookup lookup(db(), session, table, mapping, rules, false);
  const auto found = [&](int index) {
    QStringList list;
    for (int record : lookup.found(index)) list << lookup.storedKey(record);
    return list;
  };
  {
    Transaction tx(db());
    lookup.lookUp(records, 0, 2);
    EXPECT_EQ(found(0), QStringList{unchanged});
    EXPECT_EQ(found(1), QStringList{deleted});
    tx.commit();
    lookup.settled();
  }
  writeElsewhere({
      QStringLiteral("UPDATE CLIENTINFO SET MobileTel = '13800002000' WHERE ClientID = '%1'").arg(renumbered),
      QStringLiteral("UPDATE CLIENTINFO SET RangeEdit = 0 WHERE ClientID = '%1'").arg(hidden),
      QStringLiteral("DELETE FROM CLIENTINFO WHERE ClientID = '%1'").arg(deleted),
      QStringLiteral("UPDATE CLIENTINFO SET HomeTel = '' WHERE ClientID = '%1'").arg(emptied),
  });
  const QString added = vmtest::CustomerBuilder(db()).name(QStringLiteral("F")).owner(kMe)
                            .field(QStringLiteral("MoveTel"), QStringLiteral("9-6000")).insert();
  Transaction tx(db());
  lookup.clear();  // the next step
  lookup.lookUp(records, 2, static_cast<int>(records.size()));
  EXPECT_EQ(found(2), QStringList{unchanged});
  EXPECT_EQ(found(3), QStringList{renumbered});
  EXPECT_EQ(found(4), QStringList{hidden});
  EXPECT_EQ(found(5), QStringList{added});
  EXPECT_TRUE(found(6).isEmpty());
  EXPECT_TRUE(found(7).isEmpty());
}

// Cases for PostgreSQL alone: one writer at a time: no transaction spans a lookup.
class ImportPhonesPostgresTest : public ImportPhonesTest {};
VM_INSTANTIATE_ENGINE_TEST_ON(ImportPhonesPostgresTest, vm::DbEngine::PostgreSQL);

// A server: a transaction that began before the first lookup read the
// numbers and commits after it (its number is older than the lookup's) is
// still seen by the next lookup, while another stays open all along.
TEST_P(ImportPhonesPostgresTest, LaterLookupsSeeATransactionOlderThanTheFirstRead) {
  const QString early = vmtest::CustomerBuilder(db()).name(QStringLiteral("A")).owner(kMe)
                            .field(QStringLiteral("COTel"), QStringLiteral("010-1000")).insert();
  const QString renumbered = vmtest::CustomerBuilder(db()).name(QStringLiteral("B")).owner(kMe)
                                 .field(QStringLiteral("COTel"), QStringLiteral("010-5555")).insert();
  const QString late = vmtest::CustomerBuilder(db()).name(QStringLiteral("C")).owner(kMe)
                           .field(QStringLiteral("COTel"), QStringLiteral("010-7000")).insert();
  const QList<QStringList> rows = {
      {QStringLiteral("姓名"), QStringLiteral("办公电话")},
      {QStringLiteral("r0"), QStringLiteral("1000")},
      {QStringLiteral("r1"), QStringLiteral("2000")},  // the number the older transaction gives B
      {QStringLiteral("r2"), QStringLiteral("3000")},  // the number the idle one gives C, never committed
  };
  const ImportTable table = sheet(rows);
  const ImportMapping mapping = mapped(table);
  DuplicateRules rules;
  for (bool& on : rules.on) on = false;
  rules.on[RuleTel] = true;
  QList<ImportRecord> records;
  for (int r = 1; r < rows.size(); ++r) records << ImportRecord{r, rows[r][0]};

  // Two other connections, each with a transaction that has written before
  // the first lookup: one commits between the lookups, one stays open.
  const ConnectionSettings settings = db().settings();
  std::promise<void> bothWrote, firstLookedUp, secondLookedUp, olderCommitted;
  std::atomic<int> wrote{0};
  const auto writer = [&](const QString& sql, bool commitBetween) {
    std::unique_ptr<Database> conn = Database::open(settings);
    std::optional<Transaction> tx;
    if (conn) {
      tx.emplace(*conn);
      conn->execute(sql);
    }
    if (++wrote == 2) bothWrote.set_value();
    if (commitBetween) {
      firstLookedUp.get_future().wait();
      if (tx) tx->commit();
      olderCommitted.set_value();
    } else {
      secondLookedUp.get_future().wait();
    }
  };
  std::thread older(writer, QStringLiteral("UPDATE CLIENTINFO SET MobileTel = '2000' WHERE ClientID = '%1'").arg(renumbered),
                    true);
  std::thread idle(writer, QStringLiteral("UPDATE CLIENTINFO SET MobileTel = '3000' WHERE ClientID = '%1'").arg(late),
                   false);
  bothWrote.get_future().wait();

  DuplicateLookup lookup(db(), session, table, mapping, rules, false);
  const auto found = [&](int index) {
    QStringList list;
    for (int record : lookup.found(index)) list << lookup.storedKey(record);
    return list;
  };
  {
    Transaction tx(db());
    lookup.lookUp(records, 0, 1);
    EXPECT_EQ(found(0), QStringList{early});
    tx.commit();
    lookup.settled();
  }
  firstLookedUp.set_value();
  olderCommitted.get_future().wait();
  {
    Transaction tx(db());
    lookup.clear();
    lookup.lookUp(records, 1, 3);
    EXPECT_EQ(found(1), QStringList{renumbered}) << "committed after the first read, begun before it";
    EXPECT_TRUE(found(2).isEmpty()) << "not committed";
    tx.commit();
  }
  secondLookedUp.set_value();
  older.join();
  idle.join();
}

// The search of many pieces in one pass finds what a search of each piece
// on its own finds: random pieces and texts over a small alphabet, so
// pieces overlap, repeat and end inside one another.
TEST(SubstringSearchTest, FindsWhatEachPieceFoundAloneFinds) {
  QRandomGenerator random(47);
  const auto text = [&random](int length) {
    static const char16_t alphabet[] = u"01-,8é中";
    QString t;
    for (int i = 0; i < length; ++i) t += QChar(alphabet[random.bounded(7)]);
    return t;
  };
  for (int round = 0; round < 50; ++round) {
    SubstringSearch search;
    QStringList pieces;
    for (int p = 0, n = 1 + random.bounded(40); p < n; ++p) {
      pieces << text(random.bounded(5));  // empty pieces too
      EXPECT_EQ(search.add(pieces.last()), p);
    }
    for (int t = 0; t < 10; ++t) {
      const QString haystack = text(random.bounded(30));
      std::vector<int> all;
      search.findAllIn(haystack, &all);
      const std::vector<bool> any = search.findIn(haystack);
      for (int p = 0; p < pieces.size(); ++p) {
        int expected = 0;
        for (qsizetype at = 0; !pieces[p].isEmpty() && (at = haystack.indexOf(pieces[p], at)) >= 0; ++at) ++expected;
        SCOPED_TRACE(QStringLiteral("%1 in %2").arg(pieces[p], haystack).toStdString());
        EXPECT_EQ(int(std::count(all.begin(), all.end(), p)), expected);
        EXPECT_EQ(bool(any[size_t(p)]), expected > 0);
      }
    }
  }
}

}  // namespace

VM_INSTANTIATE_ENGINE_TEST(ImportPhonesTest);
