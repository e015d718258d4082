// Autostart, shell folders, sound requests, reminder intervals, drop-down
// placement and the grid texts.
#include "core/app/ProgramOptions.h"
#include "platform/files/Registry.h"
#include "platform/system/SystemHelpers.h"
#include "platform/ui/GridStrings.h"
#include "platform/ui/PlaceUnderEdit.h"
#include "platform/ui/Sound.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vm;

// Lets gtest show a QString in a failure message as quoted text instead of raw bytes.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Any index outside 0 to 6 gives 5 minutes, the value of index 1, while minutes not in the table,
// such as 45 or 0, map to index -1.
TEST(Intervals, IndexAndMinutesBothWays) {
  const int minutes[] = {1, 5, 10, 15, 20, 30, 60};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(IntervalIndexToMinutes(i), minutes[i]);
    EXPECT_EQ(MinutesToIntervalIndex(minutes[i]), i);
  }
  EXPECT_EQ(IntervalIndexToMinutes(-1), 5);
  EXPECT_EQ(IntervalIndexToMinutes(7), 5);
  EXPECT_EQ(MinutesToIntervalIndex(45), -1);
  EXPECT_EQ(MinutesToIntervalIndex(0), -1);
}

class Autostart : public ::testing::Test {
 protected:
  // Each test writes its autostart entries into its own temporary folder. TearDown sets the
  // override back to an empty path, so later tests are not sent to a deleted folder.
  void SetUp() override { SetAutostartFolderOverride(m_dir.path()); }
  void TearDown() override { SetAutostartFolderOverride({}); }
  QTemporaryDir m_dir;
};

TEST_F(Autostart, OnOffAndOffWhenAbsent) {
  // Switching off with no entry present still succeeds and creates nothing.
  EXPECT_TRUE(SetAutoStart(false, "vomarkcrm", QString()));  // nothing to remove
  EXPECT_FALSE(IsAutoStart("vomarkcrm"));
  EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Files).isEmpty());

  QTemporaryDir prog;
  QFile exe(prog.filePath("vomarkcrm"));
  ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
  exe.close();
  // The program file exists without the .exe suffix. The entry written for the .exe path names
  // that existing file instead, as the two contains checks below show.
  EXPECT_TRUE(SetAutoStart(true, "vomarkcrm", prog.filePath("vomarkcrm.exe")));
  EXPECT_TRUE(IsAutoStart("vomarkcrm"));
  QFile entry(m_dir.filePath("vomarkcrm.desktop"));
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  const QByteArray text = entry.readAll();
  EXPECT_TRUE(text.contains(prog.filePath("vomarkcrm").toUtf8())) << text.toStdString();
  EXPECT_FALSE(text.contains("vomarkcrm.exe"));

  EXPECT_TRUE(SetAutoStart(false, "vomarkcrm", QString()));
  EXPECT_FALSE(IsAutoStart("vomarkcrm"));
  // SetAutoStart returns false for a name containing a parent-folder step.
  EXPECT_FALSE(SetAutoStart(true, "../evil", prog.filePath("vomarkcrm")));
}

TEST(ShellFolders, KnownNamesGiveAFolderOthersNothing) {
  const QString documents = GetShellFolder("Personal");
  EXPECT_FALSE(documents.isEmpty());
  EXPECT_FALSE(documents.endsWith('/'));
  // Folder names match without regard to case and come without a trailing slash; an unknown name
  // gives an empty string.
  EXPECT_EQ(GetShellFolder("personal"), documents);
  EXPECT_FALSE(GetShellFolder("Desktop").isEmpty());
  EXPECT_TRUE(GetShellFolder("No Such Folder").isEmpty());
}

TEST(Sound, RequestsOfExistingFilesAreRecorded) {
  QTemporaryDir dir;
  QDir().mkpath(dir.filePath("sound"));
  QFile wav(dir.filePath("sound/remind.wav"));
  ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
  wav.write("RIFF");
  wav.close();
  // While hook lives, played() lists each accepted request. Only the two calls naming the existing
  // file appear, and the one written with backslashes is recorded with forward slashes, equal to
  // the first.
  SoundHook hook;
  EXPECT_TRUE(PlayWaveFile(dir.filePath("sound/remind.wav")));
  EXPECT_TRUE(PlayWaveFile(dir.path() + "\\sound\\remind.wav"));
  EXPECT_FALSE(PlayWaveFile(dir.filePath("sound/missing.wav")));
  EXPECT_FALSE(PlayWaveFile(QString()));
  ASSERT_EQ(hook.played().size(), 2);
  EXPECT_EQ(hook.played()[0], dir.filePath("sound/remind.wav"));
  EXPECT_EQ(hook.played()[1], dir.filePath("sound/remind.wav"));
}

TEST(OnlineState, OverrideAndSystemAnswer) {
  // The override forces the answer either way; std::nullopt hands it back to the system.
  SetInternetConnectedOverride(true);
  EXPECT_TRUE(IsInternetConnected());
  SetInternetConnectedOverride(false);
  EXPECT_FALSE(IsInternetConnected());
  SetInternetConnectedOverride(std::nullopt);
  IsInternetConnected();  // the system's answer, whatever it is, comes back without hanging
}

// ---- drop-down placement ----

struct PlaceCase {
  const char* name;
  QRect form;  // only the size counts
  // edit is the edit's global top-left and editHeight its height; expected is the form's rectangle
  // after placement.
  QPoint edit;
  int editHeight;
  QRect expected;
};
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class PlaceUnderEdit : public ::testing::TestWithParam<PlaceCase> {};

// Each case is placed in a 1024 by 768 work area, and the form goes 1 pixel under the edit: an
// edit at y 100 of height 20 puts it at 121. It is pushed left to fit (900 + 200 overflows, giving
// 824) and narrowed to the area's width. It moves above when there is more room there, and it is
// shortened to the room on the chosen side: 700 high at y 600 becomes 600 above, and at y 100
// becomes 647 below.
TEST_P(PlaceUnderEdit, StaysInTheWorkArea) {
  const PlaceCase& c = GetParam();
  const QRect work(0, 0, 1024, 768);
  EXPECT_EQ(PlaceRectUnderEdit(c.form, c.edit, c.editHeight, work), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlaceUnderEdit,
    ::testing::Values(PlaceCase{"BelowTheEdit", {0, 0, 200, 100}, {100, 100}, 20, {100, 121, 200, 100}},
                      PlaceCase{"PushedLeftAtTheRightEdge", {0, 0, 200, 100}, {900, 100}, 20, {824, 121, 200, 100}},
                      PlaceCase{"NarrowedToTheWorkArea", {0, 0, 2000, 100}, {50, 100}, 20, {0, 121, 1024, 100}},
                      PlaceCase{"AboveWhenMoreRoomThere", {0, 0, 200, 300}, {100, 600}, 20, {100, 300, 200, 300}},
                      PlaceCase{"ShortenedAboveTheTop", {0, 0, 200, 700}, {100, 600}, 20, {100, 0, 200, 600}},
                      PlaceCase{
                          "ShortenedBelowWhenLessRoomAbove", {0, 0, 200, 700}, {100, 100}, 20, {100, 121, 200, 647}}),
    [](const auto& info) { return std::string(info.param.name); });

// With a real, shown window, the drop-down's top-left lands at the edit's global top-left plus the
// edit's height and 1, and its size is left as set.
TEST(PlaceFormUnderEdit, PlacesARealWindowUnderItsEdit) {
  QWidget host;
  host.setGeometry(50, 50, 300, 100);
  auto* edit = new QLineEdit(&host);
  edit->setGeometry(10, 10, 150, 24);
  host.show();
  QWidget dropDown(nullptr, Qt::Popup);
  dropDown.resize(190, 45);
  PlaceFormUnderEdit(&dropDown, edit);
  const QPoint editTopLeft = edit->mapToGlobal(QPoint(0, 0));
  EXPECT_EQ(dropDown.geometry().topLeft(), QPoint(editTopLeft.x(), editTopLeft.y() + 24 + 1));
  EXPECT_EQ(dropDown.size(), QSize(190, 45));
}

// ---- grid texts ----

TEST(GridStrings, EnglishUntilLocalizedThenChinese) {
  // Fails if anything earlier in the same process already localized the grid texts. Before
  // localizing, GridText returns the English with its & removed.
  ASSERT_FALSE(GridStringsLocalized());
  EXPECT_EQ(GridText(GridTextGroup::HeaderMenu, "Sort &Ascending"), QStringLiteral("Sort Ascending"));
  LocalizeGridStrings();
  // The second call must leave the table as the first left it.
  LocalizeGridStrings();  // once is enough
  struct Case {
    GridTextGroup group;
    const char* english;
    QString chinese;
  };
  // The same English can have different Chinese per group, as the Delete record?, OK and Save
  // As... rows show; text not in the table comes back as given.
  for (const Case& c : {
           Case{GridTextGroup::HeaderMenu, "Sort &Ascending", QStringLiteral("升序")},
           Case{GridTextGroup::HeaderMenu, "None (summary)", QStringLiteral("无")},
           Case{GridTextGroup::GridMessage, "Delete record?", QStringLiteral("你确信要删除记录吗？此操作不可恢复!")},
           Case{GridTextGroup::Navigator, "Delete record?", QStringLiteral("删除记录？")},
           Case{GridTextGroup::FilterOperator, "%s for %s is %s", QStringLiteral("%s 对于 %s 是 %s")},
           Case{GridTextGroup::FilterBuilder, "<root>", QStringLiteral("<根>")},
           Case{GridTextGroup::FilterBuilder, "OK", QStringLiteral("确定")},
           Case{GridTextGroup::DateEditor, "OK", QStringLiteral("确认")},
           Case{GridTextGroup::EditorMenu, "Save As...", QStringLiteral(" 导出")},
           Case{GridTextGroup::FilterBuilder, "Save As...", QStringLiteral("另存为...")},
           Case{GridTextGroup::GridMessage, "No data to display", QStringLiteral("没有数据供显示")},
           Case{GridTextGroup::HeaderMenu, "Not in the table", QStringLiteral("Not in the table")},
       })
    EXPECT_EQ(GridText(c.group, c.english), c.chinese) << c.english;

  // Every text once per group, none left untranslated.
  for (const GridString& s : GridStrings()) {
    EXPECT_FALSE(s.chinese.isEmpty()) << s.english.toStdString();
    EXPECT_FALSE(s.chinese.contains('&')) << s.english.toStdString();
  }

  // Qt's own line-edit menu speaks the same words.
  QLineEdit edit;
  // createStandardContextMenu hands the new menu to the caller, so the unique_ptr deletes it.
  std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  QStringList texts;
  // The section before the first tab drops the shortcut text that Qt places after a tab in menu
  // entries.
  for (QAction* a : menu->actions()) texts << a->text().section(QLatin1Char('\t'), 0, 0);  // no shortcut
  // Localizing also changes Qt's own line-edit context menu, where the cut and paste entries must
  // appear in Chinese.
  EXPECT_TRUE(texts.contains(QStringLiteral("剪切"))) << texts.join('|').toStdString();
  EXPECT_TRUE(texts.contains(QStringLiteral("粘贴"))) << texts.join('|').toStdString();
}

}  // namespace
