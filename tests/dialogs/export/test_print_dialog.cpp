// The print dialog: its start per user, the sort keys, the print query's
// statement and rows for each scope on every engine, and the preview and
// designer it opens.

#include "controls/CheckTreeView.h"
#include "core/app/ProgramOptions.h"
#include "core/export/PrintBinding.h"
#include "dialogs/export/PrintWindow.h"
#include "platform/database/Dataset.h"
#include "platform/database/Query.h"
#include "platform/report/ReportFiles.h"
#include "platform/report/ReportLayout.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/report/ReportDesigner.h"
#include "platform/ui/report/ReportPreview.h"
#include "tests/support/Builders.h"
#include "tests/support/DataModuleScope.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SessionScope.h"
#include "tests/support/WindowLook.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <memory>

using namespace vm;
using vmtest::CustomerBuilder;
using vmtest::GroupBuilder;
using vmtest::UserBuilder;

namespace {

using Ids = QStringList;

// Fixture run once per engine. SetUp builds three owners, four groups and five customers. They are
// chosen so each scope's print query can be checked by which ClientIDs it returns and in what
// order.
class PrintDialogTest : public vmtest::InstalledEngineTest {
 protected:
  void SetUp() override {
    vmtest::InstalledEngineTest::SetUp();
    // There is nothing to seed when the engine setup failed or was skipped.
    if (HasFatalFailure() || IsSkipped()) return;
    // The program folder holds a report subfolder, which the tests expect to list two templates.
    folder = std::make_unique<vmtest::TempProgramFolder>(QStringList{QStringLiteral("report")});
    // The print query runs on this test's database. The dialog opens it in place, and printed()
    // reads it back.
    query.setDatabase(&db());
    // Owners e1 and e2; groups A > B and a hidden group H (level 5).
    e1 = UserBuilder(db()).name(QStringLiteral("王一")).department(QStringLiteral("销售部")).insert();
    // e2 shares the viewer's filter with e1; e3 does not, so e3's records stay out of every
    // filtered scope.
    e2 = UserBuilder(db()).name(QStringLiteral("李二")).department(QStringLiteral("客服部")).insert();
    e3 = UserBuilder(db()).name(QStringLiteral("赵三")).insert();
    groupA = GroupBuilder(db()).caption(QStringLiteral("甲组")).insert();
    groupB = GroupBuilder(db()).caption(QStringLiteral("乙组")).under(groupA).insert();
    groupEmpty = GroupBuilder(db()).caption(QStringLiteral("空组")).insert();
    // Level 5 is above the viewer's level of 3, so this group is left out of the tree.
    groupHidden = GroupBuilder(db()).caption(QStringLiteral("隐藏组")).range(5).insert();
    c1 = customer("张三", "ZS", "男", e1, 0, {groupA, groupB});  // in two groups
    c2 = customer("李四", "LS", "女", e2, 0, {groupB});
    c3 = customer("王五", "WW", "男", e1, 5, {groupA});  // above the viewer's level
    c4 = customer("赵六", "ZL", "女", e3, 0, {groupA});  // another owner
    c5 = customer("钱七", "QQ", "男", e1, 0, {groupHidden});
  }

  QString customer(const char* name, const char* initials, const char* sex, const QString& owner, int range,
                   const QList<int>& groups) {
    // Initials and sex give the sort keys distinct values, while the company name is the same on
    // every record.
    CustomerBuilder b(db());
    b.name(QString::fromUtf8(name)).owner(owner).range(range);
    b.field(QStringLiteral("ClientSName"), QString::fromUtf8(initials));
    b.field(QStringLiteral("ClientSex"), QString::fromUtf8(sex));
    b.field(QStringLiteral("COName"), QStringLiteral("蓝栎公司"));
    for (int g : groups) b.inGroup(g);
    return b.insert();
  }

  // A user of e1 and e2 at view level 3.
  Session viewer(bool administrator) const {
    Session s;
    s.UserID = e1;
    s.Range = 3;
    s.IsSystem = administrator;
    // The user filter admits records owned by e1 or e2.
    s.UserFilter = QStringLiteral(" (UserID = '%1') or  (UserID = '%2') ").arg(e1, e2);
    return s;
  }

  std::unique_ptr<PrintWindow> dialog(bool administrator, const QString& gridSql = {}, const Ids& selected = {}) {
    // gridSql feeds the view scope and selected feeds the selection scope. The report folder ends
    // in a slash because file names are appended to it.
    PrintDialogInputs in;
    in.db = &db();
    in.session = viewer(administrator);
    in.qryPrint = &query;
    in.gridSql = gridSql;
    in.selectedIds = selected;
    in.reportFolder = folder->path() + QStringLiteral("report/");
    auto d = std::make_unique<PrintWindow>(in);
    d->show();
    return d;
  }

  // ClientIDs of the print query, in its order.
  Ids printed() {
    Ids ids;
    // An unopened query reads as no rows.
    if (!query.isOpen()) return ids;
    // The loop leaves the query on its last row, which the all-records test then reads from.
    for (query.first(); !query.eof(); query.next()) ids << query.text(QStringLiteral("ClientID"));
    return ids;
  }

  QTreeWidgetItem* groupNode(PrintWindow& d, int id) {
    // Walks every node and matches the group id kept at Qt::UserRole. Returns nullptr when the
    // group is not in the tree.
    for (QTreeWidgetItemIterator it(d.CTree); *it; ++it)
      if ((*it)->data(0, Qt::UserRole).toInt() == id) return *it;
    return nullptr;
  }

  std::unique_ptr<vmtest::TempProgramFolder> folder;
  Dataset query;
  QString e1, e2, e3, c1, c2, c3, c4, c5;
  int groupA = 0, groupB = 0, groupEmpty = 0, groupHidden = 0;
  MessageBoxHook boxes;
};

TEST_P(PrintDialogTest, AnAdministratorStartsWithAllRecordsAndTheFirstTemplate) {
  auto d = dialog(true);
  EXPECT_TRUE(d->RBtnAll->isVisible());
  EXPECT_TRUE(d->RBtnAll->isChecked());
  EXPECT_EQ(d->FScope, 1);
  EXPECT_FALSE(d->CTree->isVisible());
  EXPECT_EQ(d->windowTitle(), QStringLiteral("打印"));
  // There are two templates in the folder, and the one whose name starts with 01 is current at
  // start.
  ASSERT_EQ(d->CBoxReport->count(), 2);
  EXPECT_EQ(d->CBoxReport->currentText(), QStringLiteral("01客户列表.fr3"));
  EXPECT_TRUE(boxes.records().isEmpty());
  // Saves a picture of the dialog.
  vmtest::SaveLook(d.get(), QStringLiteral("print"));
}

TEST_P(PrintDialogTest, ANonAdministratorHasAllRecordsHiddenAndPrintsTheGrid) {
  const QString grid = QStringLiteral("SELECT * FROM CLIENTINFO WHERE ClientID = '%1'").arg(c2);
  auto d = dialog(false, grid);
  // A non-administrator cannot print all records, so the dialog starts on the view scope, 3.
  EXPECT_FALSE(d->RBtnAll->isVisible());
  EXPECT_FALSE(d->RBtnAll->isEnabled());
  EXPECT_TRUE(d->RBtnView->isChecked());
  EXPECT_EQ(d->FScope, 3);
  ASSERT_TRUE(d->OpenPrintQuery());
  // The grid's statement is used exactly as given.
  EXPECT_EQ(query.sql(), grid);
  EXPECT_EQ(printed(), Ids{c2});
}

TEST_P(PrintDialogTest, SortKeysStartPreselectedAndFollowTheirCheckBoxes) {
  auto d = dialog(true);
  const char* preselected[] = {"ClientSName", "ClientSex", "COName", "ClassView"};
  // The four key rows start on these fields, ascending. Only the first is ticked, and an unticked
  // row's field and direction boxes are disabled.
  for (int k = 0; k < 4; ++k) {
    ASSERT_GE(d->keyField(k)->currentIndex(), 0) << k;
    EXPECT_EQ(d->sortFieldNames()[d->keyField(k)->currentIndex()], QString::fromLatin1(preselected[k]));
    EXPECT_EQ(d->keyField(k)->count(), d->sortFieldNames().size());
    EXPECT_EQ(d->keyDirection(k)->currentText(), QStringLiteral("升序"));
    EXPECT_EQ(d->keyCheck(k)->isChecked(), k == 0);
    EXPECT_EQ(d->keyField(k)->isEnabled(), k == 0);
    EXPECT_EQ(d->keyDirection(k)->isEnabled(), k == 0);
  }
  EXPECT_FALSE(d->sortFieldNames().contains(QStringLiteral("Name"))) << "only the customer table's fields";
  // Ticking the second key enables its two boxes, and unticking disables them again.
  d->CheckBox2->click();
  EXPECT_TRUE(d->ComboBox2->isEnabled());
  EXPECT_TRUE(d->ComboBox21->isEnabled());
  d->CheckBox2->click();
  EXPECT_FALSE(d->ComboBox2->isEnabled());
}

TEST_P(PrintDialogTest, TheSortClauseText) {
  auto d = dialog(true);
  // One ticked key is followed by ClientID as a tiebreak. The clause starts with a space so it can
  // follow the statement.
  EXPECT_EQ(d->BuildOrderBy(), QStringLiteral(" ORDER BY CI.ClientSName ASC,CI.ClientID"));
  d->CheckBox2->setChecked(true);
  d->ComboBox21->setCurrentIndex(1);
  d->CheckBox4->setChecked(true);
  // Keys 1, 2 and 4 are ticked, with key 2 set to index 1, descending. Each joined key carries a
  // space before its comma, and the last one has none.
  EXPECT_EQ(d->BuildOrderBy(),
            QStringLiteral(" ORDER BY CI.ClientSName ASC ,CI.ClientSex DESC ,CI.ClassView ASC,CI.ClientID"));
  for (QCheckBox* c : {d->CheckBox1, d->CheckBox2, d->CheckBox4}) c->setChecked(false);
  // With no key ticked the clause is empty, tiebreak included.
  EXPECT_EQ(d->BuildOrderBy(), QString());
}

TEST_P(PrintDialogTest, AllRecordsAreThoseTheUserMaySeeInTheChosenOrder) {
  auto d = dialog(true);
  d->ComboBox11->setCurrentIndex(1);  // initials descending
  ASSERT_TRUE(d->OpenPrintQuery());
  // Descending initials give ZS, QQ, LS. c3 is above level 3, and c4 belongs to e3, outside the
  // filter.
  EXPECT_EQ(printed(), (Ids{c1, c5, c2})) << "ZS, QQ, LS: not above the level, not another owner's";
  // The ClientID tiebreak follows the first key's direction.
  EXPECT_TRUE(query.sql().endsWith(QStringLiteral(" ORDER BY CI.ClientSName DESC,CI.ClientID DESC")));
  // printed() left the query on its last row, c2, whose owner is e2. The owner's name column comes
  // from the joined statement.
  EXPECT_EQ(query.text(QStringLiteral("Name")), QStringLiteral("李二")) << "the owner's name comes along";
  // Sex then initials: 女 before 男 ascending on every engine's collation is
  // not guaranteed, so sort by initials only, ascending.
  d->ComboBox11->setCurrentIndex(0);
  ASSERT_TRUE(d->OpenPrintQuery());
  // Ascending initials give LS, QQ, ZS.
  EXPECT_EQ(printed(), (Ids{c2, c5, c1}));
}

TEST_P(PrintDialogTest, SelectedRowsPrintByTheirIdsAndAStaleIdIsLeftOut) {
  // A stale id and an id containing a quote sit among the real ones.
  auto d = dialog(true, {}, Ids{c3, c1, QStringLiteral("gone-id"), QStringLiteral("it's")});
  d->RBtnSelect->click();
  EXPECT_EQ(d->FScope, 2);
  ASSERT_TRUE(d->OpenPrintQuery());
  // Selected records print whatever their level, c3 included. They are sorted by initials, so WW
  // comes before ZS.
  EXPECT_EQ(printed(), (Ids{c3, c1})) << "by initials; any level, as selected in the grid";
  // The id with a quote still yields a working statement, with no box.
  EXPECT_TRUE(boxes.records().isEmpty());
}

TEST_P(PrintDialogTest, ManySelectedIdsGoInListsOf500) {
  Ids ids;
  for (int i = 0; i < 1200; ++i) ids << QStringLiteral("x%1").arg(i);
  ids << c4;
  // 1201 ids give lists of 500, 500 and 201, joined into one filter.
  const QString filter = PrintWindow::BuildClientIdFilter(ids);
  EXPECT_EQ(filter.count(QStringLiteral(" IN (")), 3);
  auto d = dialog(true, {}, ids);
  d->RBtnSelect->click();
  ASSERT_TRUE(d->OpenPrintQuery());
  // Of all the ids, only c4 exists.
  EXPECT_EQ(printed(), Ids{c4});
}

TEST_P(PrintDialogTest, NothingSelectedSaysSoInASelfClosingBox) {
  // ProgramOptions is global. The box's timeout is taken from PromptSeconds, and the value is put
  // back at the end.
  ProgramOptions.PromptSeconds = 7;
  auto d = dialog(true);
  d->RBtnSelect->click();
  // The print query is opened beforehand, so the test can see that a refused scope leaves it as it
  // was.
  query.setSql(QStringLiteral("SELECT * FROM CLIENTINFO"));
  query.open();
  EXPECT_FALSE(d->OpenPrintQuery());
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].text, QStringLiteral("对不起,您没有选择任何记录。"));
  EXPECT_EQ(boxes.records()[0].title, QStringLiteral("系统提示"));
  EXPECT_EQ(boxes.records()[0].icon, QMessageBox::Question);
  EXPECT_EQ(boxes.records()[0].timeoutSeconds, 7);
  EXPECT_EQ(query.sql(), QStringLiteral("SELECT * FROM CLIENTINFO")) << "the print query is left alone";
  ProgramOptions.PromptSeconds = 10;
}

TEST_P(PrintDialogTest, TheGroupTreeShowsTheGroupsBelowTheLevel) {
  auto d = dialog(true);
  d->RBtnTree->click();
  EXPECT_EQ(d->FScope, 4);
  EXPECT_TRUE(d->CTree->isVisible());
  ASSERT_EQ(d->CTree->topLevelItemCount(), 1);
  QTreeWidgetItem* root = d->CTree->topLevelItem(0);
  EXPECT_EQ(root->text(0), QStringLiteral("总目录"));
  EXPECT_EQ(CheckTreeView::StateIndex(root), 0);
  ASSERT_NE(groupNode(*d, groupB), nullptr);
  EXPECT_EQ(groupNode(*d, groupB)->parent(), groupNode(*d, groupA));
  // The hidden group, level 5, is not in the tree, so its records cannot be chosen by group.
  EXPECT_EQ(groupNode(*d, groupHidden), nullptr);
  // The node holding a subgroup is expanded.
  EXPECT_TRUE(groupNode(*d, groupB)->parent()->isExpanded());
  // Rebuilt at every click: checks are gone.
  d->CTree->SetChecked(groupNode(*d, groupA), true);
  EXPECT_EQ(CheckTreeView::StateIndex(root), 0) << "the root never gets a check box";
  d->RBtnTree->click();
  // The second click rebuilt the tree, so the check on A is gone.
  EXPECT_TRUE(d->checkedGroups().isEmpty());
}

TEST_P(PrintDialogTest, CheckedGroupsPrintEachRecordOnceWithLevelAndOwnerFilters) {
  auto d = dialog(true);
  d->RBtnTree->click();
  d->CTree->SetChecked(groupNode(*d, groupB), true);
  ASSERT_TRUE(d->OpenPrintQuery());
  // Only c1 and c2 are in B, and ascending initials put LS before ZS.
  EXPECT_EQ(printed(), (Ids{c2, c1}));
  d->CTree->SetChecked(groupNode(*d, groupA), true);  // A and B: c1 is in both
  ASSERT_TRUE(d->OpenPrintQuery());
  EXPECT_EQ(printed(), (Ids{c2, c1})) << "c3 above the level, c4 another owner's; c1 once";
  EXPECT_TRUE(boxes.records().isEmpty());
}

TEST_P(PrintDialogTest, NoGroupCheckedOrNoRecordInThemStops) {
  auto d = dialog(true);
  d->RBtnTree->click();
  // With no group ticked, a reminder box appears and the query is not opened.
  EXPECT_FALSE(d->OpenPrintQuery());
  d->CTree->SetChecked(groupNode(*d, groupEmpty), true);
  // A ticked group with no records gives a second box, which closes itself after a timeout.
  EXPECT_FALSE(d->OpenPrintQuery());
  ASSERT_EQ(boxes.records().size(), 2);
  EXPECT_EQ(boxes.records()[0].text, QStringLiteral("请至少选择一个分组。"));
  EXPECT_EQ(boxes.records()[0].title, QStringLiteral("提示"));
  EXPECT_EQ(boxes.records()[1].text, QStringLiteral("对不起,选中的分组下没有任何记录。"));
  EXPECT_EQ(boxes.records()[1].title, QStringLiteral("系统提示"));
  EXPECT_GT(boxes.records()[1].timeoutSeconds, 0);
  EXPECT_FALSE(query.isOpen());
}

TEST_P(PrintDialogTest, PreviewShowsTheRecordsThroughTheChosenTemplate) {
  report::ReportPreview* seen = nullptr;
  int pages = 0;
  QString firstPageNames;
  // ShowModal is swapped for a lambda so the preview is inspected instead of run. The saved value
  // is restored after the click.
  const auto saved = PrintWindow::ShowModal;
  QStringList names;
  // Takes the page count and every placed item's text from the preview handed over.
  PrintWindow::ShowModal = [&](QDialog* dialog) {
    seen = qobject_cast<report::ReportPreview*>(dialog);
    if (!seen) return;
    pages = seen->pageCount();
    for (const report::LaidPage& page : seen->pages().pages)
      for (const report::PlacedItem& item : page.items) names << item.text;
  };
  // Read and laid out beside the window: every page off its thread, while
  // its loop turns (a call posted to it runs while the page waits).
  int laid = 0, offWindow = 0;
  bool loopTurned = false;
  // This is the same loop check as the export wizard's watch: the queued call runs only if the
  // window's loop turns during the work.
  report::SetPageWorkHookForTests([&] {
    ++laid;
    if (QThread::currentThread() != qApp->thread()) ++offWindow;
    auto answered = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(
        qApp, [answered] { answered->release(); }, Qt::QueuedConnection);
    loopTurned = answered->tryAcquire(1, 5000);
  });
  auto d = dialog(true);
  d->BBtnReview->click();
  // Both hooks are restored before any ASSERT, so a failing check cannot leave them in place.
  report::SetPageWorkHookForTests({});
  PrintWindow::ShowModal = saved;
  ASSERT_NE(seen, nullptr);
  // The three records fit on one page.
  EXPECT_EQ(pages, 1);
  EXPECT_TRUE(boxes.records().isEmpty());
  // The preview shows the records of the all-records scope, leaving out c3 and c4 just as the
  // print query does.
  for (const char* shown : {"张三", "李四", "钱七"}) EXPECT_TRUE(names.contains(QString::fromUtf8(shown))) << shown;
  for (const char* hidden : {"王五", "赵六"}) EXPECT_FALSE(names.contains(QString::fromUtf8(hidden))) << hidden;
  EXPECT_EQ(laid, 1);
  EXPECT_EQ(offWindow, 1) << "laid out on the window's thread";
  EXPECT_TRUE(loopTurned) << "the window's loop stood still while the pages were laid out";
  EXPECT_EQ(query.sql(), d->PrintStatement()) << "the print query keeps the statement for the designer";
}

TEST_P(PrintDialogTest, AnUnreadableTemplateIsNamedAndNothingIsPreviewed) {
  // A template holding a script element becomes the current one. The preview refuses it with a box
  // naming the file and the script.
  folder->write(QStringLiteral("report/00坏模板.fr3"), "<report version=\"1\"><script/></report>");
  int shown = 0;
  const auto saved = PrintWindow::ShowModal;
  PrintWindow::ShowModal = [&](QDialog*) { ++shown; };
  auto d = dialog(true);
  ASSERT_EQ(d->CBoxReport->currentText(), QStringLiteral("00坏模板.fr3"));
  d->BBtnReview->click();
  // The second template is removed after the dialog listed it, so picking it gives a missing-file
  // box.
  QFile::remove(folder->filePath(QStringLiteral("report/01客户列表.fr3")));
  d->CBoxReport->setCurrentIndex(1);
  d->BBtnReview->click();
  PrintWindow::ShowModal = saved;
  // Neither click reached the preview.
  EXPECT_EQ(shown, 0);
  ASSERT_EQ(boxes.records().size(), 2);
  EXPECT_TRUE(boxes.records()[0].text.contains(QStringLiteral("00坏模板.fr3")));
  EXPECT_TRUE(boxes.records()[0].text.contains(QStringLiteral("脚本")));
  EXPECT_TRUE(boxes.records()[1].text.contains(QStringLiteral("01客户列表.fr3")));
  EXPECT_TRUE(boxes.records()[1].text.contains(QStringLiteral("文件不存在")));
}

TEST_P(PrintDialogTest, NoTemplateInTheFolderSaysSo) {
  // Every listed template is removed before the dialog starts.
  for (const QString& name : report::ListTemplateFiles(folder->filePath(QStringLiteral("report"))))
    QFile::remove(folder->filePath(QStringLiteral("report/") + name));
  auto d = dialog(true);
  // The empty folder is reported as soon as the dialog opens.
  EXPECT_EQ(d->CBoxReport->count(), 0);
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_TRUE(boxes.records()[0].text.startsWith(QStringLiteral("对不起,您的目录下没有打印模板。")));
  EXPECT_EQ(boxes.records()[0].icon, QMessageBox::Question);
}

TEST_P(PrintDialogTest, TheDesignerWorksOnThePrintQueryAsItStands) {
  QStringList fields;
  QString file;
  const auto saved = PrintWindow::ShowModal;
  PrintWindow::ShowModal = [&](QDialog* dialog) {
    auto* designer = qobject_cast<report::ReportDesigner*>(dialog);
    // An ASSERT inside the lambda only returns from the lambda. The checks below then fail on
    // empty fields.
    ASSERT_NE(designer, nullptr);
    for (int i = 0; i < designer->cboxField->count(); ++i) fields << designer->cboxField->itemText(i);
    file = designer->fileName();
  };
  auto d = dialog(true);
  d->BBtnDesign->click();
  // Before any preview the query holds PrintDesignSql, the plain customer table. So the designer
  // lists its aliases and no owner name.
  EXPECT_EQ(query.sql(), PrintDesignSql) << "nothing previewed yet";
  EXPECT_TRUE(fields.contains(QStringLiteral("姓名")));
  EXPECT_TRUE(fields.contains(QStringLiteral("爱好特长")));
  EXPECT_FALSE(fields.contains(QStringLiteral("Name"))) << "the plain table has no owner's name";
  EXPECT_EQ(file, QStringLiteral("01客户列表.fr3"));
  // Opening the print query replaces the statement with the joined one, which adds the owner's
  // name and department.
  ASSERT_TRUE(d->OpenPrintQuery());
  fields.clear();
  d->BBtnDesign->click();
  PrintWindow::ShowModal = saved;
  EXPECT_TRUE(fields.contains(QStringLiteral("Name")));
  EXPECT_TRUE(fields.contains(QStringLiteral("DeptName")));
  // IsSelect is left out of the designer's fields.
  EXPECT_FALSE(fields.contains(QStringLiteral("IsSelect")));
}

TEST_P(PrintDialogTest, PrintDataUsesTheAliasesAndPrintsDatesAsDays) {
  // A midnight date-time stored as the birthday must print as the day alone.
  db().execute(QStringLiteral("UPDATE CLIENTINFO SET Love = ?, Birthday = ? WHERE ClientID = ?"),
               {QStringLiteral("围棋"), QDateTime(QDate(1980, 2, 29), QTime(0, 0)), c1});
  Session admin;  // reads any record by its key
  admin.IsSystem = true;
  query.setSql(PrintSelectedStatement({c1}, admin));
  query.open();
  // Rows are read with the field aliases as column names.
  const report::ReportData data = ReadPrintData(query);
  ASSERT_EQ(data.rows.size(), 1);
  // Looks up a value in the single row by its alias.
  auto value = [&](const char* alias) { return data.rows[0][data.fields.indexOf(QString::fromUtf8(alias))]; };
  EXPECT_EQ(value("姓名"), QStringLiteral("张三"));
  EXPECT_EQ(value("爱好特长"), QStringLiteral("围棋"));
  EXPECT_EQ(value("生日"), QStringLiteral("1980-02-29"));
  EXPECT_EQ(value("Name"), QStringLiteral("王一"));
  EXPECT_EQ(value("DeptName"), QStringLiteral("销售部"));
  // IsSelect and COCallName do not reach the report data.
  EXPECT_FALSE(data.fields.contains(QStringLiteral("IsSelect")));
  EXPECT_FALSE(data.fields.contains(QStringLiteral("COCallName")));
}

TEST_P(PrintDialogTest, TheProgramsInputsComeFromTheDataModuleAndTheUser) {
  // The data module supplies the database and the print query; the session scope supplies the
  // user.
  vmtest::DataModuleScope dm(db());
  ASSERT_TRUE(dm.ok());
  vmtest::SessionScope user(viewer(false));
  // The grid statement picks c4, which is neither selected nor in the viewer's filter, so only the
  // view scope can return it.
  DM->QryViewClient->setSql(QStringLiteral("SELECT * FROM CLIENTINFO WHERE ClientID = '%1'").arg(c4));
  const PrintDialogInputs in = PrintInputsFromProgram({c1});
  EXPECT_EQ(in.db, DM->ADOCM.get());
  EXPECT_EQ(in.qryPrint, DM->QryPrint);
  // The inputs carry the current session as set by the scope.
  EXPECT_EQ(in.session, viewer(false));
  EXPECT_EQ(in.gridSql, DM->QryViewClient->sql());
  EXPECT_EQ(in.selectedIds, Ids{c1});
  // The report folder is the program folder's report subfolder.
  EXPECT_EQ(in.reportFolder, folder->path() + QStringLiteral("report/"));
  PrintWindow d(in);
  d.show();
  EXPECT_EQ(d.CBoxReport->count(), 2);
  ASSERT_TRUE(d.OpenPrintQuery());
  EXPECT_EQ(DM->QryPrint->text(QStringLiteral("ClientID")), c4) << "scope 3 for a non-administrator";
}

// Runs each test once per installed engine.
VM_INSTANTIATE_ENGINE_TEST(PrintDialogTest);

}  // namespace
