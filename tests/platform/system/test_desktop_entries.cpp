// The desktop's default applications and their commands, read from a
// desktop's settings laid out in a temporary folder.
#include "platform/system/DesktopEntries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vm;

namespace {

// Points every XDG variable and PATH into a temporary folder so lookups see only the files a test
// writes there, and puts them back afterwards.
class DesktopEntriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    // Whether each variable was set is saved with its value, so TearDown can unset the ones that
    // were unset before.
    for (const char* v : kVariables) m_saved.append({v, qgetenv(v), qEnvironmentVariableIsSet(v)});
    qputenv("XDG_CONFIG_HOME", path("config").toLocal8Bit());
    qputenv("XDG_CONFIG_DIRS", path("etc-xdg").toLocal8Bit());
    qputenv("XDG_DATA_HOME", path("local").toLocal8Bit());
    // Two data folders, usr-local searched before usr.
    qputenv("XDG_DATA_DIRS", (path("usr-local") + ':' + path("usr")).toLocal8Bit());
    // Only programs made with program() can be found on PATH.
    qputenv("PATH", path("bin").toLocal8Bit());
    // With no current desktop, desktop-specific lists are skipped until a test sets one.
    qunsetenv("XDG_CURRENT_DESKTOP");
  }
  void TearDown() override {
    for (const auto& s : m_saved)
      if (s.set)
        qputenv(s.name, s.value);
      else
        qunsetenv(s.name);
  }
  QString path(const QString& relative) const { return m_dir.filePath(relative); }
  // Creates the parent folders first; the file is closed when f goes out of scope.
  void write(const QString& relative, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path(relative)).absolutePath());
    QFile f(path(relative));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  // An executable script readable and runnable by its owner, so PATH lookup finds it.
  void program(const QString& name) {
    write(QStringLiteral("bin/") + name, "#!/bin/sh\n");
    QFile::setPermissions(path(QStringLiteral("bin/") + name), QFile::ReadOwner | QFile::ExeOwner);
  }
  // A second group with a different Exec follows the Desktop Entry group, so reading the wrong
  // group would give the wrong command.
  void entry(const QString& relative, const QByteArray& exec, const QByteArray& extra = {}) {
    write(relative, "[Desktop Entry]\nType=Application\nName=X\nExec=" + exec + "\n" + extra + "[Other]\nExec=wrong\n");
  }

  static constexpr const char* kVariables[] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME",
                                               "XDG_DATA_DIRS",   "PATH",            "XDG_CURRENT_DESKTOP"};
  struct Saved {
    const char* name;
    QByteArray value;
    bool set;
  };
  QList<Saved> m_saved;
  QTemporaryDir m_dir;
};

// Field codes such as %U, %F, %c, %i and %k are dropped, even from inside a word; %% becomes %;
// double quotes group a word and a backslash escapes inside them; runs of spaces separate words.
// An unknown code, an unclosed quote, or nothing left after dropping codes is refused.
TEST(DesktopExec, SplitAsTheEntryFormatHasIt) {
  const struct {
    const char* exec;
    QStringList words;  // empty: refused
  } cases[] = {
      {"gnome-text-editor %U", {QStringLiteral("gnome-text-editor")}},
      {"/usr/bin/kate -b %U", {QStringLiteral("/usr/bin/kate"), QStringLiteral("-b")}},
      {"\"/opt/My Editor/edit\" --new-window %F",
       {QStringLiteral("/opt/My Editor/edit"), QStringLiteral("--new-window")}},
      {"sh -c \"echo \\\"hi\\\" 100%%\"", {QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("echo \"hi\" 100%")}},
      {"edit  --title=%c %i %k", {QStringLiteral("edit"), QStringLiteral("--title=")}},
      {"edit \"unclosed", {}},
      {"edit %z", {}},
      {"%U", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exec);
    QStringList words;
    // The split must succeed exactly when words are expected.
    EXPECT_EQ(SplitDesktopExec(QString::fromUtf8(c.exec), &words), !c.words.isEmpty());
    if (!c.words.isEmpty()) EXPECT_EQ(words, c.words);
  }
}

// The lists in the order the desktop reads them: the user's before the
// system's, the current desktop's own before the common one; an id once.
TEST_F(DesktopEntriesTest, DefaultsComeInTheDesktopsOrder) {
  // No lists yet, so no defaults.
  EXPECT_TRUE(DefaultApplicationsFor(QStringLiteral("text/plain")).isEmpty());
  write(QStringLiteral("usr/applications/mimeapps.list"), "[Default Applications]\ntext/plain=common.desktop\n");
  write(QStringLiteral("usr/applications/gnome-mimeapps.list"),
        "[Default Applications]\ntext/plain=gnome.desktop;common.desktop;\n");
  // Added Associations are not defaults, and spaces around '=' are accepted.
  write(QStringLiteral("config/mimeapps.list"),
        "[Added Associations]\ntext/plain=added.desktop\n[Default Applications]\ntext/html=web.desktop\n"
        "text/plain = mine.desktop\n");
  // Without a current desktop the gnome list is ignored; the user's list comes first, and
  // common.desktop appears once.
  EXPECT_EQ(DefaultApplicationsFor(QStringLiteral("text/plain")),
            (QStringList{QStringLiteral("mine.desktop"), QStringLiteral("common.desktop")}));
  qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
  // The desktop names are split on ':' and lowercased.
  EXPECT_EQ(CurrentDesktops(), (QStringList{QStringLiteral("ubuntu"), QStringLiteral("gnome")}));
  EXPECT_EQ(DefaultApplicationsFor(QStringLiteral("text/plain")),
            (QStringList{QStringLiteral("mine.desktop"), QStringLiteral("gnome.desktop"), QStringLiteral("common.desktop")}));
}

// The data home's copy of an entry overrides the system's; the command is the program's full path
// on PATH, with the field codes removed from the arguments.
TEST_F(DesktopEntriesTest, AnEntrysCommandIsItsInstalledProgramWithoutFieldCodes) {
  program(QStringLiteral("editor"));
  entry(QStringLiteral("usr/applications/editor.desktop"), "editor --new-window %U");
  entry(QStringLiteral("local/applications/editor.desktop"), "editor --mine %F");  // the user's copy wins
  // An entry in a subfolder takes its path as the id, with '-' for '/'.
  entry(QStringLiteral("usr/applications/vendor/sub.desktop"), "editor");          // "vendor-sub.desktop"
  entry(QStringLiteral("usr/applications/absent.desktop"), "not-installed %U");
  entry(QStringLiteral("usr/applications/tried.desktop"), "editor", "TryExec=not-installed\n");
  entry(QStringLiteral("usr/applications/hidden.desktop"), "editor", "Hidden=true\n");
  QString program;
  QStringList args;
  ASSERT_TRUE(DesktopEntryCommand(QStringLiteral("editor.desktop"), &program, &args));
  EXPECT_EQ(program, path(QStringLiteral("bin/editor")));
  EXPECT_EQ(args, QStringList{QStringLiteral("--mine")});
  EXPECT_TRUE(DesktopEntryCommand(QStringLiteral("vendor-sub.desktop"), &program, &args));
  // Refused: a program that is not installed, a TryExec that is not installed, Hidden=true, no
  // such entry, and an id that climbs out with "..".
  for (const char* id : {"absent.desktop", "tried.desktop", "hidden.desktop", "missing.desktop", "../x.desktop"})
    EXPECT_FALSE(DesktopEntryCommand(QString::fromLatin1(id), &program, &args)) << id;
}

}  // namespace
