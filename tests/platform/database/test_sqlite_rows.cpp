// Rows read ahead (the first screen of a walk, read beside the window's
// loop) are handed out by next() and value() as the rows stepped after
// them are: the same rows, values and order as a statement stepped plainly,
// whether the result ends before, at or after the rows read ahead.
#include "platform/database/Database.h"
#include "platform/database/SqliteRows.h"
#include "platform/database/Transaction.h"
#include "tests/support/TestDatabase.h"

#include <QStringList>

using namespace vm;

namespace {

class SqliteRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_temp = std::make_unique<vmtest::TempDatabase>(DbEngine::SQLite);
    db().execute(QStringLiteral("CREATE TABLE T (k integer PRIMARY KEY, name text, amount double, data blob)"));
    Transaction tx(db());
    for (int i = 0; i < 50; ++i)
      db().execute(QStringLiteral("INSERT INTO T VALUES (?, ?, ?, ?)"),
                   {(i * 17) % 50, i % 7 == 0 ? QVariant() : QVariant(QStringLiteral("名%1").arg(i)), i / 4.0,
                    QByteArray(1, char(i))});
    tx.commit();
  }
  Database& db() { return m_temp->db(); }

  // Every row as text, read with `ahead` rows read ahead first (-1: none).
  QStringList rowsOf(const QString& sql, int ahead, bool stepFirst) {
    SqliteRows rows(db().handle(), sql, stepFirst);
    if (ahead >= 0) EXPECT_TRUE(rows.readAhead(ahead));
    QStringList out;
    while (rows.next()) {
      QStringList values;
      for (int c = 0; c < rows.columnCount(); ++c) {
        const QVariant v = rows.value(c);
        values << (v.isNull() ? QStringLiteral("NULL") : QString::fromLatin1(v.typeName()) + u':' + v.toString());
      }
      out << values.join(u'|');
    }
    EXPECT_TRUE(rows.error().isEmpty()) << rows.error().toStdString();
    return out;
  }

 private:
  std::unique_ptr<vmtest::TempDatabase> m_temp;
};

TEST_F(SqliteRowsTest, RowsReadAheadComeAsRowsSteppedDo) {
  const QString sql = QStringLiteral("SELECT k, name, amount, data FROM T WHERE k % 3 <> 1 ORDER BY name DESC, k");
  const QStringList plain = rowsOf(sql, -1, true);
  ASSERT_EQ(plain.size(), 33);
  for (const int ahead : {0, 1, 10, 33, 34, 100})
    for (const bool stepFirst : {true, false}) {
      SCOPED_TRACE(QStringLiteral("%1 ahead, %2").arg(ahead).arg(stepFirst ? "stepped first" : "not").toStdString());
      EXPECT_EQ(rowsOf(sql, ahead, stepFirst), plain);
    }
}

// Prepared without its first step, the statement still names its columns.
TEST_F(SqliteRowsTest, AStatementNotSteppedYetNamesItsColumns) {
  SqliteRows rows(db().handle(), QStringLiteral("SELECT k, name AS shown FROM T"), false);
  ASSERT_EQ(rows.columnCount(), 2);
  EXPECT_EQ(rows.columnName(1), QStringLiteral("shown"));
  EXPECT_EQ(rows.declaredType(0).toLower(), QStringLiteral("integer"));
}

}  // namespace

// The engine's own text of each value, without a string made: what the
// driver's value reads as, for texts (non-ASCII too) and whole numbers (a
// real is the engine's writing of it); NULL as a null view, an empty text
// as an empty one.
TEST_F(SqliteRowsTest, TextsAreTheValuesAsTheEngineWritesThem) {
  db().execute(QStringLiteral("INSERT INTO T VALUES (100, '', 2.5, NULL)"));
  SqliteRows rows(db().handle(), QStringLiteral("SELECT k, name, amount FROM T WHERE k IN (0, 1, 100) ORDER BY k"));
  QStringList seen;
  while (rows.next())
    for (int c = 0; c < 3; ++c) {
      const QByteArrayView text = rows.text(c);
      seen << (text.isNull() ? QStringLiteral("NULL") : QString::fromUtf8(text));
      if (!text.isNull() && c < 2) {
        EXPECT_EQ(QString::fromUtf8(text), rows.value(c).toString()) << c;
      }
    }
  EXPECT_TRUE(rows.error().isEmpty());
  // k 0: row 0 (NULL name), k 1: row 3 ("名3"), k 100: the empty name.
  EXPECT_EQ(seen, (QStringList{QStringLiteral("0"), QStringLiteral("NULL"), QStringLiteral("0.0"), QStringLiteral("1"),
                               QStringLiteral("名3"), QStringLiteral("0.75"), QStringLiteral("100"), QString(),
                               QStringLiteral("2.5")}));
}
