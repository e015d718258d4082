// Changing many records at once, on each engine: which records each scope
// marks among the session's own marks (and that a refused scope leaves them
// alone), the SET clause built from the editor rows and what it stores, the
// group rewrite as one unit, and the owner change over the scope only.
#include "core/export/ExportRecords.h"
#include "core/fields/FieldSettings.h"
#include "core/records/BatchModify.h"
#include "core/users/SessionMarks.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"
#include "tests/support/Builders.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/SessionScope.h"

#include <QDate>
#include <QSet>

#include <memory>

using namespace vm;

namespace {

// Groups 1 and 2 and one user are created. Customer a is in g1, b in both groups, and c in g2 at
// level 9. Customer d has no owner and no group, only a link to the root. The expected sets in the
// tests below follow from this layout.
class BatchModifyTest : public vmtest::InstalledEngineTest {
 protected:
  void SetUp() override {
    vmtest::InstalledEngineTest::SetUp();
    // When the base setup failed or skipped the test, no rows are inserted.
    if (HasFatalFailure() || IsSkipped()) return;
    g1 = vmtest::GroupBuilder(db()).id(1).caption(QStringLiteral("客户")).insert();
    g2 = vmtest::GroupBuilder(db()).id(2).caption(QStringLiteral("供应商")).insert();
    const QString user = vmtest::UserBuilder(db()).insert();
    a = customer("a", QStringLiteral("甲"), 0).grade("A").group(g1).owner(user).insert();
    b = customer("b", QStringLiteral("乙"), 0).grade("B").group(g1).group(g2).owner(user).insert();
    c = customer("c", QStringLiteral("丙"), 9).grade("A").group(g2).owner(user).insert();  // above the viewer's level
    d = customer("d", QStringLiteral("丁"), 0).grade("C").insert();                        // no owner: in no view
    // A link to the root "总目录" (group 0).
    db().execute(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID, CID) VALUES(0, 'd')"));
  }
  // The group write hook is cleared here too, so a hook left by a test that stopped early cannot
  // fail statements in a later test.
  void TearDown() override {
    SetGroupWriteHook({});
    vmtest::InstalledEngineTest::TearDown();
  }

  // Wraps CustomerBuilder so SetUp can chain a grade, an owner and groups in one expression.
  // insert returns the new record's ID.
  struct Customer {
    vmtest::CustomerBuilder builder;
    Customer& grade(const char* g) {
      builder.field(QStringLiteral("ClientGrade"), QString::fromUtf8(g));
      return *this;
    }
    Customer& owner(const QString& id) {
      builder.owner(id);
      return *this;
    }
    Customer& group(int id) {
      builder.inGroup(id);
      return *this;
    }
    QString insert() { return builder.insert(); }
  };
  // `range` sets the record's level. Customer c gets 9 so that it stays out of a level-5 viewer's
  // records.
  Customer customer(const char* id, const QString& name, int range) {
    Customer c{vmtest::CustomerBuilder(db())};
    c.builder.id(QString::fromLatin1(id)).name(name).range(range);
    return c;
  }

  // Reads this connection's command marks as a set, so comparisons ignore order.
  QSet<QString> marked() {
    const QStringList keys = MarkedKeys(db(), MarkSet::Command);
    return QSet<QString>(keys.cbegin(), keys.cend());
  }
  // Clears the marks first, so only `ids` are marked and earlier marks do not carry over.
  void markOnly(const QStringList& ids) {
    ClearMarks(db(), MarkSet::Command);
    AddMarks(db(), MarkSet::Command, ids);
  }
  // The column name is spliced into the statement text. Only fixed column names from the tests are
  // passed.
  QVariant stored(const QString& id, const char* column) {
    return QueryScalar(db(), QStringLiteral("SELECT %1 FROM CLIENTINFO WHERE ClientID = ?").arg(QLatin1String(column)),
                       {id});
  }
  // Looks up the VIEWCFG field ID of a CLIENTINFO column by its OldFieldName, which is how the
  // editor rows name fields.
  int fieldId(const char* column) {
    return QueryScalar(db(),
                       QStringLiteral("SELECT FieldID FROM VIEWCFG WHERE TableName = 'CLIENTINFO' AND OldFieldName = ?"),
                       {QString::fromLatin1(column)})
        .toInt();
  }
  // Group links as "CID:CLASSID" pairs, sorted.
  QStringList links() {
    QStringList out;
    Query q(db());
    q.open(QStringLiteral("SELECT CID, CLASSID FROM CLASSRECORD"));
    while (q.next()) out << q.text(QStringLiteral("CID")) + QLatin1Char(':') + q.text(QStringLiteral("CLASSID"));
    out.sort();
    return out;
  }
  // Gives ClientID=ClassView for every record in ID order, so the group texts can be compared
  // before and after a change.
  QStringList classViews() {
    QStringList out;
    Query q(db());
    q.open(QStringLiteral("SELECT ClientID, ClassView FROM CLIENTINFO ORDER BY ClientID"));
    while (q.next()) out << q.text(QStringLiteral("ClientID")) + QLatin1Char('=') + q.text(QStringLiteral("ClassView"));
    return out;
  }

  int g1 = 0, g2 = 0;
  QString a, b, c, d;
};

using Ids = QSet<QString>;
using R = BatchMarkRequest;

TEST_P(BatchModifyTest, EachScopeMarksExactlyItsRecords) {
  // The statement for a level-5 viewer with the filter 1 = 1. Customer c (level 9) and d (no
  // owner) fall outside it, which is why that case expects only a and b.
  const QString visible = ExportRecords::VisibleRecordsSql(db(), vmtest::ViewerSession(5, QStringLiteral("1 = 1")));
  struct Case {
    const char* what;
    BatchMarkRequest request;
    Ids expected;
  };
  const Case cases[] = {
      {"all records, the one above every view level too", R::all(), {"a", "b", "c", "d"}},
      {"the grid's selection; a stale id marks nothing",
       R::selected({"b", "gone", "d", "b"}),
       {"b", "d"}},
      {"the grid's rows through its sorted statement",
       R::view(true, QStringLiteral("SELECT * FROM CLIENTINFO WHERE ClientGrade = 'A' ORDER BY ClientName DESC")),
       {"a", "c"}},
      {"the grid's rows of a real node statement (joined, sort tail)",
       R::view(true, visible + QStringLiteral(" ORDER BY ClientName ASC")),
       {"a", "b"}},
      {"one checked group", R::groups({g2}), {"b", "c"}},
      {"two checked groups, a record of both once", R::groups({g1, g2}), {"a", "b", "c"}},
      {"the root checked marks the links to group 0", R::groups({0}), {"d"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Customer a is marked beforehand, so cases that leave it out (such as {b, d}) show that
    // marking replaces the marks rather than adding to them.
    markOnly({a});  // left by an earlier command
    // Counting returns the scope's size without touching the marks. The duplicate b and the
    // unknown "gone" therefore count as nothing extra.
    EXPECT_EQ(CountScope(db(), k.request), k.expected.size());
    EXPECT_EQ(marked(), Ids{"a"}) << "counting marks nothing";
    ASSERT_EQ(MarkSelection(db(), k.request), MarkOutcome::Marked);
    EXPECT_EQ(marked(), k.expected);
  }
}

// Each refused scope gives the same outcome from MarkSelection and from CheckScope, which needs no
// database. It counts 0 and leaves a and c marked.
TEST_P(BatchModifyTest, ARefusedScopeLeavesTheMarksAsTheyWere) {
  struct Case {
    const char* what;
    BatchMarkRequest request;
    MarkOutcome outcome;
  };
  const Case cases[] = {
      {"nothing selected", R::selected({}), MarkOutcome::NothingSelected},
      {"only empty ids selected", R::selected({""}), MarkOutcome::NothingSelected},
      {"grid query closed", R::view(false, QStringLiteral("SELECT * FROM CLIENTINFO")),
       MarkOutcome::ViewNotOpen},
      {"grid open without a statement", R::view(true, QString()), MarkOutcome::ViewNotOpen},
      {"no group checked", R::groups({}), MarkOutcome::NoGroupChecked},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    markOnly({a, c});
    EXPECT_EQ(MarkSelection(db(), k.request), k.outcome);
    EXPECT_EQ(CheckScope(k.request), k.outcome);
    EXPECT_EQ(CountScope(db(), k.request), 0);
    EXPECT_EQ(marked(), (Ids{"a", "c"}));
  }
}

// A statement naming no table throws from both counting and changing. The marks and a's grade stay
// as they were.
TEST_P(BatchModifyTest, ABrokenViewStatementThrowsAndChangesNothing) {
  markOnly({a});
  const R broken = R::view(true, QStringLiteral("SELECT * FROM NOSUCHTABLE"));
  EXPECT_THROW(CountScope(db(), broken), DbError);
  EXPECT_THROW(ApplySetClause(db(), broken, QStringLiteral("ClientGrade = 'X'")), DbError);
  EXPECT_EQ(marked(), Ids{"a"});
  EXPECT_EQ(stored(a, "ClientGrade").toString(), QStringLiteral("A"));
}

// A second connection stands for a second workstation. Its marks are kept apart from this one's.
TEST_P(BatchModifyTest, MarksBelongToTheirConnection) {
  // Another workstation: a connection of its own to the same database.
  std::unique_ptr<Database> other = Database::open(db().settings());
  ASSERT_TRUE(other);
  markOnly({a, b});
  ClearMarks(*other, MarkSet::Command);
  AddMarks(*other, MarkSet::Command, {c});
  EXPECT_EQ(marked(), (Ids{"a", "b"}));
  EXPECT_EQ(MarkedKeys(*other, MarkSet::Command), QStringList{"c"});
  // A change of the other one touches its own scope, whatever is marked here.
  EXPECT_EQ(ApplySetClause(*other, R::selected({d}), QStringLiteral("ClientGrade = 'X'")), 1);
  for (const QString& id : {a, b, c}) EXPECT_NE(stored(id, "ClientGrade").toString(), QStringLiteral("X"));
  EXPECT_EQ(stored(d, "ClientGrade").toString(), QStringLiteral("X"));
  EXPECT_EQ(marked(), (Ids{"a", "b"}));
}

// The 2000 extra records go in under one transaction. The count of 2001 shows every selected ID
// reached the marks, and b, which was not selected, stays out.
TEST_P(BatchModifyTest, TwoThousandSelectedIdsAreMarkedInShortLists) {
  QStringList ids;
  {
    Transaction tx(db());
    for (int i = 0; i < 2000; ++i) {
      const QString id = QStringLiteral("k%1").arg(i, 4, 10, QLatin1Char('0'));
      db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID, ClientName, RangeEdit, IsSelect) VALUES(?,?,0,0)"),
                   {id, id});
      ids << id;
    }
    tx.commit();
  }
  ids << a;
  EXPECT_EQ(CountScope(db(), R::selected(ids)), 2001);
  ASSERT_EQ(MarkSelection(db(), R::selected(ids)), MarkOutcome::Marked);
  EXPECT_EQ(CountMarks(db(), MarkSet::Command), 2001);
  EXPECT_FALSE(marked().contains(b));
}

// Each of the 1201 records starts linked to g1. After the rewrite to g2 and g1, each must be
// linked once to each group. The 5 links of a to d (a:1, b:1, b:2, c:2, d:0) stay as they were.
TEST_P(BatchModifyTest, ARewriteOfManyRecordsLinksEachOnceToEachGroup) {
  QStringList many;
  {
    Transaction tx(db());
    for (int i = 0; i < 1201; ++i) {
      const QString id = QStringLiteral("m%1").arg(i, 4, 10, QLatin1Char('0'));
      db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID, ClientName, RangeEdit, IsSelect) VALUES(?,?,0,1)"),
                   {id, id});
      db().execute(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID, CID) VALUES(?, ?)"), {g1, id});
      many << id;
    }
    tx.commit();
  }
  // Collects each progress report as a flat (done, total) pair.
  QList<int> totals;
  QString error;
  ASSERT_TRUE(RewriteGroupLinks(db(), R::selected(many), {QString::number(g2), QString::number(g1)},
                                QStringLiteral("供应商/客户"), &error,
                                [&](int done, int total) { totals << done << total; }))
      << error.toStdString();
  const auto count = [&](const char* where) {
    return QueryScalar(db(), QStringLiteral("SELECT count(*) FROM CLASSRECORD WHERE %1").arg(QLatin1String(where)))
        .toInt();
  };
  EXPECT_EQ(count("CID LIKE 'm%' AND CLASSID = 1"), 1201);
  EXPECT_EQ(count("CID LIKE 'm%' AND CLASSID = 2"), 1201);
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT count(DISTINCT CID) FROM CLASSRECORD WHERE CID LIKE 'm%'")).toInt(),
            1201);
  EXPECT_EQ(count("CID IN ('a', 'b', 'c', 'd')"), 5) << "records not marked keep their links";
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE ClassView = '供应商/客户'")).toInt(),
            1201);
  // The gauge moves from the start: the records marked, then locked (its
  // first fifth), then the old links, each group, the texts, up to every
  // record.
  EXPECT_EQ(totals, (QList<int>{0, 1201, 120, 1201, 240, 1201, 480, 1201, 720, 1201, 960, 1201, 1201, 1201}));
}

// Setting IsModify to 1 on COName takes it out of the rows. ViewSort 0 puts Birthday first, under
// its caption 生日.
TEST_P(BatchModifyTest, TheEditorRowsAreTheChangeableFieldsInTheirOrder) {
  db().execute(QStringLiteral("UPDATE VIEWCFG SET IsModify = 1 WHERE OldFieldName = 'COName'"));
  db().execute(QStringLiteral("UPDATE VIEWCFG SET ViewSort = 0 WHERE OldFieldName = 'Birthday'"));
  const QList<EditableField> fields = ReadEditableFields(db());
  ASSERT_FALSE(fields.isEmpty());
  EXPECT_EQ(fields.first().column, QStringLiteral("Birthday"));
  EXPECT_EQ(fields.first().caption, QStringLiteral("生日"));
  EXPECT_EQ(fields.first().fieldId, fieldId("Birthday"));
  QStringList columns;
  for (const EditableField& f : fields) columns << f.column;
  EXPECT_FALSE(columns.contains(QStringLiteral("COName")));
  for (const char* internal : {"ClientID", "UserID", "RangeEdit", "IsSelect", "AutoID", "Name", "DeptName"})
    EXPECT_FALSE(columns.contains(QLatin1String(internal))) << internal << " is not offered";
  EXPECT_TRUE(columns.contains(QStringLiteral("ClassView")));

  // The editor is chosen by column name: the date and memo columns, groups for ClassView, and text
  // for the rest, CnBirthday included.
  const struct {
    const char* column;
    BatchEditor editor;
  } editors[] = {{"Birthday", BatchEditor::Date},  {"InputDate", BatchEditor::Date}, {"ComDay", BatchEditor::Date},
                 {"Remark", BatchEditor::Memo},    {"CORemark", BatchEditor::Memo},  {"ClassView", BatchEditor::Groups},
                 {"ClientName", BatchEditor::Text}, {"CnBirthday", BatchEditor::Text}};
  for (const auto& e : editors) EXPECT_EQ(EditorOfColumn(QLatin1String(e.column)), e.editor) << e.column;
}

// The two VIEWCFG rows added here are a setting named Like, stored as the column Love, and a name
// that is no column of CLIENTINFO. In the cases, dates lose their surrounding blanks, quotes are
// doubled and empty rows are skipped. The group row only sets changeGroups and adds no assignment.
TEST_P(BatchModifyTest, TheSetClauseHoldsEachFilledRowQuoted) {
  db().execute(QStringLiteral("INSERT INTO VIEWCFG(TableName, OldFieldName, DisplayName, IsModify) "
                              "VALUES('CLIENTINFO', 'Like', '爱好', 0)"));
  db().execute(QStringLiteral("INSERT INTO VIEWCFG(TableName, OldFieldName, DisplayName, IsModify) "
                              "VALUES('CLIENTINFO', 'Grade; DROP TABLE CLASS', '坏', 0)"));
  const int like = fieldId("Like");
  const int bad = fieldId("Grade; DROP TABLE CLASS");
  struct Case {
    const char* what;
    QList<BatchValue> values;
    QString assignments;
    bool changeGroups;
  };
  const Case cases[] = {
      {"a plain text", {{fieldId("ClientGrade"), "VIP"}}, "ClientGrade = 'VIP'", false},
      {"a date", {{fieldId("Birthday"), "1980-02-29"}}, "Birthday = '1980-02-29'", false},
      {"a date with blanks around", {{fieldId("ComDay"), " 2001-10-01 "}}, "ComDay = '2001-10-01'", false},
      {"a memo with a line break", {{fieldId("Remark"), "第一行\n第二行"}}, "Remark = '第一行\n第二行'", false},
      {"a quote is doubled", {{fieldId("COName"), "O'Neil"}}, "COName = 'O''Neil'", false},
      {"empty rows are skipped",
       {{fieldId("ClientGrade"), ""}, {fieldId("COName"), "X"}, {fieldId("Birthday"), ""}},
       "COName = 'X'",
       false},
      {"Like is the column Love", {{like, "钓鱼"}}, "Love = '钓鱼'", false},
      {"a name that is no column is left out", {{bad, "x"}, {fieldId("COCity"), "北京"}}, "COCity = '北京'", false},
      {"a field id without a setting is left out", {{999999, "x"}}, "", false},
      {"the group row only flags the group change",
       {{fieldId("ClassView"), "客户/供应商"}, {fieldId("ClientGrade"), "A"}},
       "ClientGrade = 'A'",
       true},
      {"nothing filled", {{fieldId("ClientGrade"), ""}}, "", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetClause clause;
    QString error;
    ASSERT_TRUE(BuildSetClause(db(), k.values, &clause, &error)) << error.toStdString();
    EXPECT_EQ(clause.assignments, k.assignments);
    EXPECT_EQ(clause.changeGroups, k.changeGroups);
  }
}

// 1981 is no leap year, month 13 does not exist, and the other two are not yyyy-mm-dd. Each
// refuses the whole clause, even though the ClientGrade row is valid, and clears the "stale"
// assignments.
TEST_P(BatchModifyTest, AnInvalidDateRefusesTheWholeClause) {
  for (const char* text : {"1981-02-29", "2020-13-01", "12/03/2020", "明天"}) {
    SCOPED_TRACE(text);
    SetClause clause;
    clause.assignments = QStringLiteral("stale");
    QString error;
    EXPECT_FALSE(BuildSetClause(db(), {{fieldId("ClientGrade"), "A"}, {fieldId("Birthday"), text}}, &clause, &error));
    EXPECT_TRUE(clause.assignments.isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("生日"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("yyyy-mm-dd")));
  }
}

// A value longer than its column is refused before anything is written,
// with the field named, on both engines (neither refuses it by itself:
// PostgreSQL's columns here are texts without a bound). A value of exactly
// the column's length, and any length in a text without a bound, passes.
TEST_P(BatchModifyTest, AValueLongerThanItsColumnIsRefusedAndNothingChanges) {
  // An empty caption marks a case that must be accepted. `limit` is the column length named in the
  // message.
  const QString fifty(50, QChar(u'甲'));
  const struct {
    const char* what;
    const char* column;
    QString value;
    const char* caption;  // empty: accepted
    int limit;
  } cases[] = {
      {"51 characters into 50", "ClientGrade", fifty + QStringLiteral("乙"), "等级", 50},
      {"exactly 50", "ClientGrade", fifty, "", 0},
      {"101 into 100, beside a fitting field", "COName", QString(101, QChar(u'x')), "单位名称", 100},
      {"group names over the group text's length", "ClassView", QString(256, QChar(u'组')), "隶属分组", 255},
      {"a text without a bound", "Remark", QString(5000, QChar(u'注')), "", 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // The snapshot takes the group texts, the tested column of a and b, and a's ClientSex. A
    // refused clause must leave even the fitting ClientSex row unwritten.
    const auto now = [&] {
      return classViews() << stored(a, k.column).toString() << stored(b, k.column).toString()
                          << stored(a, "ClientSex").toString();
    };
    const QStringList before = now();
    SetClause clause;
    clause.assignments = QStringLiteral("stale");
    QString error;
    const bool accepted =
        BuildSetClause(db(), {{fieldId("ClientSex"), "男"}, {fieldId(k.column), k.value}}, &clause, &error);
    // Only an accepted, non-empty clause is applied, so a refused value can change nothing stored.
    if (accepted && !clause.assignments.isEmpty()) ApplySetClause(db(), R::selected({a, b}), clause.assignments);
    // Accepted cases stop here, since their stored values change by design.
    if (!*k.caption) {
      EXPECT_TRUE(accepted) << error.toStdString();
      continue;
    }
    EXPECT_FALSE(accepted);
    EXPECT_TRUE(clause.assignments.isEmpty());
    // For the first case the message reads 等级, at most 50 characters, now 51: the caption, the
    // limit and the value's own length.
    EXPECT_EQ(error, QStringLiteral("「%1」最多 %2 个字符，现在有 %3 个字符。请缩短后再保存。")
                         .arg(QString::fromUtf8(k.caption))
                         .arg(k.limit)
                         .arg(k.value.size()));
    EXPECT_EQ(now(), before) << "stored " << stored(a, k.column).toString().size() << " characters";
  }
}

// The quote, the CR-LF line break and the date are read back unchanged on the two selected
// records, while b keeps its grade B and empty COName.
TEST_P(BatchModifyTest, TheClauseChangesTheMarkedRecordsAsTyped) {
  SetClause clause;
  QString error;
  ASSERT_TRUE(BuildSetClause(db(),
                             {{fieldId("COName"), "O'Neil & Co"},
                              {fieldId("Remark"), "行一\r\n行二"},
                              {fieldId("Birthday"), "1975-12-31"},
                              {fieldId("ClientGrade"), "VIP"}},
                             &clause, &error))
      << error.toStdString();
  EXPECT_EQ(ApplySetClause(db(), R::selected({a, c}), clause.assignments), 2);
  for (const QString& id : {a, c}) {
    SCOPED_TRACE(id.toStdString());
    EXPECT_EQ(stored(id, "COName").toString(), QStringLiteral("O'Neil & Co"));
    EXPECT_EQ(stored(id, "Remark").toString(), QStringLiteral("行一\r\n行二"));
    EXPECT_EQ(stored(id, "Birthday").toDate(), QDate(1975, 12, 31));
    EXPECT_EQ(stored(id, "ClientGrade").toString(), QStringLiteral("VIP"));
  }
  EXPECT_EQ(stored(b, "ClientGrade").toString(), QStringLiteral("B"));
  EXPECT_TRUE(stored(b, "COName").toString().isEmpty());
}

// The links of a and b are replaced by g1 and g2, and their ClassView becomes the given text.
// Customers c and d keep their links, and c keeps 供应商.
TEST_P(BatchModifyTest, TheGroupRewriteReplacesTheLinksOfTheMarkedRecords) {
  QList<std::pair<int, int>> steps;
  QString error;
  ASSERT_TRUE(RewriteGroupLinks(db(), R::selected({a, b}), {QString::number(g2), QString::number(g1)},
                                QStringLiteral("供应商/客户"), &error,
                                [&](int done, int total) {
                                  steps.append({done, total});
                                }))
      << error.toStdString();
  EXPECT_EQ(links(), (QStringList{"a:1", "a:2", "b:1", "b:2", "c:2", "d:0"}));
  EXPECT_EQ(stored(a, "ClassView").toString(), QStringLiteral("供应商/客户"));
  EXPECT_EQ(stored(b, "ClassView").toString(), QStringLiteral("供应商/客户"));
  EXPECT_EQ(stored(c, "ClassView").toString(), QStringLiteral("供应商"));
  ASSERT_FALSE(steps.isEmpty());
  EXPECT_EQ(steps.first(), std::make_pair(0, 2));
  EXPECT_EQ(steps.last(), std::make_pair(2, 2));

  // One group afterwards: the second choice replaces the first.
  ASSERT_TRUE(RewriteGroupLinks(db(), R::selected({a, b}), {QString::number(g1)}, QStringLiteral("客户"), &error));
  EXPECT_EQ(links(), (QStringList{"a:1", "b:1", "c:2", "d:0"}));
}

// The hook throws at statement number failAt. The run is repeated with failAt rising until the
// rewrite succeeds. Every failing run must leave the links and group texts exactly as before, so
// the rewrite acts as one unit.
TEST_P(BatchModifyTest, AGroupRewriteFailingAtAnyStatementChangesNothing) {
  const QStringList linksBefore = links();
  const QStringList textsBefore = classViews();
  int failAt = 1;
  for (;; ++failAt) {
    ASSERT_LT(failAt, 20) << "never succeeded";
    SetGroupWriteHook([failAt](int statement) {
      if (statement == failAt) throw DbError(QStringLiteral("injected failure"), QString());
    });
    QString error;
    const bool ok = RewriteGroupLinks(db(), R::selected({a, b, d}), {QString::number(g1), QString::number(g2)},
                                      QStringLiteral("客户/供应商"), &error);
    SetGroupWriteHook({});
    if (ok) break;
    SCOPED_TRACE(failAt);
    EXPECT_EQ(error, QStringLiteral("injected failure"));
    EXPECT_EQ(links(), linksBefore);
    EXPECT_EQ(classViews(), textsBefore);
  }
  EXPECT_GE(failAt, 5) << "the claim, the delete, two inserts and the texts each failed once";
  // Customer d, part of the selection, lost its root link and gained links to both groups.
  EXPECT_EQ(links(), (QStringList{"a:1", "a:2", "b:1", "b:2", "c:2", "d:1", "d:2"}));
}

// Group 77 does not exist and "x" is no number. Either one refuses the rewrite with
// kGroupGoneMessage, and the links and a's ClassView stay as they were.
TEST_P(BatchModifyTest, AGroupThatIsGoneOrNoNumberRefusesTheRewrite) {
  const QStringList before = links();
  for (const QStringList& ids : {QStringList{"1", "77"}, QStringList{"1", "x"}}) {
    SCOPED_TRACE(ids.join(',').toStdString());
    QString error;
    EXPECT_FALSE(RewriteGroupLinks(db(), R::selected({a}), ids, QStringLiteral("客户/?"), &error));
    EXPECT_EQ(error, kGroupGoneMessage);
    EXPECT_EQ(links(), before);
    EXPECT_EQ(stored(a, "ClassView").toString(), QStringLiteral("客户"));
  }
}

// All owners start as 'old'. Only the selected b and d change, and the return value counts those
// two rows.
TEST_P(BatchModifyTest, TheOwnerChangesOnTheMarkedRecordsOnly) {
  db().execute(QStringLiteral("UPDATE CLIENTINFO SET UserID = 'old'"));
  EXPECT_EQ(ChangeSelectedOwner(db(), R::selected({b, d}), QStringLiteral("new")), 2);
  EXPECT_EQ(stored(a, "UserID").toString(), QStringLiteral("old"));
  EXPECT_EQ(stored(b, "UserID").toString(), QStringLiteral("new"));
  EXPECT_EQ(stored(c, "UserID").toString(), QStringLiteral("old"));
  EXPECT_EQ(stored(d, "UserID").toString(), QStringLiteral("new"));
}

// Runs every case of this fixture on each engine.
VM_INSTANTIATE_ENGINE_TEST(BatchModifyTest);

}  // namespace
