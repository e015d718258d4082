// Hostile values on every engine: a lone UTF-16 surrogate or a NUL, whether
// quoted into a statement or bound to it, neither changes what the statement
// does nor breaks it.
#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "tests/support/TestDatabase.h"

using vm::Query;
using vm::QueryScalar;
using vm::SqlQuote;
using vm::SqlSafeText;

namespace {

const QChar kHigh(0xD800), kLow(0xDC00), kNul(0);

class SqlValuesTest : public vmtest::EngineTest {
 protected:
  // A record linked to three groups.
  void SetUp() override {
    vmtest::EngineTest::SetUp();
    db().execute(
        QStringLiteral("CREATE TABLE [CLASSRECORD] ([AUTOID] [int] IDENTITY (1, 1) NOT NULL primary key,"
                       "[CLASSID] [int] NULL ,[CID] [nvarchar] (50) NULL )"));
    for (int group : {1, 2, 3})
      db().execute(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID, CID) VALUES(?, 'r1')"), {group});
  }
  int links() { return QueryScalar(db(), QStringLiteral("SELECT count(*) FROM CLASSRECORD")).toInt(); }
};

// A high surrogate before the doubled quote made SQLite read the first quote
// as the second half of a pair, so the second one ended the literal and the
// rest ran as SQL: this link delete (its trailing blank hides the shifted
// end from Qt's check for a second statement) removed every link of the
// record. A NUL ended the statement text early.
TEST_P(SqlValuesTest, QuotedValuesWithLoneSurrogatesOrNulStayInsideTheirLiteral) {
  const QString payloads[] = {
      QString(kHigh) + QStringLiteral("') OR (CLASSID > 0) --"),
      QStringLiteral("r1") + kHigh + QStringLiteral("') OR (1=1) --"),
      QString(kLow) + QStringLiteral("') OR (1=1) --"),
      QStringLiteral("r1") + kNul + QStringLiteral("') OR (1=1) --"),
  };
  for (const QString& payload : payloads) {
    db().execute(
        QStringLiteral("DELETE FROM CLASSRECORD WHERE (CLASSID = 1) AND (CID = '%1') ").arg(SqlQuote(payload)));
    EXPECT_EQ(links(), 3) << "a link went with payload " << payload.toStdString();
  }
}

TEST_P(SqlValuesTest, QuotedAndBoundValuesAreStoredAsValidText) {
  const QString raw = QStringLiteral("a") + kNul + QStringLiteral("b") + kHigh + QStringLiteral("'c") + kLow;
  const QString stored = QStringLiteral("ab") + QChar(QChar::ReplacementCharacter) + QStringLiteral("'c") +
                         QChar(QChar::ReplacementCharacter);
  ASSERT_EQ(SqlSafeText(raw), stored);

  // Quoted into the text of the statement.
  db().execute(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID, CID) VALUES(7, '%1')").arg(SqlQuote(raw)));
  // Bound, through execute and through Query::open.
  db().execute(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID, CID) VALUES(?, ?)"), {8, raw});
  Query q(db());
  q.open(QStringLiteral("SELECT CLASSID, CID FROM CLASSRECORD WHERE CID = ? ORDER BY CLASSID"), {raw});
  QList<int> found;
  while (q.next()) {
    found << q.integer(QStringLiteral("CLASSID"));
    EXPECT_EQ(q.text(QStringLiteral("CID")), stored);
  }
  EXPECT_EQ(found, (QList<int>{7, 8}));
  // A character outside the BMP (a valid pair) is kept as it is.
  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80 客户");
  db().execute(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID, CID) VALUES(?, '%1')").arg(SqlQuote(emoji)), {9});
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT CID FROM CLASSRECORD WHERE CLASSID = 9")).toString(), emoji);
}

VM_INSTANTIATE_ENGINE_TEST(SqlValuesTest);

}  // namespace
