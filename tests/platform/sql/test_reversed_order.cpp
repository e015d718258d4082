// The closing ORDER BY of a statement turned around, term by term, and left
// alone (an empty text) wherever turning it around is not plainly right.
#include "platform/sql/ReversedOrder.h"

#include <gtest/gtest.h>

namespace {

// One statement and the text expected from ReversedOrder.
struct Case {
  const char* sql;
  const char* reversed;  // empty: not reversed
};

// Each term's direction flips, with a missing direction read as ASC; the rebuilt clause writes
// ORDER BY and the directions in capitals; NULLS FIRST and LAST swap; COLLATE stays before the new
// direction; commas inside brackets or quotes do not split terms; a quoted "desc" is a name, not a
// direction; a trailing semicolon is dropped. The result is empty after LIMIT, TOP, OFFSET, FETCH,
// USING or FOR UPDATE, and for a clause that is malformed or cut short.
TEST(ReversedOrder, FlipsEachTermOrRefuses) {
  const Case cases[] = {
      {"SELECT * FROM T ORDER BY A", "SELECT * FROM T ORDER BY A DESC"},
      {"SELECT * FROM T ORDER BY A ASC", "SELECT * FROM T ORDER BY A DESC"},
      {"select * from T order by a desc", "select * from T ORDER BY a ASC"},
      {"SELECT * FROM T ORDER BY A, B DESC, C asc", "SELECT * FROM T ORDER BY A DESC, B ASC, C DESC"},
      {"SELECT * FROM T ORDER BY A NULLS FIRST", "SELECT * FROM T ORDER BY A DESC NULLS LAST"},
      {"SELECT * FROM T ORDER BY A DESC nulls last", "SELECT * FROM T ORDER BY A ASC NULLS FIRST"},
      {"SELECT * FROM T ORDER BY A COLLATE NOCASE", "SELECT * FROM T ORDER BY A COLLATE NOCASE DESC"},
      {"SELECT * FROM T ORDER BY A COLLATE \"C\" DESC", "SELECT * FROM T ORDER BY A COLLATE \"C\" ASC"},
      {"SELECT * FROM T ORDER BY COALESCE(A, 'x,y'), substr(B, 1, 2) DESC",
       "SELECT * FROM T ORDER BY COALESCE(A, 'x,y') DESC, substr(B, 1, 2) ASC"},
      {"SELECT * FROM T ORDER BY [Client Name], \"desc\"", "SELECT * FROM T ORDER BY [Client Name] DESC, \"desc\" DESC"},
      {"SELECT * FROM T ORDER BY CASE WHEN A IS NULL THEN 1 ELSE 0 END, A;",
       "SELECT * FROM T ORDER BY CASE WHEN A IS NULL THEN 1 ELSE 0 END DESC, A DESC"},
      {"SELECT * FROM T ORDER BY 2", "SELECT * FROM T ORDER BY 2 DESC"},
      // Only the outermost ORDER BY turns.
      {"SELECT * FROM (SELECT * FROM T ORDER BY A) x ORDER BY B", "SELECT * FROM (SELECT * FROM T ORDER BY A) x ORDER BY B DESC"},
      {"select CI.*,Employee.Name from CLIENTINFO AS CI,Employee where (CI.UserID = Employee.ID) ORDER BY CI.ClientName",
       "select CI.*,Employee.Name from CLIENTINFO AS CI,Employee where (CI.UserID = Employee.ID) ORDER BY CI.ClientName "
       "DESC"},
      // Left alone.
      {"SELECT * FROM T", ""},
      {"SELECT * FROM (SELECT * FROM T ORDER BY A) x", ""},
      {"SELECT * FROM T ORDER BY A LIMIT 10", ""},
      {"SELECT TOP 10 * FROM T ORDER BY A", ""},
      {"SELECT * FROM T ORDER BY A OFFSET 5", ""},
      {"SELECT * FROM T ORDER BY A OFFSET 5 ROWS FETCH NEXT 10 ROWS ONLY", ""},
      {"SELECT * FROM T ORDER BY A USING >", ""},
      {"SELECT * FROM T ORDER BY A FOR UPDATE", ""},
      {"SELECT * FROM T ORDER BY A NULLS", ""},
      {"SELECT * FROM T ORDER BY A ASC DESC", ""},
      {"SELECT * FROM T ORDER BY A,", ""},
      {"SELECT * FROM T ORDER BY (A", ""},
      {"SELECT * FROM T ORDER BY A COLLATE", ""},
  };
  // The trace names the statement when a case fails.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    // An empty expected text means the statement must be refused.
    EXPECT_EQ(vm::ReversedOrder(QString::fromUtf8(c.sql)), QString::fromUtf8(c.reversed));
  }
}

}  // namespace
