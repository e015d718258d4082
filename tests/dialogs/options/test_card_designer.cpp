// The card designer on each engine: the shipped layout on show, the line
// handlers (field, head, position, drag, font), the picture, "应用(&S)"
// telling the main window, "另存为..." keeping it as it was, and layout and
// picture names kept inside Cards/. Colours: plain and system codes.
#include "core/fields/CardLayout.h"
#include "dialogs/common/PaintGradient.h"
#include "dialogs/options/CardFontDialog.h"
#include "dialogs/options/CardSettingsDialog.h"
#include "platform/database/Query.h"
#include "platform/files/IniFile.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/DataModuleScope.h"
#include "tests/support/FakeMainWindowServices.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/WindowLook.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

using namespace vm;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

void saveGrab(QWidget* w, const char* name) { vmtest::SaveGrab(w, name); }

// Writes a 60x30 JPEG of one colour. The ASSERT_TRUE only returns from this helper, so a caller
// carries on after a failed save. The 60x30 size later tells a copied picture apart from the
// shipped 445x225 one.
void writeJpeg(const QString& path, QColor color) {
  QImage img(60, 30, QImage::Format_RGB32);
  img.fill(color);
  ASSERT_TRUE(img.save(path, "JPEG"));
}

// Plain codes hold blue in the high byte and red in the low byte. So 0x0000FF is red, and 0x123456
// gives R=0x56, G=0x34, B=0x12. The negative codes resolve to the active palette colours listed
// beside them.
TEST(CardColours, PlainAndSystemCodes) {
  const struct {
    int code;
    QColor expected;
  } cases[] = {{0x0000FF, QColor(255, 0, 0)},
               {0xFF0000, QColor(0, 0, 255)},
               {0x123456, QColor(0x56, 0x34, 0x12)},
               {-16777208, QGuiApplication::palette().color(QPalette::Active, QPalette::Text)},
               {-16777211, QGuiApplication::palette().color(QPalette::Active, QPalette::Base)},
               {-16777201, QGuiApplication::palette().color(QPalette::Active, QPalette::Button)}};
  // Streaming the code into the failure message names the case that failed.
  for (const auto& c : cases) {
    EXPECT_EQ(ColorFromTColor(c.code), c.expected) << c.code;
    // Only plain codes are checked to round-trip. The negative codes are compared against a
    // palette colour, not converted back.
    if (c.code >= 0) {
      EXPECT_EQ(TColorFromColor(ColorFromTColor(c.code)), c.code);
    }
  }
}

// The style bits are 1 bold, 2 italic, 4 underline and 8 strike-out. All 16 combinations must
// convert both ways, so bits 5 means bold plus underline.
TEST(CardFontStyle, BitsAndFontStylesConvertBothWays) {
  for (int bits = 0; bits < 16; ++bits) {
    QFont f;
    CardSettingsDialog::IntToFontStyle(bits, f);
    EXPECT_EQ(f.bold(), bool(bits & 1)) << bits;
    EXPECT_EQ(f.italic(), bool(bits & 2)) << bits;
    EXPECT_EQ(f.underline(), bool(bits & 4)) << bits;
    EXPECT_EQ(f.strikeOut(), bool(bits & 8)) << bits;
    EXPECT_EQ(CardSettingsDialog::FontStyleToInt(f), bits);
  }
  // A stored height of -16 gives pixel size 16. The same sign rule shows up later as -18 for 18
  // and -20 for 20.
  CardItem item;
  item.height = -16;
  item.name = S("黑体");
  const QFont f = CardSettingsDialog::CardItemFont(item);
  EXPECT_EQ(f.pixelSize(), 16);
  EXPECT_EQ(f.family(), S("黑体"));  // the stored name is kept; the system substitutes
}

// Runs once per installed engine. Each test gets a data module over that engine's database and a
// temporary program folder holding Cards/. A hook stands in for the font dialog: it counts each
// call and returns false when no answer is set, which is how a cancel is simulated.
class CardDesignerTest : public vmtest::InstalledEngineTest {
 protected:
  void SetUp() override {
    InstalledEngineTest::SetUp();
    // A failed or skipped base SetUp stops here, so dm and folder stay null. TearDown must
    // therefore cope with them being empty.
    if (HasFatalFailure() || IsSkipped()) return;
    dm = std::make_unique<vmtest::DataModuleScope>(db());
    ASSERT_TRUE(dm->ok());
    folder = std::make_unique<vmtest::TempProgramFolder>(QStringList{QStringLiteral("Cards")});
    ChooseCardFontHook = [this](CardFontChoice* choice) {
      ++fontDialogs;
      if (!fontAnswer) return false;
      *choice = *fontAnswer;
      return true;
    };
  }
  // The dialog is destroyed first, while the folder and data module it was opened against still
  // exist. window.data() is null if open() never ran or the dialog already deleted itself, and
  // deleting null does nothing.
  void TearDown() override {
    delete window.data();
    ChooseCardFontHook = nullptr;
    folder.reset();
    dm.reset();
    InstalledEngineTest::TearDown();
  }
  // Waiting for exposure makes size, position and visibility checks meaningful. A failed wait
  // returns only from this helper.
  void open() {
    window = new CardSettingsDialog(services);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  }
  // Gives the caption the field combo boxes show for a CLIENTINFO column, looked up by its stored
  // column name with a bound parameter.
  QString displayName(const char* field) {
    return QueryScalar(db(),
                       QStringLiteral("SELECT DisplayName FROM VIEWCFG WHERE TableName = 'CLIENTINFO' AND "
                                      "OldFieldName = ?"),
                       {QString::fromLatin1(field)})
        .toString();
  }
  QString cards(const QString& name) const { return folder->filePath(QStringLiteral("Cards/") + name); }
  // Reads one line back from a layout file, with missing keys taking the designer defaults.
  // AStoredStyleShowsOnThePreview shows row 0 reading from [item1].
  CardItem stored(const QString& file, int row) const {
    return ReadCardItem(IniFile(cards(file)), CardItemSection(row), DesignerCardDefault());
  }
  // Gives the picture name stored in the layout, an empty string when absent.
  // ApplyWritesTheLayoutAndTellsTheMainWindow shows it is a bare name such as default.jpg,
  // relative to Cards/.
  QString storedImage(const QString& file) const { return ReadCardImage(IniFile(cards(file)), QString()); }

  std::unique_ptr<vmtest::DataModuleScope> dm;
  std::unique_ptr<vmtest::TempProgramFolder> folder;
  vmtest::FakeMainWindowServices services;
  // QPointer goes null if the dialog deletes itself when applying closes it.
  QPointer<CardSettingsDialog> window;
  MessageBoxHook boxes;
  // An empty answer queue acts as a cancelled file dialog, as the last SaveAs call relies on.
  FileDialogHook files;
  int fontDialogs = 0;
  std::optional<CardFontChoice> fontAnswer;
};

TEST_P(CardDesignerTest, ShowsTheLayoutTheMainWindowUses) {
  open();
  EXPECT_EQ(window->windowTitle(), S("名片设置"));
  // The 445x225 panel matches the size of the shipped default.jpg.
  EXPECT_EQ(window->size(), QSize(612, 613));
  EXPECT_EQ(window->ComboBoxLoad->currentText(), QStringLiteral("default.ini"));
  EXPECT_GE(window->ComboBoxLoad->findText(QStringLiteral("default.ini")), 0);
  EXPECT_EQ(window->Panel1->size(), QSize(445, 225));
  for (int row = 0; row < kCardItemCount; ++row) {
    SCOPED_TRACE(row);
    const CardItem& d = CardPageDefaults()[row];
    EXPECT_TRUE(window->CheckBox[row]->isChecked());
    EXPECT_EQ(window->CheckBox[row]->text(), CardSettingsDialog::ItemName(row));
    // The head box starts checked exactly when the shipped line has a head.
    EXPECT_EQ(window->CBox[row]->isChecked(), !d.head.isEmpty());
    EXPECT_EQ(window->ComboBox[row]->currentText(), displayName(d.fieldName.toLatin1().constData()));
    // A label reads head, "=", then the line's item name. Row 10, for example, gives "单位主页:=条目十一".
    EXPECT_EQ(window->LView[row]->text(), d.head + QStringLiteral("=") + CardSettingsDialog::ItemName(row));
    // Labels sit one pixel inside the panel frame, so a stored x of 40 shows at x 41.
    EXPECT_EQ(window->LView[row]->pos(), QPoint(d.x + 1, d.y + 1));
  }
  EXPECT_EQ(window->LView[10]->text(), S("单位主页:=条目十一"));
  EXPECT_TRUE(window->ImageCard->isVisibleTo(window));
  EXPECT_FALSE(window->ImageCard->pixmap().isNull());
  EXPECT_EQ(window->picturePath(), cards(QStringLiteral("default.jpg")));
  saveGrab(window, "card-designer");
}

TEST_P(CardDesignerTest, ChoosingAFieldSetsTheHeadAndTheLabelWhenTheHeadIsShown) {
  open();
  const QString caption = displayName("COTel");
  QComboBox* box = window->ComboBox[2];
  const int index = box->findText(caption);
  ASSERT_GE(index, 0);

  window->CBox[2]->setChecked(true);
  box->setCurrentIndex(index);
  // The handler is called directly after setting the index. With the head shown, both the edit and
  // the label take the caption plus ":".
  window->ComboBoxChange(2);
  EXPECT_EQ(window->Edit[2]->text(), caption + QStringLiteral(":"));
  EXPECT_EQ(window->LView[2]->text(), caption + S(":=条目三"));
  EXPECT_EQ(window->cardItem(2).fieldName, QStringLiteral("COTel"));

  // Without the head shown the edit follows the field, the label does not.
  window->CBox[3]->setChecked(false);
  box = window->ComboBox[3];
  box->setCurrentIndex(index);
  window->ComboBoxChange(3);
  EXPECT_EQ(window->Edit[3]->text(), caption + QStringLiteral(":"));
  EXPECT_EQ(window->LView[3]->text(), S("=条目四"));
  EXPECT_TRUE(window->cardItem(3).head.isEmpty());
  // Showing it then puts the head in front.
  window->CBox[3]->setChecked(true);
  EXPECT_EQ(window->LView[3]->text(), caption + S(":=条目四"));
  // The line check box shows and hides the preview label.
  window->CheckBox[4]->setChecked(false);
  EXPECT_FALSE(window->LView[4]->isVisibleTo(window));
  EXPECT_FALSE(window->cardItem(4).enabled);
}

TEST_P(CardDesignerTest, PositionsAreOnePixelInsideTheFrameAndStoredAsTyped) {
  open();
  window->SpinX[0]->setValue(100);
  window->SpinY[0]->setValue(30);
  // A typed position of (100,30) puts the label at (101,31). The save writes back (100,30), not
  // the label position.
  EXPECT_EQ(window->LView[0]->pos(), QPoint(101, 31));
  ASSERT_TRUE(window->BitBtnSaveClick());
  const CardItem item = stored(QStringLiteral("default.ini"), 0);
  EXPECT_EQ(item.x, 100);
  EXPECT_EQ(item.y, 30);
}

TEST_P(CardDesignerTest, DraggingALabelMovesItAndItsPositionBoxes) {
  open();
  QLabel* label = window->LView[1];
  const QPoint start = label->pos();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), label->mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(label, &press);
  // The press is at (3,3). The move to (13,8) shifts the label by (10,5). The move to (8,0) is
  // measured against the press point again, adding (5,-3), for a total of (15,2).
  for (const QPoint step : {QPoint(13, 8), QPoint(8, 0)}) {  // each move is from the press point
    QMouseEvent move(QEvent::MouseMove, QPointF(step), label->mapToGlobal(QPointF(step)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(label, &move);
  }
  EXPECT_EQ(label->pos(), start + QPoint(10, 5) + QPoint(5, -3));
  // The position boxes follow the label one pixel back, so they always hold the label position
  // minus one.
  EXPECT_EQ(window->SpinX[1]->value(), label->x() - 1);
  EXPECT_EQ(window->SpinY[1]->value(), label->y() - 1);
  // Without the button held nothing moves.
  const QPoint before = label->pos();
  // The button state is NoButton, so the handler must ignore the move.
  QMouseEvent hover(QEvent::MouseMove, QPointF(30, 30), label->mapToGlobal(QPointF(30, 30)), Qt::NoButton, Qt::NoButton,
                    Qt::NoModifier);
  QApplication::sendEvent(label, &hover);
  EXPECT_EQ(label->pos(), before);
}

TEST_P(CardDesignerTest, TheFontDialogSetsFontAndColourAndAnUnchangedColourKeepsItsCode) {
  open();
  QFont font(S("黑体"));
  font.setPixelSize(18);
  font.setBold(true);
  font.setUnderline(true);
  // Bold plus underline should store style 5 (1+4). Red should store colour 255, the plain code
  // with red in the low byte.
  fontAnswer = CardFontChoice{font, QColor(255, 0, 0)};
  QTest::mouseClick(window->BitBtn[0], Qt::LeftButton);
  EXPECT_EQ(fontDialogs, 1);
  EXPECT_TRUE(window->LView[0]->font().bold());
  EXPECT_EQ(window->LView[0]->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  // A double click on a label is the font dialog too; the colour stays the system's.
  fontAnswer->color = ColorFromTColor(kClWindowText);
  fontAnswer->font.setBold(false);
  QTest::mouseDClick(window->LView[1], Qt::LeftButton);
  EXPECT_EQ(fontDialogs, 2);
  // Cancelled: nothing changes.
  fontAnswer.reset();
  QTest::mouseClick(window->BitBtn[2], Qt::LeftButton);
  EXPECT_EQ(fontDialogs, 3);

  ASSERT_TRUE(window->BitBtnSaveClick());
  const CardItem first = stored(QStringLiteral("default.ini"), 0);
  EXPECT_EQ(first.style, 5);
  EXPECT_EQ(first.color, 255);
  // Pixel size 18 is stored as height -18.
  EXPECT_EQ(first.height, -18);
  EXPECT_EQ(first.name, S("黑体"));
  const CardItem second = stored(QStringLiteral("default.ini"), 1);
  EXPECT_EQ(second.color, kClWindowText);
  EXPECT_EQ(second.style, 4);
  EXPECT_EQ(stored(QStringLiteral("default.ini"), 2), CardPageDefaults()[2]);
}

TEST_P(CardDesignerTest, AStoredStyleShowsOnThePreview) {
  // Only some keys are given. Row 0 gets style, colour and height, row 1 is disabled, and row 2
  // has no section at all.
  folder->write(QStringLiteral("Cards/styled.ini"),
                "[item1]\r\nStyle=5\r\nColor=255\r\nHeight=-20\r\n[item2]\r\nEnabled=0\r\n");
  services.CardStyle = QStringLiteral("styled.ini");
  open();
  const QFont f = window->LView[0]->font();
  EXPECT_TRUE(f.bold());
  EXPECT_TRUE(f.underline());
  EXPECT_FALSE(f.italic());
  EXPECT_EQ(f.pixelSize(), 20);
  EXPECT_EQ(window->LView[0]->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  EXPECT_FALSE(window->CheckBox[1]->isChecked());
  EXPECT_FALSE(window->LView[1]->isVisibleTo(window));
  // Missing keys take the designer's values.
  EXPECT_EQ(window->SpinX[2]->value(), 10);
  EXPECT_FALSE(window->CBox[2]->isChecked());
  EXPECT_EQ(window->ComboBox[2]->currentIndex(), -1);
}

TEST_P(CardDesignerTest, ApplyWritesTheLayoutAndTellsTheMainWindow) {
  open();
  // Surrounding spaces are trimmed, so the layout is saved and reported as mine.ini.
  window->ComboBoxLoad->setEditText(QStringLiteral("  mine.ini "));
  window->Edit[1]->setText(S("名字:"));
  ASSERT_TRUE(window->BitBtnSaveClick());
  EXPECT_EQ(services.CardStyle, QStringLiteral("mine.ini"));
  // Applying makes exactly one call to the main window, LoadCardLayout, after setting its
  // CardStyle.
  EXPECT_EQ(services.Calls, QStringList{QStringLiteral("LoadCardLayout")});
  EXPECT_EQ(stored(QStringLiteral("mine.ini"), 1).head, S("名字:"));
  // Row 1's field was never touched, so the saved field comes from the shipped layout.
  EXPECT_EQ(stored(QStringLiteral("mine.ini"), 1).fieldName, QStringLiteral("ClientName"));
  EXPECT_EQ(storedImage(QStringLiteral("mine.ini")), QStringLiteral("default.jpg"));
  // Processing pending events lets the close take effect. The dialog may then be deleted or only
  // hidden.
  QTest::qWait(0);
  EXPECT_TRUE(window.isNull() || !window->isVisible());  // closed
}

TEST_P(CardDesignerTest, ALineWithoutAnOfferedFieldKeepsItsStoredField) {
  folder->write(QStringLiteral("Cards/old.ini"), "[item1]\r\nFieldName=NoSuchColumn\r\n");
  services.CardStyle = QStringLiteral("old.ini");
  open();
  // A stored field the combo box does not offer leaves no entry selected. Saving must not
  // overwrite that field with an empty one.
  EXPECT_EQ(window->ComboBox[0]->currentIndex(), -1);
  ASSERT_TRUE(window->BitBtnSaveClick());
  EXPECT_EQ(stored(QStringLiteral("old.ini"), 0).fieldName, QStringLiteral("NoSuchColumn"));
}

TEST_P(CardDesignerTest, NamesThatAreEmptyOrLeaveCardsAreRefused) {
  open();
  const struct {
    const char* name;
    const char* message;
  } cases[] = {{"", "请输入名片文件名。"},
               {"   ", "请输入名片文件名。"},
               {"../escape.ini", "请保存在默认目录下。"},
               {"/tmp/escape.ini", "请保存在默认目录下。"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    window->ComboBoxLoad->setEditText(QString::fromLatin1(c.name));
    EXPECT_FALSE(window->BitBtnSaveClick());
    ASSERT_EQ(boxes.records().size(), 1);
    EXPECT_EQ(boxes.records()[0].text, S(c.message));
  }
  EXPECT_TRUE(services.Calls.isEmpty());
  EXPECT_EQ(services.CardStyle, QStringLiteral("default.ini"));
  // ../escape.ini from Cards/ would land in the folder root, so that is where its absence is
  // checked.
  EXPECT_FALSE(QFileInfo::exists(folder->filePath(QStringLiteral("escape.ini"))));
  EXPECT_TRUE(window->isVisible());

  // A preset name that leaves Cards/ is not read either.
  boxes.clear();
  folder->write(QStringLiteral("outside.ini"), "[item1]\r\nX=300\r\n");
  // Loading also refuses a name outside Cards/. The first line keeps x 40 from the shipped
  // default.ini rather than taking 300.
  window->ComboBoxLoad->setEditText(QStringLiteral("../outside.ini"));
  window->ComboBoxLoadClick();
  EXPECT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(window->SpinX[0]->value(), 40);
}

TEST_P(CardDesignerTest, PresetsLoadFromCards) {
  folder->write(QStringLiteral("Cards/b.ini"), "[item1]\r\nX=300\r\nHead=B\r\n");
  open();
  // Only files inside Cards/ are listed, so the count is b.ini plus default.ini, with b.ini first.
  EXPECT_EQ(window->ComboBoxLoad->count(), 2);
  EXPECT_EQ(window->ComboBoxLoad->itemText(0), QStringLiteral("b.ini"));
  window->ComboBoxLoad->setCurrentIndex(0);
  window->ComboBoxLoadClick();
  EXPECT_EQ(window->SpinX[0]->value(), 300);
  EXPECT_EQ(window->LView[0]->text(), S("B=条目一"));
  // A non-empty stored head turns the head box on.
  EXPECT_TRUE(window->CBox[0]->isChecked());
}

TEST_P(CardDesignerTest, SaveAsAppendsIniOnlyWhenMissingAndLeavesTheMainWindowAlone) {
  open();
  const struct {
    const char* answer;
    const char* written;
  } cases[] = {{"blue", "blue.ini"}, {"red.ini", "red.ini"}, {"Green.INI", "Green.INI"}, {"x.txt", "x.txt.ini"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    files.queueAnswer(cards(QString::fromLatin1(c.answer)));
    ASSERT_TRUE(window->BitBtnSaveAsClick());
    EXPECT_TRUE(QFileInfo::exists(cards(QString::fromLatin1(c.written))));
    EXPECT_EQ(window->ComboBoxLoad->currentText(), QString::fromLatin1(c.written));
  }
  EXPECT_FALSE(QFileInfo::exists(cards(QStringLiteral("red.ini.ini"))));
  // The file dialog is offered only .ini files and starts inside Cards/.
  EXPECT_EQ(files.records()[0].filter, QStringLiteral("Ini File(*.ini)"));
  EXPECT_TRUE(files.records()[0].fileName.startsWith(folder->filePath(QStringLiteral("Cards/"))));
  EXPECT_GE(window->ComboBoxLoad->findText(QStringLiteral("blue.ini")), 0);
  // Saving as writes the current, unedited layout, so row 1 equals the shipped defaults.
  EXPECT_EQ(stored(QStringLiteral("blue.ini"), 1), CardPageDefaults()[1]);
  EXPECT_TRUE(services.Calls.isEmpty());
  EXPECT_EQ(services.CardStyle, QStringLiteral("default.ini"));
  EXPECT_TRUE(window->isVisible());

  // Outside Cards/: refused with the hint, nothing written.
  files.queueAnswer(folder->filePath(QStringLiteral("elsewhere")));
  EXPECT_FALSE(window->BitBtnSaveAsClick());
  EXPECT_FALSE(QFileInfo::exists(folder->filePath(QStringLiteral("elsewhere.ini"))));
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].text, S("请保存在默认目录下。"));
  // Cancelled: nothing.
  EXPECT_FALSE(window->BitBtnSaveAsClick());
}

TEST_P(CardDesignerTest, APictureFromElsewhereIsCopiedIntoCards) {
  QTemporaryDir elsewhere;
  const QString picture = elsewhere.filePath(QStringLiteral("logo.jpg"));
  writeJpeg(picture, Qt::red);
  open();
  files.queueAnswer(picture);
  window->BitBtnChangeImageClick();
  // The picture dialog offers JPEG under two extensions, and bitmaps.
  EXPECT_EQ(files.records()[0].filter,
            QStringLiteral("JPEG Image File (*.jpg);;JPEG Image File (*.jpeg);;Bitmaps (*.bmp)"));
  EXPECT_TRUE(window->ImageCard->isVisibleTo(window));
  // JPEG compression turns the filled red into 254 rather than 255.
  EXPECT_EQ(window->ImageCard->pixmap().toImage().pixelColor(5, 5).red(), 254);
  window->ComboBoxLoad->setEditText(QStringLiteral("logo.ini"));
  ASSERT_TRUE(window->BitBtnSaveClick());
  // A picture from outside is copied into Cards/, and the layout stores only its bare name.
  EXPECT_EQ(storedImage(QStringLiteral("logo.ini")), QStringLiteral("logo.jpg"));
  EXPECT_TRUE(QFileInfo::exists(cards(QStringLiteral("logo.jpg"))));
}

TEST_P(CardDesignerTest, ADifferentPictureOfTheSameNameIsCopiedUnderANewName) {
  QTemporaryDir elsewhere;
  const QString picture = elsewhere.filePath(QStringLiteral("default.jpg"));
  writeJpeg(picture, Qt::green);
  open();
  files.queueAnswer(picture);
  window->BitBtnChangeImageClick();
  files.queueAnswer(cards(QStringLiteral("green")));
  ASSERT_TRUE(window->BitBtnSaveAsClick());
  // The chosen default.jpg differs from the shipped one, so the copy gets the name default(1).jpg
  // instead of replacing it.
  EXPECT_EQ(storedImage(QStringLiteral("green.ini")), QStringLiteral("default(1).jpg"));
  // The shipped picture is untouched.
  EXPECT_EQ(QImage(cards(QStringLiteral("default.jpg"))).size(), QSize(445, 225));
  EXPECT_EQ(QImage(cards(QStringLiteral("default(1).jpg"))).size(), QSize(60, 30));
}

TEST_P(CardDesignerTest, AnUnreadablePictureHidesThePreviewPicture) {
  QTemporaryDir elsewhere;
  const QString broken = elsewhere.filePath(QStringLiteral("broken.jpg"));
  QFile f(broken);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a picture");
  f.close();
  open();
  files.queueAnswer(broken);
  window->BitBtnChangeImageClick();
  // A file that does not load as an image hides the picture rather than raising a message box.
  EXPECT_FALSE(window->ImageCard->isVisibleTo(window));
  EXPECT_TRUE(boxes.records().isEmpty());
}

TEST_P(CardDesignerTest, ALayoutNameLeavingCardsOpensTheDefaults) {
  folder->write(QStringLiteral("evil.ini"), "[item1]\r\nX=300\r\n");
  // A layout name from the main window that leads outside Cards/ is not read. The dialog opens on
  // designer defaults: x 10 and the line enabled, not 300.
  services.CardStyle = QStringLiteral("../evil.ini");
  open();
  EXPECT_EQ(window->SpinX[0]->value(), 10);
  EXPECT_TRUE(window->CheckBox[0]->isChecked());
}

// Repeats every CardDesignerTest case for each installed engine.
VM_INSTANTIATE_ENGINE_TEST(CardDesignerTest);

}  // namespace
