// The data tools driven through the main window on every engine: who may
// use them, the duplicate finder with its status texts, progress and three
// ways to stop it, the lunar and region fills, the deletes, the text
// colours, the public flag and the view level. Prompts are answered
// through the message-box hook.
#include "core/records/DataCleanup.h"
#include "core/view/DuplicateCheck.h"
#include "dialogs/common/DesktopNotice.h"
#include "dialogs/records/ViewLevelDialog.h"
#include "mainwindow/editor/RecordEditor.h"
#include "mainwindow/frame/DataTools.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/database/Database.h"
#include "platform/database/Dataset.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"
#include "platform/ui/MessageBox.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "tests/support/Builders.h"
#include "tests/support/LockHeldElsewhere.h"
#include "tests/support/LockWaits.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

using namespace vm;

namespace {

// The texts the commands put in boxes and the status pane, compared exactly below.
const QString kAdminOnly = QStringLiteral("只有管理员可以进行此操作。");
const QString kChecking = QStringLiteral("系统正在检查中,请稍候...(按 Ctrl+T 键可以中止操作)");
const QString kListing = QStringLiteral("添加所有记录到临时数组中,请稍候...(按 Ctrl+T 键可以中止操作)");
const QString kStopped = QStringLiteral("当前操作已经被中止.");

// Drives the data tools through the main window, with helpers that read CLIENTINFO, the log, the
// status pane, the progress bar and the desktop notices.
class DataToolsTest : public vmtest::MainWindowFixture {
 protected:
  // Notices are top-level widgets, so those a test left behind are deleted here before the window
  // and database go.
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<DesktopNotice*>(w)) delete w;
    MainWindowFixture::TearDown();
  }

  // A user in a new rights group holding exactly the given rights categories; the returned id is
  // what loginAs takes.
  QString user(const QList<int>& categories) {
    const QString module = vmtest::AddRightsGroup(db(), QStringLiteral("业务组"), categories);
    return vmtest::UserBuilder(db()).name(QStringLiteral("业务员")).rightsGroup(module).insert();
  }
  // A named, public customer owned by the administrator.
  QString customer(const QString& name) {
    return vmtest::CustomerBuilder(db()).name(name).owner(adminId).publicRecord(true).insert();
  }
  // Many records quickly, named name0..name(n-1) modulo `distinct`.
  void manyCustomers(int n, int distinct) {
    // One transaction around all the inserts, so hundreds of rows commit once.
    Transaction tx(db());
    for (int i = 0; i < n; ++i)
      db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID,ClientName,UserID,IsPublic,RangeEdit,IsSelect) "
                                  "VALUES(?,?,?,1,0,0)"),
                   {NewGuidText(), QStringLiteral("客户%1").arg(i % distinct), adminId});
    tx.commit();
  }
  // The field name is spliced into the SQL, so only fixed column names are passed.
  QVariant stored(const QString& id, const QString& field) {
    return QueryScalar(db(), QStringLiteral("SELECT %1 FROM CLIENTINFO WHERE ClientID = ?").arg(field), {id});
  }
  int count(const QString& sql, const QVariantList& params = {}) { return QueryScalar(db(), sql, params).toInt(); }
  int logLines(const QString& remark) {
    return count(QStringLiteral("SELECT COUNT(*) FROM XLOG WHERE Remark = ?"), {remark});
  }
  QStringList boxTexts() const {
    QStringList texts;
    for (const MessageBoxRecord& r : boxes.records()) texts << r.text;
    return texts;
  }
  DataTools& tools() { return *window->FDataTools; }
  QString status() const { return window->RzSP2->text(); }
  // After a command ends, the progress bar must be hidden and back at zero.
  void expectProgressReset() {
    EXPECT_FALSE(window->RzPS->isVisible());
    EXPECT_EQ(window->RzPS->value(), 0);
  }
  Dataset* q() const { return DM->QryViewClient; }
  // Replaces the view's SQL with every customer in name order, so tests see all rows whatever node
  // the tree had open.
  void openAllRows() {
    q()->close();
    q()->setSql(QStringLiteral("SELECT * FROM CLIENTINFO ORDER BY ClientName"));
    q()->open();
  }
  // Only notices still visible count; hidden ones left over do not.
  QList<DesktopNotice*> notices() const {
    QList<DesktopNotice*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* n = qobject_cast<DesktopNotice*>(w); n && n->isVisible()) shown << n;
    return shown;
  }

  MessageBoxHook boxes;
};

// ------------------------------------------------------------------ rights

TEST_P(DataToolsTest, AdministratorCommandsRefuseOthers) {
  // Four customers plus the nameless one make the five rows expected unchanged at the end.
  manyCustomers(4, 2);
  const QString nameless = vmtest::CustomerBuilder(db()).name(QString("")).insert();
  // Every record gets TextColor 255, so a refused colour clear is seen on the nameless record
  // still holding it.
  db().execute(QStringLiteral("UPDATE CLIENTINFO SET TextColor = 255"));
  // Rights 103 and 104 enable the grid's items; only the administrator flag
  // lets them act.
  loginAs(user({103, 104}), QStringLiteral("业务员"));
  showWindow();
  // A self-closing refusal must carry ProgramOptions.PromptSeconds as its timeout; the others
  // carry none.
  struct Case {
    const char* action;
    bool selfClosing;
  } cases[] = {
      {"NCheckName", false},   {"BXItemCheckCOAddress", false}, {"actRange", false},
      {"NdelAllrecord", true}, {"actGDeleteNullRecord", true},  {"actGClearTextColor", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    boxes.clear();
    auto* a = window->findChild<QAction*>(QString::fromLatin1(c.action));
    ASSERT_NE(a, nullptr);
    // Rights 103 and 104 enable the actions, so the refusal must come from the command itself, not
    // from a disabled item.
    ASSERT_TRUE(a->isEnabled());
    a->trigger();
    ASSERT_EQ(boxes.records().size(), 1);
    const MessageBoxRecord& box = boxes.records()[0];
    EXPECT_EQ(box.text, kAdminOnly);
    EXPECT_EQ(box.title, QString());
    EXPECT_EQ(box.icon, QMessageBox::Information);
    // PromptSeconds must be positive, or the self-closing and plain cases would expect the same
    // timeout of 0.
    ASSERT_GT(ProgramOptions.PromptSeconds, 0);
    EXPECT_EQ(box.timeoutSeconds, c.selfClosing ? ProgramOptions.PromptSeconds : 0);
  }
  // Five rows still: no refused command deleted anything.
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CLIENTINFO")), 5);
  EXPECT_EQ(stored(nameless, QStringLiteral("TextColor")).toInt(), 255);
}

TEST_P(DataToolsTest, CommandsSitOnTheirMenus) {
  showWindow();
  auto* checks = window->findChild<QMenu*>(QStringLiteral("mnuCheckData"));
  ASSERT_NE(checks, nullptr);
  QStringList captions;
  for (QAction* a : checks->actions())
    if (!a->isSeparator()) captions << a->text();
  // The checks menu lists its captions in this order, separators left out.
  EXPECT_EQ(captions,
            (QStringList{QStringLiteral("姓名相同"), QStringLiteral("手机号码相同"), QStringLiteral("办公电话相同"),
                         QStringLiteral("邮箱地址相同"), QStringLiteral("单位名称相同"), QStringLiteral("家庭地址相同"),
                         QStringLiteral("单位地址相同"), QStringLiteral("停止检查")}));
  EXPECT_TRUE(window->mnuTool->actions().contains(checks->menuAction()));
  for (QAction* a : {tools().bxtmCheckCnday, tools().bxtmCheckArea, window->NCheckPY})
    EXPECT_TRUE(window->mnuTool->actions().contains(a)) << a->text().toStdString();
  EXPECT_TRUE(window->mnuEdit->actions().contains(tools().NdelAllrecord));
  // Deleting all records sits on the Edit menu and not on the Tool menu.
  EXPECT_FALSE(window->mnuTool->actions().contains(tools().NdelAllrecord));
  EXPECT_EQ(tools().bxtmStop->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
  EXPECT_EQ(tools().actRange->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R));
  EXPECT_TRUE(window->mnuEdit->actions().contains(tools().actRange));
  // The grid's context items are the actions added to the grid widget itself.
  const QList<QAction*> popup = window->FClientView->cxGDB->actions();
  for (QAction* a : {tools().actGChangePub, tools().actGChangeNoPub, tools().actRange, window->actGDeleteNullRecord,
                     window->actGClearTextColor})
    EXPECT_TRUE(popup.contains(a)) << a->text().toStdString();
}

// -------------------------------------------------------------- duplicates

TEST_P(DataToolsTest, NameCheckShowsTheDuplicatesInOrder) {
  // Three of 张三 and two of 李四 are the only repeats, so five rows are duplicates; O'Neil puts a
  // quote in a name.
  for (const char* name : {"张三", "李四", "张三", "王五", "李四", "赵六", "张三", "孙七", "周八", "O'Neil"})
    customer(QString::fromUtf8(name));
  // 300 rows with 300 distinct names add no repeats, only length for the progress.
  manyCustomers(300, 300);  // enough rows for the progress to move
  showWindow();
  CurrentViewSql.clear();
  QStringList texts;
  QList<int> values;
  // Records every progress value, and the status text each time it differs from the last seen, so
  // texts[0] is the first stage shown.
  QObject::connect(window->RzPS, &QProgressBar::valueChanged, window.get(), [&](int v) {
    values << v;
    if (texts.isEmpty() || texts.last() != status()) texts << status();
  });

  window->findChild<QAction*>(QStringLiteral("NCheckName"))->trigger();
  EXPECT_EQ(status(), QStringLiteral(" 系统共找到有 5 条记录。"));
  EXPECT_EQ(texts.value(0), kListing);
  EXPECT_TRUE(texts.contains(kChecking));
  ASSERT_FALSE(values.isEmpty());
  EXPECT_GT(*std::max_element(values.begin(), values.end()), 0);
  expectProgressReset();
  // The grid shows the duplicates ordered by the field, through a statement
  // of their own: no marks another workstation could move.
  ASSERT_TRUE(q()->isOpen());
  EXPECT_FALSE(q()->sql().contains(QStringLiteral("IsSelect")));
  QStringList shown;
  for (int r = 0; r < q()->recordCount(); ++r) {
    q()->moveTo(r);
    shown << q()->text(QStringLiteral("ClientName"));
  }
  // Code-point order on every engine.
  EXPECT_EQ(shown, (QStringList{QStringLiteral("张三"), QStringLiteral("张三"), QStringLiteral("张三"),
                                QStringLiteral("李四"), QStringLiteral("李四")}));
  EXPECT_EQ(shown.size(), 5);
}

TEST_P(DataToolsTest, EachStopKeyEndsTheCheckWithoutAResult) {
  // 700 rows over 350 names gives every name twice, so a full run finds all 700, as the last line
  // checks.
  manyCustomers(700, 350);
  showWindow();
  CurrentViewSql.clear();
  struct Case {
    const char* label;
    std::function<void(MainWindow&)> stop;
  } cases[] = {
      {"停止检查", [](MainWindow& w) { w.FDataTools->bxtmStop->trigger(); }},
      {"Ctrl+T", [](MainWindow& w) { QTest::keyClick(&w, Qt::Key_T, Qt::ControlModifier); }},
      {"Escape in the grid", [](MainWindow& w) { QTest::keyClick(w.FClientView->cxGDB, Qt::Key_Escape); }},
  };
  // Ctrl+T is sent to the window, which must be active to receive it; the wait allows up to 20000
  // ms.
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 20000));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const QString viewBefore = q()->sql();
    QString statusAtStop;
    bool stopped = false;
    // Stops once, at the first non-zero progress value, and keeps the status shown at that moment.
    auto link = QObject::connect(window->RzPS, &QProgressBar::valueChanged, window.get(), [&](int v) {
      if (stopped || v == 0) return;
      stopped = true;
      statusAtStop = status();
      c.stop(*window);
    });
    tools().NCheckName->trigger();
    // Disconnected so the next case's stop is the only one attached.
    QObject::disconnect(link);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(statusAtStop, kListing) << "stopped while the list was built";
    EXPECT_EQ(status(), kStopped);
    // The view's SQL is the same as before the check: no result view replaced it.
    EXPECT_EQ(q()->sql(), viewBefore) << "no result view";
    expectProgressReset();
  }
  // The next check starts afresh and runs to its end.
  tools().NCheckName->trigger();
  EXPECT_EQ(status(), QStringLiteral(" 系统共找到有 700 条记录。"));
}

// ------------------------------------------------------------------ fills

TEST_P(DataToolsTest, LunarFillForEveryUserSkipsDatesOutsideTheTable) {
  // 1980-02-16 was the lunar new year; 1899-12-31 lies outside the table and stays NULL; a filled
  // value is kept, so two of four are added.
  struct Case {
    QDate birthday;
    QVariant before;
    QVariant after;  // null: stays NULL
  } cases[] = {
      {QDate(1980, 2, 16), QVariant(), QStringLiteral("庚申(1980)正月初一")},
      {QDate(2000, 2, 29), QVariant(), QStringLiteral("庚辰(2000)正月廿五")},
      {QDate(1899, 12, 31), QVariant(), QVariant()},
      {QDate(1990, 1, 1), QStringLiteral("自填"), QStringLiteral("自填")},
  };
  QStringList ids;
  for (const Case& c : cases)
    ids << vmtest::CustomerBuilder(db())
               .name(QStringLiteral("客户"))
               .field(QStringLiteral("Birthday"), c.birthday)
               .field(QStringLiteral("CnBirthday"), c.before)
               .insert();
  // A user with no rights at all: the fill is open to everyone, so no box is shown.
  loginAs(user({}), QStringLiteral("业务员"));
  showWindow();
  tools().bxtmCheckCnday->trigger();
  EXPECT_TRUE(boxes.records().isEmpty());
  EXPECT_EQ(status(), QStringLiteral(" 系统共添加了 2 条记录。"));
  expectProgressReset();
  for (int i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(cases[i].birthday.toString(Qt::ISODate).toStdString());
    const QVariant v = stored(ids[i], QStringLiteral("CnBirthday"));
    if (cases[i].after.isNull())
      EXPECT_TRUE(v.isNull());
    else
      EXPECT_EQ(v.toString(), cases[i].after.toString());
  }
}

// Holds, on a connection of its own until rolled back, what a fill's
// step must wait for: on PostgreSQL the row with `key` (the fill's steps
// before it go through), on SQLite the write lock of the whole file (no
// step goes through).
std::unique_ptr<Database> HoldRow(Database& db, const QString& key) {
  // A second connection with the same settings holds the lock; the caller must roll it back to
  // release it.
  std::unique_ptr<Database> locker = Database::open(db.settings());
  if (!locker) return nullptr;
  locker->beginTransaction();  // SQLite: the write lock at once
  if (db.engine() == DbEngine::PostgreSQL)
    locker->execute(QStringLiteral("SELECT ClientID FROM CLIENTINFO WHERE ClientID = ? FOR UPDATE"), {key});
  return locker;
}

TEST_P(DataToolsTest, EscapeStopsAFillAfterTheStepsDoneAndTheCountSaysSo) {
  // Six customers born 1980-03-01 to 1980-03-06, so each fill has six rows to fill.
  for (int i = 0; i < 6; ++i)
    vmtest::CustomerBuilder(db())
        .name(QStringLiteral("客户%1").arg(i))
        .owner(adminId)
        .publicRecord(true)
        .field(QStringLiteral("Birthday"), QDate(1980, 3, 1 + i))
        .insert();
  showWindow();
  // Two rows per step makes three steps over the six rows.
  tools().setRowsPerStep(2);
  const bool server = db().engine() == DbEngine::PostgreSQL;
  // The steps follow the keys: the third record begins the second step.
  const QString secondStep =
      QueryScalar(db(), QStringLiteral("SELECT ClientID FROM CLIENTINFO ORDER BY ClientID LIMIT 1 OFFSET 2"))
          .toString();
  const struct {
    const char* what;
    QString column;
    std::function<void()> start;
    QString result;
  } cases[] = {
      {"检查农历生日", QStringLiteral("CnBirthday"), [this] { tools().bxtmCheckCnday->trigger(); },
       QStringLiteral(" 系统共添加了 %1 条记录。")},
      {"检查首字拼音", QStringLiteral("ClientSName"), [this] { window->NCheckPY->trigger(); },
       QStringLiteral(" 成功添加了 %1 条记录的首字拼音。")},
  };
  // Counts rows whose column is neither NULL nor empty.
  const auto filled = [this](const QString& column) {
    return QueryScalar(db(),
                       QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE %1 IS NOT NULL AND %1 <> ''").arg(column))
        .toInt();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both columns are emptied before each case, so each fill starts from none filled.
    db().execute(QStringLiteral("UPDATE CLIENTINFO SET ClientSName = '', CnBirthday = NULL"));
    std::unique_ptr<Database> locker = HoldRow(db(), secondStep);
    ASSERT_TRUE(locker);
    vmtest::LockWaitWatch waitSeen(db().settings());
    int shownTotal = 0;
    bool pressed = false;
    // The test relies on this 1 ms timer firing while c.start() runs the fill.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      // Keeps the largest progress maximum seen, which must equal the six records.
      if (window->RzPS->isVisible()) shownTotal = std::max(shownTotal, window->RzPS->maximum());
      // Esc while a step waits for what is held (PostgreSQL: the second
      // step, the first being done; SQLite: the first).
      if (pressed || !waitSeen.seen()) return;
      pressed = true;
      QTest::keyClick(window.get(), Qt::Key_Escape);
      // The rollback releases the held lock, so the waiting step can end.
      locker->rollback();
    });
    watch.start(1);
    c.start();
    watch.stop();
    // If Escape was never pressed the lock is released here, so the second run below is not left
    // waiting.
    if (!pressed) locker->rollback();
    EXPECT_TRUE(pressed);
    const int done = filled(c.column);
    // A step is all its rows or none: on a server the one the stop met is
    // undone, those before it stay; SQLite's wait for the write lock is not
    // ended by the stop, so the waiting step runs once the lock goes.
    if (server) {
      EXPECT_EQ(done, 2) << "the first step kept, the second undone";
    } else {
      EXPECT_LT(done, 6) << "stopped";
      // With two rows per step, an odd count would mean a step applied in part.
      EXPECT_EQ(done % 2, 0) << "whole steps";
    }
    EXPECT_EQ(status(), c.result.arg(done));
    EXPECT_EQ(shownTotal, 6) << "the progress showed the records";
    EXPECT_TRUE(boxes.records().isEmpty());
    expectProgressReset();
    // Run again: the rest.
    c.start();
    EXPECT_EQ(filled(c.column), 6);
    EXPECT_EQ(status(), c.result.arg(6 - done));
  }
}

TEST_P(DataToolsTest, AreaCheckAsksAndNeedsTheCityFile) {
  const QString id = vmtest::CustomerBuilder(db())
                         .name(QStringLiteral("客户"))
                         .field(QStringLiteral("COProvince"), QStringLiteral("广东省"))
                         .field(QStringLiteral("COCity"), QStringLiteral("深圳市"))
                         .field(QStringLiteral("COCountry"), QStringLiteral("中国"))
                         .field(QStringLiteral("HomeCountry"), QStringLiteral("中国"))
                         .insert();
  showWindow();
  const QString question = QStringLiteral(
      "V48版本把国家字段，改为区域字段。只对内容为“中国”的进行修正。是否要执行清理及自动按城市添加区域？");
  // Builds dat/city.dat as an SQLite file with one code row placing 深圳市 of 广东省 in 珠三角.
  const auto makeCityFile = [] {
    ASSERT_TRUE(QDir(ProgramFolder()).mkpath(QStringLiteral("dat")));
    {
      // The handle lives in an inner scope so it is gone before removeDatabase, which Qt requires
      // for a named connection.
      auto file = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("city-fixture"));
      file.setDatabaseName(QDir(ProgramFolder()).filePath(QStringLiteral("dat/city.dat")));
      ASSERT_TRUE(file.open());
      QSqlQuery q(file);
      ASSERT_TRUE(
          q.exec(QStringLiteral("CREATE TABLE code (ID INTEGER PRIMARY KEY, short TEXT, province TEXT, "
                                "area TEXT, city TEXT, postcode TEXT, zonecode TEXT, Taxis INTEGER)")));
      ASSERT_TRUE(
          q.exec(QStringLiteral("INSERT INTO code(ID,province,area,city) VALUES(1,'广东省','珠三角','深圳市')")));
      file.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("city-fixture"));
  };
  struct Case {
    const char* label;
    QMessageBox::StandardButton answer;
    bool file;
    QStringList boxes;
    QString co, home;
  } cases[] = {
      {"answered No", QMessageBox::No, true, {question}, QStringLiteral("中国"), QStringLiteral("中国")},
      {"file missing",
       QMessageBox::Yes,
       false,
       {question, QStringLiteral("数据库文件没找到！")},
       QStringLiteral("中国"),
       QStringLiteral("中国")},
      {"converted", QMessageBox::Yes, true, {question}, QStringLiteral("珠三角"), QString("")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The file is removed before each case, so the missing-file case runs without it.
    QFile::remove(QDir(ProgramFolder()).filePath(QStringLiteral("dat/city.dat")));
    if (c.file) makeCityFile();
    boxes.clear();
    boxes.queueAnswer(c.answer);
    // The status is cleared each case, so the text checked at the end comes from the converted
    // case.
    window->RzSP2->clear();
    tools().bxtmCheckArea->trigger();
    EXPECT_EQ(boxTexts(), c.boxes);
    EXPECT_EQ(boxes.records().value(0).title, QStringLiteral("提示"));
    EXPECT_EQ(boxes.records().value(0).icon, QMessageBox::Question);
    EXPECT_EQ(stored(id, QStringLiteral("COCountry")).toString(), c.co);
    EXPECT_EQ(stored(id, QStringLiteral("HomeCountry")).toString(), c.home);
  }
  // From the last case: one region added and one 中国 cleared.
  EXPECT_EQ(status(), QStringLiteral(" 成功添加了 1 条记录的区域信息,清空 1 条原名中国的信息。"));
  expectProgressReset();
}

// ----------------------------------------------------------------- deletes

TEST_P(DataToolsTest, DeleteAllRecordsAsksAndIsAllOrNothing) {
  // Three customers in a group, each with one contact and one attachment; the set-up gives 15 rows
  // over AllRecordTables.
  const int group = vmtest::GroupBuilder(db()).insert();
  for (int i = 0; i < 3; ++i) {
    const QString id = vmtest::CustomerBuilder(db()).name(QStringLiteral("客户")).inGroup(group).insert();
    db().execute(QStringLiteral("INSERT INTO CONTACT(ContactID, ClientID) VALUES(?, ?)"), {NewGuidText(), id});
    db().execute(QStringLiteral("INSERT INTO ATTACHMENT(ClientID) VALUES(?)"), {id});
  }
  showWindow();
  const auto total = [this] {
    int n = 0;
    for (const QString& t : AllRecordTables()) n += count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(t));
    return n;
  };
  const QString question = QStringLiteral("你真的要删除全部记录吗，此操作不可还原，请先备份数据!");

  boxes.queueAnswer(QMessageBox::No);
  tools().NdelAllrecord->trigger();
  EXPECT_EQ(boxTexts(), QStringList{question});
  EXPECT_EQ(boxes.records()[0].title, QStringLiteral("系统提示"));
  EXPECT_EQ(total(), 15);

  // A table that refuses half-way: nothing is deleted and nothing logged.
  boxes.clear();
  // Renaming ATTACHMENT away makes the delete fail part-way; it is renamed back right after.
  db().execute(QStringLiteral("ALTER TABLE ATTACHMENT RENAME TO ATTACHMENT_AWAY"));
  boxes.queueAnswer(QMessageBox::Yes);
  tools().NdelAllrecord->trigger();
  db().execute(QStringLiteral("ALTER TABLE ATTACHMENT_AWAY RENAME TO ATTACHMENT"));
  // The question, then an error box with the critical icon.
  ASSERT_EQ(boxes.records().size(), 2);
  EXPECT_EQ(boxes.records()[1].icon, QMessageBox::Critical);
  EXPECT_EQ(total(), 15);
  EXPECT_EQ(logLines(QStringLiteral("删除全部记录")), 0);
  EXPECT_NE(status(), QStringLiteral("已经删除全部记录!"));

  boxes.clear();
  // Editing is switched on first, so the delete is checked to leave edit mode.
  if (!window->FEditor->BXItemTEdit->isChecked()) window->FEditor->BXItemTEdit->trigger();
  ASSERT_TRUE(window->FEditor->BXItemRecordEdit->isChecked());
  GroupNode* root = window->FGroupTree->tree().root();
  GroupNode* all = nullptr;
  for (int i = 0; i < root->childCount(); ++i)
    if (root->child(i)->data.Caption == QStringLiteral("所有记录")) all = root->child(i);
  ASSERT_NE(all, nullptr);
  window->FGroupTree->focusNode(all);
  // Gives the node the count "(3)", which the delete must take off its caption.
  window->FGroupTree->SetNodeCount(all, 3);  // as the node's opening or the tree's fill shows it
  ASSERT_EQ(GroupTreeModel::NodeText(all->data), QStringLiteral("所有记录(3)"));
  boxes.queueAnswer(QMessageBox::Yes);
  tools().NdelAllrecord->trigger();
  EXPECT_EQ(total(), 0);
  EXPECT_EQ(status(), QStringLiteral("已经删除全部记录!"));
  // The captions and the count pane say so at once.
  EXPECT_EQ(GroupTreeModel::NodeText(all->data), QStringLiteral("所有记录"));
  EXPECT_EQ(window->RzSP1->text(), QStringLiteral("记录数为: 0"));
  EXPECT_EQ(logLines(QStringLiteral("删除全部记录")), 1);
  // After the delete, edit mode is off, the name box read-only and the view closed.
  EXPECT_FALSE(window->FEditor->BXItemTEdit->isChecked());
  EXPECT_FALSE(window->FEditor->BXItemRecordEdit->isChecked());
  EXPECT_TRUE(window->FEditor->cxClientName->isReadOnly());
  EXPECT_FALSE(q()->isOpen());
  // The panel in view takes the browse look once the loop has turned.
  QWidget* panel = window->FEditor->PnlNL;
  ASSERT_TRUE(panel->isVisible());
  EXPECT_TRUE(vmtest::WaitForState([&] { return panel->styleSheet().contains(QStringLiteral("border-bottom")); }))
      << panel->styleSheet().toStdString();
}

TEST_P(DataToolsTest, NamelessRecordsGoAndTheViewReturnsToItsRow) {
  // An empty QString("") name goes through customer(); a null QString() builds a record with no
  // name set; both count as nameless.
  struct Case {
    const char* label;
    QStringList names;
    QStringList left;
  } cases[] = {
      {"none without a name",
       {QStringLiteral("张三"), QStringLiteral("李四")},
       {QStringLiteral("张三"), QStringLiteral("李四")}},
      {"some without a name",
       {QStringLiteral("张三"), QString(""), QStringLiteral("李四"), QString(""), QString()},
       {QStringLiteral("张三"), QStringLiteral("李四")}},
  };
  showWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    db().execute(QStringLiteral("DELETE FROM CLIENTINFO"));
    // CLIENTMAIN is emptied too, so the orphan check below sees only this case's rows.
    db().execute(QStringLiteral("DELETE FROM CLIENTMAIN"));
    QString keep;
    for (const QString& name : c.names) {
      const QString id = name.isNull() ? vmtest::CustomerBuilder(db()).insert() : customer(name);
      // The view is moved to 李四, and must be back on that row after the delete.
      if (name == QStringLiteral("李四")) keep = id;
    }
    openAllRows();
    ASSERT_TRUE(q()->locate(QStringLiteral("ClientID"), keep));
    window->RzSP2->clear();
    window->actGDeleteNullRecord->trigger();
    EXPECT_TRUE(boxes.records().isEmpty()) << boxTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(status(), QStringLiteral("操作成功!"));
    expectProgressReset();
    QStringList left;
    Query rows(db());
    rows.open(QStringLiteral("SELECT ClientName FROM CLIENTINFO ORDER BY ClientName"));
    while (rows.next()) left << rows.value(0).toString();
    QStringList expected = c.left;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    // No CLIENTMAIN row may remain whose CMID is not a ClientID in CLIENTINFO.
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM CLIENTMAIN WHERE CMID NOT IN (SELECT ClientID FROM CLIENTINFO)")),
        0);
    ASSERT_TRUE(q()->isOpen());
    EXPECT_EQ(q()->recordCount(), c.left.size());
    EXPECT_EQ(q()->text(QStringLiteral("ClientID")), keep);
  }
}

// The nameless records are found and deleted beside the window: Escape
// while the delete waits for another workstation stops it, and every record
// stays whole; the next try deletes them.
TEST_P(DataToolsTest, EscapeStopsTheNamelessDeleteAndKeepsEveryRecord) {
  const QString named = customer(QStringLiteral("张三"));
  for (int i = 0; i < 3; ++i) vmtest::CustomerBuilder(db()).insert();
  showWindow();
  openAllRows();
  vmtest::LockHeldElsewhere held(db().settings(), vmtest::TakeWhatDeletesWrite);
  // The lock must be held before the delete starts, or it would not wait.
  ASSERT_TRUE(held.taken());
  // The first callback presses Escape in the grid, then releases; both callbacks release the held
  // lock.
  vmtest::OnLockWait pressEscape(
      db().settings(),
      [&] {
        QTest::keyClick(window->FClientView->cxGDB, Qt::Key_Escape);
        held.release();
      },
      [&] { held.release(); });
  window->actGDeleteNullRecord->trigger();
  EXPECT_TRUE(pressEscape.acted()) << "the delete never waited for the other workstation";
  EXPECT_EQ(status(), QStringLiteral(" 删除操作被取消!"));
  EXPECT_TRUE(boxes.records().isEmpty()) << boxTexts().join(QLatin1Char('|')).toStdString();
  // One named and three nameless records, all four still in both tables.
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CLIENTINFO")), 4);
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CLIENTMAIN")), 4);
  expectProgressReset();

  window->actGDeleteNullRecord->trigger();
  EXPECT_EQ(status(), QStringLiteral("操作成功!"));
  // The second try leaves only the named record.
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CLIENTINFO")), 1);
  EXPECT_EQ(stored(named, QStringLiteral("ClientName")).toString(), QStringLiteral("张三"));
}

// ----------------------------------------------------------- record values

TEST_P(DataToolsTest, TextColoursAreClearedAndLogged) {
  // Both a set colour (255) and 0 must end as kNoTextColor, with one log line.
  const QString a =
      vmtest::CustomerBuilder(db()).name(QStringLiteral("甲")).field(QStringLiteral("TextColor"), 255).insert();
  const QString b =
      vmtest::CustomerBuilder(db()).name(QStringLiteral("乙")).field(QStringLiteral("TextColor"), 0).insert();
  showWindow();
  window->actGClearTextColor->trigger();
  EXPECT_EQ(stored(a, QStringLiteral("TextColor")).toInt(), kNoTextColor);
  EXPECT_EQ(stored(b, QStringLiteral("TextColor")).toInt(), kNoTextColor);
  EXPECT_EQ(logLines(QStringLiteral("还原所有文字颜色")), 1);
}

TEST_P(DataToolsTest, PublicFlagNeedsTheEditRightAndASelection) {
  // Three public customers, all then made private, so each case's flags show what it changed.
  const QStringList ids{customer(QStringLiteral("甲")), customer(QStringLiteral("乙")), customer(QStringLiteral("丙"))};
  db().execute(QStringLiteral("UPDATE CLIENTINFO SET IsPublic = 0"));
  const QString withRight = user({103});
  const QString withoutRight = user({});
  struct Case {
    const char* label;
    QString userId;
    QStringList selected;
    const char* action;
    // The flags carry over between cases: case one makes the first and third public, case two
    // makes the third private, and the refused cases leave {1, 0, 0}.
    QList<int> flags;  // IsPublic of the three records afterwards
    QString box;       // the only box, if any
    bool notice;
  } cases[] = {
      {"made public", withRight, {ids[0], ids[2]}, "actGChangePub", {1, 0, 1}, {}, true},
      {"made private", withRight, {ids[2]}, "actGChangeNoPub", {1, 0, 0}, {}, true},
      {"nothing selected",
       withRight,
       {},
       "actGChangePub",
       {1, 0, 0},
       QStringLiteral("对不起,您没有选择任何记录。"),
       false},
      {"without right 103",
       withoutRight,
       {ids[1]},
       "actGChangePub",
       {1, 0, 0},
       QStringLiteral("您无权进行此操作。"),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    loginAs(c.userId, QStringLiteral("业务员"));
    // Shows the window again when none is present after the log-in.
    if (!window) showWindow();
    for (DesktopNotice* n : notices()) delete n;
    boxes.clear();
    // NoticeSide and NoticeSeconds start at values a notice must overwrite, to 3 and 2.
    NoticeSide = 0;
    NoticeSeconds = 9;
    // The selection is set straight through FSelectedIDs rather than in the grid.
    window->FSelectedIDs = c.selected;
    window->findChild<QAction*>(QString::fromLatin1(c.action))->trigger();
    QList<int> flags;
    for (const QString& id : ids) flags << stored(id, QStringLiteral("IsPublic")).toInt();
    EXPECT_EQ(flags, c.flags);
    EXPECT_EQ(boxTexts(), c.box.isEmpty() ? QStringList() : QStringList{c.box});
    const QList<DesktopNotice*> shown = notices();
    ASSERT_EQ(shown.size(), c.notice ? 1 : 0);
    if (c.notice) {
      EXPECT_EQ(shown[0]->lblMsg->text(), QStringLiteral(" 操作成功!"));
      EXPECT_EQ(shown[0]->kind(), 3);
      EXPECT_EQ(NoticeSide, 3);
      EXPECT_EQ(NoticeSeconds, 2);
    }
    if (c.box == QStringLiteral("对不起,您没有选择任何记录。")) {
      EXPECT_EQ(boxes.records()[0].title, QStringLiteral("系统提示"));
      EXPECT_EQ(boxes.records()[0].icon, QMessageBox::Question);
    }
  }
}

// The record starts at level 10, which the dialog must show first.
TEST_P(DataToolsTest, ViewLevelInBrowseAndEditState) {
  const QString id = customer(QStringLiteral("张三"));
  db().execute(QStringLiteral("UPDATE CLIENTINFO SET RangeEdit = 10 WHERE ClientID = ?"), {id});
  showWindow();
  openAllRows();
  ASSERT_TRUE(q()->locate(QStringLiteral("ClientID"), id));
  RecordEditor* editor = window->FEditor;
  // Answers the dialog: the level it was given, then the new one.
  int dialogs = 0;
  QString shownLevel;
  // Queues a zero-delay timer that answers whatever ViewLevelDialog is then the active modal
  // widget; the dialog's own loop runs it. Level and ok are copied into it.
  const auto answer = [&](int level, bool ok) {
    QTimer::singleShot(0, [&, level, ok] {
      // With no dialog open the timer does nothing, which is how the browse case counts zero
      // dialogs.
      auto* d = qobject_cast<ViewLevelDialog*>(QApplication::activeModalWidget());
      if (!d) return;
      ++dialogs;
      shownLevel = d->lblRange->text();
      d->seRange->setValue(level);
      QTest::mouseClick(ok ? d->btn1 : d->btn2, Qt::LeftButton);
    });
  };

  // Browse mode: the command does nothing.
  if (editor->BXItemTEdit->isChecked()) editor->BXItemTEdit->trigger();  // the window starts editing
  ASSERT_FALSE(editor->BXItemTEdit->isChecked());
  answer(50, true);
  tools().actRange->trigger();
  // Runs the queued answer now, so it finds no dialog here instead of answering a later one.
  QCoreApplication::processEvents();
  EXPECT_EQ(dialogs, 0);

  editor->BXItemTEdit->trigger();
  ASSERT_TRUE(window->PageControlM->isEnabled());
  ASSERT_EQ(q()->state(), Dataset::State::Browse);
  // Cancelled with 35 entered: the stored level stays 10.
  answer(35, false);
  tools().actRange->trigger();
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(shownLevel, QStringLiteral("10"));
  EXPECT_EQ(stored(id, QStringLiteral("RangeEdit")).toInt(), 10) << "cancelled";

  // A browsing row is edited and saved at once.
  answer(35, true);
  tools().actRange->trigger();
  EXPECT_EQ(dialogs, 2);
  EXPECT_EQ(stored(id, QStringLiteral("RangeEdit")).toInt(), 35);
  EXPECT_EQ(q()->state(), Dataset::State::Browse);

  // A row being edited keeps the level until it is saved.
  q()->edit();
  answer(60, true);
  tools().actRange->trigger();
  EXPECT_EQ(dialogs, 3);
  EXPECT_EQ(shownLevel, QStringLiteral("35"));
  EXPECT_EQ(q()->state(), Dataset::State::Edit);
  EXPECT_EQ(q()->value(QStringLiteral("RangeEdit")).toInt(), 60);
  EXPECT_EQ(stored(id, QStringLiteral("RangeEdit")).toInt(), 35);
  q()->post();
  EXPECT_EQ(stored(id, QStringLiteral("RangeEdit")).toInt(), 60);
}

VM_INSTANTIATE_ENGINE_TEST(DataToolsTest);

}  // namespace
