// Rows of a windowed dataset read again by their keys, on every engine: they
// are the statement's rows as they now stand (changed, deleted or no longer
// matching the statement's filter since they were read), whatever the keys
// hold, and one prepared statement serves every lookup of an opening.
#include "platform/database/Dataset.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"
#include "tests/support/TestDatabase.h"

#include <QRegularExpression>
#include <QSqlDriver>

#include <sqlite3.h>

using vm::Dataset;

namespace {

constexpr int kRows = 3000;
constexpr int kWindow = 100;

// Keys a user may type into a text key: quotes, the array and escape
// characters of the engines, a separator, spaces, words of the engines.
QString awkwardKey(int i) {
  static const QStringList marks = {QStringLiteral("O'Neil"), QStringLiteral("say \"hi\""), QStringLiteral("a\\b"),
                                    QStringLiteral("x,y"),    QStringLiteral("{z}"),        QStringLiteral(" NULL "),
                                    QStringLiteral("客户"),    QStringLiteral("%_?")};
  return marks[i % marks.size()] + QStringLiteral("-%1").arg(i);
}

struct KeyCase {
  const char* name;
  const char* createTable;
  QVariant (*key)(int i);
};

const KeyCase kKeyCases[] = {
    {"text keys",
     "CREATE TABLE Items ([ItemKey] [nvarchar] (60) NOT NULL PRIMARY KEY, [Title] [nvarchar] (50) NULL, "
     "[Kind] int NULL, [Note] [ntext] NULL)",
     [](int i) { return QVariant(awkwardKey(i)); }},
    {"integer keys",
     "CREATE TABLE Items ([ItemKey] int NOT NULL PRIMARY KEY, [Title] [nvarchar] (50) NULL, [Kind] int NULL, "
     "[Note] [ntext] NULL)",
     [](int i) { return QVariant(100000 + i * 7); }},
};

QString titleOf(int i) { return QStringLiteral("T%1").arg(i, 5, 10, QLatin1Char('0')); }

// The statements a connection keeps prepared whose text matches `pattern`,
// and how often each has run: SQLite's own statements, PostgreSQL's
// server-side ones.
std::vector<int> preparedRuns(vm::Database& db, const QString& pattern) {
  const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption);
  std::vector<int> runs;
  if (db.engine() == vm::DbEngine::SQLite) {
    sqlite3* h = *static_cast<sqlite3* const*>(db.handle().driver()->handle().constData());
    for (sqlite3_stmt* st = sqlite3_next_stmt(h, nullptr); st; st = sqlite3_next_stmt(h, st)) {
      if (re.match(QString::fromUtf8(sqlite3_sql(st))).hasMatch())
        runs.push_back(sqlite3_stmt_status(st, SQLITE_STMTSTATUS_RUN, 0));
    }
    return runs;
  }
  vm::Query q(db);
  q.open(QStringLiteral("SELECT statement, generic_plans + custom_plans FROM pg_prepared_statements"));
  while (q.next())
    if (re.match(q.value(0).toString()).hasMatch()) runs.push_back(q.value(1).toInt());
  return runs;
}

// The lookup of many rows by key, and of one whole record.
const char kRowsLookup[] = R"(vm_w\.ItemKey (= ANY\(|IN \())";
const char kWholeLookup[] = R"(vm_w\.ItemKey = (\?|\$1|:0)\s*$)";

class DatasetLookupTest : public vmtest::EngineTest {
 protected:
  void fill(const KeyCase& c) {
    db().execute(QStringLiteral("DROP TABLE IF EXISTS Items"));
    db().execute(QString::fromLatin1(c.createTable));
    vm::Transaction tx(db());
    for (int i = 0; i < kRows; ++i)
      db().execute(QStringLiteral("INSERT INTO Items(ItemKey,Title,Kind,Note) VALUES(?,?,1,?)"),
                   {c.key(i), titleOf(i), QStringLiteral("note %1").arg(i)});
    tx.commit();
  }

  // Kind 9 is outside the statement's filter.
  void openView(Dataset& ds) {
    ds.setDatabase(&db());
    ds.setSql(QStringLiteral("SELECT ItemKey, Title, Kind, Note FROM Items WHERE Kind <> 9 ORDER BY Title"));
    ds.setUniqueTable(QStringLiteral("Items"), {QStringLiteral("ItemKey")});
    ds.setRowWindow(kWindow);
    ds.setCompactFields({QStringLiteral("Title"), QStringLiteral("Kind")});
    ds.open();
    ASSERT_TRUE(ds.isWindowed());
  }

  static QVariant at(const Dataset& ds, int row, const char* field) {
    return ds.valueAt(row, ds.fieldIndex(QString::fromLatin1(field)));
  }
};

// At the end of the list, another workstation changes, deletes and files
// away records near its top; scrolling back shows each as it now stands.
TEST_P(DatasetLookupTest, RowsReadAgainAreTheStatementsRowsAsTheyNowStand) {
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.name);
    fill(c);
    Dataset ds;
    openView(ds);
    ds.last();
    ASSERT_EQ(ds.currentRow(), kRows - 1);
    std::unique_ptr<vm::Database> other = db().clone();
    ASSERT_TRUE(other);
    other->execute(QStringLiteral("UPDATE Items SET Title = ? WHERE ItemKey = ?"),
                   {QStringLiteral("T00010 changed"), c.key(10)});
    other->execute(QStringLiteral("DELETE FROM Items WHERE ItemKey = ?"), {c.key(11)});
    other->execute(QStringLiteral("UPDATE Items SET Kind = 9 WHERE ItemKey = ?"), {c.key(12)});
    for (int row = kRows - 1; row >= 0; row -= 37) {  // a grid paging up
      ASSERT_EQ(at(ds, row, "Title").toString(), titleOf(row)) << "row " << row;
      ASSERT_EQ(at(ds, row, "ItemKey"), c.key(row)) << "row " << row;
    }
    for (int row = 0; row < 40; ++row) {
      SCOPED_TRACE(row);
      EXPECT_EQ(at(ds, row, "ItemKey"), c.key(row));
      if (row == 10) {
        EXPECT_EQ(at(ds, row, "Title").toString(), QStringLiteral("T00010 changed"));
      } else if (row == 11 || row == 12) {  // gone from the statement's rows: empty but for the key
        EXPECT_TRUE(at(ds, row, "Title").isNull());
        EXPECT_TRUE(at(ds, row, "Kind").isNull());
      } else {
        EXPECT_EQ(at(ds, row, "Title").toString(), titleOf(row));
        EXPECT_EQ(at(ds, row, "Kind").toInt(), 1);
      }
    }
    // A field outside the kept ones still comes whole with the current record.
    ASSERT_TRUE(ds.moveTo(20));
    EXPECT_EQ(ds.text(QStringLiteral("Note")), QStringLiteral("note 20"));
  }
}

// The lookups are prepared once per opening, on the shared connection, and
// run for every screen read again and every record read whole; closing the
// dataset lets them go.
TEST_P(DatasetLookupTest, OnePreparedStatementServesEveryLookupOfAnOpening) {
  fill(kKeyCases[0]);
  Dataset ds;
  openView(ds);
  ds.last();
  const int lookups = 5;
  for (int i = 0; i < lookups; ++i) at(ds, 100 + i * 500, "Title");  // each far from the others: one lookup each
  std::vector<int> runs = preparedRuns(db(), QString::fromLatin1(kRowsLookup));
  ASSERT_EQ(runs.size(), 1u) << "one statement kept for the rows' lookups";
  EXPECT_GE(runs.front(), lookups);
  for (int row : {300, 900, 1500, 2100}) {  // the current record moves: read whole each time
    ASSERT_TRUE(ds.moveTo(row));
    EXPECT_EQ(ds.text(QStringLiteral("Note")), QStringLiteral("note %1").arg(row));
  }
  runs = preparedRuns(db(), QString::fromLatin1(kWholeLookup));
  ASSERT_EQ(runs.size(), 1u) << "one statement kept for the whole records";
  EXPECT_GE(runs.front(), 4);
  ds.close();
  EXPECT_TRUE(preparedRuns(db(), QStringLiteral("vm_w")).empty());
  // A new opening prepares its own.
  openView(ds);
  ds.last();
  at(ds, 1000, "Title");
  EXPECT_EQ(preparedRuns(db(), QString::fromLatin1(kRowsLookup)).size(), 1u);
}

// The shared connection logged in again since the statement was prepared
// (a server restart): the lookup prepares it once more.
TEST_P(DatasetLookupTest, ALookupOutlivesItsPreparedStatement) {
  fill(kKeyCases[0]);
  Dataset ds;
  openView(ds);
  ds.last();
  EXPECT_EQ(at(ds, 100, "Title").toString(), titleOf(100));
  ASSERT_TRUE(ds.moveTo(50));
  EXPECT_EQ(ds.text(QStringLiteral("Note")), QStringLiteral("note 50"));
  if (engine() == vm::DbEngine::PostgreSQL)
    db().execute(QStringLiteral("DEALLOCATE ALL"));  // what a new session starts with
  EXPECT_EQ(at(ds, 1000, "Title").toString(), titleOf(1000));
  EXPECT_EQ(at(ds, 2000, "Title").toString(), titleOf(2000));
  ASSERT_TRUE(ds.moveTo(60));
  EXPECT_EQ(ds.text(QStringLiteral("Note")), QStringLiteral("note 60"));
}

VM_INSTANTIATE_ENGINE_TEST(DatasetLookupTest);

}  // namespace
