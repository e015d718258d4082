// The tool-bar layout in a Registry store of its own: saved, read back,
// ignored when unreadable, cleared, and failures reported.
#include "mainwindow/frame/ToolBarLayout.h"
#include "platform/files/Registry.h"
#include "tests/support/FailingWrites.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vm;

// Round trip for form "Fmain": the theme goes under ToolBarsKey\Theme as value "Theme", and the
// form's own states go under ToolBarsKey\Fmain, so that key must have at least one value name.
TEST(ToolBarLayout, SaveReadAndClear) {
  QTemporaryDir dir;
  Registry registry(dir.path());
  // The explicit length 13 keeps the leading NUL and the 0xff byte in the array, so the read-back
  // comparison shows that binary state bytes survive the string store unchanged.
  const QByteArray main("\x00\xffmain state\n", 13);
  const QByteArray left("left");
  QString error;
  ASSERT_TRUE(SaveToolBarLayout(registry, QStringLiteral("Fmain"), QStringLiteral("Nexos3"), main, left, &error))
      << error.toStdString();
  EXPECT_EQ(registry.readString(ToolBarsKey + QStringLiteral("\\Theme"), QStringLiteral("Theme")),
            QStringLiteral("Nexos3"));
  EXPECT_FALSE(registry.valueNames(ToolBarsKey + QStringLiteral("\\Fmain")).isEmpty());

  // A second Registry on the same folder shows the values come back from the store, not from the
  // first object.
  ToolBarLayoutState read = ReadToolBarLayout(Registry(dir.path()), QStringLiteral("Fmain"));
  EXPECT_EQ(read.theme, QStringLiteral("Nexos3"));
  EXPECT_EQ(read.mainState, main);
  EXPECT_EQ(read.leftState, left);
  // States are kept per form, so a form that was never saved reads back with an empty (false) main
  // state.
  EXPECT_FALSE(ReadToolBarLayout(registry, QStringLiteral("Other")).mainState) << "kept per form";

  // Without a theme the stored one stays.
  ASSERT_TRUE(SaveToolBarLayout(registry, QStringLiteral("Fmain"), QString(), left, main));
  // The second save passed an empty theme and swapped states; the states change ("left" is now the
  // main state) while "Nexos3" stays.
  read = ReadToolBarLayout(registry, QStringLiteral("Fmain"));
  EXPECT_EQ(read.theme, QStringLiteral("Nexos3"));
  EXPECT_EQ(read.mainState, left);

  // Clearing removes the theme and every form's states, so all three fields below read back empty.
  ASSERT_TRUE(ClearToolBarLayout(registry, &error)) << error.toStdString();
  read = ReadToolBarLayout(registry, QStringLiteral("Fmain"));
  EXPECT_TRUE(read.theme.isEmpty());
  EXPECT_FALSE(read.mainState);
  EXPECT_FALSE(read.leftState);
  // Cleared, then saved again in the same run: stored again.
  ASSERT_TRUE(SaveToolBarLayout(registry, QStringLiteral("Fmain"), QStringLiteral("Dream"), main, left));
  // A clear does not block later saves: the new state is stored and read back.
  EXPECT_EQ(ReadToolBarLayout(registry, QStringLiteral("Fmain")).mainState, main);
}

TEST(ToolBarLayout, UnreadableStatesAreIgnored) {
  QTemporaryDir dir;
  Registry registry(dir.path());
  const QString key = ToolBarsKey + QStringLiteral("\\Fmain");
  // A value that cannot be decoded and an empty value must both read back as absent states rather
  // than as garbage or an empty array.
  ASSERT_TRUE(registry.writeString(key, QStringLiteral("State"), QStringLiteral("not*base64!")));
  ASSERT_TRUE(registry.writeString(key, QStringLiteral("LeftState"), QString()));
  const ToolBarLayoutState read = ReadToolBarLayout(registry, QStringLiteral("Fmain"));
  EXPECT_FALSE(read.mainState);
  EXPECT_FALSE(read.leftState);
}

TEST(ToolBarLayout, StoreThatCannotBeWrittenIsReported) {
  QTemporaryDir dir;
  // A plain file named "file" means the store folder "file/sub" can never be created, so the save
  // must fail and fill the error text.
  QFile blocker(dir.filePath(QStringLiteral("file")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  Registry registry(dir.filePath(QStringLiteral("file/sub")));
  QString error;
  EXPECT_FALSE(SaveToolBarLayout(registry, QStringLiteral("Fmain"), QStringLiteral("Dream"), "a", "b", &error));
  EXPECT_FALSE(error.isEmpty());
}

TEST(ToolBarLayout, ClearThatCannotBeWrittenIsReportedAndKeepsTheLayout) {
  QTemporaryDir dir;
  Registry registry(dir.path());
  ASSERT_TRUE(SaveToolBarLayout(registry, QStringLiteral("Fmain"), QStringLiteral("Dream"), "a", "b"));
  // An unrelated key exists in the store while the clear fails.
  ASSERT_TRUE(registry.writeString(QStringLiteral("software\\Other"), QStringLiteral("Keep"), QStringLiteral("1")));
  QString error;
  {
    // Writes fail only while this object lives; the block's end restores them, so the read below
    // sees the store as the failed clear left it.
    vmtest::FailingWrites full;
    ASSERT_TRUE(full.active());
    EXPECT_FALSE(ClearToolBarLayout(registry, &error));
  }
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(ReadToolBarLayout(registry, QStringLiteral("Fmain")).theme, QStringLiteral("Dream"));
}
