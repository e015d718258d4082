// Who sees what: every path that reads customers or their groups, run for a
// clerk at view level 50 over records and groups at level 60 (his own, a
// colleague's he may see, an administrator's, public ones, in his groups
// and in none), on each engine. No path returns, counts or names a record
// or group above his level; each returns exactly what he may see.
#include "core/database/DatabaseHelpers.h"
#include "core/export/ExportRecords.h"
#include "core/export/PrintStatements.h"
#include "core/groups/GroupStore.h"
#include "core/groups/GroupTreeReader.h"
#include "core/groups/RecordClassChoice.h"
#include "core/import/ImportGroups.h"
#include "core/numbering/CustomerNumbering.h"
#include "core/records/ContactStore.h"
#include "core/records/FieldChecks.h"
#include "core/records/RecordDetails.h"
#include "core/reminders/ReminderQueries.h"
#include "core/users/LoginAuth.h"
#include "core/users/Session.h"
#include "core/view/CustomerQuery.h"
#include "core/view/DateSearch.h"
#include "platform/database/Query.h"
#include "sms/SmsNumbers.h"
#include "sms/SmsRecords.h"
#include "tests/support/Builders.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/QtPrinters.h"

#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <set>

using namespace vm;
using namespace vmtest;

namespace {

using Names = std::set<QString>;

// Every record and group above the clerk's level carries one of these in
// its name, caption, contact text or date; a path that shows any of them
// leaks.
// What only the hidden records hold: their words and their input year (as a
// year, not four digits inside a record's random key such as 1990A393-…).
const QList<QRegularExpression> kHiddenMarks = {QRegularExpression(QStringLiteral("秘密")),
                                                QRegularExpression(QStringLiteral("机密")),
                                                QRegularExpression(QStringLiteral("(?<![0-9A-Fa-f-])1990(?![0-9A-Fa-f])"))};

const QDate kToday(2026, 5, 20);

// What one path showed: the names (or captions, or years) it lists, and
// every text it returned, looked through for the hidden marks.
struct Shown {
  Names names;
  QStringList texts;
  int count = -1;  // a count the path reports, -1 for none
  void add(const QString& name) {
    names.insert(name);
    texts << name;
  }
};

class WhoSeesWhatTest : public InstalledEngineTest {
 protected:
  void SetUp() override {
    InstalledEngineTest::SetUp();
    // The base setup may have failed or skipped this engine; the rest needs its installed
    // database, so it stops here.
    if (HasFatalFailure() || IsSkipped()) return;
    // The administrator comes with the installed database, so his key is looked up by name rather
    // than built.
    admin = QueryScalar(db(), QStringLiteral("SELECT ID FROM Employee WHERE Name = '管理员'")).toString();
    // One rights group holds all of these module rights, and both the clerk and his colleague get
    // it, so any difference in what they see comes from owner and level alone.
    const QList<int> every = {102, 103, 104, 112, 113, 114, 122, 121, 124, 132, 133, 134, 10, 11, 12, 13, 14, 15};
    const QString module = AddRightsGroup(db(), QStringLiteral("业务组"), every);
    viewer = UserBuilder(db()).name(QStringLiteral("查看员")).rightsGroup(module).range(50).insert();
    colleague = UserBuilder(db()).name(QStringLiteral("同事")).rightsGroup(module).range(50).insert();
    // The outsider keeps the builder's default level and sits in another department, so the
    // clerk's query rights do not cover his records.
    outsider = UserBuilder(db()).name(QStringLiteral("外人")).department(QStringLiteral("财务部")).insert();
    // Query rights over his department (himself and his colleague).
    for (const QString& owner : {viewer, colleague})
      db().execute(QStringLiteral("INSERT INTO RightQuery(QueryID, ModuleID, UserID) VALUES(?, ?, ?)"),
                   {NewGuidText(), module, owner});

    customers = GroupBuilder(db()).caption(QStringLiteral("客户组")).insert();
    const int secret = GroupBuilder(db()).caption(QStringLiteral("机密组")).range(60).insert();
    const int secretSub = GroupBuilder(db()).caption(QStringLiteral("机密子组")).under(customers).range(60).insert();
    // A level-0 group whose parent is hidden; no group tree below may list it, since each expects
    // only 客户组 and 客户子组.
    GroupBuilder(db()).caption(QStringLiteral("机密组之下")).under(secret).insert();  // level 0, parent hidden
    GroupBuilder(db()).caption(QStringLiteral("客户子组")).under(customers).insert();
    // The order is relied on later: groups[1] is the hidden top group, groups[2] the hidden
    // sub-group of 客户组.
    groups = {customers, secret, secretSub};

    add("可见客户甲", viewer, 0, false, {customers});
    add("可见客户乙", colleague, 10, false, {customers});
    add("可见客户丙", viewer, 0, false, {});
    add("可见公开客户", outsider, 0, true, {customers});
    // Its level and owner are both within reach, yet it is neither his nor public; only the SMS
    // "all records" path, which goes by level alone, lists it.
    add("他人客户", outsider, 0, false, {customers});  // within his level, not his to see
    add("秘密客户", viewer, 60, false, {customers});
    add("秘密客户同事", colleague, 60, false, {customers, secret});
    add("秘密客户管理", admin, 60, false, {});
    add("秘密客户公开", outsider, 60, true, {secretSub});
    add("秘密客户外人", outsider, 60, false, {});

    LoginAccount account;
    account.userId = viewer;
    account.rightModuleId = module;
    account.range = 50;
    ApplyLogin(db(), account, QStringLiteral("查看员"));
    // The session is copied once after the login, so every path below runs against the same clerk
    // and not whatever CurrentSession later holds.
    clerk = CurrentSession;
  }

  void add(const char* name, const QString& owner, int level, bool isPublic, const QList<int>& in) {
    const QString text = QString::fromUtf8(name);
    // Any record at or above the clerk's level 50 gets the hidden input year. The ten records use
    // 0, 10 or 60, so only the level-60 ones date from 1990-01-02.
    const bool hidden = level >= 50;
    CustomerBuilder b(db());
    b.name(text).owner(owner).range(level).publicRecord(isPublic);
    // Every record gets the same short name, so a filter on it cannot tell records apart; the
    // pinyin paths differ only by the node they run over.
    b.field(QStringLiteral("ClientSName"), QStringLiteral("MKH"));
    // The index before this record is appended makes the number unique. The first record gets
    // 8000000 padded to eight digits, "13308000000"; the tenth gets "13308000009".
    b.field(QStringLiteral("MobileTel"), QStringLiteral("133%1").arg(8000000 + ids.size(), 8, 10, QLatin1Char('0')));
    b.field(QStringLiteral("COName"), text + QStringLiteral("公司"));
    b.field(QStringLiteral("InputDate"),
            hidden ? QDateTime(QDate(1990, 1, 2), QTime(0, 0)) : QDateTime(QDate(2024, 5, 15), QTime(0, 0)));
    // Birthday on May 21 and anniversary on May 22 fall one and two days after kToday, inside the
    // three-day reminder window used below.
    b.field(QStringLiteral("Birthday"), QDateTime(QDate(1985, 5, 21), QTime(0, 0)));
    b.field(QStringLiteral("ComDay"), QDateTime(QDate(2001, 5, 22), QTime(0, 0)));
    b.field(QStringLiteral("IsRmBday"), 1);
    b.field(QStringLiteral("IsRmCnBday"), 0);
    for (int g : in) b.inGroup(g);
    const QString id = b.insert();
    ids << id;
    // After the append, ids.size() - 1 is the same index used above, so this rebuilds the number
    // just given to the record.
    mobiles.insert(QStringLiteral("133%1").arg(8000000 + ids.size() - 1, 8, 10, QLatin1Char('0')), text);
    // Each record gets one open contact due tomorrow at 10:00, whose text carries the record's
    // name, so hidden contacts would show a hidden mark.
    db().execute(QStringLiteral("INSERT INTO CONTACT(ContactID, ClientID, NextContactDate, ContactContent, "
                                "IsRemindOver) VALUES(?, ?, ?, ?, 0)"),
                 {NewGuidText(), id, QDateTime(kToday.addDays(1), QTime(10, 0)), text + QStringLiteral("的联系")});
  }

  CatalogRow node(int isSystem, int kind, int id = 0, const QString& owner = {}) const {
    CatalogRow d;
    d.IsSystem = isSystem;
    d.Kind = kind;
    d.ID = id;
    d.UserID = owner;
    return d;
  }
  // The grid statement the clerk's session builds for one tree node; the SQL every node path, and
  // the export, print and SMS grid paths, are run over.
  QString nodeSql(const CatalogRow& d) { return BuildClientQuery(db(), d, clerk); }

  // The rows of a statement: the names in `column`, every value as text.
  Shown rows(const QString& sql, const QString& column = QStringLiteral("ClientName")) {
    Shown s;
    Query q(db());
    q.open(sql);
    // The listed column is looked up once; every column's value still goes into texts, so a hidden
    // word in any column is caught.
    const int c = q.columnIndex(column);
    while (q.next()) {
      s.add(q.value(c).toString());
      for (int i = 0; i < q.columnNames().size(); ++i) s.texts << q.value(i).toString();
    }
    return s;
  }
  // The selection's session is always replaced by the clerk's. Column 0 gives the name, column 1
  // the input date, whose text is scanned for 1990.
  Shown exported(ExportSelection sel) {
    sel.session = clerk;
    ExportRecords records(db(), sel, {QStringLiteral("ClientName"), QStringLiteral("InputDate")});
    records.open();
    Shown s;
    while (records.next()) {
      s.add(records.value(0).toString());
      s.texts << records.value(1).toString();
    }
    // A selection export has no total to check, so its count stays -1 and matches the paths that
    // report none.
    if (sel.scope != ExportScope::Selected) s.count = records.total();
    return s;
  }
  static Shown captions(const QList<GroupChoice>& list) {
    Shown s;
    for (const GroupChoice& g : list) s.add(g.caption);
    return s;
  }
  // The function recurses into each group's children, so a hidden group at any depth of the print
  // tree would be listed.
  static void addPrintGroups(const QList<PrintGroup>& list, Shown* s) {
    for (const PrintGroup& g : list) {
      s->add(g.caption);
      addPrintGroups(g.children, s);
    }
  }
  // The caller's lambda fills the list; each recipient's name is compared and its number scanned
  // as text.
  Shown recipients(const std::function<void(RecipientList&)>& fill) {
    RecipientList list;
    fill(list);
    Shown s;
    for (const RecipientRow& row : list.rows()) {
      s.add(row.Name);
      s.texts << row.Number;
    }
    return s;
  }
  Shown count(const QString& sql) {
    Shown s;
    s.count = QueryScalar(db(), sql).toInt();
    return s;
  }

  QString admin, viewer, colleague, outsider;
  int customers = 0;
  QList<int> groups;
  QStringList ids;
  // Keys are the generated numbers and values the record names; iterating the hash directly yields
  // the names.
  QHash<QString, QString> mobiles;  // number -> record name
  Session clerk;
};

TEST_P(WhoSeesWhatTest, NoPathShowsARecordOrGroupAboveTheViewLevel) {
  // The clerk's session must carry his login level and no system right, or every expectation below
  // would be for another user.
  ASSERT_EQ(clerk.Range, 50);
  ASSERT_FALSE(clerk.IsSystem);
  const Names his = {"可见客户甲", "可见客户乙", "可见客户丙"};                       // his own and his colleague's
  const Names readable = {"可见客户甲", "可见客户乙", "可见客户丙", "可见公开客户"};  // and the public one
  const Names everyOwner = {"可见客户甲", "可见客户乙", "可见客户丙", "可见公开客户", "他人客户"};
  // Built once and reused by the owner-node, pinyin, keyword, export, print and SMS paths, so they
  // all read the same grid.
  const QString ownNode = nodeSql(node(1, KindOwner, 0, viewer));
  const QStringList searchFields = ReadSearchFields(db());

  struct Path {
    const char* what;
    std::function<Shown()> run;
    Names expected;
    int expectedCount;  // -1: the path reports no count
  };
  const Path paths[] = {
      // The group tree's nodes of every kind, and the counts their captions show.
      {"所有记录", [&] { return rows(nodeSql(node(1, KindAllRecords))); }, his, -1},
      {"公共信息", [&] { return rows(nodeSql(node(1, KindPublic))); }, {"可见公开客户"}, -1},
      {"所属人员: himself", [&] { return rows(ownNode); }, {"可见客户甲", "可见客户丙"}, -1},
      {"所属人员: his colleague", [&] { return rows(nodeSql(node(1, KindOwner, 0, colleague))); }, {"可见客户乙"}, -1},
      {"所属人员: the administrator", [&] { return rows(nodeSql(node(1, KindOwner, 0, admin))); }, {}, -1},
      {"caption count of his owner node", [&] { return count("SELECT count(*) FROM (" + ownNode + ") n"); }, {}, 2},
      {"a group of his",
       [&] { return rows(nodeSql(node(0, KindGroup, customers))); },
       {"可见客户甲", "可见客户乙"},
       -1},
      {"his group under 公共信息", [&] { return rows(nodeSql(node(0, KindPublic, customers))); }, {"可见公开客户"}, -1},
      {"a hidden group by its key", [&] { return rows(nodeSql(node(0, KindGroup, groups[1]))); }, {}, -1},
      {"a hidden sub-group by its key", [&] { return rows(nodeSql(node(0, KindPublic, groups[2]))); }, {}, -1},
      {"visible sub-groups of his group",
       [&] {
         Shown s;
         // The filter is built for his level alone. chopped(3) cuts the last three characters of
         // the joined terms, and an empty filter becomes "1 = 0", which matches no group.
         const QString terms = SubGroupFilter(db(), customers, QString(), clerk.Range);
         Query q(db());
         // "(CLASSID = n) OR ..." over CLASSRECORD, read here over CLASS.
         q.open(QStringLiteral("SELECT Caption FROM CLASS WHERE ") +
                (terms.isEmpty() ? QStringLiteral("1 = 0") : terms.chopped(3).replace("CLASSID", "ID")));
         while (q.next()) s.add(q.value(0).toString());
         return s;
       },
       {"客户子组"},
       -1},
      {"the group tree's groups",
       [&] {
         FillTreeParams p;
         p.level = clerk.Range;
         p.userName = clerk.UserName;
         p.rightModule = clerk.RightModule;
         p.userId = clerk.UserID;
         Shown s;
         // Only group nodes are counted; the system nodes of the tree carry no group caption to
         // compare.
         for (const PreparedNode& n : ReadGroupTree(db(), p).nodes)
           if (n.data.IsGroup) s.add(n.data.Caption);
         return s;
       },
       {"客户组", "客户子组"},
       -1},
      // Pinyin tabs and key-word searches.
      {"pinyin tab M of his owner node",
       [&] { return rows(InitialFilterStatement(ownNode, "M", {})); },
       {"可见客户甲", "可见客户丙"},
       -1},
      {"pinyin tab M of his group",
       [&] { return rows(InitialFilterStatement(nodeSql(node(0, KindGroup, customers)), "M", {})); },
       {"可见客户甲", "可见客户乙"},
       -1},
      {"key word over every record",
       [&] {
         KeywordSearch k;
         k.keyword = QStringLiteral("客户");
         k.fields = searchFields;
         return rows(KeywordStatement(k, clerk));
       },
       his, -1},
      {"key word inside his owner node",
       [&] {
         KeywordSearch k;
         k.keyword = QStringLiteral("客户");
         k.fields = searchFields;
         k.insideNode = true;
         k.nodeSql = ownNode;
         return rows(KeywordStatement(k, clerk));
       },
       {"可见客户甲", "可见客户丙"},
       -1},
      // The advanced search.
      {"date search, all time",
       [&] {
         // No mode is set, so the search covers all time and must still stop at his own and his
         // colleague's records.
         DateSearch d;
         d.field = QStringLiteral("InputDate");
         return rows(DateSearchStatement(d, clerk));
       },
       his, -1},
      {"date search, the hidden records' year",
       [&] {
         DateSearch d;
         // A year search for the hidden records' year must come back empty, not list them.
         d.mode = DateSearchMode::Year;
         d.field = QStringLiteral("InputDate");
         d.year = 1990;
         return rows(DateSearchStatement(d, clerk));
       },
       {},
       -1},
      {"the year list of the date search",
       [&] {
         Shown s;
         // The year list is built from the records he may see, so 1990 must not appear; only 2024
         // remains.
         for (const QString& y : FillDateLists(db(), clerk, QStringLiteral("InputDate"), kToday)) s.add(y);
         return s;
       },
       {"2024"},
       -1},
      // Export scopes.
      {"export, all records", [&] { return exported({ExportScope::All}); }, his, 3},
      {"export, the grid's records",
       [&] {
         ExportSelection sel{ExportScope::View};
         sel.viewSql = ownNode;
         return exported(sel);
       },
       {"可见客户甲", "可见客户丙"},
       2},
      {"export, checked groups hidden or not",
       [&] {
         ExportSelection sel{ExportScope::Groups};
         // Both hidden groups are checked along with 客户组; only his records in 客户组 may come out,
         // and the total must be 2.
         sel.groupIds = groups;
         return exported(sel);
       },
       {"可见客户甲", "可见客户乙"},
       2},
      {"export, a selection naming hidden records",
       [&] {
         ExportSelection sel{ExportScope::Selected};
         // Every key is named, hidden ones included; the export must still keep to his own and his
         // colleague's records.
         sel.selectedIds = ids;
         sel.viewSql = ownNode;
         return exported(sel);
       },
       his, -1},
      // Print scopes and the print window's tree.
      {"print, all records", [&] { return rows(PrintAllStatement(clerk)); }, his, -1},
      {"print, checked groups",
       [&] { return rows(PrintGroupsStatement(groups, clerk)); },
       {"可见客户甲", "可见客户乙"},
       -1},
      {"print, count of the checked groups",
       [&] {
         Shown s;
         // The same checked groups counted: 2, matching the rows of the print statement above.
         s.count = CountPrintGroupRecords(db(), groups, clerk);
         return s;
       },
       {},
       2},
      {"print, a selection naming hidden records", [&] { return rows(PrintSelectedStatement(ids, clerk)); }, readable,
       -1},
      {"print, the grid's records", [&] { return rows(ownNode); }, {"可见客户甲", "可见客户丙"}, -1},
      {"print window's group tree",
       [&] {
         Shown s;
         // This tree is read by level alone, so it is checked against the same two visible groups.
         addPrintGroups(ReadPrintGroups(db(), clerk.Range), &s);
         return s;
       },
       {"客户组", "客户子组"},
       -1},
      // The wizards' and the numbering window's group trees.
      {"import and export wizards' group tree",
       [&] { return captions(ReadVisibleGroups(db(), clerk)); },
       {"客户组", "客户子组"},
       -1},
      {"numbering window's group tree",
       [&] { return captions(ReadGroupsBelowRange(db(), clerk.Range)); },
       {"客户组", "客户子组"},
       -1},
      // Reminders and contact records.
      {"birthday reminders", [&] { return rows(BirthdayRemindSql(3, kToday, clerk)); }, readable, -1},
      {"anniversary reminders", [&] { return rows(ComDayRemindSql(3, kToday, clerk)); }, readable, -1},
      {"contact reminders", [&] { return rows(ContactRemindSql(3, kToday, clerk), QStringLiteral("vName")); }, readable,
       -1},
      {"count of due birthdays",
       [&] {
         Shown s;
         // Four, one per readable record: each has a birthday one day after kToday and reminders
         // on.
         s.count = CountDueBirthdays(db(), 3, kToday, clerk);
         return s;
       },
       {},
       4},
      {"count of due contacts",
       [&] {
         Shown s;
         // Four again: each readable record has one contact due tomorrow.
         s.count = CountDueContacts(db(), 3, kToday, clerk);
         return s;
       },
       {},
       4},
      {"contact records of every customer", [&] { return rows(ContactAllSql(clerk), QStringLiteral("XClientName")); },
       readable, -1},
      // SMS recipients: "all records" is the administrators' (every owner
      // below the level), the selection only what he may read.
      {"SMS, all records",
       [&] {
         // This statement is given only his level, so it lists each record below it, the
         // outsider's private one included, but never a level-60 one.
         return recipients([&](RecipientList& l) { AddNumbersFromQuery(db(), AddAllStatement(clerk.Range), {}, l); });
       },
       everyOwner, -1},
      {"SMS, the grid's records",
       [&] { return recipients([&](RecipientList& l) { AddNumbersFromQuery(db(), ownNode, {}, l); }); },
       {"可见客户甲", "可见客户丙"},
       -1},
      {"SMS, a selection naming hidden records",
       [&] { return recipients([&](RecipientList& l) { AddSelectedRecords(db(), clerk, ids, {}, l); }); }, readable,
       -1},
      // The record editor's duplicate warnings, asked about every record.
      {"names another record has",
       [&] {
         Shown s;
         // Each record's name is asked about in turn; a hidden record's name must report as free,
         // or the warning would reveal it exists.
         for (const QString& name : mobiles)
           if (ClientValueTaken(db(), clerk, QStringLiteral("ClientName"), name, {})) s.add(name);
         return s;
       },
       readable, -1},
      {"companies another record has",
       [&] {
         Shown s;
         for (const QString& name : mobiles)
           if (ClientValueTaken(db(), clerk, QStringLiteral("COName"), name + QStringLiteral("公司"), {})) s.add(name);
         return s;
       },
       readable, -1},
      {"numbers another record has",
       [&] {
         Shown s;
         // The numbers are the hash's keys and the names its values, so each number taken is
         // reported by its record's name.
         for (auto it = mobiles.cbegin(); it != mobiles.cend(); ++it)
           if (ClientNumberTaken(db(), clerk, it.key(), {})) s.add(it.value());
         return s;
       },
       readable, -1},
      // The details window and its lines, by key.
      {"details of every record by its key",
       [&] {
         Shown s;
         for (const QString& id : ids) {
           const RecordSummary r = ReadRecordSummary(db(), clerk, id);
           if (r.found) s.add(r.ClientName);
           // Fields are scanned even when nothing was found, so a summary for a hidden key must
           // carry none of its text.
           s.texts << r.COName << r.InputDate << r.ClassView;
         }
         return s;
       },
       readable, -1},
      {"detail lines of every record by its key",
       [&] {
         Shown s;
         for (const QString& id : ids) {
           const QStringList lines = BuildDetailLines(db(), clerk, id);
           if (!lines.isEmpty())
             s.add(QueryScalar(db(), "SELECT ClientName FROM CLIENTINFO WHERE ClientID = ?", {id}).toString());
           s.texts << lines;
         }
         return s;
       },
       readable, -1},
  };
  // Each path runs in its own try: a database error fails that path and the loop goes on, so one
  // broken statement cannot hide the others' results.
  for (const Path& p : paths) {
    Shown shown;
    try {
      shown = p.run();
    } catch (const DbError& e) {
      ADD_FAILURE() << p.what << ": " << e.message().toStdString();
      continue;
    }
    Names expected;
    for (const QString& n : p.expected) expected.insert(n);
    // Names and counts are compared exactly, so a missing visible record fails as surely as a
    // hidden one shown.
    EXPECT_EQ(shown.names, p.expected) << p.what;
    EXPECT_EQ(shown.count, p.expectedCount) << p.what;
    // Every text is matched against each hidden mark, catching leaks through columns other than
    // the name.
    for (const QString& text : shown.texts)
      for (const QRegularExpression& mark : kHiddenMarks)
        EXPECT_FALSE(text.contains(mark)) << p.what << " shows " << text.toStdString();
  }
}

// His group chooser shows only his groups, so setting a record's groups
// leaves its links to the groups he does not see as they are.
TEST_P(WhoSeesWhatTest, ChoosingGroupsKeepsTheLinksToGroupsHeDoesNotSee) {
  // ids keeps insertion order, so ids[0] is the first record added.
  const QString record = ids[0];  // 可见客户甲, in 客户组
  // A link to the hidden top group he cannot see or choose is added directly, so the test can
  // check that it survives.
  db().execute(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID, CID) VALUES(?, ?)"), {groups[1], record});
  // The sub-group's ID was not kept at setup, so it is looked up by caption.
  const int sub = QueryScalar(db(), QStringLiteral("SELECT ID FROM CLASS WHERE Caption = '客户子组'")).toInt();
  QString error;
  // He chooses only the sub-group; 客户组 is dropped, but the hidden link must stay.
  ASSERT_TRUE(SetRecordClasses(db(), clerk, record, {sub}, &error)) << error.toStdString();
  QList<int> links = RecordClassIDs(db(), record);
  std::sort(links.begin(), links.end());
  QList<int> expected{sub, groups[1]};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(links, expected) << "客户组 left, 客户子组 joined, 机密组 kept";
}

// An administrator reads any record by its key, as his "清空条件" lists the
// whole table; the lists keep his view level and query rights.
TEST_P(WhoSeesWhatTest, AnAdministratorReadsEveryRecordByItsKey) {
  LoginAccount account;
  account.userId = admin;
  account.rightModuleId =
      QueryScalar(db(), QStringLiteral("SELECT RightModuleID FROM RightUser WHERE UserID = ?"), {admin}).toString();
  // Level 100 is above every record, so nothing here is out of reach by level.
  account.range = 100;
  ApplyLogin(db(), account, QStringLiteral("管理员"));
  const Session boss = CurrentSession;
  ASSERT_TRUE(boss.IsSystem);
  int found = 0;
  // Each of the ten keys must be found by the details read.
  for (const QString& id : ids) found += ReadRecordSummary(db(), boss, id).found ? 1 : 0;
  EXPECT_EQ(found, ids.size());
  // The print selection lists all ten names, since every record's name is distinct.
  EXPECT_EQ(rows(PrintSelectedStatement(ids, boss)).names.size(), size_t(ids.size()));
  // His owner node still lists only his own record, so reading by key widens nothing else.
  EXPECT_EQ(rows(BuildClientQuery(db(), node(1, KindOwner, 0, admin), boss)).names, Names{"秘密客户管理"});
}

// Runs each test of the fixture once per database engine.
VM_INSTANTIATE_ENGINE_TEST(WhoSeesWhatTest);

}  // namespace
