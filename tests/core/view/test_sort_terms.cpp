// The custom sort order: the terms composed from four keys as BuildOrderBy
// reads them, and the fields offered for sorting on each engine.

#include "core/view/CustomerQuery.h"
#include "core/view/SortTerms.h"
#include "platform/database/Query.h"
#include "tests/support/InstalledDatabase.h"

using namespace vm;

namespace {

// The off() keys are marked descending, so a direction that leaked from an unchecked key would
// show up as a DESC in the expected text.
SortKey key(const char* field, bool descending = false) { return {true, QString::fromLatin1(field), descending}; }
SortKey off(const char* field) { return {false, QString::fromLatin1(field), true}; }

TEST(ComposeSortTerms, CheckedKeysInOrderWithTheirDirections) {
  struct Case {
    const char* what;
    QList<SortKey> keys;
    QString terms;
    QString orderBy;
  };
  // ComposeSortTerms joins the checked keys with " /". BuildOrderBy turns each slash into a comma
  // and adds ClientID in the direction of the last term. In the first case the terms "ClientSName
  // ASC /COName DESC" become " ORDER BY ClientSName ASC ,COName DESC,ClientID DESC", and the blank
  // before the comma stays. When the last term is ASC, ClientID gets no direction.
  const Case cases[] = {
      {"keys 1 and 3, 3 descending",
       {key("ClientSName"), off("ClientName"), key("COName", true), off("ClassView")},
       "ClientSName ASC /COName DESC",
       " ORDER BY ClientSName ASC ,COName DESC,ClientID DESC"},
      {"none checked", {off("ClientSName"), off("ClientName"), off("COName"), off("ClassView")}, "", ""},
      {"one key ascending", {key("ClientName")}, "ClientName ASC", " ORDER BY ClientName ASC,ClientID"},
      {"one key descending",
       {off("ClientSName"), key("InputDate", true)},
       "InputDate DESC",
       " ORDER BY InputDate DESC,ClientID DESC"},
      {"all four",
       {key("ClientSName", true), key("ClientName"), key("COName", true), key("ClassView")},
       "ClientSName DESC /ClientName ASC /COName DESC /ClassView ASC",
       " ORDER BY ClientSName DESC ,ClientName ASC ,COName DESC ,ClassView ASC,ClientID"},
      {"only the last key",
       {off("ClientSName"), off("ClientName"), off("COName"), key("ClassView", true)},
       "ClassView DESC",
       " ORDER BY ClassView DESC,ClientID DESC"},
  };
  for (const Case& c : cases) {
    const QString terms = ComposeSortTerms(c.keys);
    EXPECT_EQ(terms, c.terms) << c.what;
    // What the dialog stores is what the view orders by.
    if (!terms.isEmpty()) {
      EXPECT_EQ(BuildOrderBy(terms), c.orderBy) << c.what;
    }
  }
}

TEST(LastIndexOfField, TheLastEntryOfAFieldThatOccursTwice) {
  const QList<SortField> fields = {
      {"ClientName", "姓名"}, {"ClassView", "分组"}, {"COName", "公司"}, {"ClassView", "隶属分组"}};
  // The index returned is that of the last matching entry, here 3 rather than 1. A field that is
  // missing, or an empty list, gives -1.
  EXPECT_EQ(LastIndexOfField(fields, QStringLiteral("ClassView")), 3);
  EXPECT_EQ(LastIndexOfField(fields, QStringLiteral("ClientName")), 0);
  EXPECT_EQ(LastIndexOfField(fields, QStringLiteral("ClientSName")), -1);
  EXPECT_EQ(LastIndexOfField({}, QStringLiteral("ClientName")), -1);
}

class SortFieldsTest : public vmtest::InstalledEngineTest {};

TEST_P(SortFieldsTest, OnlyOfferedCustomerColumnsThatSortInFieldOrder) {
  const QList<SortField> fields = ReadSortFields(db());
  ASSERT_FALSE(fields.isEmpty());
  QStringList names;
  for (const SortField& f : fields) {
    names << f.field;
    // Every offered field must pass IsSortableTerm and carry a caption to show.
    EXPECT_TRUE(IsSortableTerm(f.field)) << f.field.toStdString();
    EXPECT_FALSE(f.display.isEmpty()) << f.field.toStdString();
  }
  for (const char* preselected : {"ClientSName", "ClientName", "COName", "ClassView"})
    EXPECT_TRUE(names.contains(QLatin1String(preselected))) << preselected;
  // The owner's columns come from a join the view does not always have.
  EXPECT_FALSE(names.contains(QStringLiteral("Name")));
  EXPECT_FALSE(names.contains(QStringLiteral("DeptName")));

  // A field hidden from the search views, another table's row and a row of
  // a column that is not sortable are not offered; the order is FieldID's.
  db().execute(QStringLiteral("UPDATE VIEWCFG SET IsSeachView = 1 WHERE OldFieldName = 'COName'"));
  db().execute(
      QStringLiteral("INSERT INTO VIEWCFG(TableName, OldFieldName, DisplayName, IsSeachView) "
                     "VALUES('Employee', 'ClientName', '员工姓名', 0)"));
  // This name is not a plain column, so IsSortableTerm has to drop the row even though it names
  // the customer table.
  db().execute(
      QStringLiteral("INSERT INTO VIEWCFG(TableName, OldFieldName, DisplayName, IsSeachView) "
                     "VALUES('CLIENTINFO', 'ClientName; DROP TABLE CLIENTINFO', 'x', 0)"));
  // This second ClientName row is inserted last and so has the highest FieldID. It must come out
  // at the end of the list, where LastIndexOfField finds it.
  db().execute(
      QStringLiteral("INSERT INTO VIEWCFG(TableName, OldFieldName, DisplayName, IsSeachView) "
                     "VALUES('CLIENTINFO', 'ClientName', '姓名2', 0)"));
  const QList<SortField> after = ReadSortFields(db());
  QStringList displays;
  for (const SortField& f : after) displays << f.display;
  EXPECT_FALSE(displays.contains(QStringLiteral("员工姓名")));
  EXPECT_FALSE(displays.contains(QStringLiteral("x")));
  ASSERT_EQ(after.last().display, QStringLiteral("姓名2"));
  EXPECT_EQ(LastIndexOfField(after, QStringLiteral("ClientName")), after.size() - 1);
  for (const SortField& f : after) EXPECT_NE(f.field, QStringLiteral("COName"));
}

VM_INSTANTIATE_ENGINE_TEST(SortFieldsTest);

}  // namespace
