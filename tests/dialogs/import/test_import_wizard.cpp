// The import wizard driven through its widgets on every engine: the pages
// and their texts, reading and mapping by dragging, the duplicate page with
// and without the right to update, the run with its group step, a stop, a
// refused row and no second run; the duplicate check beside the window,
// stopped by Escape or its stop button. With VM_SCREENSHOT_DIR set, each page is
// saved there as a picture.
#include "controls/CheckTreeView.h"
#include "core/app/PersonName.h"
#include "core/import/ImportRun.h"
#include "core/users/SessionMarks.h"
#include "dialogs/import/ImportWizard.h"
#include "platform/database/Query.h"
#include "platform/files/SpreadsheetWriter.h"
#include "platform/system/WorkerThreads.h"
#include "platform/text/Gbk.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ProgressBeside.h"
#include "tests/support/Builders.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/SessionScope.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSemaphore>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace vm;

namespace {

// User ID the session runs as. Customers built with owner(kMe) pass the session's user filter and
// so count as duplicates; those with another owner stay unseen, which the duplicate-check stop
// test relies on for Dora.
const QString kMe = QStringLiteral("U-ME");

// A records list's items, read and ticked through the view's model as the
// view itself does.
int Rows(QAbstractItemView* list) { return list->model()->rowCount(); }
// Reads column 0's check role as an int. A row that carries no check data gives 0, which compares
// equal to Qt::Unchecked.
Qt::CheckState CheckOf(QAbstractItemView* list, int row) {
  return static_cast<Qt::CheckState>(list->model()->index(row, 0).data(Qt::CheckStateRole).toInt());
}
// The model must accept the change. A row it refuses to tick fails here, but the ASSERT only
// returns from this helper, so the calling test goes on.
void SetCheck(QAbstractItemView* list, int row, Qt::CheckState state) {
  ASSERT_TRUE(list->model()->setData(list->model()->index(row, 0), state, Qt::CheckStateRole));
}
// Display texts of column 0 in model order, so whole lists can be compared, order included.
QStringList Names(QAbstractItemView* list) {
  QStringList out;
  for (int i = 0; i < Rows(list); ++i) out << list->model()->index(i, 0).data().toString();
  return out;
}

// Runs once per database engine through the instantiation at the end. Each test gets an installed
// database, a temporary folder and a hooked message box.
class ImportWizardTest : public vmtest::InstalledEngineTest {
 protected:
  void SetUp() override {
    vmtest::InstalledEngineTest::SetUp();
    // A failed or skipped base setup leaves no usable db(), so no rights group is added and no
    // session is built.
    if (HasFatalFailure() || IsSkipped()) return;
    // The module carries rights 10 and 103. The test that drops to {10} alone shows duplicates can
    // then no longer be ticked, so the default session here is the one allowed to update.
    const QString module = vmtest::AddRightsGroup(db(), QStringLiteral("导入员"), {10, 103});
    // The user filter keeps only kMe's customers in view. Tests that need a different filter or
    // module overwrite those session fields before constructing the wizard.
    session = vmtest::ViewerSession(5, QStringLiteral(" (UserID = '%1') ").arg(kMe), true, module, kMe);
  }

  // Always writes in.xlsx in the temporary folder, so a second call replaces the first file.
  // Failures are EXPECTs, so the path still comes back and the later read reports the problem.
  QString writeXlsx(const QList<QVariantList>& rows) {
    const QString path = dir.filePath(QStringLiteral("in.xlsx"));
    SpreadsheetWriter w;
    EXPECT_TRUE(w.open(path));
    for (const QVariantList& r : rows) EXPECT_TRUE(w.writeRow(r));
    EXPECT_TRUE(w.close());
    return path;
  }
  // Encoded with ToGbk and written with no byte-order mark. The file is flushed and closed when f
  // goes out of scope at return, before any wizard reads it.
  QString writeCsv(const QString& text) {
    const QString path = dir.filePath(QStringLiteral("in.csv"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ToGbk(text));
    return path;
  }

  // Shows the wizard and goes to the mapping page with the file.
  void openFile(ImportWizard& w, const QString& path, int kind) {
    // Page 0 must be current. The show is needed for the later drags and the screenshot grabs.
    w.show();
    ASSERT_EQ(w.FPageIndex, 0);
    // kind is 1 for the spreadsheet entry and 2 for comma text, as the list's rows are 0 and 1.
    // The file-kind test pairs 2 with CommaText and 1 with Spreadsheet.
    w.ListBoxFile->setCurrentRow(kind - 1);
    w.btnNext->click();
    w.EditFileName->setText(path);
    // This second Next reads the file. Page 2 is reached even when the read fails: the
    // missing-file cases get one box and empty lists, yet still land there.
    w.btnNext->click();
    ASSERT_EQ(w.FPageIndex, 2);
  }
  // Case-insensitive search of the mapping's local fields, returning -1 when absent. The tests use
  // the index as a row of ListViewNew, so that tree must list fields in the same order as
  // mapping().local().
  static int localRow(const ImportWizard& w, const char* field) {
    for (int i = 0; i < w.mapping().local().size(); ++i)
      if (w.mapping().local()[i].oldFieldName.compare(QLatin1String(field), Qt::CaseInsensitive) == 0) return i;
    return -1;
  }
  // A drag of item `fromIndex` of one list dropped on item `ontoIndex` of
  // the other (-1: on empty space).
  static void drag(ImportFieldList* from, int fromIndex, ImportFieldList* onto, int ontoIndex) {
    QTreeWidgetItem* item = from->topLevelItem(fromIndex);
    from->scrollToItem(item);
    const QPoint press = from->visualItemRect(item).center();
    QTest::mousePress(from->viewport(), Qt::LeftButton, {}, press);
    QTest::mouseRelease(from->viewport(), Qt::LeftButton, {}, press);
    // Default drop point for -1: four pixels in and two above the viewport's bottom edge, below
    // the items of a short list. For example, a 200-pixel viewport gives (4, 198).
    QPoint at(4, onto->viewport()->height() - 2);
    if (ontoIndex >= 0) {
      onto->scrollToItem(onto->topLevelItem(ontoIndex));
      at = onto->visualItemRect(onto->topLevelItem(ontoIndex)).center();
    }
    QMimeData mime;
    // The payload names the source list by its objectName. This is how the target tells a drag
    // from the other list from one within itself, so the two lists need distinct names.
    mime.setData(ImportFieldList::kMimeType, from->objectName().toUtf8());
    QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(onto->viewport(), &enter);
    QDropEvent drop(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(onto->viewport(), &drop);
  }
  // Does nothing unless VM_SCREENSHOT_DIR is set. Events are processed first so pending repaints
  // land before the grab, and the folder is made on demand.
  void shot(ImportWizard& w, const QString& name) {
    const QString folder = qEnvironmentVariable("VM_SCREENSHOT_DIR");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    QApplication::processEvents();
    w.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
  }
  // The condition is appended as raw SQL, and params bind its ? placeholders in order. Callers
  // pass fragments such as "1 = 1" to count every customer.
  int count(const QString& where, const QVariantList& params = {}) {
    return QueryScalar(db(), QStringLiteral("SELECT COUNT(*) FROM CLIENTINFO WHERE ") + where, params).toInt();
  }

  // Holds the files each test writes; it is removed with the fixture.
  QTemporaryDir dir;
  Session session;
  // Records each message box's text, title and icon, and gives queued answers instead of showing a
  // box. Tests clear it before the step they check.
  MessageBoxHook boxes;
};

TEST_P(ImportWizardTest, PagesHeadersAndTheFileStep) {
  ImportWizard w(db(), session);
  w.show();
  EXPECT_EQ(w.windowTitle(), QStringLiteral("导入向导"));
  EXPECT_EQ(w.Label1->text(), QStringLiteral("选择格式"));
  EXPECT_EQ(w.Label3->text(), QStringLiteral("第1步/共7步"));
  EXPECT_FALSE(w.btnBack->isEnabled());
  ASSERT_EQ(w.ListBoxFile->count(), 2);
  EXPECT_EQ(w.ListBoxFile->item(0)->text(), QStringLiteral("导入Mircosoft Excel文件"));
  EXPECT_EQ(w.ListBoxFile->item(1)->text(), QStringLiteral("导入文本文件(以逗号分隔)"));
  EXPECT_TRUE(w.LabelRead->text().contains(QStringLiteral("Office2003,XP,97格式")));
  EXPECT_EQ(w.CBoxRule[RuleName]->text(), PadPersonName(QStringLiteral("姓名"))) << "captions from the field settings";
  EXPECT_EQ(w.CBoxRule[RuleMobile]->text(), PadPersonName(QStringLiteral("手机")));
  EXPECT_TRUE(w.CBoxRule[RuleName]->isChecked());
  EXPECT_FALSE(w.CBoxRule[RuleTel]->isChecked());
  shot(w, QStringLiteral("page0"));

  w.ListBoxFile->setCurrentRow(1);
  // FFileKind follows the selected row plus one: row 1 gives 2, the comma-text kind. The reading
  // note switches to mention .csv.
  EXPECT_EQ(w.FFileKind, 2);
  EXPECT_TRUE(w.LabelRead->text().contains(QStringLiteral(".csv")));
  w.btnNext->click();
  EXPECT_EQ(w.Label1->text(), QStringLiteral("选择文件"));
  EXPECT_EQ(w.Label3->text(), QStringLiteral("第2步/共7步"));
  EXPECT_TRUE(w.Label8->text().startsWith(QStringLiteral("注意:请把您要导入的文件格式设置好。")));
  // The file name can only be filled through browsing, so tests set the disabled edit's text
  // directly.
  EXPECT_FALSE(w.EditFileName->isEnabled());
  shot(w, QStringLiteral("page1"));

  boxes.clear();
  // An empty file name keeps page 1 and shows one Information box.
  w.btnNext->click();
  EXPECT_EQ(w.FPageIndex, 1) << "no file chosen";
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].text, QStringLiteral("请点击浏览按钮，选择文件！"));
  EXPECT_EQ(boxes.records()[0].icon, QMessageBox::Information);

  boxes.clear();
  // No help file exists where the tests run, so Help answers with a box titled 提示.
  w.btnHelp->click();
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].text, QStringLiteral("帮助文件不存在！"));
  EXPECT_EQ(boxes.records()[0].title, QStringLiteral("提示"));

  // An unreadable file says why and leaves the lists empty.
  boxes.clear();
  w.EditFileName->setText(dir.filePath(QStringLiteral("missing.csv")));
  w.btnNext->click();
  EXPECT_EQ(w.FPageIndex, 2);
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(w.ListViewOld->topLevelItemCount(), 0);
}

TEST_P(ImportWizardTest, MappingByDraggingAndReadingAnew) {
  // Five header cells, the last two empty, and a data row of only three cells. Only Mobile and 公司
  // wait unmapped, so empty headers are not listed and 姓名 maps by itself.
  const QString path = writeCsv(QStringLiteral("姓名,Mobile,公司,,\r\n张三,13800138000,甲\r\n"));
  ImportWizard w(db(), session);
  openFile(w, path, 2);
  shot(w, QStringLiteral("page2"));
  EXPECT_EQ(w.Label1->text(), QStringLiteral("映射字段"));
  // 姓名 mapped by itself; the others wait in the external list with their
  // column numbers (counted from 1).
  ASSERT_EQ(w.ListViewOld->topLevelItemCount(), 2);
  EXPECT_EQ(w.ListViewOld->topLevelItem(0)->text(0), QStringLiteral("Mobile"));
  EXPECT_EQ(w.ListViewOld->topLevelItem(0)->text(1), QStringLiteral("2"));
  EXPECT_EQ(w.ListViewOld->topLevelItem(1)->text(1), QStringLiteral("3"));
  const int name = localRow(w, "ClientName");
  const int mobile = localRow(w, "MobileTel");
  const int company = localRow(w, "COName");
  ASSERT_GE(name, 0);
  EXPECT_EQ(w.ListViewNew->topLevelItem(name)->text(1), QStringLiteral("姓名"));

  // Mobile is column 2, so dropping it on MobileTel maps that field to 2 and leaves only 公司 in the
  // external list.
  drag(w.ListViewOld, 0, w.ListViewNew, mobile);
  EXPECT_EQ(w.mapping().columnOf(QStringLiteral("MobileTel")), 2);
  EXPECT_EQ(w.ListViewNew->topLevelItem(mobile)->text(1), QStringLiteral("Mobile"));
  ASSERT_EQ(w.ListViewOld->topLevelItemCount(), 1);

  // Onto a mapped field: swap, the earlier one back at the end.
  drag(w.ListViewOld, 0, w.ListViewNew, mobile);
  EXPECT_EQ(w.mapping().columnOf(QStringLiteral("MobileTel")), 3);
  ASSERT_EQ(w.ListViewOld->topLevelItemCount(), 1);
  EXPECT_EQ(w.ListViewOld->topLevelItem(0)->text(0), QStringLiteral("Mobile"));

  // Within one list, or onto empty space: nothing.
  drag(w.ListViewOld, 0, w.ListViewOld, 0);
  // A drag between two fields of the local list changes nothing: COName stays unmapped and
  // MobileTel keeps 3.
  drag(w.ListViewNew, mobile, w.ListViewNew, company);
  EXPECT_EQ(w.mapping().columnOf(QStringLiteral("MobileTel")), 3);
  EXPECT_EQ(w.mapping().columnOf(QStringLiteral("COName")), -1);

  // Back to the external list: unmapped.
  drag(w.ListViewNew, mobile, w.ListViewOld, -1);
  EXPECT_EQ(w.mapping().columnOf(QStringLiteral("MobileTel")), -1);
  EXPECT_EQ(w.ListViewOld->topLevelItemCount(), 2);

  // Clearing sends all three columns back, 姓名 included. Auto map restores only ClientName → 1, so
  // Mobile is again item 0 for the next drag.
  w.BtnClearMap->click();
  EXPECT_EQ(w.mapping().columnOf(QStringLiteral("ClientName")), -1);
  EXPECT_EQ(w.ListViewOld->topLevelItemCount(), 3);
  w.BtnAutoMap->click();
  EXPECT_EQ(w.mapping().columnOf(QStringLiteral("ClientName")), 1);

  drag(w.ListViewOld, 0, w.ListViewNew, mobile);
  ASSERT_EQ(w.mapping().columnOf(QStringLiteral("MobileTel")), 2);
  // Back to the file page and Next reads the file anew. Hand mappings are lost and only what auto
  // mapping finds comes back.
  w.btnBack->click();
  w.btnNext->click();
  EXPECT_EQ(w.mapping().columnOf(QStringLiteral("MobileTel")), -1) << "read anew: mappings made before are gone";
  EXPECT_EQ(w.mapping().columnOf(QStringLiteral("ClientName")), 1);
}

TEST_P(ImportWizardTest, SpreadsheetRunUpdatesAppendsAndFilesUnderAGroup) {
  const int group = vmtest::GroupBuilder(db()).caption(QStringLiteral("新客户")).insert();
  // Alice already exists with MobileTel "0571,6666". The file's Alice row carries "0571,8888",
  // which is what makes the merge preview and the merged value traceable.
  const QString alice = vmtest::CustomerBuilder(db())
                            .name(QStringLiteral("Alice"))
                            .owner(kMe)
                            .field(QStringLiteral("MobileTel"), QStringLiteral("0571,6666"))
                            .insert();
  const QString path = writeXlsx({{QStringLiteral("姓名"), QStringLiteral("手机"), QStringLiteral("QQ")},
                                  {QStringLiteral("Alice"), QStringLiteral("0571,8888"), QStringLiteral("1")},
                                  {QStringLiteral("Bob"), QStringLiteral("139"), QStringLiteral("2")},
                                  {QStringLiteral("Carol"), QStringLiteral("137"), QStringLiteral("3")}});
  ImportWizard w(db(), session);
  int initialsRuns = 0;
  // Counts how often the wizard calls the handler; the finish page's btnCheckPY should call it
  // once.
  w.setInitialsHandler([&initialsRuns] { ++initialsRuns; });
  openFile(w, path, 1);
  w.btnNext->click();
  EXPECT_EQ(w.Label1->text(), QStringLiteral("检查重复"));
  shot(w, QStringLiteral("page3"));
  w.btnNext->click();
  EXPECT_EQ(w.Label1->text(), QStringLiteral("选择导入或者更新"));
  // Alice matches a stored customer, while Bob and Carol do not: one duplicate and two new rows.
  EXPECT_EQ(w.GroupBoxReport->title(), QStringLiteral("重复的记录 (1)"));
  EXPECT_EQ(w.GroupBoxNew->title(), QStringLiteral("无重复的记录 (2)"));
  ASSERT_EQ(Rows(w.CListBoxReportRecord), 1);
  EXPECT_EQ(CheckOf(w.CListBoxNewRecord, 0), Qt::Checked);
  EXPECT_EQ(CheckOf(w.CListBoxReportRecord, 0), Qt::Unchecked);
  // Duplicates start unticked and new rows ticked. BtnReportAU ticks every duplicate, possible
  // because the session may update.
  w.BtnReportAU->click();
  EXPECT_EQ(CheckOf(w.CListBoxReportRecord, 0), Qt::Checked);
  SetCheck(w.CListBoxNewRecord, 1, Qt::Unchecked);  // Carol stays out
  // Duplicate mode 2 merges. The preview lists the shared part once: stored 0571,6666 plus file
  // 0571,8888 gives 0571,6666,8888, the value later read back from CLIENTINFO.
  w.RadioButton2->click();
  EXPECT_EQ(w.FDuplicateMode, 2);
  EXPECT_EQ(w.lblReplaceRead->text(), QStringLiteral("A,B,C\n(0571,6666,8888)"));
  shot(w, QStringLiteral("page4"));
  w.btnNext->click();
  EXPECT_EQ(w.Label1->text(), QStringLiteral("选择分组名称"));
  EXPECT_TRUE(w.CheckTVSort->isHidden());
  // The group tree appears only in custom mode (FGroupMode 2). Its root holds the groups as
  // children, each with its ID under Qt::UserRole.
  w.rbSortCostom->click();
  EXPECT_EQ(w.FGroupMode, 2);
  ASSERT_FALSE(w.CheckTVSort->isHidden());
  ASSERT_EQ(w.CheckTVSort->topLevelItemCount(), 1);
  QTreeWidgetItem* root = w.CheckTVSort->topLevelItem(0);
  EXPECT_EQ(root->text(0), QStringLiteral("总目录"));
  QTreeWidgetItem* target = nullptr;
  for (int i = 0; i < root->childCount(); ++i)
    if (root->child(i)->data(0, Qt::UserRole).toInt() == group) target = root->child(i);
  ASSERT_NE(target, nullptr);
  w.CheckTVSort->SetChecked(target, true);
  EXPECT_EQ(CheckTreeView::StateIndex(root), 0) << "the root has no check box";
  shot(w, QStringLiteral("page5"));
  w.btnNext->click();
  EXPECT_EQ(w.Label1->text(), QStringLiteral("导入操作"));
  EXPECT_EQ(w.LabelFinish->text(), QStringLiteral("已经完成数据的导入!"));
  EXPECT_EQ(w.btnExit->text(), QStringLiteral("关闭(&C)"));
  EXPECT_TRUE(w.btnBack->isEnabled());
  // On the finish page Next is disabled while Back stays enabled, and the exit button reads 关闭.
  EXPECT_FALSE(w.btnNext->isEnabled());
  // After the run the initials of what it marked can be filled in.
  ASSERT_FALSE(w.btnCheckPY->isHidden());
  w.btnCheckPY->click();
  EXPECT_EQ(initialsRuns, 1);
  EXPECT_EQ(w.GaugeF->value(), w.GaugeF->maximum());
  shot(w, QStringLiteral("page6"));

  // Expected results: Alice updated with the merged phones, Bob added, Carol left out because
  // unticked. Only Bob is filed under the ticked group; the updated Alice is not.
  EXPECT_EQ(
      QueryScalar(db(), QStringLiteral("SELECT MobileTel FROM CLIENTINFO WHERE ClientID = ?"), {alice}).toString(),
      QStringLiteral("0571,6666,8888"));
  EXPECT_EQ(count(QStringLiteral("ClientName = 'Bob'")), 1);
  EXPECT_EQ(count(QStringLiteral("ClientName = 'Carol'")), 0);
  EXPECT_EQ(QueryScalar(db(),
                        QStringLiteral("SELECT COUNT(*) FROM CLASSRECORD C, CLIENTINFO I WHERE C.CID = I.ClientID AND "
                                       "I.ClientName = 'Bob' AND C.CLASSID = ?"),
                        {group})
                .toInt(),
            1);
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT COUNT(*) FROM CLASSRECORD WHERE CID = ?"), {alice}).toInt(), 0)
      << "updated records are not filed";

  // Back to the group page and forward: the result, no second run.
  w.btnBack->click();
  w.btnNext->click();
  EXPECT_EQ(w.LabelFinish->text(), QStringLiteral("已经完成数据的导入!"));
  EXPECT_EQ(count(QStringLiteral("ClientName = 'Bob'")), 1);
  // Reading the file anew allows a new import.
  for (int i = 0; i < 5; ++i) w.btnBack->click();
  ASSERT_EQ(w.FPageIndex, 1);
  w.btnNext->click();
  w.btnNext->click();
  // Turning the duplicate check off disables the rule boxes. All three rows then count as new,
  // which adds a second Bob.
  w.CBoxIsCheck->click();
  EXPECT_FALSE(w.CBoxRule[RuleName]->isEnabled());
  w.btnNext->click();
  EXPECT_EQ(w.GroupBoxNew->title(), QStringLiteral("无重复的记录 (3)"));
  w.btnNext->click();
  // Automatic grouping files the new records under one group named 未分组记录, created once.
  w.rbSortAuto->click();
  w.btnNext->click();
  EXPECT_EQ(count(QStringLiteral("ClientName = 'Bob'")), 2);
  EXPECT_EQ(
      QueryScalar(db(), QStringLiteral("SELECT COUNT(*) FROM CLASS WHERE Caption = ?"), {QStringLiteral("未分组记录")})
          .toInt(),
      1)
      << "automatic groups filed the new records under their group text";
}

// 全部选择 and 全部取消 tick every row of a list as one change of the list
// (a list of the file's 100,000 rows is not redrawn row by row), also rows
// ticked by hand before; the run then takes exactly the ticked rows.
TEST_P(ImportWizardTest, SelectAllAndNoneTickEveryRowAtOnceAndTheRunTakesThem) {
  // 300 unseen rows and 40 rows whose names are already stored. New rows get phones starting with
  // 1 and duplicates phones starting with 9, so "9%" later counts only updated duplicates.
  constexpr int kNew = 300;
  constexpr int kDuplicates = 40;
  QString text = QStringLiteral("姓名,手机\r\n");
  for (int i = 0; i < kNew; ++i) text += QStringLiteral("新客户%1,1%2\r\n").arg(i).arg(i);
  for (int i = 0; i < kDuplicates; ++i) {
    vmtest::CustomerBuilder(db()).name(QStringLiteral("老客户%1").arg(i)).owner(kMe).insert();
    text += QStringLiteral("老客户%1,9%2\r\n").arg(i).arg(i);
  }
  const QString path = writeCsv(text);
  ImportWizard w(db(), session);
  openFile(w, path, 2);
  w.btnNext->click();
  w.btnNext->click();
  ASSERT_EQ(w.FPageIndex, 4);
  ASSERT_EQ(Rows(w.CListBoxNewRecord), kNew);
  ASSERT_EQ(Rows(w.CListBoxReportRecord), kDuplicates);

  const auto expectAll = [](QAbstractItemView* list, Qt::CheckState state) {
    int differ = 0;
    for (int i = 0; i < Rows(list); ++i) differ += CheckOf(list, i) != state;
    EXPECT_EQ(differ, 0) << list->objectName().toStdString() << " " << state;
  };
  const auto clickCounted = [](QPushButton* button, QAbstractItemView* list) {
    int changes = 0;
    // Counts dataChanged signals from the list's model during one click; the connection is removed
    // right after.
    const auto c = QObject::connect(list->model(), &QAbstractItemModel::dataChanged, [&changes] { ++changes; });
    button->click();
    QObject::disconnect(c);
    return changes;
  };
  // Ticked by hand: Space on the current item, as the view takes it.
  w.CListBoxNewRecord->setCurrentIndex(w.CListBoxNewRecord->model()->index(3, 0));
  // Space toggles the current row as the view takes it: new row 3 goes from ticked to unticked,
  // and report row 7 from unticked to ticked.
  QTest::keyClick(w.CListBoxNewRecord, Qt::Key_Space);
  ASSERT_EQ(CheckOf(w.CListBoxNewRecord, 3), Qt::Unchecked);
  w.CListBoxReportRecord->setCurrentIndex(w.CListBoxReportRecord->model()->index(7, 0));
  QTest::keyClick(w.CListBoxReportRecord, Qt::Key_Space);
  ASSERT_EQ(CheckOf(w.CListBoxReportRecord, 7), Qt::Checked);
  const struct {
    QPushButton* button;
    QAbstractItemView* list;
    Qt::CheckState state;
  } clicks[] = {{w.BtnNewAS, w.CListBoxNewRecord, Qt::Unchecked},
                {w.BtnNewAU, w.CListBoxNewRecord, Qt::Checked},
                {w.BtnReportAU, w.CListBoxReportRecord, Qt::Checked},
                {w.BtnReportAS, w.CListBoxReportRecord, Qt::Unchecked},
                {w.BtnReportAU, w.CListBoxReportRecord, Qt::Checked}};
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.button->objectName().toStdString());
    EXPECT_LE(clickCounted(c.button, c.list), 1) << "one change of the list, not one per row";
    expectAll(c.list, c.state);
  }
  // Leaves out 新客户5 and 老客户0. That gives 299 of 300 new rows added and 39 of 40 duplicates updated
  // with their 9-prefixed phone.
  SetCheck(w.CListBoxNewRecord, 5, Qt::Unchecked);
  SetCheck(w.CListBoxReportRecord, 0, Qt::Unchecked);
  EXPECT_EQ(CheckOf(w.CListBoxNewRecord, 5), Qt::Unchecked);
  EXPECT_EQ(CheckOf(w.CListBoxNewRecord, 6), Qt::Checked);

  // Group page, then the run; the default group choice is kept.
  w.btnNext->click();
  w.btnNext->click();
  ASSERT_EQ(w.LabelFinish->text(), QStringLiteral("已经完成数据的导入!"));
  EXPECT_EQ(count(QStringLiteral("ClientName LIKE ?"), {QStringLiteral("新客户%")}), kNew - 1);
  EXPECT_EQ(count(QStringLiteral("ClientName = ?"), {QStringLiteral("新客户5")}), 0) << "unticked by hand";
  EXPECT_EQ(count(QStringLiteral("MobileTel LIKE ?"), {QStringLiteral("9%")}), kDuplicates - 1);
  EXPECT_EQ(
      count(QStringLiteral("ClientName = ? AND MobileTel LIKE ?"), {QStringLiteral("老客户0"), QStringLiteral("9%")}),
      0)
      << "unticked by hand";
}

TEST_P(ImportWizardTest, WithoutTheRightDuplicatesCannotBeTicked) {
  // The only rights group with 10 alone replaces the fixture's module before the wizard is built.
  session.RightModule = vmtest::AddRightsGroup(db(), QStringLiteral("只导入"), {10});
  vmtest::CustomerBuilder(db()).name(QStringLiteral("Alice")).owner(kMe).insert();
  // "alice" in the file matches the stored "Alice" regardless of case, so it is listed as a
  // duplicate.
  const QString path = writeCsv(QStringLiteral("姓名\r\nalice\r\nBob\r\n"));
  ImportWizard w(db(), session);
  openFile(w, path, 2);
  w.btnNext->click();
  w.btnNext->click();
  ASSERT_EQ(Rows(w.CListBoxReportRecord), 1);
  // Without the right, the duplicate row cannot be ticked at all, and the tick-all button for
  // duplicates is off.
  EXPECT_FALSE(w.CListBoxReportRecord->model()->index(0, 0).flags() & Qt::ItemIsUserCheckable);
  EXPECT_FALSE(w.BtnReportAU->isEnabled());
}

TEST_P(ImportWizardTest, NameNotMappedIsSaid) {
  // The header 名字 is not auto-mapped to ClientName, so nothing maps the name.
  const QString path = writeCsv(QStringLiteral("名字,手机\r\n张三,1\r\n"));
  ImportWizard w(db(), session);
  openFile(w, path, 2);
  w.btnNext->click();
  boxes.clear();
  // Leaving the rules page without a mapped name shows a Question box and fills neither records
  // list.
  w.btnNext->click();
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].text, QStringLiteral("姓名必须为相应的映射字段名，请按上一步进行映射。"));
  EXPECT_EQ(boxes.records()[0].icon, QMessageBox::Question);
  EXPECT_EQ(Rows(w.CListBoxNewRecord), 0);
  EXPECT_EQ(w.GroupBoxNew->title(), QStringLiteral("无重复的记录 (0)"));
}

TEST_P(ImportWizardTest, StopEndsTheRunWithEveryImportedRecordInItsGroup) {
  const int group = vmtest::GroupBuilder(db()).caption(QStringLiteral("目标")).insert();
  // Enough rows for several transactions, so the question comes between them.
  const int rows = 3 * ImportRun::RowsPerTransaction(db().engine()) + 10;
  QString text = QStringLiteral("姓名\r\n");
  for (int i = 0; i < rows; ++i) text += QStringLiteral("客户%1\r\n").arg(i);
  const QString path = writeCsv(text);
  ImportWizard w(db(), session);
  openFile(w, path, 2);
  w.btnNext->click();
  w.btnNext->click();
  w.btnNext->click();
  w.rbSortCostom->click();
  // The first child of the root is the group made above, which is ticked as the target.
  w.CheckTVSort->SetChecked(w.CheckTVSort->topLevelItem(0)->child(0), true);
  // The question is answered No once (the run goes on), then Yes.
  boxes.queueAnswer(QMessageBox::No);
  boxes.queueAnswer(QMessageBox::Yes);
  int clicks = 0;
  bool sawRunning = false;
  QTimer stopper;
  // Fires each time the event loop turns during the run. The exit button is clicked twice: the
  // first question is answered No, the second Yes, which stops.
  QObject::connect(&stopper, &QTimer::timeout, &w, [&] {
    if (!w.running()) return;
    sawRunning = true;
    EXPECT_EQ(w.btnExit->text(), QStringLiteral("中止操作(&T)"));
    if (++clicks <= 2) w.btnExit->click();
  });
  stopper.start(0);
  // Returns only after the run has ended and the wizard has closed itself as rejected.
  w.btnNext->click();
  stopper.stop();
  EXPECT_TRUE(sawRunning);
  EXPECT_TRUE(w.FStopRequested);
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.result(), QDialog::Rejected);
  EXPECT_FALSE(w.running()) << "the wizard leaves its running state";
  ASSERT_GE(boxes.records().size(), 2);
  // The first box is the stop question and the last is the summary.
  EXPECT_EQ(boxes.records()[0].title, QStringLiteral("系统提示"));
  EXPECT_TRUE(boxes.records()[0].text.startsWith(QStringLiteral("系统没有完成工作")));
  const int added = CountMarks(db(), MarkSet::LastImport);
  EXPECT_GT(added, 0);
  EXPECT_LT(added, rows);
  // The database starts with no customers, so all customers equal those marked as last imported.
  // Each of them is filed under the group and carries its caption in ClassView.
  EXPECT_EQ(count(QStringLiteral("1 = 1")), added);
  EXPECT_EQ(QueryScalar(db(), QStringLiteral("SELECT COUNT(*) FROM CLASSRECORD WHERE CLASSID = ?"), {group}).toInt(),
            added)
      << "every imported record is in its group";
  EXPECT_EQ(count(QStringLiteral("ClassView = '目标'")), added);
  EXPECT_EQ(boxes.records().last().text,
            QStringLiteral("导入已中止，已导入 %1 条新记录、更新 0 条重复记录，其余 %2 条没有导入。")
                .arg(added)
                .arg(rows - added));
}

// The run's steps go on beside the wizard: each off the window's thread,
// its loop turning meanwhile (a call posted to it runs while a step waits).
TEST_P(ImportWizardTest, TheStepsRunOffTheWindowsThread) {
  const QString path = writeCsv(QStringLiteral("姓名\r\n甲\r\n乙\r\n丙\r\n"));
  ImportWizard w(db(), session);
  openFile(w, path, 2);
  for (int i = 0; i < 3; ++i) w.btnNext->click();
  std::atomic<int> steps{0}, offWindow{0};
  std::atomic<bool> loopTurned{false};
  // Runs for each step beside the wizard. On the first step it posts a call to the application's
  // thread and waits up to five seconds; success proves the window's loop kept turning.
  SetBesideWorkHookForTests([&] {
    if (++steps == 1) {
      auto answered = std::make_shared<QSemaphore>();
      QMetaObject::invokeMethod(
          qApp, [answered] { answered->release(); }, Qt::QueuedConnection);
      loopTurned = answered->tryAcquire(1, 5000);
    }
    // Counted for every step, so all steps must run off the application's thread.
    if (QThread::currentThread() != qApp->thread()) ++offWindow;
  });
  w.btnNext->click();
  SetBesideWorkHookForTests({});
  EXPECT_GE(steps.load(), 1);
  EXPECT_EQ(offWindow.load(), steps.load()) << "a step ran on the window's thread";
  EXPECT_TRUE(loopTurned) << "the window's loop stood still during the steps";
  EXPECT_EQ(count(QStringLiteral("1 = 1")), 3);
  EXPECT_EQ(w.LabelFinish->text(), QStringLiteral("已经完成数据的导入!"));
}

TEST_P(ImportWizardTest, RefusedRowIsShownAndTheWizardLeavesItsRunningState) {
  // QQ must be unique. 乙 repeats 甲's QQ, so storing it fails.
  db().execute(QStringLiteral("CREATE UNIQUE INDEX IX_TEST_UNIQUE_QQ ON CLIENTINFO (QQ)"));
  const QString path = writeCsv(QStringLiteral("姓名,QQ\r\n甲,1\r\n乙,1\r\n丙,2\r\n"));
  ImportWizard w(db(), session);
  openFile(w, path, 2);
  for (int i = 0; i < 3; ++i) w.btnNext->click();
  boxes.clear();
  w.btnNext->click();
  ASSERT_EQ(boxes.records().size(), 1);
  const QString text = boxes.records()[0].text;
  EXPECT_TRUE(text.startsWith(
      QStringLiteral("导入因错误中止，已导入 1 条新记录、更新 0 条重复记录，其余 2 条没有导入。\n第3行: ")))
      << text.toStdString();
  EXPECT_EQ(w.btnExit->text(), QStringLiteral("关闭(&C)"));
  EXPECT_FALSE(w.running());
  // The finish label shows the same error text, never the success text, and the exit button
  // returns to 关闭.
  EXPECT_EQ(w.LabelFinish->text(), text) << "never the success text";
  EXPECT_EQ(CountMarks(db(), MarkSet::LastImport), 1);
  EXPECT_EQ(count(QStringLiteral("1 = 1")), 1);
}

// Rows that cannot be stored as they stand are left out, the run goes on,
// and the finish page lists each with its row, field and reason, and saves
// the list as a file; a file with bytes its encoding gives no character
// for is said before anything is imported.
TEST_P(ImportWizardTest, RowsLeftOutAreListedOnTheFinishPageAndSaved) {
  // 51 characters, one more than the mobile field's limit of 50.
  QString mobile = QString(51, QLatin1Char('1'));
  const QString path = writeCsv(QStringLiteral("姓名,手机,生日\r\n甲,139,1980-01-02\r\n乙,%1,1981-01-01\r\n"
                                               "丙,137,1985-13-45\r\n,136,1990-01-01\r\n丁,135,\r\n")
                                    .arg(mobile));
  ImportWizard w(db(), session);
  openFile(w, path, 2);
  for (int i = 0; i < 3; ++i) w.btnNext->click();
  boxes.clear();
  w.btnNext->click();
  // Left-out rows do not stop the run and show no box; they appear only in lstRefused.
  EXPECT_TRUE(boxes.records().isEmpty());
  EXPECT_FALSE(w.running());
  EXPECT_EQ(count(QStringLiteral("1 = 1")), 2);
  EXPECT_TRUE(w.LabelFinish->text().startsWith(QStringLiteral("已经完成数据的导入，但有 3 行不能照原样保存")))
      << w.LabelFinish->text().toStdString();
  ASSERT_FALSE(w.lstRefused->isHidden());
  QStringList lines;
  for (int i = 0; i < w.lstRefused->count(); ++i) lines << w.lstRefused->item(i)->text();
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("第 3 行  手机：最多 50 个字符"))) << lines[0].toStdString();
  EXPECT_EQ(lines[1], QStringLiteral("第 4 行  生日：“1985-13-45”不是日期（应为 yyyy-mm-dd）"));
  EXPECT_EQ(lines[2], QStringLiteral("第 5 行  姓名：没有姓名"));
  shot(w, QStringLiteral("page6-refused"));
  // Saved through the file dialog, as a whole file.
  FileDialogHook files;
  const QString saved = dir.filePath(QStringLiteral("没有导入的行.csv"));
  // The hooked file dialog answers with this path instead of asking.
  files.queueAnswer(saved);
  w.btnSaveRefused->click();
  ASSERT_EQ(files.records().size(), 1);
  QFile f(saved);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Three bytes ahead of the header text are skipped before decoding as UTF-8. The columns are row
  // number, field and reason.
  const QString text = QString::fromUtf8(f.readAll().mid(3));
  EXPECT_TRUE(text.startsWith(QStringLiteral("行号,字段,原因\r\n3,手机,最多 50 个字符"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("5,姓名,没有姓名")));

  // A stray byte: said when the file is read, its row left out.
  QFile broken(dir.filePath(QStringLiteral("broken.csv")));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  // One byte inside 己's name cell has no character in the file's encoding; it is given here as an
  // escaped literal.
  broken.write(ToGbk(QStringLiteral("姓名,手机\r\n戊,1\r\n己")) + "\xFF" + ToGbk(QStringLiteral(",2\r\n")));
  broken.close();
  ImportWizard again(db(), session);
  boxes.clear();
  openFile(again, broken.fileName(), 2);
  // The read itself reports the row and column in one box, before any import.
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_TRUE(boxes.records()[0].text.contains(QStringLiteral("第 3 行第 1 列")))
      << boxes.records()[0].text.toStdString();
  // Rules, records, group, then the run.
  for (int i = 0; i < 4; ++i) again.btnNext->click();
  EXPECT_EQ(count(QStringLiteral("ClientName = ?"), {QStringLiteral("戊")}), 1);
  EXPECT_EQ(count(QStringLiteral("ClientName LIKE ?"), {QStringLiteral("己%")}), 0);
  ASSERT_EQ(again.lstRefused->count(), 1);
  EXPECT_TRUE(again.lstRefused->item(0)->text().startsWith(QStringLiteral("第 3 行  姓名：含有无法识别的字符")));
}

// The duplicate check reads the stored customers on a connection of its
// own while the window keeps its loop: made slow here by a condition on the
// records the user sees, it shows its progress, and Escape or 中止操作 stops
// it on the rules page with the records page as it was; made quick again,
// the same wizard reaches the records page with the same lists.
TEST_P(ImportWizardTest, StoppingTheDuplicateCheckStaysOnTheRulesPage) {
  db().execute(QStringLiteral("CREATE TABLE TEST_SLOW (Steps INTEGER)"));
  db().execute(QStringLiteral("INSERT INTO TEST_SLOW (Steps) VALUES (1)"));
  // The recursive count climbs to TEST_SLOW.Steps for each customer checked, so the check's
  // duration follows Steps: 1 is quick, 30000000 is slow. The count is always above 0, so the
  // filter's result is unchanged.
  session.UserFilter = QStringLiteral(
                           " (UserID = '%1') AND (WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
                           "WHERE x < (SELECT Steps FROM TEST_SLOW)) SELECT COUNT(*) FROM n) > 0 ")
                           .arg(kMe);
  vmtest::CustomerBuilder(db()).name(QStringLiteral("Alice")).owner(kMe).insert();
  // Dora belongs to another owner and is outside the filter, so the file's Dora counts as new.
  vmtest::CustomerBuilder(db()).name(QStringLiteral("Dora")).owner(QStringLiteral("U-OTHER")).insert();
  const QString path = writeCsv(QStringLiteral("姓名\r\nBob\r\nalice\r\nDora\r\nCarol\r\n"));
  ImportWizard w(db(), session);
  openFile(w, path, 2);
  w.btnNext->click();
  ASSERT_EQ(w.FPageIndex, 3);

  // Dora is another owner's: unseen, so new.
  const QStringList newNames = {QStringLiteral("Bob"), QStringLiteral("Dora"), QStringLiteral("Carol")};
  const QStringList duplicateNames = {QStringLiteral("alice")};
  const auto expectRecordLists = [&] {
    EXPECT_EQ(Names(w.CListBoxNewRecord), newNames);
    EXPECT_EQ(Names(w.CListBoxReportRecord), duplicateNames);
    EXPECT_EQ(w.GroupBoxNew->title(), QStringLiteral("无重复的记录 (3)"));
    EXPECT_EQ(w.GroupBoxReport->title(), QStringLiteral("重复的记录 (1)"));
  };
  w.btnNext->click();
  ASSERT_EQ(w.FPageIndex, 4);
  expectRecordLists();
  EXPECT_EQ(CheckOf(w.CListBoxNewRecord, 0), Qt::Checked);
  // Bob's row number in the file, counted from the first data row as 1, is kept under Qt::UserRole
  // + 1.
  EXPECT_EQ(w.CListBoxNewRecord->model()->index(0, 0).data(Qt::UserRole + 1).toInt(), 1) << "the row of the file";
  EXPECT_EQ(CheckOf(w.CListBoxReportRecord, 0), Qt::Unchecked);
  w.btnBack->click();
  ASSERT_EQ(w.FPageIndex, 3);

  // Only now does the check become slow, after a quick first pass filled the records lists that a
  // stop must leave intact.
  db().execute(QStringLiteral("UPDATE TEST_SLOW SET Steps = 30000000"));
  const struct {
    const char* how;
    std::function<void(QProgressDialog*)> stop;
  } stops[] = {
      {"Escape", [](QProgressDialog* p) { QTest::keyClick(p, Qt::Key_Escape); }},
      {"中止操作",
       [](QProgressDialog* p) {
         QPushButton* button = p->findChild<QPushButton*>();
         ASSERT_NE(button, nullptr);
         EXPECT_EQ(button->text(), QStringLiteral("中止操作"));
         QTest::mouseClick(button, Qt::LeftButton);
       }},
  };
  for (const auto& k : stops) {
    SCOPED_TRACE(k.how);
    boxes.clear();
    bool shown = false;
    // Polled so the press comes once the progress is up (after half a second).
    QTimer poll;
    // Runs every 20 ms and presses only once per pass, as soon as the progress dialog is visible.
    // The page must still be the rules page then.
    QObject::connect(&poll, &QTimer::timeout, &w, [&] {
      auto* progress = w.findChild<QProgressDialog*>();
      if (!progress || !progress->isVisible() || shown) return;
      shown = true;
      EXPECT_EQ(w.FPageIndex, 3) << "the rules page until the check is done";
      k.stop(progress);
    });
    poll.start(20);
    // Returns once the stopped check has ended. The page, its title, both lists and their titles
    // stay as before, and no box appears.
    w.btnNext->click();
    poll.stop();
    EXPECT_TRUE(shown) << "the progress showed while the check ran";
    EXPECT_EQ(w.FPageIndex, 3);
    EXPECT_EQ(w.Label1->text(), QStringLiteral("检查重复"));
    expectRecordLists();
    EXPECT_TRUE(boxes.records().isEmpty()) << "a stop says nothing";
    EXPECT_TRUE(w.isVisible());
  }

  // Still usable: back, forward, and the records page with the same lists.
  db().execute(QStringLiteral("UPDATE TEST_SLOW SET Steps = 1"));
  w.btnBack->click();
  ASSERT_EQ(w.FPageIndex, 2);
  w.btnNext->click();
  w.btnNext->click();
  ASSERT_EQ(w.FPageIndex, 4);
  EXPECT_TRUE(boxes.records().isEmpty());
  expectRecordLists();
  w.btnNext->click();
  EXPECT_EQ(w.Label1->text(), QStringLiteral("选择分组名称"));
}

// The file is read beside the wizard: off the window's thread, its loop
// turning meanwhile (a call posted to it runs while the read waits), and
// Esc pressed then stops the read: no rows, no box, and the wizard goes
// on as after any read (back, and the same file read whole).
TEST_P(ImportWizardTest, TheFileIsReadOffTheWindowsThreadAndEscStopsIt) {
  // Enough records for reports after the first (the parse reports in steps).
  QString text = QStringLiteral("姓名,手机\r\n");
  constexpr int kRecords = 10000;
  // The phone number is 139 followed by i in eight zero-padded digits, e.g. 13900000042 for i =
  // 42.
  for (int i = 0; i < kRecords; ++i) text += QStringLiteral("客户%1,139%2\r\n").arg(i).arg(i, 8, 10, QLatin1Char('0'));
  const QString path = writeCsv(text);
  ImportWizard w(db(), session);
  w.show();
  // Goes only as far as the file page here, so each pass of the loop below reads the file with its
  // own Next.
  w.ListBoxFile->setCurrentRow(1);
  w.btnNext->click();
  w.EditFileName->setText(path);

  for (bool pressEsc : {true, false}) {
    SCOPED_TRACE(pressEsc ? "Esc" : "read whole");
    std::atomic<int> reports{0}, offWindow{0};
    std::atomic<bool> loopTurned{false};
    // Esc comes at the second report, the first while the read text is
    // taken apart into rows (the bytes of a small file come in one piece).
    SetBesideWorkHookForTests([&] {
      // Counts each report and whether it came off the application's thread. Reports after the
      // second do nothing more.
      if (QThread::currentThread() != qApp->thread()) ++offWindow;
      const int report = ++reports;
      if (report > 2) return;
      auto answered = std::make_shared<QSemaphore>();
      QMetaObject::invokeMethod(
          qApp,
          [&w, esc = pressEsc && report == 2, answered] {
            if (esc) QTest::keyClick(&w, Qt::Key_Escape);
            answered->release();
          },
          Qt::QueuedConnection);
      // A timeout on any report marks the loop as stalled; only the first report can set it as
      // turning.
      if (!answered->tryAcquire(1, 5000))
        loopTurned = false;
      else if (report == 1)
        loopTurned = true;
    });
    boxes.clear();
    w.btnNext->click();
    SetBesideWorkHookForTests({});
    EXPECT_GE(reports.load(), 2);
    EXPECT_EQ(offWindow.load(), reports.load()) << "read on the window's thread";
    EXPECT_TRUE(loopTurned) << "the window's loop stood still during the read";
    ASSERT_EQ(w.FPageIndex, 2);
    EXPECT_TRUE(boxes.records().isEmpty()) << "neither a stop nor a read says anything";
    EXPECT_TRUE(w.isVisible());
    if (pressEsc) {
      // No third report comes after Esc. The table and the external list are left empty.
      EXPECT_EQ(reports.load(), 2) << "the read went on after Esc";
      EXPECT_EQ(w.table().rowCount(), 0) << "a stopped read keeps no rows";
      EXPECT_EQ(w.ListViewOld->topLevelItemCount(), 0);
      // Back to page 1, so the second pass reads the file again from the file page.
      w.btnBack->click();
      ASSERT_EQ(w.FPageIndex, 1);
    } else {
      EXPECT_EQ(w.table().recordCount(), kRecords);
      // Column 1 at kRecords holds the last record's name, 客户9999.
      EXPECT_EQ(w.table().cell(1, kRecords), QStringLiteral("客户%1").arg(kRecords - 1));
      // Whole reads auto-map 姓名 to column 1.
      EXPECT_EQ(w.mapping().columnOf(QStringLiteral("ClientName")), 1) << "mapped as after any read";
    }
  }
}

// Closing the wizard lets go of the file's rows and the lists made of them
// on one of the program's threads, not the window's.
TEST_P(ImportWizardTest, ClosingLetsGoOfTheRowsOffTheWindowsThread) {
  const QString path = writeCsv(QStringLiteral("姓名\r\n甲\r\n乙\r\n"));
  auto w = std::make_unique<ImportWizard>(db(), session);
  openFile(*w, path, 2);
  w->btnNext->click();
  w->btnNext->click();
  ASSERT_EQ(w->FPageIndex, 4);
  ASSERT_EQ(Rows(w->CListBoxNewRecord), 2);
  // Waits for earlier worker jobs so that only work started by the destruction reaches the hook.
  WorkerThreads().waitForDone();
  std::atomic<int> pieces{0}, offWindow{0};
  ImportWizard::SetLetGoHookForTests([&] {
    ++pieces;
    if (QThread::currentThread() != qApp->thread()) ++offWindow;
  });
  // Destroys the wizard. The second wait lets the job that releases the rows finish before
  // counting.
  w.reset();
  WorkerThreads().waitForDone();
  ImportWizard::SetLetGoHookForTests({});
  // Exactly one release, run on a worker thread.
  EXPECT_EQ(pieces.load(), 1);
  EXPECT_EQ(offWindow.load(), 1) << "let go on the window's thread";
}

// A file that cannot be read says what its reader says, in one box, and the
// lists stay empty.
TEST_P(ImportWizardTest, AFileThatCannotBeReadSaysWhy) {
  const QString broken = dir.filePath(QStringLiteral("broken.xlsx"));
  {
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Content the spreadsheet reader rejects.
    f.write("PK\x03\x04 not a workbook");
  }
  const struct {
    QString path;
    int kind;
    ImportFileKind fileKind;
  } cases[] = {
      {dir.filePath(QStringLiteral("missing.csv")), 2, ImportFileKind::CommaText},
      {broken, 1, ImportFileKind::Spreadsheet},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    ImportTable table;
    QString expected;
    // The reader's own message, taken directly, is the text the wizard's single box must show
    // unchanged.
    ASSERT_FALSE(ReadImportFile(c.path, c.fileKind, &table, &expected));
    ASSERT_FALSE(expected.isEmpty());
    ImportWizard w(db(), session);
    boxes.clear();
    openFile(w, c.path, c.kind);
    ASSERT_EQ(boxes.records().size(), 1);
    EXPECT_EQ(boxes.records()[0].text, expected);
    EXPECT_EQ(w.ListViewOld->topLevelItemCount(), 0);
    EXPECT_EQ(w.table().rowCount(), 0);
  }
}

// Runs every test above once for each database engine.
VM_INSTANTIATE_ENGINE_TEST(ImportWizardTest);

}  // namespace
