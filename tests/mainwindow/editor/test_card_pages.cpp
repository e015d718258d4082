// The card page, the details page and the photo panel of the record editor.
// Widgets alone: card geometry on the default table, hidden and styled
// lines, the background picture, the preview size rule, the photo tool
// modes. In the main window on each engine: the card follows the focused
// record and a new layout without a restart, "高级设置" opens the designer,
// the details memos split and scroll, a photo goes in as JPEG, is previewed
// and deleted, and a user without right 103 can only look.
#include "core/app/AppState.h"
#include "core/app/ProgramOptions.h"
#include "core/database/DataModule.h"
#include "core/database/Schema.h"
#include "core/fields/CardLayout.h"
#include "core/users/LoginAuth.h"
#include "dialogs/common/FormOpening.h"
#include "dialogs/common/SelfClosingQuestion.h"
#include "dialogs/options/CardSettingsDialog.h"
#include "initdb/InstallerSchema.h"
#include "mainwindow/editor/CardPage.h"
#include "mainwindow/editor/DetailsPage.h"
#include "mainwindow/editor/PhotoPanel.h"
#include "mainwindow/editor/RecordEditor.h"
#include "mainwindow/frame/MainWindow.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/database/Dataset.h"
#include "platform/database/Query.h"
#include "platform/files/AppPaths.h"
#include "platform/system/SystemHelpers.h"
#include "platform/ui/FieldBinder.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/GridStrings.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/Builders.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/StateWaits.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/WindowLook.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace vm;

namespace {

// Turns the UTF-8 literals in this file, such as the Chinese captions, into QString.
QString S(const char* text) { return QString::fromUtf8(text); }

void saveGrab(QWidget* w, const char* name) { vmtest::SaveGrab(w, name); }

// Grabs a page of the editor on its own: it leaves its place for the grab
// (only when grabs are asked for, at the end of a test).
void grabAlone(QWidget* w, const char* name, const QSize& size) {
  // Does nothing unless VM_GRAB_DIR is set, so ordinary runs never take the page out of the
  // editor.
  if (qEnvironmentVariable("VM_GRAB_DIR").isEmpty()) return;
  QWidget* parent = w->parentWidget();
  // With no parent the page becomes a window of its own at the given size; afterwards it is hidden
  // and handed back to its old parent.
  w->setParent(nullptr);
  w->resize(size);
  w->show();
  (void)QTest::qWaitForWindowExposed(w);
  saveGrab(w, name);
  w->hide();
  w->setParent(parent);
}

// Acts on the next modal window that is a QDialog named `name`.
void whenShown(const QString& name, std::function<void(QDialog*)> act) {
  // Must be called before the action that opens the dialog, because a modal exec blocks the
  // caller. The timer polls every 10 ms and deletes itself after a match or after 500 tries, about
  // five seconds.
  auto* timer = new QTimer;
  // The counter is shared so that every run of the copied lambda sees the same count.
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, act, tries, name] {
    auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (w && w->objectName() == name) {
      timer->stop();
      timer->deleteLater();
      act(w);
    } else if (++*tries > 500) {
      timer->stop();
      timer->deleteLater();
      // A non-fatal failure, so the test goes on once the timer gives up.
      ADD_FAILURE() << "no modal " << name.toStdString() << " came";
    }
  });
  timer->start(10);
}

// ------------------------------------------------------------ card widgets

class CardWidgetTest : public ::testing::Test {
 protected:
  // Members are built in order: the folder with its Cards directory, a closed dataset, a binder
  // over it, then the page over the binder.
  vmtest::TempProgramFolder folder{{QStringLiteral("Cards")}};
  Dataset closed;
  FieldBinder binder{&closed};
  CardPage page{&binder};
};

TEST_F(CardWidgetTest, AMissingLayoutPlacesTheDefaultTable) {
  page.LoadCardLayout(QStringLiteral("missing.ini"));
  // Each of the kCardItemCount defaults is compared with its head label and data label.
  for (int i = 0; i < kCardItemCount; ++i) {
    SCOPED_TRACE(i);
    const CardItem& d = CardPageDefaults()[i];
    QLabel* head = page.Lview[i];
    QLabel* data = page.cxDBLabel[i];
    EXPECT_EQ(head->text(), d.head);
    EXPECT_EQ(head->pos(), QPoint(d.x, d.y));
    EXPECT_EQ(head->isVisibleTo(&page), !d.head.isEmpty());
    EXPECT_TRUE(data->isVisibleTo(&page));
    const int headWidth = d.head.isEmpty() ? 0 : head->fontMetrics().horizontalAdvance(d.head);
    if (!d.head.isEmpty()) {
      EXPECT_GT(headWidth, 0);
    }
    // The data label starts where the head text ends and sits 2 px higher. With an empty head the
    // width is 0, so item 5 goes from its default (40,124) to (40,122), as the next test checks.
    EXPECT_EQ(data->pos(), QPoint(d.x + headWidth, d.y - 2));
    EXPECT_EQ(data->font(), head->font());
    EXPECT_EQ(head->font().pixelSize(), 12);
  }
  // The shipped picture is the background.
  EXPECT_TRUE(page.ImageCard->isVisibleTo(&page));
  // The shipped default picture measures 445 by 225.
  EXPECT_EQ(page.ImageCard->pixmap().size(), QSize(445, 225));
}

TEST_F(CardWidgetTest, HiddenAndStyledLinesAndColours) {
  // The section [itemN] configures index N-1. The test expects Enabled=0 to hide both labels,
  // Style=5 to give bold and underline, Color=255 to give red and Height=-20 to give 20-pixel
  // text.
  folder.write(QStringLiteral("Cards/styled.ini"),
               QByteArray("[item1]\r\nEnabled=0\r\n[item2]\r\nStyle=5\r\nColor=255\r\nHeight=-20\r\nX=100\r\nY=50\r\n"
                          "[item3]\r\nHead=Tel \r\n[item5]\r\nHead=\r\n"));
  page.LoadCardLayout(QStringLiteral("styled.ini"));
  EXPECT_FALSE(page.Lview[0]->isVisibleTo(&page));
  EXPECT_FALSE(page.cxDBLabel[0]->isVisibleTo(&page));
  for (QLabel* l : {page.Lview[1], page.cxDBLabel[1]}) {
    EXPECT_TRUE(l->font().bold());
    EXPECT_TRUE(l->font().underline());
    EXPECT_FALSE(l->font().italic());
    EXPECT_EQ(l->font().pixelSize(), 20);
    EXPECT_EQ(l->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  }
  EXPECT_EQ(page.Lview[1]->pos(), QPoint(100, 50));
  // The head keeps its default text "姓名"; the data label's y of 48 is Y=50 minus 2.
  EXPECT_EQ(page.cxDBLabel[1]->pos(), QPoint(100 + page.Lview[1]->fontMetrics().horizontalAdvance(S("姓名")), 48));
  // A head where the defaults have none; an empty head where they have one.
  EXPECT_TRUE(page.Lview[2]->isVisibleTo(&page));
  // The head "Tel " is measured as "Tel", so its trailing space is dropped; 336 is this item's
  // default x.
  EXPECT_EQ(page.cxDBLabel[2]->x(), 336 + page.Lview[2]->fontMetrics().horizontalAdvance(QStringLiteral("Tel")));
  EXPECT_FALSE(page.Lview[4]->isVisibleTo(&page));
  // An empty Head hides the default head, and the data label falls back to x + 0.
  EXPECT_EQ(page.cxDBLabel[4]->pos(), QPoint(40, 122));
}

TEST_F(CardWidgetTest, BackgroundPictureRules) {
  QDir cards(folder.filePath(QStringLiteral("Cards")));
  QImage red(20, 10, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(cards.filePath(QStringLiteral("red.jpg")), "JPEG"));
  folder.write(QStringLiteral("Cards/red.ini"), "[Image]\r\nValue=red.jpg\r\n");
  folder.write(QStringLiteral("Cards/gone.ini"), "[Image]\r\nValue=gone.jpg\r\n");
  folder.write(QStringLiteral("Cards/broken.ini"), "[Image]\r\nValue=broken.jpg\r\n");
  folder.write(QStringLiteral("Cards/broken.jpg"), "no picture");
  folder.write(QStringLiteral("Cards/escape.ini"), "[Image]\r\nValue=../red.jpg\r\n");

  page.LoadCardLayout(QStringLiteral("red.ini"));
  EXPECT_EQ(page.ImageCard->pixmap().size(), QSize(20, 10));
  // A named picture that does not exist keeps whatever picture was already shown.
  page.LoadCardLayout(QStringLiteral("gone.ini"));  // missing: the picture shown stays
  EXPECT_EQ(page.ImageCard->pixmap().size(), QSize(20, 10));
  EXPECT_TRUE(page.ImageCard->isVisibleTo(&page));
  // A file that exists but cannot be read as a picture hides the background.
  page.LoadCardLayout(QStringLiteral("broken.ini"));  // unreadable: hidden
  EXPECT_FALSE(page.ImageCard->isVisibleTo(&page));
  // A path leading out of Cards is not followed; the default picture is shown instead.
  page.LoadCardLayout(QStringLiteral("escape.ini"));  // leaves Cards/: the default picture
  EXPECT_TRUE(page.ImageCard->isVisibleTo(&page));
  EXPECT_EQ(page.ImageCard->pixmap().size(), QSize(445, 225));
  // The other spelling of the default picture is found too.
  ASSERT_TRUE(cards.rename(QStringLiteral("default.jpg"), QStringLiteral("Default.jpg")));
  page.LoadCardLayout(QStringLiteral("red.ini"));
  page.LoadCardLayout(QStringLiteral("../x.ini"));
  EXPECT_EQ(page.ImageCard->pixmap().size(), QSize(445, 225));
}

// ------------------------------------------------------------ photo widgets

TEST(PhotoPreview, TheWindowGrowsByThePictureUpToThreeQuartersOfTheScreen) {
  const struct {
    QSize client, picture, panel, screen, expected;
  } cases[] = {
      {{300, 200}, {4000, 3000}, {288, 188}, {1280, 1024}, {960, 768}},
      {{300, 200}, {400, 300}, {288, 188}, {1280, 1024}, {422, 322}},
      {{300, 200}, {100, 50}, {288, 188}, {1280, 1024}, {122, 72}},
      {{300, 200}, {0, 0}, {288, 188}, {1280, 1024}, {300, 200}},  // no picture: unchanged
      {{300, 200}, {1000, 100}, {288, 188}, {1281, 801}, {960, 122}},
  };
  // Every expected size equals client + picture − panel + 10 on each axis, capped at three
  // quarters of the screen. For 400x300: 300+400−288+10 = 422 and 200+300−188+10 = 322. For
  // 4000x3000 the cap gives 960x768. For the 1281x801 screen, 1281*3/4 is cut to 960 while the
  // height of 122 stays below 600.
  for (const auto& c : cases)
    EXPECT_EQ(PhotoPanel::PreviewClientSize(c.client, c.picture, c.panel, c.screen), c.expected)
        << c.picture.width() << "x" << c.picture.height();
}

TEST(PhotoTools, ModesEnableTheToolsAndTheEditorsMenu) {
  Dataset closed;
  FieldBinder binder(&closed);
  PhotoPanel panel(&binder);
  const auto visible = [&panel] {
    QStringList names;
    for (QAction* a : panel.imgPhotoMenu->actions())
      if (a->isVisible()) names << a->text();
    return names;
  };
  const struct {
    int mode;
    bool change;
    QStringList menu;
  } cases[] = {
      {0, true, {S("剪切"), S("复制"), S("粘贴"), S("删除"), S("加载..."), S("另存为...")}},
      {1, false, {S("复制"), S("另存为...")}},
      {2, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // Mode 0 allows changes and the full menu, mode 1 leaves copy and save-as, mode 2 hides every
    // menu entry. Preview stays enabled in all three.
    panel.SetPhotoToolsMode(c.mode);
    EXPECT_EQ(panel.BXItemImgAdd->isEnabled(), c.change);
    EXPECT_EQ(panel.BXItemImgDel->isEnabled(), c.change);
    EXPECT_TRUE(panel.BXItemImgPreview->isEnabled());
    EXPECT_EQ(visible(), c.menu);
    // Other values change nothing.
    panel.SetPhotoToolsMode(7);
    EXPECT_EQ(panel.photoToolsMode(), c.mode);
    EXPECT_EQ(panel.BXItemImgAdd->isEnabled(), c.change);
  }
}

TEST(PhotoTools, PicturesAreStoredAsJpeg) {
  QImage transparent(40, 20, QImage::Format_ARGB32);
  transparent.fill(Qt::transparent);
  QImage indexed(10, 10, QImage::Format_Indexed8);
  indexed.setColorTable({qRgb(0, 0, 255)});
  indexed.fill(0);
  for (const QImage& image : {transparent, indexed}) {
    const QByteArray bytes = PhotoPanel::ToJpeg(image);
    // FF D8 FF is the JPEG start-of-image marker followed by the next marker byte.
    ASSERT_TRUE(bytes.startsWith("\xFF\xD8\xFF"));
    QImage back;
    ASSERT_TRUE(back.loadFromData(bytes, "JPEG"));
    EXPECT_EQ(back.size(), image.size());
  }
  // Transparent parts come out white.
  QImage back;
  back.loadFromData(PhotoPanel::ToJpeg(transparent));
  // Fully transparent pixels are expected to come out near white, with lightness above 245.
  EXPECT_GT(back.pixelColor(5, 5).lightness(), 245);
}

// ------------------------------------------------------------ main window

class CardPagesTest : public vmtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    InstallTables(db());
    UpgradeDatabase(db(), CreateMissingTables(db()));
    folder = std::make_unique<vmtest::TempProgramFolder>(QStringList{QStringLiteral("Cards")});
    SetInternetConnectedOverride(false);
    ProgramOptions = ProgramOptionsRecord{};
    // PromptSeconds 0 and the replaced save question keep saves from waiting on a prompt; the old
    // handler is restored in TearDown.
    ProgramOptions.PromptSeconds = 0;
    m_savedAsk = RecordEditor::AskSaveWithoutGroup;
    // Saving a record without a group is always answered yes.
    RecordEditor::AskSaveWithoutGroup = [](bool*) { return int(SelfClosingQuestion::mrYes); };
    LocalizeGridStrings();
    m_dm = std::make_unique<DataModule>();
    m_dm->attach(db().clone());
    DM = m_dm.get();
    DbConnected = true;
    // The administrator is found by name and logged in with an empty password before the window is
    // built, so the window starts with that user's rights.
    adminId = QueryScalar(db(), QStringLiteral("SELECT ID FROM Employee WHERE Name = '管理员'")).toString();
    loginAs(adminId, QStringLiteral("管理员"));
    group = vmtest::GroupBuilder(db()).caption(QStringLiteral("客户")).insert();
    window = std::make_unique<MainWindow>();
    Fmain = window.get();
    editor = window->FEditor;
    // findChild returns the first page of each type in the window; SetUp stops if any is missing.
    card = window->findChild<CardPage*>();
    details = window->findChild<DetailsPage*>();
    photo = window->findChild<PhotoPanel*>();
    ASSERT_TRUE(card && details && photo);
    // Loads the card layout once so the card pages start with the default table.
    window->LoadCardLayout();
  }
  void TearDown() override {
    // The window is destroyed while DM still points at the live module, and the session and
    // current-record globals are reset afterwards.
    window.reset();
    Fmain = nullptr;
    DM = nullptr;
    m_dm.reset();
    folder.reset();
    SetInternetConnectedOverride(std::nullopt);
    ProgramOptions = ProgramOptionsRecord{};
    CurrentSession = Session{};
    CurrentClientID.clear();
    CurrentClientName.clear();
    RecordOpState = 0;
    RecordEditor::AskSaveWithoutGroup = m_savedAsk;
    EngineTest::TearDown();
  }
  void loginAs(const QString& userId, const QString& shownName) {
    LoginAccount account;
    ASSERT_TRUE(AuthenticateLogin(*DM->ADOCM, userId, QString(), &account));
    ApplyLogin(*DM->ADOCM, account, shownName);
  }
  vmtest::CustomerBuilder customer(const QString& name) {
    // Each customer is owned by the administrator and placed in the single group made in SetUp.
    return std::move(vmtest::CustomerBuilder(db()).name(name).owner(adminId).inGroup(group));
  }
  void openGroup() {
    CatalogRow d;
    d.ID = group;
    d.IsGroup = 1;
    d.Caption = QStringLiteral("客户");
    // Opens the view on that group as a click on its tree node would; the client query must be
    // open afterwards.
    window->FClientView->OpenNode(d);
    ASSERT_TRUE(DM->QryViewClient->isOpen());
  }
  // Moving the view's current record is what the card, details and photo pages follow.
  void show(const QString& id) { ASSERT_TRUE(DM->QryViewClient->locate(QStringLiteral("ClientID"), id)); }
  void toPage(QWidget* page) { window->PageControlM->setCurrentWidget(page); }
  QStringList lines(QPlainTextEdit* memo) const {
    const QString text = memo->toPlainText();
    // An empty memo gives an empty list rather than one empty line, so the zero-line cases count
    // 0.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
  }
  // Only `fields` are listed on the details page, in this order.
  void detailFields(const QStringList& fields) {
    // Every CLIENTINFO row first gets IsDetail 1. Each named field then gets IsDetail 0 and
    // ViewSort equal to its position plus one, and the tests expect exactly those fields, in that
    // order.
    db().execute(QStringLiteral("UPDATE VIEWCFG SET IsDetail = 1 WHERE TableName = 'CLIENTINFO'"));
    for (int i = 0; i < fields.size(); ++i)
      db().execute(QStringLiteral("UPDATE VIEWCFG SET IsDetail = 0, ViewSort = ? WHERE TableName = 'CLIENTINFO' "
                                  "AND OldFieldName = ?"),
                   {i + 1, fields[i]});
  }

  std::unique_ptr<vmtest::TempProgramFolder> folder;
  QString adminId;
  int group = 0;
  std::unique_ptr<MainWindow> window;
  RecordEditor* editor = nullptr;
  CardPage* card = nullptr;
  DetailsPage* details = nullptr;
  PhotoPanel* photo = nullptr;
  MessageBoxHook boxes;
  FileDialogHook dialogs;

 private:
  std::unique_ptr<DataModule> m_dm;
  std::function<int(bool*)> m_savedAsk;
};

// 42 text fields; the 42-field case below fills all of them.
const QStringList kTextFields = {
    "COName",     "CODepartment", "COHeadship",   "COAddress", "COTel",      "COFax",        "COPost",
    "COWeb",      "Email",        "Email2",       "MobileTel", "MobileTel2", "MoveTel",      "HomeTel",
    "HomeFax",    "HomeAddress",  "HomePost",     "HomeWeb",   "MSN",        "QQ",           "NetName",
    "School",     "Love",         "IDNumber",     "ComEvent",  "COBankName", "COBankNumber", "COTaxNumber",
    "COProvince", "COCity",       "HomeProvince", "HomeCity",  "Item1",      "Item2",        "Item3",
    "Item4",      "Item5",        "Item6",        "Item7",     "Item8",      "Item9",        "Item10"};

TEST_P(CardPagesTest, TheCardShowsTheFocusedRecordAndANewLayoutAtOnce) {
  const QString a = customer(S("张三")).field("COName", S("远山公司")).field("COTel", "010-1234").insert();
  const QString b = customer(S("李四")).field("COName", S("近水公司")).insert();
  openGroup();
  show(a);
  toPage(card);
  EXPECT_EQ(card->cxDBLabel[0]->text(), S("远山公司"));
  EXPECT_EQ(card->cxDBLabel[1]->text(), S("张三"));
  EXPECT_EQ(card->cxDBLabel[5]->text(), QStringLiteral("010-1234"));
  EXPECT_GT(card->cxDBLabel[1]->width(), 0);
  show(b);
  EXPECT_EQ(card->cxDBLabel[0]->text(), S("近水公司"));
  EXPECT_TRUE(card->cxDBLabel[5]->text().isEmpty());

  // A layout that shows the telephone first, as the designer's apply leaves it.
  folder->write(QStringLiteral("Cards/tel.ini"), "[item1]\r\nFieldName=ClientName\r\nX=200\r\nY=100\r\n");
  window->setCardStyle(QStringLiteral("tel.ini"));
  window->LoadCardLayout();
  // The reload shows the current record, 李四, without reopening the view.
  EXPECT_EQ(card->cxDBLabel[0]->text(), S("李四"));
  EXPECT_EQ(card->cxDBLabel[0]->pos(), QPoint(200, 98));
  // Switches back to the default layout and record a before the optional grab.
  window->setCardStyle(QStringLiteral("default.ini"));
  window->LoadCardLayout();
  show(a);
  grabAlone(card, "card-page", QSize(455, 235));
}

TEST_P(CardPagesTest, TheShownMainWindowCarriesTheCardAndThePhoto) {
  const QString a = customer(S("张三"))
                        .field("COName", S("远山贸易有限公司"))
                        .field("COHeadship", S("经理"))
                        .field("MobileTel", "13900001111")
                        .field("Email", "zhang@example.com")
                        .insert();
  // No tray, so nothing in this test runs on a system tray.
  window->setTrayAvailableOverride(false);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  window->resize(1180, 720);
  openGroup();
  show(a);
  toPage(editor->TabSheetCard);
  EXPECT_TRUE(vmtest::WaitForState([&] { return card->cxDBLabel[0]->isVisible(); }));
  EXPECT_EQ(card->cxDBLabel[0]->text(), S("远山贸易有限公司"));
  EXPECT_EQ(card->cxDBLabel[7]->text(), QStringLiteral("13900001111"));
  saveGrab(window.get(), "card-page-window");
  toPage(editor->TabSheetNormal);
  EXPECT_TRUE(vmtest::WaitForState([&] { return photo->isVisible(); }));
  window->setPhotoPanelShown(false);
  EXPECT_FALSE(photo->isVisible());
  window->setPhotoPanelShown(true);
  saveGrab(window.get(), "photo-panel-window");
}

TEST_P(CardPagesTest, AdvancedSettingsOnTheCardMenuOpensTheDesigner) {
  QAction* set = window->findChild<QAction*>(QStringLiteral("NCardSet"));
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->text(), S("高级设置"));
  EXPECT_TRUE(card->pmRcard->actions().contains(set));
  int made = 0;
  const FormFactory saved = RegisterFormClass(CardSettingsDialog::staticMetaObject, [&made](QWidget* owner) -> QWidget* {
    ++made;
    EXPECT_EQ(owner, nullptr);  // made without owner
    auto* d = new QDialog(owner);
    QTimer::singleShot(0, d, [d] { d->done(QDialog::Accepted); });
    return d;
  });
  set->trigger();
  RegisterFormClass(CardSettingsDialog::staticMetaObject, saved);
  EXPECT_EQ(made, 1);
}

TEST_P(CardPagesTest, DetailsSplitAfterNineteenLinesAndScrollFromThirtyNine) {
  const struct {
    int filled;
    int left, right;
    bool scrolls;
  } cases[] = {{25, 19, 6, false}, {38, 19, 19, false}, {39, 19, 20, true}, {42, 19, 23, true}, {3, 3, 0, false}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filled);
    // Reapplied each round; it writes the same values every time.
    detailFields(kTextFields);
    auto builder = customer(QStringLiteral("C%1").arg(++n));
    // Fields are filled in kTextFields order with values v0, v1 and so on, so line i of the
    // details shows vi.
    for (int i = 0; i < c.filled; ++i) builder.field(kTextFields[i], QStringLiteral("v%1").arg(i));
    const QString id = builder.insert();
    openGroup();
    show(id);
    toPage(details);
    EXPECT_EQ(lines(details->Memo1).size(), c.left);
    EXPECT_EQ(lines(details->Memo2).size(), c.right);
    EXPECT_EQ(details->Memo2->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn, c.scrolls);
    if (c.filled == 25) {
      EXPECT_TRUE(lines(details->Memo1)[0].endsWith(QStringLiteral(" : v0")));
      // With 25 lines the right memo starts at the twentieth field, v19.
      EXPECT_TRUE(lines(details->Memo2)[0].endsWith(QStringLiteral(" : v19")));
    }
    // Leaving the details page makes the next round's toPage a real page change.
    toPage(editor->TabSheetNormal);
  }
}

TEST_P(CardPagesTest, DetailsListOnlyShownFilledFieldsWithDates) {
  detailFields({"ClientName", "Birthday", "InputDate", "COName", "Email", "ComDay"});
  // Email is empty, Birthday and COName are never set, and QQ is not a detail field, so only
  // ClientName, InputDate and ComDay are expected. Dates show as yyyy-MM-dd with no time.
  const QString id = customer(S("王五"))
                         .field("Email", QString())
                         .field("InputDate", QDateTime(QDate(2024, 3, 5), QTime(9, 30)))
                         .field("ComDay", QDateTime(QDate(2020, 1, 2), QTime(0, 0)))
                         .field("QQ", "12345")  // filled but not a detail field
                         .insert();
  openGroup();
  show(id);
  toPage(details);
  const QStringList shown = lines(details->Memo1);
  ASSERT_EQ(shown.size(), 3) << shown.join('|').toStdString();
  EXPECT_TRUE(shown[0].endsWith(S(" : 王五")));
  EXPECT_TRUE(shown[1].endsWith(QStringLiteral(" : 2024-03-05")));
  EXPECT_TRUE(shown[2].endsWith(QStringLiteral(" : 2020-01-02")));
  for (const QString& line : shown) EXPECT_FALSE(line.contains(QStringLiteral("12345")));
  grabAlone(details, "details-page", QSize(700, 260));
  // Half the panel less 20 for the left memo.
  details->Pdetail->resize(600, 200);
  details->PdetailResize();
  EXPECT_EQ(details->Memo1->width(), 280);
}

TEST_P(CardPagesTest, APhotoIsAddedAsJpegPreviewedAndDeleted) {
  const QString id = customer(S("赵六")).insert();
  openGroup();
  show(id);
  // Checking the edit tool and running its click handler puts the record into editing before the
  // photo is added.
  editor->BXItemTEdit->setChecked(true);
  editor->BXItemTEditClick();
  QTemporaryDir dir;
  // Being 4000 wide, the picture reaches the preview's width cap, while its height of 300 stays
  // below the height cap.
  QImage picture(4000, 300, QImage::Format_ARGB32);
  picture.fill(QColor(0, 128, 0));
  const QString png = dir.filePath(QStringLiteral("face.png"));
  ASSERT_TRUE(picture.save(png, "PNG"));
  // The next file dialog answers with the PNG's path.
  dialogs.queueAnswer(png);
  photo->BXItemImgAdd->trigger();
  ASSERT_FALSE(photo->photo().isNull());
  editor->BtnACKClick();
  const QByteArray stored =
      QueryScalar(db(), QStringLiteral("SELECT Photo FROM CLIENTINFO WHERE ClientID = ?"), {id}).toByteArray();
  // After saving, the stored bytes begin with the JPEG marker although the source file was a PNG.
  ASSERT_TRUE(stored.startsWith("\xFF\xD8\xFF")) << stored.left(8).toHex().toStdString();

  QSize previewSize;
  // Registered before the trigger because the preview runs modally and blocks until it is
  // rejected.
  whenShown(QStringLiteral("PreviewForm"), [&previewSize](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), S("预览窗口"));
    previewSize = d->size();
    saveGrab(d, "photo-preview");
    d->reject();
  });
  photo->BXItemImgPreview->trigger();
  const QSize screen = photo->screen()->geometry().size();
  EXPECT_EQ(previewSize.width(), screen.width() * 3 / 4);
  EXPECT_LT(previewSize.height(), screen.height() * 3 / 4);

  grabAlone(photo, "photo-panel", QSize(210, 300));
  // Deleting the photo and saving again leaves the Photo column NULL.
  photo->BXItemImgDel->trigger();
  EXPECT_TRUE(photo->photo().isNull());
  editor->BtnACKClick();
  EXPECT_TRUE(QueryScalar(db(), QStringLiteral("SELECT Photo FROM CLIENTINFO WHERE ClientID = ?"), {id}).isNull());
}

TEST_P(CardPagesTest, AnUnreadablePhotoShowsNothingAndABadFileIsRefused) {
  // Bytes that are not a picture give an empty photo and no message box.
  const QString id = customer(S("钱七")).field("Photo", QByteArray("not a picture")).insert();
  openGroup();
  show(id);
  EXPECT_TRUE(photo->photo().isNull());
  EXPECT_TRUE(boxes.records().isEmpty());
  editor->BXItemTEdit->setChecked(true);
  editor->BXItemTEditClick();
  QTemporaryDir dir;
  const QString bad = dir.filePath(QStringLiteral("bad.jpg"));
  {
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("garbage");
  }
  dialogs.queueAnswer(bad);
  photo->BXItemImgAdd->trigger();
  // Loading a broken file raises one message box and leaves the dataset in Browse, so nothing was
  // written to the record.
  EXPECT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(DM->QryViewClient->state(), Dataset::State::Browse);  // nothing changed
}

TEST_P(CardPagesTest, WithoutRight103ThePhotoCanOnlyBeViewed) {
  const struct {
    QList<int> categories;
    bool change;
  } cases[] = {{{103}, true}, {{101, 102}, false}};
  for (const auto& c : cases) {
    // Each round makes a new rights group and user, named by category count so they differ. The
    // user logs in and ApplyRights is called, so the photo tools follow that user's rights.
    const QString module = vmtest::AddRightsGroup(db(), QStringLiteral("组%1").arg(c.categories.size()), c.categories);
    const QString user =
        vmtest::UserBuilder(db()).name(QStringLiteral("员%1").arg(c.categories.size())).rightsGroup(module).insert();
    loginAs(user, QStringLiteral("员"));
    window->ApplyRights();
    // Category 103 gives mode 0 with add and delete enabled; without it the panel is in mode 2 and
    // only preview stays enabled.
    EXPECT_EQ(photo->photoToolsMode(), c.change ? 0 : 2);
    EXPECT_EQ(photo->BXItemImgAdd->isEnabled(), c.change);
    EXPECT_EQ(photo->BXItemImgDel->isEnabled(), c.change);
    EXPECT_TRUE(photo->BXItemImgPreview->isEnabled());
  }
}

// Runs every CardPagesTest once per database engine.
VM_INSTANTIATE_ENGINE_TEST(CardPagesTest);

}  // namespace
