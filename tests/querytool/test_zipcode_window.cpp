// The query tool's window, driven headless through its own widgets on small
// side files; prompts are answered by the message-box hook.
#include "SideFileFixture.h"

#include "platform/ui/MessageBox.h"
#include "querytool/zipcode.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace vm {
namespace {

using test::SideFileFolder;

// Key presses for every character; QTest knows keys for ASCII only, so
// other characters arrive as key events that carry just their text.
void typeInto(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() < 0x80) {
      QTest::keyClick(widget, char(c.unicode()));
    } else {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QApplication::sendEvent(widget, &press);
      QApplication::sendEvent(widget, &release);
    }
  }
}

class ZipcodeWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = std::make_unique<SideFileFolder>();
    makeWindow();
  }
  void TearDown() override {
    m_form.reset();
    m_folder.reset();
  }

  void makeWindow() {
    m_tester.reset();
    m_form.reset();
    m_form = std::make_unique<TfrmZipcode>();
    m_tester =
        std::make_unique<QAbstractItemModelTester>(m_form->Qry, QAbstractItemModelTester::FailureReportingMode::Fatal);
    m_form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_form.get()));
  }

  // Types the text into the box and presses the find button.
  void search(const QString& text) {
    m_form->edtFind->clear();
    typeInto(m_form->edtFind, text);
    ASSERT_EQ(m_form->edtFind->text(), text);
    QTest::mouseClick(m_form->btnFind, Qt::LeftButton);
  }

  QStringList gridColumn(int column) const {
    QStringList values;
    for (int row = 0; row < m_form->Qry->rowCount(); ++row) values << m_form->Qry->index(row, column).data().toString();
    return values;
  }

  bool gridShown() const { return m_form->DBGrid1->isVisible() && !m_form->PanelMob->isVisible(); }
  bool mobileShown() const { return !m_form->DBGrid1->isVisible() && m_form->PanelMob->isVisible(); }

  void saveGrab(const char* name) const {
    const QString dir = qEnvironmentVariable("VM_GRAB_DIR");
    if (!dir.isEmpty()) m_form->grab().save(dir + u'/' + QString::fromLatin1(name) + QStringLiteral(".png"));
  }

  MessageBoxHook m_boxes;
  std::unique_ptr<SideFileFolder> m_folder;
  std::unique_ptr<TfrmZipcode> m_form;
  std::unique_ptr<QAbstractItemModelTester> m_tester;
};

TEST_F(ZipcodeWindow, StartsEmptyWithItsCaptionsAndColumns) {
  EXPECT_FALSE(m_form->endRequested());
  EXPECT_TRUE(m_boxes.records().isEmpty());
  EXPECT_EQ(m_form->windowTitle(), QStringLiteral("远川查询工具 V1.41"));
  EXPECT_EQ(m_form->size(), QSize(479, 412));
  EXPECT_EQ(m_form->Label9->text(), QStringLiteral("邮编查询  手机查询"));
  EXPECT_EQ(m_form->Label2->text(), QStringLiteral("模糊条件："));
  EXPECT_EQ(m_form->btnFind->text(), QStringLiteral("查找(&F)"));
  EXPECT_EQ(m_form->btnFind->toolTip(), QStringLiteral("开始查询"));
  EXPECT_TRUE(m_form->edtFind->toolTip().startsWith(QStringLiteral("查询的条件，如查0595是某地方的区号，输入0595\n")));
  EXPECT_EQ(m_form->Qry->rowCount(), 0);
  EXPECT_FALSE(m_form->Qry->isOpen());
  EXPECT_TRUE(gridShown());
  EXPECT_TRUE(m_form->edtFind->hasFocus());

  const char* titles[] = {"简称", "省份", "区域", "城市", "电话区号", "邮政编码"};
  const int widths[] = {40, 80, 75, 90, 80, 90};
  ASSERT_EQ(m_form->Qry->columnCount(), 6);
  for (int c = 0; c < 6; ++c) {
    EXPECT_EQ(m_form->Qry->headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(titles[c]));
    EXPECT_EQ(m_form->DBGrid1->columnWidth(c), widths[c]);
  }
  saveGrab("vofind-start");
}

TEST_F(ZipcodeWindow, EmptyOrBlankTextListsEverythingByProvince) {
  for (const QString& text : {QString(), QStringLiteral("   ")}) {
    search(QStringLiteral("0571"));  // whatever the previous search was
    search(text);
    EXPECT_EQ(m_form->Qry->rowCount(), int(std::size(test::kCityRows))) << text.toStdString();
    const QStringList provinces = gridColumn(1);
    QStringList sorted = provinces;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(provinces, sorted);
    EXPECT_TRUE(gridShown());
  }
  EXPECT_TRUE(m_boxes.records().isEmpty());
  saveGrab("vofind-all");
}

TEST_F(ZipcodeWindow, FindsAreaCodesAndNames) {
  search(QStringLiteral("0571"));
  EXPECT_EQ(gridColumn(3), (QStringList{"杭州市", "西湖区", "上城区"}));
  EXPECT_EQ(gridColumn(4), (QStringList{"0571", "0571", "0571"}));

  search(QStringLiteral("杭州"));
  ASSERT_EQ(m_form->Qry->rowCount(), 1);
  const QStringList row{"浙", "浙江省", "杭州市", "杭州市", "0571", "310000"};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(m_form->Qry->index(0, c).data().toString(), row[c]);
  EXPECT_EQ(m_form->Qry->index(0, 0).data(Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignCenter);

  search(QStringLiteral("138001"));  // six digits: a fuzzy search
  EXPECT_TRUE(gridShown());
  ASSERT_EQ(m_boxes.records().size(), 1);
  EXPECT_EQ(m_boxes.records().first().text, QStringLiteral("找不到符合 138001 的记录!"));
}

TEST_F(ZipcodeWindow, EnterInTheBoxRunsTheSearch) {
  typeInto(m_form->edtFind, QStringLiteral("泉州"));
  QTest::keyClick(m_form->edtFind, Qt::Key_Return);
  EXPECT_EQ(gridColumn(3), QStringList{"泉州市"});
  QTest::keyClicks(m_form->edtFind, QStringLiteral("x"));  // "泉州x"
  QTest::keyClick(m_form->edtFind, Qt::Key_Enter);
  EXPECT_EQ(m_form->Qry->rowCount(), 0);
  EXPECT_EQ(m_boxes.records().size(), 1);
}

TEST_F(ZipcodeWindow, NoMatchSaysSoWithTheTextAsTyped) {
  m_form->edtFind->setFocus();
  search(QStringLiteral(" 杭州"));  // the blank stays part of the pattern
  ASSERT_EQ(m_boxes.records().size(), 1);
  const MessageBoxRecord& box = m_boxes.records().first();
  EXPECT_EQ(box.text, QStringLiteral("找不到符合  杭州 的记录!"));
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  EXPECT_EQ(m_form->Qry->rowCount(), 0);
  EXPECT_TRUE(gridShown());
  EXPECT_TRUE(m_form->edtFind->hasFocus());
}

TEST_F(ZipcodeWindow, QuotesAndWildcardsAreSearchedForThemselves) {
  for (const char* text : {"\"", "'", "\\", "1_0"}) {
    m_boxes.clear();
    search(QString::fromUtf8(text));
    EXPECT_EQ(m_form->Qry->rowCount(), 0) << text;
    ASSERT_EQ(m_boxes.records().size(), 1) << text;
    EXPECT_EQ(m_boxes.records().first().text,
              QStringLiteral("找不到符合 ") + QString::fromUtf8(text) + QStringLiteral(" 的记录!"));
  }
  m_boxes.clear();
  search(QStringLiteral("%"));
  EXPECT_EQ(gridColumn(3), QStringList{"Central"});
  search(QStringLiteral("hong"));
  EXPECT_EQ(gridColumn(3), QStringList{"Central"});
  EXPECT_TRUE(m_boxes.records().isEmpty());
}

TEST_F(ZipcodeWindow, MobileNumberShowsRegionAndCardType) {
  search(QStringLiteral("13800138000"));
  EXPECT_TRUE(mobileShown());
  EXPECT_EQ(m_form->MobCityEdit->text(), QStringLiteral("城 市 : 北京 北京"));
  EXPECT_EQ(m_form->MobClassEdit->text(), QStringLiteral("卡 型 : 中国移动"));
  EXPECT_EQ(m_form->Qry->rowCount(), 0);
  saveGrab("vofind-mobile");

  search(QStringLiteral("1890571"));  // seven digits starting with 1: a mobile lookup too
  EXPECT_TRUE(mobileShown());
  EXPECT_EQ(m_form->MobCityEdit->text(), QStringLiteral("城 市 : 浙江 杭州"));
  EXPECT_EQ(m_form->MobClassEdit->text(), QStringLiteral("卡 型 : 中国电信"));

  search(QStringLiteral("13905951234  "));  // trailing blanks are trimmed
  EXPECT_EQ(m_form->MobCityEdit->text(), QStringLiteral("城 市 : 福建 泉州"));

  search(QStringLiteral("杭州"));  // a name search brings the grid back
  EXPECT_TRUE(gridShown());
  EXPECT_TRUE(m_boxes.records().isEmpty());
}

TEST_F(ZipcodeWindow, UnknownBlockSaysNoRecord) {
  search(QStringLiteral("13800138000"));
  search(QStringLiteral("19900000000"));
  EXPECT_TRUE(mobileShown());
  EXPECT_EQ(m_form->MobCityEdit->text(), QStringLiteral("无此记录"));
  EXPECT_EQ(m_form->MobClassEdit->text(), QString());
  EXPECT_TRUE(m_boxes.records().isEmpty());
  saveGrab("vofind-unknown");
}

TEST_F(ZipcodeWindow, ALeadingBlankIsNeverAMobileLookup) {
  search(QStringLiteral(" 13800138000"));
  EXPECT_TRUE(gridShown());
  ASSERT_EQ(m_boxes.records().size(), 1);
  EXPECT_EQ(m_boxes.records().first().text, QStringLiteral("找不到符合  13800138000 的记录!"));
}

TEST_F(ZipcodeWindow, PrefixThatIsNotANumberIsADatabaseError) {
  search(QStringLiteral("13800138000"));
  search(QStringLiteral("138abcd0000"));
  ASSERT_EQ(m_boxes.records().size(), 1);
  const MessageBoxRecord& box = m_boxes.records().first();
  EXPECT_EQ(box.title, QStringLiteral("远川查询小工具"));
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  EXPECT_TRUE(box.text.contains(QStringLiteral("138abcd")));
  // The window stays as the failed step left it; the next search starts afresh.
  EXPECT_TRUE(mobileShown());
  EXPECT_EQ(m_form->MobCityEdit->text(), QStringLiteral("城 市 : 北京 北京"));
  search(QStringLiteral("0595"));
  EXPECT_TRUE(gridShown());
  EXPECT_EQ(gridColumn(3), (QStringList{"泉州市", "晋江市"}));
}

TEST_F(ZipcodeWindow, WrongPasswordSettingRefusesTheMobileFile) {
  m_folder->writeConfig("[SideFiles]\r\nPassword=guess\r\n");
  makeWindow();
  search(QStringLiteral("13800138000"));
  ASSERT_EQ(m_boxes.records().size(), 1);
  EXPECT_EQ(m_boxes.records().first().text, QStringLiteral("不是有效的密码。"));
  search(QStringLiteral("0571"));  // city.dat has no lock
  EXPECT_EQ(m_form->Qry->rowCount(), 3);
  EXPECT_EQ(m_boxes.records().size(), 1);
}

TEST_F(ZipcodeWindow, EveryOtherRecordIsBanded) {
  search(QString());
  ASSERT_GE(m_form->Qry->rowCount(), 4);
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 6; ++column) {
      const QModelIndex index = m_form->Qry->index(row, column);
      const QVariant background = index.data(Qt::BackgroundRole);
      if (row % 2 == 0) {
        EXPECT_FALSE(background.isValid()) << row;  // first, third, ...: the window colour
      } else {
        EXPECT_EQ(background.value<QBrush>().color(), QColor(217, 232, 240)) << row;
      }
      EXPECT_EQ(index.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::black));
    }
  }
  // And the painted grid shows the band colour.
  const QImage image = m_form->DBGrid1->viewport()->grab().toImage();
  const int secondRowY = m_form->DBGrid1->rowViewportPosition(1) + 2;
  EXPECT_EQ(image.pixelColor(3, secondRowY), QColor(217, 232, 240));
}

TEST_F(ZipcodeWindow, ClosingClosesTheQueries) {
  search(QStringLiteral("0571"));
  ASSERT_TRUE(m_form->Qry->isOpen());
  EXPECT_TRUE(m_form->close());
  EXPECT_FALSE(m_form->Qry->isOpen());
  // The files are free: they can be replaced at once.
  EXPECT_TRUE(QFile::remove(m_folder->cityPath()));
}

// ------------------------------------------------------- missing files

struct MissingCase {
  bool city;
  bool mobile;
  int warnings;
};

TEST(ZipcodeWindowStart, MissingFilesAreReportedAndEndTheProgram) {
  const MissingCase cases[] = {{true, true, 0}, {false, true, 1}, {true, false, 1}, {false, false, 2}};
  for (const MissingCase& c : cases) {
    SideFileFolder folder(c.city, c.mobile);
    MessageBoxHook boxes;
    TfrmZipcode form;
    EXPECT_EQ(form.endRequested(), c.warnings > 0);
    ASSERT_EQ(boxes.records().size(), c.warnings);
    for (const MessageBoxRecord& box : boxes.records()) {
      EXPECT_EQ(box.text, QStringLiteral("数据库文件没找到！"));
      EXPECT_EQ(box.title, QStringLiteral("警告"));
      EXPECT_EQ(box.icon, QMessageBox::Warning);
      EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
  }
}

}  // namespace
}  // namespace vm
