// Contact records on every engine: the list of one customer, "show all"
// limited to the customers the user may see, the key-word search over the
// last list, deletes with the names for the log, and the export statement
// and workbook read back cell by cell.
#include "core/database/Schema.h"
#include "core/records/ContactStore.h"
#include "core/users/Session.h"
#include "initdb/InstallerSchema.h"
#include "platform/database/Dataset.h"
#include "platform/database/Query.h"
#include "platform/files/SpreadsheetReader.h"
#include "tests/platform/ZipEntries.h"
#include "tests/support/Builders.h"
#include "tests/support/TestDatabase.h"

#include <QDateTime>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vm;

// Lets gtest show a failing QString as quoted UTF-8 text in its messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
// A list prints joined by bars inside brackets, so {"a", "b"} shows as [a|b].
inline void PrintTo(const QStringList& list, std::ostream* os) {
  *os << '[' << list.join(QStringLiteral("|")).toStdString() << ']';
}

namespace {

// Each test runs once per engine, through VM_INSTANTIATE_ENGINE_TEST at the end of the namespace.
// SetUp leaves four customers, and the tests sort their contacts into seen and unseen.
class ContactStoreTest : public vmtest::EngineTest {
 protected:
  // The tables must exist and be upgraded before any customer is inserted. The session stands for
  // user U1 with Range 5 and a filter on UserID, and the show-all and export statements are given
  // it.
  void SetUp() override {
    EngineTest::SetUp();
    InstallTables(db());
    UpgradeDatabase(db(), CreateMissingTables(db()));
    session.UserID = QStringLiteral("U1");
    session.Range = 5;
    session.UserFilter = QStringLiteral(" (UserID = 'U1') ");
    // The four customers are: one of U1's at range 0, one of U1's at range 9, another owner's
    // public one and another owner's private one. The tests expect the first and third in show-all
    // and export, and never the range-9 or private ones.
    mine = customer(QStringLiteral("张三"), QStringLiteral("U1"), 0, false);
    high = customer(QStringLiteral("高级客户"), QStringLiteral("U1"), 9, false);
    othersPublic = customer(QStringLiteral("公共客户"), QStringLiteral("U2"), 0, true);
    othersPrivate = customer(QStringLiteral("别人的"), QStringLiteral("U2"), 0, false);
  }
  QString customer(const QString& name, const QString& owner, int range, bool isPublic) {
    return vmtest::CustomerBuilder(db()).name(name).owner(owner).range(range).publicRecord(isPublic).insert();
  }
  QString contact(const QString& client, const QString& content, const QVariantList& more = {}) {
    // One counter serves the whole test process, so ids run K0001, K0002 and on across tests and
    // engines and never collide. No check depends on the exact number.
    static int n = 0;
    const QString id = QStringLiteral("K%1").arg(++n, 4, 10, QLatin1Char('0'));
    QVariantList params = {id, client, content};
    // QVariantList::value gives an invalid QVariant past the end. Each of mode, begin time and
    // remark therefore falls back to its default unless the caller passes a valid value at index
    // 0, 1 or 2.
    params << (more.value(0).isValid() ? more[0] : QVariant(QStringLiteral("电话")));
    params << (more.value(1).isValid() ? more[1] : QVariant(QDateTime(QDate(2024, 3, 5), QTime(14, 30))));
    // A null QVariant typed as a string, so Remark is stored as NULL.
    params << (more.value(2).isValid() ? more[2] : QVariant(QMetaType(QMetaType::QString)));
    db().execute(QStringLiteral("INSERT INTO CONTACT(ContactID,ClientID,ContactContent,ContactMode,ContactBeginTime,"
                                "Remark) VALUES(?,?,?,?,?,?)"),
                 params);
    return id;
  }
  // Collects ContactContent from every row and sorts it, so the checks do not depend on the order
  // a statement returns its rows.
  QStringList contents(const QString& sql) {
    Dataset d;
    d.setDatabase(&db());
    d.setSql(sql);
    d.open();
    QStringList out;
    for (d.first(); !d.eof(); d.next()) out << d.text(QStringLiteral("ContactContent"));
    out.sort();
    return out;
  }

  Session session;
  QString mine, high, othersPublic, othersPrivate;
};

TEST_P(ContactStoreTest, ListsShowOnlyWhatTheUserMaySee) {
  contact(mine, QStringLiteral("a-mine"));
  contact(mine, QStringLiteral("b-mine"));
  contact(high, QStringLiteral("c-high"));
  contact(othersPublic, QStringLiteral("d-public"));
  contact(othersPrivate, QStringLiteral("e-private"));
  // ContactListSql keeps one customer's contacts only, whatever the other customers have.
  EXPECT_EQ(contents(ContactListSql(mine)), (QStringList{QStringLiteral("a-mine"), QStringLiteral("b-mine")}));
  // Show all returns the two contacts of U1's range-0 customer and the other owner's public one.
  // The range-9 customer and the private customer are filtered out.
  EXPECT_EQ(contents(ContactAllSql(session)),
            (QStringList{QStringLiteral("a-mine"), QStringLiteral("b-mine"), QStringLiteral("d-public")}));
  // The list carries the customer's name.
  Dataset d;
  d.setDatabase(&db());
  d.setSql(ContactListSql(mine));
  d.open();
  EXPECT_EQ(d.text(QStringLiteral("XClientName")), QStringLiteral("张三"));
  // A quote in the key stays inside its literal.
  EXPECT_TRUE(contents(ContactListSql(QStringLiteral("x') OR ('1'='1"))).isEmpty());
}

TEST_P(ContactStoreTest, SearchFiltersTheLastList) {
  contact(mine, QStringLiteral("谈了价格"));
  contact(mine, QStringLiteral("O'Brien 来访"));
  contact(mine, QStringLiteral("100% 满意"));
  contact(othersPublic, QStringLiteral("谈了别的"));
  // Searches run over the list's statement. The other customer's contact never turns up, though it
  // also holds the first keyword.
  const QString list = ContactListSql(mine);
  const struct {
    const char* keyword;
    QStringList found;
  } cases[] = {
      {"谈了", {QStringLiteral("谈了价格")}},
      {"O'Brien", {QStringLiteral("O'Brien 来访")}},
      {"100%", {QStringLiteral("100% 满意")}},  // % matches itself only
      {"0%", {QStringLiteral("100% 满意")}},
      {"张三", {QStringLiteral("100% 满意"), QStringLiteral("O'Brien 来访"), QStringLiteral("谈了价格")}},
      {"  ", {QStringLiteral("100% 满意"), QStringLiteral("O'Brien 来访"), QStringLiteral("谈了价格")}},
      {"没有", {}},
  };
  // Per the table: % is matched literally, also inside words ("0%" finds "100%"), and a quote
  // needs no escaping by the caller. The customer's name is searched as well, so it finds all
  // three. A blank-only keyword keeps the whole list, and no match gives an empty list.
  for (const auto& c : cases) {
    const QString sql = ContactSearchSql(list, QString::fromUtf8(c.keyword));
    EXPECT_EQ(contents(sql), c.found) << c.keyword;
  }
  // A keyword that is only blank hands back the list statement itself, unchanged.
  EXPECT_EQ(ContactSearchSql(list, QStringLiteral(" ")), list);
  // With no last list there is nothing to search, and the result is an empty string.
  EXPECT_TRUE(ContactSearchSql(QString(), QStringLiteral("谈")).isEmpty());
}

TEST_P(ContactStoreTest, DeleteNamesEachCustomerOnce) {
  // Two contacts of one customer, one of the public customer, one to keep, and one whose ClientID
  // matches no customer.
  const QString a = contact(mine, QStringLiteral("1"));
  const QString b = contact(mine, QStringLiteral("2"));
  const QString c = contact(othersPublic, QStringLiteral("3"));
  const QString kept = contact(mine, QStringLiteral("4"));
  const QString orphan = contact(QStringLiteral("NO-SUCH"), QStringLiteral("5"));
  // A record another workstation deleted first names nobody: this
  // delete removed nothing of it.
  EXPECT_EQ(DeleteContacts(db(), {QStringLiteral("ALREADY-GONE"), a, b, c, orphan}),
            (QStringList{QStringLiteral("张三"), QStringLiteral("公共客户"), QString()}));
  // Names come back once per customer, in the order the ids are given. The first customer's two
  // contacts give one name, the orphan gives an empty name, and the missing id gives none. All
  // four found rows go, and only kept stays.
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT COUNT(*) FROM CONTACT")).toInt(), 1);
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT ContactID FROM CONTACT")).toString(), kept);
}

TEST_P(ContactStoreTest, ExportStatementPerModeOnlyVisibleOrderedByCustomer) {
  contact(mine, QStringLiteral("m1"));
  contact(high, QStringLiteral("h1"));
  contact(othersPublic, QStringLiteral("p1"));
  contact(othersPrivate, QStringLiteral("x1"));
  // Lists the ClientID of each row an export statement yields for a mode, with mine as the current
  // customer and the given selection.
  const auto ids = [&](ContactExportMode mode, const QStringList& selected) {
    Query q(db());
    q.open(ContactExportSql(mode, mine, selected, session));
    QStringList clients;
    while (q.next()) clients << q.text(QStringLiteral("ClientID"));
    return clients;
  };
  // Current exports only the current customer.
  EXPECT_EQ(ids(ContactExportMode::Current, {}), QStringList{mine});
  QStringList visible = {mine, othersPublic};
  visible.sort();
  // All exports every visible customer, ordered by ClientID, as the sorted list shows.
  EXPECT_EQ(ids(ContactExportMode::All, {}), visible);
  // A selection is still filtered by what U1 may see, so the range-9 and private customers drop
  // out.
  EXPECT_EQ(ids(ContactExportMode::Selected, {othersPublic, high, othersPrivate}), QStringList{othersPublic});

  // 1,200 selected customers: IN lists of at most 500, which SQLite takes.
  QStringList many;
  // 1199 keys that match nothing plus one real key make 1200 keys. They split into lists of 500,
  // 500 and 200, hence three IN clauses.
  for (int i = 0; i < 1199; ++i) many << QStringLiteral("NONE-%1").arg(i);
  many << mine;
  const QString sql = ContactExportSql(ContactExportMode::Selected, QString(), many, session);
  EXPECT_EQ(sql.count(QStringLiteral(" IN (")), 3);
  EXPECT_EQ(ids(ContactExportMode::Selected, many), QStringList{mine});
}

TEST_P(ContactStoreTest, WorkbookReadsBackAsTextWithMarkedLineBreaks) {
  // Mode 00123 must stay text in its cell. The content and the remark hold CR LF pairs.
  contact(mine, QStringLiteral("第一行\r\n第二行"),
          {QStringLiteral("00123"), QDateTime(QDate(2024, 3, 5), QTime(9, 7)), QStringLiteral("备\r\n注")});
  contact(othersPublic, QStringLiteral("公共"));
  // Gives the first customer's row a next date, an input date and a next-task text with CR LF, so
  // each of those columns is filled.
  db().execute(QStringLiteral("UPDATE CONTACT SET NextContactDate = ?, InputDate = ?, NextTaskMatter = ? WHERE "
                              "ClientID = ?"),
               {QDateTime(QDate(2024, 4, 1), QTime(0, 0)), QDateTime(QDate(2024, 3, 1), QTime(8, 0)),
                QStringLiteral("下次\r\n再谈"), mine});
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("out.xlsx"));
  const ContactExportOutcome out =
      ExportContactRecords(db(), ContactExportSql(ContactExportMode::All, QString(), {}, session), path);
  ASSERT_TRUE(out.ok()) << out.error.toStdString();
  // Rows counts the exported records: the current customer and the public customer.
  EXPECT_EQ(out.rows, 2);
  SpreadsheetReader r;
  ASSERT_TRUE(r.open(path)) << r.errorString().toStdString();
  // One header row and two data rows.
  ASSERT_EQ(r.rowCount(), 3);
  QStringList header;
  // text takes column then row; the twelve headers sit in row 0.
  for (int c = 0; c < 12; ++c) header << r.text(c, 0);
  EXPECT_EQ(header, QStringLiteral("姓名 客户性质 联系内容 联系日期 联系地点 联系方式 联系性质 联系进程 下次联系日期 "
                                   "下次工作内容 登记日期 备注")
                        .split(' '));
  // The order of the two rows is not relied on. The row whose column 0 holds the first customer's
  // name is taken.
  const int row = r.text(0, 1) == QStringLiteral("张三") ? 1 : 2;
  const QChar six(6);
  // Each CR LF pair becomes the single character 6, in content, next task and remark alike. Dates
  // read back as yyyy-MM-dd HH:mm.
  EXPECT_EQ(r.text(2, row), QStringLiteral("第一行") + six + QStringLiteral("第二行"));
  EXPECT_EQ(r.text(3, row), QStringLiteral("2024-03-05 09:07"));
  EXPECT_EQ(r.text(5, row), QStringLiteral("00123"));  // text, not the number 123
  EXPECT_EQ(r.text(8, row), QStringLiteral("2024-04-01 00:00"));
  EXPECT_EQ(r.text(9, row), QStringLiteral("下次") + six + QStringLiteral("再谈"));
  EXPECT_EQ(r.text(10, row), QStringLiteral("2024-03-01 08:00"));
  EXPECT_EQ(r.text(11, row), QStringLiteral("备") + six + QStringLiteral("注"));
  EXPECT_EQ(r.text(6, row), QString());  // null: empty cell
  // In the file: every cell under the text format, character 6 escaped.
  const auto entries = vmtest::ReadZipEntries(path);
  EXPECT_TRUE(
      QString::fromUtf8(entries.value(QStringLiteral("xl/styles.xml"))).contains(QStringLiteral("formatCode=\"@\"")));
  // In the sheet XML the character 6 appears escaped as _x0006_.
  const QString sheet = QString::fromUtf8(entries.value(QStringLiteral("xl/worksheets/sheet1.xml")));
  EXPECT_TRUE(sheet.contains(QStringLiteral("第一行_x0006_第二行")));
  // Every cell element carries a style attribute, so the counts of <c and s=" match.
  EXPECT_EQ(sheet.count(QStringLiteral("<c ")), sheet.count(QStringLiteral(" s=\"")));
}

TEST_P(ContactStoreTest, NothingToExportMakesNoFileAndAFailureSaysWhy) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("none.xlsx"));
  // Current mode for a customer with no contacts gives success with zero rows, and no file is
  // written.
  ContactExportOutcome out =
      ExportContactRecords(db(), ContactExportSql(ContactExportMode::Current, mine, {}, session), path);
  EXPECT_TRUE(out.ok());
  EXPECT_EQ(out.rows, 0);
  EXPECT_FALSE(QFile::exists(path));
  // A statement that cannot run is reported as a failure with zero rows.
  out = ExportContactRecords(db(), QStringLiteral("SELECT * FROM NO_SUCH_TABLE"), path);
  EXPECT_FALSE(out.ok());
  EXPECT_EQ(out.rows, 0);
}

VM_INSTANTIATE_ENGINE_TEST(ContactStoreTest);

// ContactExportText turns CR LF into character 6 only for ContactContent, NextTaskMatter and
// Remark. ContactAddress keeps it, and a lone LF stays as it is. Date fields are matched
// regardless of case and written as yyyy-MM-dd HH:mm from a QDateTime or text. Date-only text gets
// 00:00, non-date text passes through, and a number becomes its digits.
TEST(ContactExportText, DatesMemosAndNulls) {
  const QChar six(6);
  const struct {
    const char* field;
    QVariant value;
    QString text;
  } cases[] = {
      {"Remark", QVariant(QMetaType(QMetaType::QString)), QString()},
      {"ContactContent", QStringLiteral("a\r\nb\r\nc"), QStringLiteral("a") + six + QStringLiteral("b") + six + "c"},
      {"NextTaskMatter", QStringLiteral("a\nb"), QStringLiteral("a\nb")},  // only CR LF pairs
      {"ContactAddress", QStringLiteral("a\r\nb"), QStringLiteral("a\r\nb")},
      {"InputDate", QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59)), QStringLiteral("2023-12-31 23:59")},
      {"inputdate", QStringLiteral("2023-01-02 03:04:05"), QStringLiteral("2023-01-02 03:04")},
      {"NextContactDate", QStringLiteral("2023-01-02"), QStringLiteral("2023-01-02 00:00")},
      {"ContactBeginTime", QStringLiteral("2023-01-02T03:04:05.678"), QStringLiteral("2023-01-02 03:04")},
      {"ContactBeginTime", QStringLiteral("不是日期"), QStringLiteral("不是日期")},
      {"ContactMode", 12, QStringLiteral("12")},
  };
  for (const auto& c : cases) EXPECT_EQ(ContactExportText(QString::fromLatin1(c.field), c.value), c.text) << c.field;
}

}  // namespace
