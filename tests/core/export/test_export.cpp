// The export on every engine: the exact bytes of the comma text and the
// e-mail list, the records each scope writes (and only those the user may
// see), the workbook read back, a round trip through the import's reader,
// a stop, a failing write and storing the field choice.
#include "core/export/ExportFields.h"
#include "core/export/ExportFormats.h"
#include "core/export/ExportRecords.h"
#include "core/export/ExportRun.h"
#include "core/groups/GroupTree.h"
#include "core/import/ImportRun.h"
#include "core/import/ImportTable.h"
#include "core/view/CustomerQuery.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"
#include "platform/database/WaitBeside.h"
#include "platform/files/CommaTextReader.h"
#include "platform/files/SpreadsheetReader.h"
#include "platform/files/SpreadsheetWriter.h"
#include "platform/text/Gbk.h"
#include "tests/platform/ZipEntries.h"
#include "tests/support/Builders.h"
#include "tests/support/FailingWrites.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SessionScope.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

using namespace vm;
using vmtest::CustomerBuilder;
using vmtest::GroupBuilder;

namespace {

// While it lives, work handed to RunWaited runs on a thread of its own, as
// beside a window; counted.
class FileWorkOnAThread {
 public:
  // SetBesideRunner returns the runner in place, which is kept so the destructor can put it back.
  // The replacement counts each piece of work and runs it on a new std::thread. It joins that
  // thread before returning true, so the caller still waits for the work as before; the second
  // function it is passed is not used.
  FileWorkOnAThread()
      : m_previous(SetBesideRunner([this](const std::function<void()>& work, const std::function<void()>&) {
          ++pieces;
          std::thread worker(work);
          worker.join();
          return true;
        })) {}
  ~FileWorkOnAThread() { SetBesideRunner(std::move(m_previous)); }
  std::atomic<int> pieces{0};

 private:
  BesideRunner m_previous;
};

// A file that cannot be opened reads as empty bytes, just like an empty file. Tests that need to
// tell the two apart check QFileInfo::exists separately.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every field built here is ticked; the caption and the column name are taken from UTF-8.
ExportField field(const char* caption, const char* name) {
  return {QString::fromUtf8(caption), QString::fromUtf8(name), true};
}

class ExportTest : public vmtest::InstalledEngineTest {
 protected:
  // A viewer with view level 5 who sees the records of `me` and `other`;
  // `hidden` owns records the viewer may not see.
  void SetUp() override {
    vmtest::InstalledEngineTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    // Three users: the session's filter names `me` and `other`, so the records of `hidden` fall
    // outside it.
    me = vmtest::UserBuilder(db()).name(QStringLiteral("我")).insert();
    other = vmtest::UserBuilder(db()).name(QStringLiteral("同事")).insert();
    hidden = vmtest::UserBuilder(db()).name(QStringLiteral("外人")).insert();
    session = vmtest::ViewerSession(5, QStringLiteral(" (UserID = '%1') or  (UserID = '%2') ").arg(me, other), false,
                                    QString(), me);
  }

  // Orders by ClientName so that the expected name lists read alphabetically, except where a
  // selection keeps its own order. Files go into the temporary folder, which is removed with the
  // fixture.
  ExportPlan plan(ExportKind kind, ExportScope scope, const QString& file) {
    ExportPlan p;
    p.kind = kind;
    p.selection.scope = scope;
    p.selection.session = session;
    p.selection.orderBy = QStringLiteral(" ORDER BY ClientName");
    p.path = dir.filePath(file);
    return p;
  }
  // Runs the plan to its end; the file's path.
  QString run(ExportPlan p) {
    // Start, steps and finish are each checked, but the path is returned even after a failure, so
    // a failed run reads back as empty bytes.
    ExportRun r(db(), std::move(p));
    EXPECT_TRUE(r.start()) << r.errorString().toStdString();
    while (r.step()) {
    }
    EXPECT_FALSE(r.failed()) << r.errorString().toStdString();
    EXPECT_TRUE(r.finish()) << r.errorString().toStdString();
    return r.plan().path;
  }
  QStringList names(ExportSelection sel) {
    ExportRecords records(db(), sel, {QStringLiteral("ClientName")});
    records.open();
    QStringList out;
    while (records.next()) out << records.value(0).toString();
    // The progress maximum: the records, or the selected IDs.
    EXPECT_EQ(records.total(), sel.scope == ExportScope::Selected
                                   ? QSet<QString>(sel.selectedIds.cbegin(), sel.selectedIds.cend()).size()
                                   : out.size());
    return out;
  }

  QTemporaryDir dir;
  QString me, other, hidden;
  Session session;
};

// ---- the exact bytes -------------------------------------------------------

TEST_P(ExportTest, CommaTextBytes) {
  CustomerBuilder(db())
      .name(QStringLiteral("A O'Neil"))
      .owner(me)
      .field(QStringLiteral("COName"), QStringLiteral("他说\"好\",就好"))
      .field(QStringLiteral("COAddress"), QStringLiteral("一路\r\n二号"))
      .field(QStringLiteral("Birthday"), QDate(1990, 3, 7))
      .field(QStringLiteral("InputDate"), QDateTime(QDate(2024, 5, 6), QTime(13, 45, 30)))
      .field(QStringLiteral("Remark"), QStringLiteral("第一行\r\n第二行\r\n"))
      .field(QStringLiteral("CORemark"), QStringLiteral("x\ny"))
      .insert();
  CustomerBuilder(db())
      .name(QStringLiteral("B"))
      .owner(other)
      .field(QStringLiteral("InputDate"), QDateTime(QDate(2024, 5, 7), QTime(0, 0)))
      .insert();
  // Both records are visible through the session filter, and the fields mix quotes, commas, line
  // breaks, dates and remarks.
  ExportPlan p = plan(ExportKind::CommaText, ExportScope::All, QStringLiteral("out.csv"));
  p.fields = {field("姓名", "ClientName"),  field("单位\"名\"", "COName"),  field("地址", "COAddress"),
              field("生日", "Birthday"),    field("登记日期", "InputDate"), field("个人备注", "Remark"),
              field("单位备注", "CORemark")};
  const QByteArray bytes = readFile(run(p));
  // Every cell is quoted and an inner quote is doubled. The address keeps its CRLF, but in the
  // remark each CRLF becomes \x06; CORemark's bare LF stays as it is. A midnight timestamp is
  // written as the date alone, and empty fields are written as "".
  const QString expected = QStringLiteral(
      "\"姓名\",\"单位\"\"名\"\"\",\"地址\",\"生日\",\"登记日期\",\"个人备注\",\"单位备注\"\r\n"
      "\"A O'Neil\",\"他说\"\"好\"\",就好\",\"一路\r\n二号\",\"1990-03-07\",\"2024-05-06 13:45:30\","
      "\"第一行\x06第二行\x06\",\"x\ny\"\r\n"
      "\"B\",\"\",\"\",\"\",\"2024-05-07\",\"\",\"\"\r\n");
  // The file is GBK. The failure message shows the file decoded so a mismatch can be read.
  EXPECT_EQ(bytes, ToGbk(expected)) << FromGbk(bytes).toStdString();
}

TEST_P(ExportTest, StoredDateFormsAllWriteTheSameText) {
  struct Case {
    const char* stored;
    const char* written;
    // The engines other than SQLite would not keep these texts as they were stored, so those cases
    // run on SQLite only.
    bool sqliteOnly;  // forms only SQLite keeps as they are
  };
  const Case cases[] = {
      {"2024-05-06 13:45:30", "2024-05-06 13:45:30", false},
      {"2024-05-06T08:00:00", "2024-05-06 08:00:00", false},
      {"2024-05-07 00:00:00", "2024-05-07", false},
      {"2024-05-07", "2024-05-07", false},
      {"2024-05-06 13:45:30.250", "2024-05-06 13:45:30", true},
      {"2024-05-08T00:00:00.000", "2024-05-08", true},
      {"2024-02-30", "2024-02-30", true},  // no date: kept as stored
      {"不是日期", "不是日期", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    if (c.sqliteOnly && engine() != DbEngine::SQLite) continue;
    const QString name = QStringLiteral("N%1").arg(n++);
    const QString id = CustomerBuilder(db()).name(name).owner(me).insert();
    // The stored text goes into the statement as a literal, so the engine parses and keeps it in
    // its own form before the export reads it back.
    db().execute(
        QStringLiteral("UPDATE CLIENTINFO SET InputDate = '%1' WHERE ClientID = ?").arg(QString::fromUtf8(c.stored)),
        {id});
    ExportSelection sel;
    sel.session = session;
    sel.selectedIds = {id};
    sel.scope = ExportScope::Selected;
    ExportRecords records(db(), sel, {QStringLiteral("InputDate")});
    records.open();
    ASSERT_TRUE(records.next()) << c.stored;
    // The trace: a T separator becomes a space, a midnight time and fractional seconds are
    // dropped, and text that is no valid date, such as 30 February, is written as stored.
    EXPECT_EQ(ExportValueText(records.value(0)), QString::fromUtf8(c.written)) << c.stored;
  }
}

TEST_P(ExportTest, EmailListBytesKeepRepeatsAndSkipEmptyAddresses) {
  CustomerBuilder(db())
      .name(QStringLiteral("A"))
      .owner(me)
      .field(QStringLiteral("Email"), QStringLiteral("a@x.cn"))
      .insert();
  CustomerBuilder(db()).name(QStringLiteral("B")).owner(me).insert();
  CustomerBuilder(db()).name(QStringLiteral("C")).owner(me).field(QStringLiteral("Email"), QString()).insert();
  CustomerBuilder(db())
      .name(QStringLiteral("D"))
      .owner(other)
      .field(QStringLiteral("Email"), QStringLiteral("a@x.cn"))
      .insert();
  CustomerBuilder(db())
      .name(QStringLiteral("E"))
      .owner(me)
      .field(QStringLiteral("Email"), QStringLiteral("张@例子.cn"))
      .insert();
  ExportRun r(db(), plan(ExportKind::EmailList, ExportScope::All, QStringLiteral("mail.txt")));
  ASSERT_TRUE(r.start());
  while (r.step()) {
  }
  ASSERT_TRUE(r.finish()) << r.errorString().toStdString();
  // Of the five records only A, D and E have addresses: B has none and C's is empty. A and D share
  // an address, which is written twice.
  EXPECT_EQ(r.written(), 3);
  // Ordered by name, each address is followed by ';', and the one line ends with CRLF.
  EXPECT_EQ(readFile(r.plan().path), ToGbk(QStringLiteral("a@x.cn;a@x.cn;张@例子.cn;\r\n")));
}

TEST_P(ExportTest, EmptyTableGivesEmptyFilesAndEmptyScopeGivesTheBareLines) {
  for (ExportKind kind : {ExportKind::CommaText, ExportKind::EmailList}) {
    // The file name carries the kind number so the two runs do not write the same file.
    ExportPlan p = plan(kind, ExportScope::All, QStringLiteral("empty%1.txt").arg(int(kind)));
    p.fields = {field("姓名", "ClientName")};
    const QString path = run(p);
    EXPECT_TRUE(QFileInfo::exists(path));
    // An empty table gives a file with no bytes at all, not even a line end.
    EXPECT_EQ(readFile(path), QByteArray()) << int(kind);
  }
  // Records in the table, none in the scope: the captions, or the bare line end.
  CustomerBuilder(db())
      .name(QStringLiteral("看不见"))
      .owner(hidden)
      .field(QStringLiteral("Email"), QStringLiteral("h@x"))
      .insert();
  ExportPlan csv = plan(ExportKind::CommaText, ExportScope::All, QStringLiteral("none.csv"));
  csv.fields = {field("姓名", "ClientName"), field("手机", "MobileTel")};
  // A table with records but none visible still gets the caption line in comma text.
  EXPECT_EQ(readFile(run(csv)), ToGbk(QStringLiteral("\"姓名\",\"手机\"\r\n")));
  // In the same case the e-mail list is just its line end.
  EXPECT_EQ(readFile(run(plan(ExportKind::EmailList, ExportScope::All, QStringLiteral("none.txt")))),
            QByteArray("\r\n"));
}

// ---- scopes ----------------------------------------------------------------

TEST_P(ExportTest, EachScopeWritesItsVisibleRecordsInEveryForm) {
  const int g1 = GroupBuilder(db()).caption(QStringLiteral("甲")).insert();
  const int g2 = GroupBuilder(db()).caption(QStringLiteral("乙")).insert();
  const int g3 = GroupBuilder(db()).caption(QStringLiteral("丙")).insert();
  auto add = [&](const char* name, const QString& owner, int range, QList<int> groups, bool isPublic = false) {
    CustomerBuilder b(db());
    b.name(QString::fromUtf8(name)).owner(owner).range(range).publicRecord(isPublic);
    b.field(QStringLiteral("Email"), QString::fromUtf8(name) + QStringLiteral("@x"));
    for (int g : groups) b.inGroup(g);
    return b.insert();
  };
  const QString a = add("A", me, 0, {g1});
  // B sits in both g1 and g2, so the Groups case must write it once.
  const QString b = add("B", other, 4, {g1, g2});  // in two checked groups
  const QString c = add("C", hidden, 0, {g2});     // another owner's
  // The builder's range is 5 for D; the test's own comment says this is above the view level, and
  // D is left out of every scope.
  const QString d = add("D", me, 5, {g2});         // above the view level
  const QString e = add("E", me, 0, {});
  const QString f = add("F", hidden, 0, {g3}, true);  // public: shown by the public node only
  // An owner the filter names who is in no department: the join drops his
  // records, and the counts must too.
  db().execute(QStringLiteral("INSERT INTO Employee(ID, Name, DeptID) VALUES('U-LOST', '无部门', 'no-dept')"));
  session.UserFilter += QStringLiteral(" or (UserID = 'U-LOST') ");
  add("G", QStringLiteral("U-LOST"), 0, {g1});
  CatalogRow publicNode;
  publicNode.IsSystem = 1;
  publicNode.Kind = KindPublic;
  // The statement the grid would run for the public node, built from a system catalog row of
  // KindPublic.
  const QString publicSql = BuildClientQuery(db(), publicNode, session);
  CatalogRow groupNode;
  groupNode.ID = g2;
  groupNode.IsGroup = 1;
  // The grid's statement for the group node g2, with the session's filter applied.
  const QString g2Sql = BuildClientQuery(db(), groupNode, session);

  struct Case {
    const char* what;
    ExportScope scope;
    QStringList selected;
    QString viewSql;
    QList<int> groups;
    QStringList expected;
  };
  const QList<Case> cases = {
      {"all records", ExportScope::All, {}, {}, {}, {"A", "B", "E"}},
      {"selection in its order; hidden, stale and repeated IDs skipped",
       ExportScope::Selected,
       {e, c, QStringLiteral("no-such-id"), a, d, e},
       g2Sql,
       {},
       {"E", "A"}},
      {"selection of a public record the grid shows", ExportScope::Selected, {f, a}, publicSql, {}, {"F", "A"}},
      {"selection without a grid statement", ExportScope::Selected, {f, b}, {}, {}, {"B"}},
      {"empty selection", ExportScope::Selected, {}, publicSql, {}, {}},
      {"the grid's rows in its order", ExportScope::View, {}, g2Sql, {}, {"B"}},
      {"the public node's rows", ExportScope::View, {}, publicSql, {}, {"F"}},
      {"no grid statement", ExportScope::View, {}, {}, {}, {}},
      {"two groups, a record in both once", ExportScope::Groups, {}, {}, {g1, g2}, {"A", "B"}},
      {"a group of hidden records only", ExportScope::Groups, {}, {}, {g3}, {}},
      {"no group checked", ExportScope::Groups, {}, {}, {}, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    ExportSelection sel;
    sel.scope = c.scope;
    sel.session = session;
    sel.selectedIds = c.selected;
    sel.viewSql = c.viewSql;
    sel.orderBy = QStringLiteral(" ORDER BY ClientName");
    sel.groupIds = c.groups;
    EXPECT_EQ(names(sel), c.expected) << c.what;

    // Every form writes the same records.
    QStringList mails;
    for (const QString& name : c.expected) mails << name + QStringLiteral("@x");
    ++n;
    ExportPlan csv = plan(ExportKind::CommaText, c.scope, QStringLiteral("s%1.csv").arg(n));
    csv.selection = sel;
    csv.fields = {field("姓名", "ClientName")};
    CommaTextReader reader;
    ASSERT_TRUE(reader.open(run(csv)));
    QStringList csvNames;
    // Record 0 is the caption line.
    for (qsizetype i = 1; i < reader.records().size(); ++i) csvNames << reader.records()[i].value(0);
    EXPECT_EQ(csvNames, c.expected) << "comma text: " << c.what;

    ExportPlan mail = plan(ExportKind::EmailList, c.scope, QStringLiteral("s%1.txt").arg(n));
    mail.selection = sel;
    const QString mailText = FromGbk(readFile(run(mail)));
    // An empty scope still writes the bare line end; otherwise each address is followed by ';' and
    // the line ends with CRLF.
    EXPECT_EQ(mailText,
              mails.isEmpty() ? QStringLiteral("\r\n") : mails.join(QLatin1Char(';')) + QStringLiteral(";\r\n"))
        << "e-mail list: " << c.what;

    ExportPlan book = plan(ExportKind::Workbook, c.scope, QStringLiteral("s%1.xlsx").arg(n));
    book.selection = sel;
    book.fields = {field("姓名", "ClientName")};
    SpreadsheetReader sheet;
    ASSERT_TRUE(sheet.open(run(book))) << sheet.errorString().toStdString();
    QStringList bookNames;
    // Row 0 is the caption row.
    for (int r = 1; r < sheet.rowCount(); ++r) bookNames << sheet.text(0, r);
    EXPECT_EQ(sheet.text(0, 0), QStringLiteral("姓名"));
    EXPECT_EQ(bookNames, c.expected) << "workbook: " << c.what;
  }
}

TEST_P(ExportTest, LongSelectionsAreReadInListsAndKeepTheirOrder) {
  QStringList ids;
  Transaction tx(db());
  // The names are zero-padded, N0000 to N1202, so ordering by name follows insertion, and one
  // transaction keeps the 1203 inserts together.
  for (int i = 0; i < 1203; ++i)
    ids << CustomerBuilder(db()).name(QStringLiteral("N%1").arg(i, 4, 10, QLatin1Char('0'))).owner(me).insert();
  tx.commit();
  std::reverse(ids.begin(), ids.end());
  // The list is reversed, so ids[i] names N(1202 − i), and a stale ID is placed at index 700.
  ids.insert(700, QStringLiteral("stale"));
  ExportSelection sel;
  sel.scope = ExportScope::Selected;
  sel.session = session;
  sel.selectedIds = ids;
  ExportRecords records(db(), sel, {QStringLiteral("ClientName")});
  records.open();
  // The total and the final position count all 1204 IDs handed in, the stale one included, while
  // 1203 records are read.
  EXPECT_EQ(records.total(), 1204);
  QStringList got;
  while (records.next()) got << records.value(0).toString();
  EXPECT_EQ(records.position(), 1204);
  ASSERT_EQ(got.size(), 1203);
  EXPECT_EQ(got.first(), QStringLiteral("N1202"));
  // Since the stale entry yields no row, got[i] is N(1202 − i) throughout; for example got[701] is
  // N0501, so the order holds across the gap.
  EXPECT_EQ(got[701], QStringLiteral("N0501"));
  EXPECT_EQ(got.last(), QStringLiteral("N0000"));
}

TEST_P(ExportTest, AFieldThatIsNoColumnIsAnError) {
  CustomerBuilder(db()).name(QStringLiteral("A")).owner(me).insert();
  ExportPlan p = plan(ExportKind::CommaText, ExportScope::All, QStringLiteral("bad.csv"));
  p.fields = {field("姓名", "ClientName"), field("无", "NoSuchColumn")};
  ExportRun r(db(), p);
  // A field that is no column fails at start: the message names the field, and no file is made.
  EXPECT_FALSE(r.start());
  EXPECT_TRUE(r.errorString().contains(QStringLiteral("NoSuchColumn")));
  EXPECT_FALSE(QFileInfo::exists(p.path));
}

// ---- the workbook and the round trip -----------------------------------------

TEST_P(ExportTest, WorkbookCellsAreTextInTextFormattedCells) {
  CustomerBuilder(db())
      .name(QStringLiteral("A"))
      .owner(me)
      .field(QStringLiteral("IDNumber"), QStringLiteral("110101199003074578"))
      .field(QStringLiteral("MobileTel"), QStringLiteral("013800138000"))
      .field(QStringLiteral("Birthday"), QDate(1990, 3, 7))
      .field(QStringLiteral("Remark"), QStringLiteral("一\r\n二"))
      .insert();
  ExportPlan p = plan(ExportKind::Workbook, ExportScope::All, QStringLiteral("book.xlsx"));
  p.fields = {field("证件号码", "IDNumber"), field("手机", "MobileTel"), field("生日", "Birthday"),
              field("备注", "Remark"), field("邮件", "Email")};
  const QString path = run(p);
  SpreadsheetReader sheet;
  ASSERT_TRUE(sheet.open(path)) << sheet.errorString().toStdString();
  // The 18-digit number and the phone number with a leading zero come back as the exact digits,
  // and the remark's CRLF comes back as \x06.
  EXPECT_EQ(sheet.text(0, 1), QStringLiteral("110101199003074578"));
  EXPECT_EQ(sheet.text(1, 1), QStringLiteral("013800138000"));
  EXPECT_EQ(sheet.text(2, 1), QStringLiteral("1990-03-07"));
  EXPECT_EQ(sheet.text(3, 1), QStringLiteral("一\x06二"));
  EXPECT_EQ(sheet.text(4, 1), QString());

  // The workbook is opened as a zip archive to check how its cells are stored.
  const auto entries = vmtest::ReadZipEntries(path);
  const QString xml = QString::fromUtf8(entries.value(QStringLiteral("xl/worksheets/sheet1.xml")));
  ASSERT_FALSE(xml.isEmpty());
  // No cell may be stored as a number: no <v> with the digits, and no t="n" type.
  EXPECT_FALSE(xml.contains(QStringLiteral("<v>110101199003074578</v>"))) << "no number cells";
  EXPECT_FALSE(xml.contains(QStringLiteral("t=\"n\"")));
  // Every cell, the empty one too, and the columns carry the text format.
  EXPECT_TRUE(xml.contains(QStringLiteral("r=\"E2\""))) << "the NULL cell is there, formatted";
  EXPECT_TRUE(xml.contains(QStringLiteral("<col ")));
  const QString styles = QString::fromUtf8(entries.value(QStringLiteral("xl/styles.xml")));
  // Built-in number format 49 and the "@" code both stand for text; either form is accepted.
  EXPECT_TRUE(styles.contains(QStringLiteral("numFmtId=\"49\"")) || styles.contains(QStringLiteral("formatCode=\"@\"")))
      << "Excel's text format \"@\": " << styles.toStdString();
}

// The workbook takes cells the engine sends as text without converting them;
// every kind of value must come out as the converted value's text does.
TEST_P(ExportTest, WorkbookCellsTakenAsTheEnginesTextEqualTheConvertedValues) {
  // One character in front of the CRLF… rather, the remark begins with "首行" and a CRLF, followed
  // by kMaxTextLength + 10 characters, so its text must be cut to the cell limit after the CRLF
  // has become a single \x06.
  const QString longRemark = QStringLiteral("首行\r\n") + QString(SpreadsheetWriter::kMaxTextLength + 10, QChar(u'长'));
  CustomerBuilder(db())
      .name(QStringLiteral("A O'Neil \"小王\""))
      .owner(me)
      .field(QStringLiteral("Remark"), QStringLiteral("一\r\n二\r\n"))
      .field(QStringLiteral("CORemark"), QStringLiteral("x\ny"))
      .field(QStringLiteral("TextColor"), 255)
      .field(QStringLiteral("IsPublic"), 1)
      .field(QStringLiteral("Birthday"), QDate(1990, 3, 7))
      .field(QStringLiteral("InputDate"), QDateTime(QDate(2024, 5, 6), QTime(13, 45, 30)))
      .insert();
  CustomerBuilder(db())
      .name(QStringLiteral("B"))
      .owner(other)
      .field(QStringLiteral("COName"), QString())
      .field(QStringLiteral("Remark"), longRemark)
      .field(QStringLiteral("TextColor"), -3)
      .field(QStringLiteral("InputDate"), QDateTime(QDate(2024, 5, 7), QTime(0, 0)))
      .insert();
  // C's company name begins with a byte order mark. Its timestamp falls before 1900 and must still
  // come out as plain text.
  CustomerBuilder(db())
      .name(QStringLiteral("C"))
      .owner(me)
      .field(QStringLiteral("COName"), QStringLiteral("\uFEFF带标记"))
      .field(QStringLiteral("InputDate"), QDateTime(QDate(1899, 12, 31), QTime(23, 59, 59)))
      .insert();
  const QStringList names = {QStringLiteral("ClientName"), QStringLiteral("COName"),    QStringLiteral("Remark"),
                             QStringLiteral("CORemark"),   QStringLiteral("TextColor"), QStringLiteral("IsPublic"),
                             QStringLiteral("Birthday"),   QStringLiteral("InputDate"), QStringLiteral("Email")};
  ExportPlan p = plan(ExportKind::Workbook, ExportScope::All, QStringLiteral("engine.xlsx"));
  // Each field's caption is its own column name.
  for (const QString& n : names) p.fields.append({n, n, true});
  SpreadsheetReader sheet;
  ASSERT_TRUE(sheet.open(run(p))) << sheet.errorString().toStdString();

  // The texts of the values as converted, field by field.
  ExportRecords records(db(), p.selection, names);
  records.open();
  int row = 0;
  while (records.next()) {
    ++row;
    // Each cell must equal ExportFieldText of the same value, with the remark flag from
    // IsRemarkField, cut to kMaxTextLength. This covers text, integers, flags, dates and NULLs
    // alike.
    for (int c = 0; c < names.size(); ++c)
      EXPECT_EQ(sheet.text(c, row),
                ExportFieldText(records.value(c), IsRemarkField(names[c])).left(SpreadsheetWriter::kMaxTextLength))
          << names[c].toStdString() << " of row " << row;
  }
  ASSERT_EQ(row, 3);
  // Three records plus the caption row.
  EXPECT_EQ(sheet.rowCount(), 4);
  // What the texts are.
  EXPECT_EQ(sheet.text(2, 1), QStringLiteral("一\x06二\x06"));
  EXPECT_EQ(sheet.text(3, 1), QStringLiteral("x\ny"));
  EXPECT_EQ(sheet.text(4, 1), QStringLiteral("255"));
  EXPECT_EQ(sheet.text(7, 1), QStringLiteral("2024-05-06 13:45:30"));
  // mid(4) drops the leading "首", "行", CR and LF, so the expected text is "首行", one \x06 and the
  // rest of the remark, cut to the limit.
  EXPECT_EQ(sheet.text(2, 2), (QStringLiteral("首行\x06") + longRemark.mid(4)).left(SpreadsheetWriter::kMaxTextLength));
  EXPECT_EQ(sheet.text(4, 2), QStringLiteral("-3"));
  EXPECT_EQ(sheet.text(7, 2), QStringLiteral("2024-05-07"));
  EXPECT_EQ(sheet.text(7, 3), QStringLiteral("1899-12-31 23:59:59"));
  EXPECT_EQ(sheet.text(8, 3), QString());
}

TEST_P(ExportTest, ExportedFilesImportToTheSameValues) {
  // The values mix quotes, a comma, an 18-digit number, a date and a two-line remark.
  const QVariantList values = {QStringLiteral("O'Neil \"小王\", 先生"), QStringLiteral("110101199003074578"),
                               QDate(1990, 3, 7), QStringLiteral("第一行\r\n第二行")};
  const QStringList names = {QStringLiteral("ClientName"), QStringLiteral("IDNumber"), QStringLiteral("Birthday"),
                             QStringLiteral("Remark")};
  CustomerBuilder b(db());
  b.owner(me);
  for (int i = 0; i < names.size(); ++i) b.field(names[i], values[i]);
  b.insert();
  for (ExportKind kind : {ExportKind::CommaText, ExportKind::Workbook}) {
    const bool csv = kind == ExportKind::CommaText;
    ExportPlan p = plan(kind, ExportScope::All, csv ? QStringLiteral("trip.csv") : QStringLiteral("trip.xlsx"));
    for (const QString& n : names) p.fields.append({n, n, true});
    // The captions are the column names, so the import's header row can be checked against
    // `names`.
    const QString path = run(p);
    ImportTable table;
    QString error;
    const ImportFileKind fileKind = csv ? ImportFileKind::CommaText : ImportFileKind::Spreadsheet;
    ASSERT_TRUE(ReadImportFile(path, fileKind, &table, &error)) << error.toStdString();
    ASSERT_EQ(table.recordCount(), 1);
    // Comma-separated columns count from 1, a spreadsheet's from 0.
    const int first = csv ? 1 : 0;
    for (int i = 0; i < names.size(); ++i) {
      EXPECT_EQ(table.cell(first + i, 0), names[i]);
      bool set = false;
      // NewRecordValue must turn each cell back into the value that was stored, including the date
      // and the remark's CRLF, which was written as \x06.
      const QVariant v = NewRecordValue(names[i], table.cell(first + i, 1), fileKind, QDate(2024, 1, 1), &set);
      EXPECT_TRUE(set) << names[i].toStdString();
      EXPECT_EQ(v, values[i]) << names[i].toStdString() << (csv ? " from comma text" : " from the workbook");
    }
  }
}

// ---- stop and failure --------------------------------------------------------

TEST_P(ExportTest, AStopLeavesNoTextFileAndAWorkbookWithTheRowsSoFar) {
  for (int i = 0; i < 5; ++i) CustomerBuilder(db()).name(QStringLiteral("N%1").arg(i)).owner(me).insert();
  for (ExportKind kind : {ExportKind::CommaText, ExportKind::EmailList, ExportKind::Workbook}) {
    // The names have no extension; the filter on the name alone then finds any temporary file as
    // well.
    ExportPlan p = plan(kind, ExportScope::All, QStringLiteral("stop%1").arg(int(kind)));
    p.fields = {field("姓名", "ClientName")};
    ExportRun r(db(), p);
    ASSERT_TRUE(r.start());
    EXPECT_EQ(r.total(), 5);
    ASSERT_TRUE(r.step());
    ASSERT_TRUE(r.step());
    EXPECT_EQ(r.done(), 2);
    // The stop comes after two of the five records.
    EXPECT_TRUE(r.stop());
    if (kind != ExportKind::Workbook) {
      // For comma text and the e-mail list, a stop leaves neither the target nor any other file
      // with its name.
      EXPECT_FALSE(QFileInfo::exists(p.path)) << int(kind);
      EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).filter(QStringLiteral("stop%1").arg(int(kind))).isEmpty())
          << "no temporary file left";
      continue;
    }
    SpreadsheetReader sheet;
    ASSERT_TRUE(sheet.open(p.path)) << sheet.errorString().toStdString();
    // The workbook instead keeps the caption row and the two records written so far. Sorted by
    // name, these are N0 and N1.
    EXPECT_EQ(sheet.rowCount(), 3);
    EXPECT_EQ(sheet.text(0, 2), QStringLiteral("N1"));
  }
}

// Completing or dropping the file is handed whole to the runner of work
// beside the window, on every path: a finished run, a stop, a failure.
TEST_P(ExportTest, TheFilesCompletionRunsBesideTheCaller) {
  // There are 300 records, each with a 100-character remark, so every kind writes a file of some
  // size.
  for (int i = 0; i < 300; ++i)
    CustomerBuilder(db())
        .name(QStringLiteral("N%1").arg(i))
        .owner(me)
        .field(QStringLiteral("Email"), QStringLiteral("n%1@example.cn").arg(i))
        .field(QStringLiteral("Remark"), QString(100, QLatin1Char('x')))
        .insert();
  enum class End { Finish, Stop, FullDisk };
  const struct {
    ExportKind kind;
    End end;
    bool fileLeft;
  } cases[] = {
      {ExportKind::Workbook, End::Finish, true},     {ExportKind::CommaText, End::Finish, true},
      {ExportKind::EmailList, End::Finish, true},    {ExportKind::Workbook, End::Stop, true},
      {ExportKind::CommaText, End::Stop, false},     {ExportKind::EmailList, End::Stop, false},
      {ExportKind::CommaText, End::FullDisk, false}, {ExportKind::Workbook, End::FullDisk, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << int(c.kind) << ", end " << int(c.end));
    ExportPlan p = plan(c.kind, ExportScope::All, QStringLiteral("beside%1").arg(++n));
    p.fields = {field("姓名", "ClientName"), field("备注", "Remark")};
    ExportRun r(db(), p);
    // The runner is installed after the run is made but before start, so it sees every piece
    // handed over from start to the end.
    FileWorkOnAThread beside;
    ASSERT_TRUE(r.start()) << r.errorString().toStdString();
    bool ok = true;
    // A stop after ten steps.
    if (c.end == End::Stop) {
      for (int i = 0; i < 10; ++i) ASSERT_TRUE(r.step());
      ok = r.stop();
    } else {
      std::optional<vmtest::FailingWrites> full;
      // For the other two ends the run goes to completion. The write failure is active only inside
      // this block and ends before the checks.
      if (c.end == End::FullDisk) full.emplace(4096);
      while (r.step()) {
      }
      ok = !r.failed() && r.finish();
    }
    EXPECT_EQ(ok, c.end != End::FullDisk) << r.errorString().toStdString();
    // On every path exactly one piece is handed to the runner.
    EXPECT_EQ(beside.pieces.load(), 1);
    // Only the workbook keeps a file after a stop, and no kind keeps one after a failed write.
    EXPECT_EQ(QFileInfo::exists(p.path), c.fileLeft);
    EXPECT_TRUE(
        QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("beside%1.").arg(n)).isEmpty())
        << "a new file left beside the target";
  }
}

// ---- a read no other statement can end -----------------------------------

namespace {

// `n` records of `owner` named K1..Kn, each with an address, in one
// statement; on PostgreSQL each
// with a note of `noteBytes` characters, so the result outgrows what the
// server sends ahead.
void insertMany(Database& conn, int n, const QString& owner, int noteBytes = 0) {
  // The note is a repeat() expression only on PostgreSQL with a length given. Everywhere else it
  // is the one-character literal 'x'.
  const QString note = conn.engine() == DbEngine::PostgreSQL && noteBytes > 0
                           ? QStringLiteral("repeat('x', %1)").arg(noteBytes)
                           : QStringLiteral("'x'");
  QSqlQuery q(conn.handle());
  // A recursive CTE counts i from 1 to n, and one INSERT … SELECT writes K1 to Kn with their
  // addresses. It goes straight through the Qt handle, with the owner and the note placed in the
  // text.
  ASSERT_TRUE(
      q.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                            "INSERT INTO CLIENTINFO (ClientID, ClientName, Email, UserID, RangeEdit, IsPublic, Remark) "
                            "SELECT 'K' || i, 'K' || i, 'k' || i || '@example.cn', '%2', 0, 0, %3 FROM n")
                 .arg(n)
                 .arg(owner, note)))
      << q.lastError().text().toStdString();
}

}  // namespace

TEST_P(ExportTest, AStatementOnTheSharedConnectionDoesNotEndTheRead) {
  constexpr int kRecords = 3000;
  // These are 3000 small records; the note is 'x' on every engine here.
  insertMany(db(), kRecords, me);
  for (ExportKind kind : {ExportKind::CommaText, ExportKind::EmailList, ExportKind::Workbook}) {
    SCOPED_TRACE(int(kind));
    ExportPlan p = plan(kind, ExportScope::All, QStringLiteral("busy%1").arg(int(kind)));
    p.fields = {field("姓名", "ClientName"), field("备注", "Remark")};
    ExportRun r(db(), p);
    ASSERT_TRUE(r.start()) << r.errorString().toStdString();
    ASSERT_EQ(r.total(), kRecords);
    int steps = 0;
    while (r.step()) {
      // What the main window's timers run meanwhile on the shared connection.
      if (++steps % 500 == 0) QueryScalar(db(), QStringLiteral("SELECT count(*) FROM CONTACT"));
    }
    ASSERT_FALSE(r.failed()) << r.errorString().toStdString();
    ASSERT_TRUE(r.finish()) << r.errorString().toStdString();
    EXPECT_EQ(r.done(), kRecords);
    if (kind == ExportKind::Workbook) {
      SpreadsheetReader sheet;
      ASSERT_TRUE(sheet.open(p.path)) << sheet.errorString().toStdString();
      // The caption row plus one row for each record.
      EXPECT_EQ(sheet.rowCount(), kRecords + 1);
    } else {
      // For comma text and the e-mail list, every record must be counted as written.
      EXPECT_EQ(r.written(), kRecords);
    }
  }
}

// Cases for PostgreSQL alone: a server session to end.
class ExportPostgresTest : public ExportTest {};
VM_INSTANTIATE_ENGINE_TEST_ON(ExportPostgresTest, vm::DbEngine::PostgreSQL);

TEST_P(ExportPostgresTest, AReadCutByAKilledBackendIsAFailure) {
  constexpr int kRecords = 6000;
  // There are 6000 records, each with a note of 4000 characters.
  insertMany(db(), kRecords, me, 4000);  // some 24 MB
  // A second connection, so the test can end the sessions of the connection the export uses.
  auto killer = db().clone();
  ASSERT_TRUE(killer);
  for (ExportKind kind : {ExportKind::CommaText, ExportKind::Workbook}) {
    SCOPED_TRACE(int(kind));
    ExportPlan p = plan(kind, ExportScope::All, QStringLiteral("cut%1").arg(int(kind)));
    p.fields = {field("姓名", "ClientName"), field("备注", "Remark")};
    ExportRun r(db(), p);
    FileWorkOnAThread beside;
    ASSERT_TRUE(r.start()) << r.errorString().toStdString();
    // A hundred records are read before the sessions are ended.
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(r.step());
    // Every other session of the test database: the export's reader (and,
    // were the read on it, the shared connection).
    ASSERT_GE(vmtest::TerminateOtherSessions(*killer), 1) << "the role ends its own sessions";
    while (r.step()) {
    }
    EXPECT_TRUE(r.failed());
    // Even after the failure, dropping the file is handed to the runner, once.
    EXPECT_EQ(beside.pieces.load(), 1) << "the file was dropped on the caller's thread";
    EXPECT_FALSE(r.finish());
    EXPECT_LT(r.written(), kRecords);
    // The failure text begins with the number of records written so far.
    EXPECT_TRUE(r.failureText().startsWith(QStringLiteral("已导出 %1 条，导出未完成：").arg(r.written())))
        << r.failureText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(p.path));
    // The shared connection logs in again where it was ended too.
    if (db().isLost()) {
      // If ending the sessions also cut the shared connection, it logs in again here so that the
      // next kind and the fixture's later work have a working connection.
      ASSERT_TRUE(db().reopen());
    }
  }
}

TEST_P(ExportTest, AFailingWriteIsReportedAndLeavesNoFile) {
  for (int i = 0; i < 200; ++i)
    CustomerBuilder(db())
        .name(QStringLiteral("很长的名字%1").arg(i))
        .owner(me)
        .field(QStringLiteral("Remark"), QString(200, QLatin1Char('x')))
        .insert();
  for (ExportKind kind : {ExportKind::CommaText, ExportKind::EmailList}) {
    ExportPlan p = plan(kind, ExportScope::All, QStringLiteral("full%1.csv").arg(int(kind)));
    p.fields = {field("姓名", "ClientName"), field("备注", "Remark")};
    ExportRun r(db(), p);
    ASSERT_TRUE(r.start());
    bool ok = true;
    {
      // The guard is scoped so that writes work again before the checks and before the next kind.
      vmtest::FailingWrites full(kind == ExportKind::EmailList ? 0 : 4096);
      ASSERT_TRUE(full.active());
      while (r.step()) {
      }
      ok = !r.failed() && r.finish();
    }
    EXPECT_FALSE(ok) << int(kind);
    EXPECT_TRUE(r.failed());
    EXPECT_FALSE(r.errorString().isEmpty());
    // A failed write leaves no target file.
    EXPECT_FALSE(QFileInfo::exists(p.path));
  }
  // A workbook in a folder that is not there.
  ExportPlan book = plan(ExportKind::Workbook, ExportScope::All, QStringLiteral("no/such/folder/b.xlsx"));
  book.fields = {field("姓名", "ClientName")};
  ExportRun r(db(), book);
  // If start already fails, finish is not called.
  const bool ok = r.start() && r.finish();
  EXPECT_FALSE(ok);
  EXPECT_FALSE(r.errorString().isEmpty());
}

TEST_P(ExportTest, AFullDiskKeepsTheFileItWouldReplace) {
  for (int i = 0; i < 300; ++i)
    CustomerBuilder(db())
        .name(QStringLiteral("客户%1").arg(i))
        .owner(me)
        .field(QStringLiteral("Email"), QStringLiteral("c%1@example.com").arg(i))
        .field(QStringLiteral("Remark"), QString(100, QLatin1Char('x')))
        .insert();
  for (ExportKind kind : {ExportKind::CommaText, ExportKind::EmailList, ExportKind::Workbook}) {
    ExportPlan p = plan(kind, ExportScope::All, QStringLiteral("old%1").arg(int(kind)));
    p.fields = {field("姓名", "ClientName"), field("备注", "Remark")};
    {
      QFile old(p.path);
      // A file already exists at the target; it must be exactly 14 bytes.
      ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("the old export") == 14);
    }
    ExportRun r(db(), p);
    bool ok = true;
    {
      // The failing writes cover start, the steps and finish alike.
      vmtest::FailingWrites full(1024);
      ASSERT_TRUE(full.active());
      ok = r.start();
      while (ok && r.step()) {
      }
      ok = ok && !r.failed() && r.finish();
    }
    EXPECT_FALSE(ok) << int(kind);
    EXPECT_TRUE(r.errorString().contains(QStringLiteral("文件超出系统允许的大小"))) << r.errorString().toStdString();
    // The old export must survive unchanged, and the one file matching its name must be that file
    // itself.
    EXPECT_EQ(readFile(p.path), QByteArray("the old export")) << int(kind);
    EXPECT_EQ(
        QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("old%1").arg(int(kind))).size(), 1)
        << "no temporary file left beside it";
  }
}

// ---- characters GBK cannot hold ------------------------------------------------

TEST_P(ExportTest, CommaTextCountsTheCellsGbkCannotHoldOrKeepsThemInUtf8) {
  // This name holds a character from CJK Extension B and an emoji, neither of which is in GBK.
  CustomerBuilder(db())
      .name(QStringLiteral("张\U00020000\U0001F600"))
      .owner(me)
      .field(QStringLiteral("Remark"), QStringLiteral("好"))
      .insert();
  CustomerBuilder(db())
      .name(QStringLiteral("李四"))
      .owner(me)
      .field(QStringLiteral("Remark"), QStringLiteral("€·—"))
      .insert();
  CustomerBuilder(db())
      .name(QStringLiteral("王\u00E9"))
      .owner(me)
      .field(QStringLiteral("Remark"), QStringLiteral("\u0E01"))
      .insert();
  const QList<ExportField> fields = {field("姓名", "ClientName"), field("备注", "Remark")};

  ExportPlan gbk = plan(ExportKind::CommaText, ExportScope::All, QStringLiteral("gbk.csv"));
  gbk.fields = fields;
  {
    ExportRun r(db(), gbk);
    ASSERT_TRUE(r.start());
    while (r.step()) {
    }
    ASSERT_TRUE(r.finish()) << r.errorString().toStdString();
    // "张𠀀😀" and the Thai letter; "王é" is GBK (é is in it), "€·—" too.
    EXPECT_EQ(r.changedCells(), 2);
  }
  // Each code point GBK lacks becomes one '?', the surrogate pair of each counting as one.
  EXPECT_TRUE(readFile(gbk.path).contains(ToGbk(QStringLiteral("\"张??\""))));

  ExportPlan utf8 = plan(ExportKind::CommaText, ExportScope::All, QStringLiteral("utf8.csv"));
  utf8.fields = fields;
  utf8.utf8 = true;
  {
    ExportRun r(db(), utf8);
    ASSERT_TRUE(r.start());
    while (r.step()) {
    }
    ASSERT_TRUE(r.finish()) << r.errorString().toStdString();
    EXPECT_EQ(r.changedCells(), 0);
  }
  // With the UTF-8 option the file starts with a byte order mark, and nothing has to be replaced.
  EXPECT_TRUE(readFile(utf8.path).startsWith("\xEF\xBB\xBF"));
  CommaTextReader reader;
  ASSERT_TRUE(reader.open(utf8.path));
  QStringList cells;
  for (const QStringList& record : reader.records()) cells += record;
  // Reading the file back gives every text exactly as it was stored.
  for (const QString& text : {QStringLiteral("张\U00020000\U0001F600"), QStringLiteral("€·—"),
                              QStringLiteral("王\u00E9"), QStringLiteral("\u0E01")})
    EXPECT_TRUE(cells.contains(text)) << text.toStdString();
}

// ---- the field choice --------------------------------------------------------

TEST_P(ExportTest, FreshInstallTicksTheEightUsualFields) {
  QStringList ticked;
  for (const ExportField& f : LoadExportFields(db()))
    if (f.checked) ticked << f.fieldName;
  ticked.sort();
  QStringList expected = {"ClientName", "ClientSex", "COName", "COHeadship",
                          "MobileTel",  "COTel",     "Email",  "COAddress"};
  expected.sort();
  EXPECT_EQ(ticked, expected);
}

TEST_P(ExportTest, FieldChoiceLoadsAndStoresAsAWhole) {
  // A field is ticked when its IsExport is 0.
  db().execute(QStringLiteral("UPDATE VIEWCFG SET IsExport = 1"));
  // The flag is inverted: 0 means ticked, so only ClientName starts out ticked.
  db().execute(QStringLiteral("UPDATE VIEWCFG SET IsExport = 0 WHERE OldFieldName = 'ClientName'"));
  QList<ExportField> fields = LoadExportFields(db());
  ASSERT_FALSE(fields.isEmpty());
  EXPECT_EQ(fields.first().fieldName, QStringLiteral("AutoID")) << "ClientID is not offered";
  // A missing name is reported as a failure and the first field is returned, so the test can go
  // on.
  auto find = [&](const char* name) -> ExportField& {
    for (ExportField& f : fields)
      if (f.fieldName == QLatin1String(name)) return f;
    ADD_FAILURE() << name;
    return fields.first();
  };
  EXPECT_TRUE(find("ClientName").checked);
  EXPECT_EQ(find("ClientName").caption, QStringLiteral("姓名"));
  EXPECT_FALSE(find("QQ").checked);
  for (const ExportField& f : fields)
    EXPECT_NE(f.fieldName, QStringLiteral("Photo")) << "internal fields are not offered";

  find("ClientName").checked = false;
  find("QQ").checked = true;
  QString error;
  ASSERT_TRUE(SaveExportChoice(db(), fields, &error)) << error.toStdString();
  QList<ExportField> again = LoadExportFields(db());
  ASSERT_EQ(again.size(), fields.size());
  for (int i = 0; i < fields.size(); ++i)
    EXPECT_EQ(again[i].checked, fields[i].checked) << again[i].fieldName.toStdString();

  // A refused update undoes the whole choice.
  if (engine() == DbEngine::SQLite) {
    // On SQLite a trigger aborts the update of the QQ row.
    db().execute(
        QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON VIEWCFG WHEN NEW.OldFieldName = 'QQ' "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  } else {
    // On PostgreSQL a plpgsql trigger function does the same by raising an exception.
    db().execute(
        QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN IF NEW.OldFieldName = 'QQ' THEN "
                       "RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql"));
    db().execute(
        QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON VIEWCFG FOR EACH ROW EXECUTE FUNCTION refuse()"));
  }
  const QList<ExportField> saved = fields;
  for (ExportField& f : fields) f.checked = true;
  error.clear();
  // Saving with every field ticked touches the QQ row, so the save fails with the trigger's
  // message.
  EXPECT_FALSE(SaveExportChoice(db(), fields, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("refused"))) << error.toStdString();
  again = LoadExportFields(db());
  ASSERT_EQ(again.size(), saved.size());
  // After reloading, every field has its state from the last good save, so none of the refused
  // changes stayed.
  for (int i = 0; i < saved.size(); ++i)
    EXPECT_EQ(again[i].checked, saved[i].checked) << "unchanged: " << saved[i].fieldName.toStdString();
}

VM_INSTANTIATE_ENGINE_TEST(ExportTest);

// ---- text helpers (no database) ---------------------------------------------

TEST(ExportFormatsTest, ValueTexts) {
  struct Case {
    QVariant value;
    bool remark;
    const char* expected;
  };
  // A NULL gives empty text. A midnight timestamp gives the date alone, while one second past
  // midnight gives the full time. In a remark only the CRLF pair becomes \x06, a lone LF or CR
  // stays, and outside remarks CRLF stays as well.
  const Case cases[] = {
      {QVariant(), false, ""},
      {QDate(2024, 1, 2), false, "2024-01-02"},
      {QDateTime(QDate(2024, 1, 2), QTime(0, 0)), false, "2024-01-02"},
      {QDateTime(QDate(2024, 1, 2), QTime(0, 0, 1)), false, "2024-01-02 00:00:01"},
      {qlonglong(42), false, "42"},
      {2.5, false, "2.5"},
      {QStringLiteral("a\r\nb\nc\rd"), true,
       "a\x06"
       "b\nc\rd"},
      {QStringLiteral("a\r\nb"), false, "a\r\nb"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExportFieldText(c.value, c.remark), QString::fromUtf8(c.expected)) << c.expected;
  // The remark check ignores case but takes only exact names: "coremark" matches, "Remark2" does
  // not.
  EXPECT_TRUE(IsRemarkField(QStringLiteral("coremark")));
  EXPECT_FALSE(IsRemarkField(QStringLiteral("Remark2")));
  // Every cell is quoted, the empty one too, an inner quote is doubled, and the line ends with
  // CRLF.
  EXPECT_EQ(CommaTextLine({QStringLiteral("a\"b"), QString(), QStringLiteral("x,y")}),
            QByteArray("\"a\"\"b\",\"\",\"x,y\"\r\n"));
  // An empty address gives no bytes, not even the ';'.
  EXPECT_EQ(EmailListPiece(QString()), QByteArray());
}

}  // namespace
