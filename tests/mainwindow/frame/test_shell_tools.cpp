// The tool and web commands through the shell hook: a program or page that
// is there is handed over, a missing one gives its warning and nothing else.
#include "core/app/AppState.h"
#include "core/app/ProgramOptions.h"
#include "mainwindow/frame/ShellTools.h"
#include "platform/files/AppPaths.h"
#include "platform/files/IniFile.h"
#include "platform/system/Shell.h"
#include "platform/system/Updater.h"
#include "platform/ui/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace vm;

namespace {

// Writes a one-line shell script and adds the owner's execute bits, which is enough for the file
// to count as an installed program. ASSERT_TRUE here only returns from this void helper, so a
// failed open records the fault and the calling test keeps running.
void makeExecutable(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("#!/bin/sh\n");
  file.close();
  ASSERT_TRUE(file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser));
}

class ShellToolsTest : public ::testing::Test {
 protected:
  // The override comes first so that ProgramFolder(), and AppFolder read back from it, both point
  // at the temporary folder. PATH is then replaced by the empty bin folder, so only programs a
  // test makes can be found. PromptSeconds of 7 lets the tests check that a warning's timeout
  // comes from the options.
  void SetUp() override {
    ASSERT_TRUE(m_folder.isValid());
    SetProgramFolderOverride(m_folder.path());
    AppFolder = ProgramFolder();
    ProgramOptions = ProgramOptionsRecord{};
    ProgramOptions.PromptSeconds = 7;
    m_path = qgetenv("PATH");
    qputenv("PATH", m_bin.path().toLocal8Bit());
    // The desktop's settings: none but what a test writes.
    for (const char* v : kDesktopVariables) m_desktop.append({v, qgetenv(v), qEnvironmentVariableIsSet(v)});
    // Each XDG folder variable points at a subfolder of m_xdg named after it, e.g. XDG_DATA_DIRS
    // becomes m_xdg/XDG_DATA_DIRS, which is the folder entry() writes into. The desktop's own
    // settings therefore cannot leak into a test.
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS"})
      qputenv(v, m_xdg.filePath(QString::fromLatin1(v)).toLocal8Bit());
    // With no current desktop set, the usual ordering applies unless a test sets one.
    qunsetenv("XDG_CURRENT_DESKTOP");
    // A fresh name per test keeps any server listening under the real name, or one left by an
    // earlier test, from making UpdaterIsRunning() true.
    SetUpdaterServerName(QStringLiteral("vmtest-update-") + QUuid::createUuid().toString(QUuid::Id128));
  }
  // Every desktop variable goes back to its saved value, and one that was unset before SetUp is
  // unset again rather than left empty. The updater name goes back to its fixed value.
  void TearDown() override {
    qputenv("PATH", m_path);
    for (const auto& d : m_desktop)
      if (d.set)
        qputenv(d.name, d.value);
      else
        qunsetenv(d.name);
    SetUpdaterServerName(QStringLiteral("vomarkUpdate"));
    SetProgramFolderOverride({});
    AppFolder.clear();
    ProgramOptions = ProgramOptionsRecord{};
  }
  QString inProgram(const QString& name) const { return QDir(m_folder.path()).filePath(name); }
  QString inBin(const QString& name) const { return QDir(m_bin.path()).filePath(name); }
  // Writes to the Tools section of Config.ini in the program folder. Program names and the mail
  // address are read from there, as the tests below expect. Values stay there for the rest of the
  // test.
  void writeTools(const QString& key, const QString& value) {
    IniFile ini(inProgram(QStringLiteral("Config.ini")));
    ASSERT_TRUE(ini.writeString(QStringLiteral("Tools"), key, value));
  }

  // A desktop entry in the desktop's applications folder.
  void entry(const QString& id, const QByteArray& exec) {
    // Desktop entries go under XDG_DATA_DIRS/applications in the test's own folder; the file name
    // is the id that mimeapps.list refers to.
    const QString folder = m_xdg.filePath(QStringLiteral("XDG_DATA_DIRS/applications"));
    QDir().mkpath(folder);
    QFile f(QDir(folder).filePath(id));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Desktop Entry]\nType=Application\nName=X\nExec=" + exec + "\n");
  }
  // ids is a semicolon-separated list of entry ids in order of preference for text/plain.
  void defaultTextEditor(const QByteArray& ids) {
    const QString folder = m_xdg.filePath(QStringLiteral("XDG_CONFIG_HOME"));
    QDir().mkpath(folder);
    QFile f(QDir(folder).filePath(QStringLiteral("mimeapps.list")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Default Applications]\ntext/plain=" + ids + "\n");
  }

  // The five variables SetUp touches; each is saved before it is changed.
  static constexpr const char* kDesktopVariables[] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME",
                                                      "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP"};
  // set is kept apart from value because an unset variable and one set to an empty value must be
  // restored differently.
  struct Saved {
    const char* name;
    QByteArray value;
    bool set;
  };
  QList<Saved> m_desktop;
  QTemporaryDir m_folder;
  QTemporaryDir m_bin;
  QTemporaryDir m_xdg;
  QByteArray m_path;
};

}  // namespace

// Each case runs twice. With the file absent, the expected result is false, no shell call, and
// exactly one warning box with its text, the title 提示 and the 7-second timeout. With the file
// made, the expected result is true, no box, and one call to that file with no arguments.
TEST_F(ShellToolsTest, ProgramsStartWhenPresentAndWarnWhenMissing) {
  struct Case {
    ShellTool tool;
    QString file;  // made to be present
    QString missingText;
    // Picks where the file must be: true for the program folder, false for the bin folder that
    // stands as the whole PATH.
    bool inProgramFolder;
  } const cases[] = {
      {ShellTool::QueryTool, QStringLiteral("vofind"), QStringLiteral("文件不存在！"), true},
      {ShellTool::CityAdjust, QStringLiteral("vocity"), QStringLiteral("程序文件不存在！"), true},
      {ShellTool::Update, QStringLiteral("vomarkUpdate"), QStringLiteral("升级程序文件不存在！"), true},
      {ShellTool::Notepad, QStringLiteral("mousepad"),
       QStringLiteral("没有找到文本编辑器程序。请安装软件包 gnome-text-editor 后再试（sudo apt-get install "
                      "gnome-text-editor）。"),
       false},
      {ShellTool::Calculator, QStringLiteral("galculator"),
       QStringLiteral(
           "没有找到计算器程序。请安装软件包 gnome-calculator 后再试（sudo apt-get install gnome-calculator）。"),
       false},
      {ShellTool::Help, QStringLiteral("Help/index.html"), QStringLiteral("帮助文件不存在！"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    const QString path = c.inProgramFolder ? inProgram(c.file) : inBin(c.file);
    {  // missing
      ShellHook shell;
      MessageBoxHook boxes;
      EXPECT_FALSE(RunShellTool(c.tool));
      EXPECT_TRUE(shell.calls().isEmpty());
      ASSERT_EQ(boxes.records().size(), 1);
      EXPECT_EQ(boxes.records()[0].text, c.missingText);
      EXPECT_EQ(boxes.records()[0].title, QStringLiteral("提示"));
      EXPECT_EQ(boxes.records()[0].icon, QMessageBox::Warning);
      EXPECT_EQ(boxes.records()[0].timeoutSeconds, 7);
    }
    // Needed for Help/index.html, whose Help subfolder does not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    makeExecutable(path);
    {  // present
      ShellHook shell;
      MessageBoxHook boxes;
      EXPECT_TRUE(RunShellTool(c.tool));
      EXPECT_TRUE(boxes.records().isEmpty());
      ASSERT_EQ(shell.calls().size(), 1);
      // Compared by canonical path, so a target given in another form of the same file still
      // matches.
      EXPECT_EQ(QFileInfo(shell.calls()[0].target).canonicalFilePath(), QFileInfo(path).canonicalFilePath());
      EXPECT_TRUE(shell.calls()[0].args.isEmpty());
    }
  }
}

// While a local server listens under the updater's name, UpdaterIsRunning() is true. The update
// command then returns false silently: no second start and no box. Closing the server makes it
// false again.
TEST_F(ShellToolsTest, RunningUpdaterIsNotStartedAgain) {
  makeExecutable(inProgram(QStringLiteral("vomarkUpdate")));
  QLocalServer updater;
  // listen fails if the name is already taken; the error text is printed to explain why.
  ASSERT_TRUE(updater.listen(UpdaterServerName())) << updater.errorString().toStdString();
  ShellHook shell;
  MessageBoxHook boxes;
  EXPECT_TRUE(UpdaterIsRunning());
  EXPECT_FALSE(RunShellTool(ShellTool::Update));
  EXPECT_TRUE(shell.calls().isEmpty());
  EXPECT_TRUE(boxes.records().isEmpty());
  updater.close();
  EXPECT_FALSE(UpdaterIsRunning());
}

// A configured list replaces the defaults, and only plain names survive. Tracing "/bin/sh; rm -rf
// x ;my-editor;../up;vim --cmd": "/bin/sh" and "../up" hold a slash, while " rm -rf x " and "vim
// --cmd" hold spaces. Only my-editor is left.
TEST_F(ShellToolsTest, DesktopProgramNamesComeFromConfigAndOnlyAsPlainNames) {
  EXPECT_TRUE(DesktopProgramNames(ShellTool::Notepad).contains(QStringLiteral("gedit")));
  EXPECT_TRUE(DesktopProgramNames(ShellTool::Calculator).contains(QStringLiteral("gnome-calculator")));
  writeTools(QStringLiteral("Notepad"), QStringLiteral("/bin/sh; rm -rf x ;my-editor;../up;vim --cmd"));
  EXPECT_EQ(DesktopProgramNames(ShellTool::Notepad), QStringList{QStringLiteral("my-editor")});
  // The first one found on the PATH starts.
  writeTools(QStringLiteral("Calculator"), QStringLiteral("absent-calc;second-calc;third-calc"));
  // absent-calc is not on PATH. second-calc and third-calc both are, and the earlier one in the
  // list wins.
  makeExecutable(inBin(QStringLiteral("second-calc")));
  makeExecutable(inBin(QStringLiteral("third-calc")));
  ShellHook shell;
  EXPECT_TRUE(RunShellTool(ShellTool::Calculator));
  ASSERT_EQ(shell.calls().size(), 1);
  EXPECT_TRUE(shell.calls()[0].target.endsWith(QStringLiteral("/second-calc")));
}

// 记事本 starts the desktop's default application for plain text, with its
// own command (field codes left out); one that is not installed is passed
// over; names set in Config.ini replace the default.
TEST_F(ShellToolsTest, NotepadStartsTheDesktopsDefaultTextEditor) {
  // Traced: the first default id, gone.desktop, runs not-installed, which is not on PATH, so it is
  // passed over. org.example.Editor.desktop gives my-editor with --new-window, and its %F field
  // code is left out.
  makeExecutable(inBin(QStringLiteral("my-editor")));
  makeExecutable(inBin(QStringLiteral("mousepad")));
  entry(QStringLiteral("gone.desktop"), "not-installed %U");
  entry(QStringLiteral("org.example.Editor.desktop"), "my-editor --new-window %F");
  defaultTextEditor("gone.desktop;org.example.Editor.desktop");
  {
    ShellHook shell;
    MessageBoxHook boxes;
    EXPECT_TRUE(RunShellTool(ShellTool::Notepad));
    ASSERT_EQ(shell.calls().size(), 1);
    EXPECT_EQ(shell.calls()[0].kind, ShellCallKind::Start);
    EXPECT_EQ(shell.calls()[0].target, inBin(QStringLiteral("my-editor")));
    EXPECT_EQ(shell.calls()[0].args, QStringList{QStringLiteral("--new-window")});
    EXPECT_TRUE(boxes.records().isEmpty());
  }
  // A name in Config.ini wins over the mimeapps.list default, even though that default is
  // installed.
  writeTools(QStringLiteral("Notepad"), QStringLiteral("mousepad"));
  ShellHook shell;
  EXPECT_TRUE(RunShellTool(ShellTool::Notepad));
  ASSERT_EQ(shell.calls().size(), 1);
  EXPECT_EQ(shell.calls()[0].target, inBin(QStringLiteral("mousepad")));
}

// Without a default the usual programs are tried, the current desktop's own
// first; with none installed the message names the desktop's package.
TEST_F(ShellToolsTest, TheDesktopsOwnProgramsComeFirstAndTheirPackageIsNamed) {
  // Each desktop name with the package the warning should name. "ubuntu:GNOME" is a
  // colon-separated value whose GNOME part is expected to choose the package.
  const struct {
    const char* desktop;
    ShellTool tool;
    const char* package;
  } cases[] = {
      {"KDE", ShellTool::Calculator, "kcalc"},
      {"XFCE", ShellTool::Calculator, "galculator"},
      {"MATE", ShellTool::Notepad, "pluma"},
      {"X-Cinnamon", ShellTool::Notepad, "xed"},
      {"ubuntu:GNOME", ShellTool::Notepad, "gnome-text-editor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desktop);
    qputenv("XDG_CURRENT_DESKTOP", c.desktop);
    EXPECT_EQ(DesktopToolPackage(c.tool), QString::fromLatin1(c.package));
    {
      MessageBoxHook boxes;
      // The bin folder is empty here, because every earlier case removes what it made. The tool
      // fails, and its one box names the package in its apt-get line.
      EXPECT_FALSE(RunShellTool(c.tool));
      ASSERT_EQ(boxes.records().size(), 1);
      EXPECT_TRUE(boxes.records()[0].text.contains(QStringLiteral("apt-get install %1").arg(c.package)))
          << boxes.records()[0].text.toStdString();
    }
    // The desktop's own program is there, beside every other usual one.
    for (const QString& name : DesktopProgramNames(c.tool)) makeExecutable(inBin(name));
    // Every usual program is now installed, so the one that starts shows the ordering: the current
    // desktop's own program must come first.
    ShellHook shell;
    EXPECT_TRUE(RunShellTool(c.tool));
    ASSERT_EQ(shell.calls().size(), 1);
    const QString started = QFileInfo(shell.calls()[0].target).fileName();
    EXPECT_EQ(started, QString::fromLatin1(c.package)) << "the desktop's own program";
    // Removed so the next case starts again with nothing installed.
    for (const QString& name : DesktopProgramNames(c.tool)) QFile::remove(inBin(name));
  }
}

// Only a single plain address opens, as a mailto: target. A query part, two addresses, a non-mail
// scheme, or nothing configured all return false without a call and without any box.
TEST_F(ShellToolsTest, FeedbackOpensOneMailboxOnly) {
  struct Case {
    QString configured;
    QString opened;  // empty: nothing opened
  } const cases[] = {
      {QString(), QString()},  // the default mailbox is on a placeholder host
      {QStringLiteral("help@vomark-crm.cn"), QStringLiteral("mailto:help@vomark-crm.cn")},
      {QStringLiteral("help@vomark-crm.cn?cc=all@vomark-crm.cn"), QString()},
      {QStringLiteral("a@b.cn,c@d.cn"), QString()},
      {QStringLiteral("javascript:alert(1)"), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configured.toStdString());
    // Config.ini keeps each written value across the loop, so the empty case must stay first to
    // see no address at all.
    if (!c.configured.isEmpty()) writeTools(QStringLiteral("MailAddress"), c.configured);
    ShellHook shell;
    MessageBoxHook boxes;
    EXPECT_EQ(RunShellTool(ShellTool::Feedback), !c.opened.isEmpty());
    if (c.opened.isEmpty()) {
      EXPECT_TRUE(shell.calls().isEmpty());
    } else {
      ASSERT_EQ(shell.calls().size(), 1);
      EXPECT_EQ(shell.calls()[0].target, c.opened);
    }
    EXPECT_TRUE(boxes.records().isEmpty());
  }
}

// HomePage, Forum and Custom each return false with no call and no box, and the page address for
// "bbs" is empty.
TEST_F(ShellToolsTest, MakerPagesWaitForARealSite) {
  // The maker's site is a placeholder: its pages open nothing and say nothing.
  ShellHook shell;
  MessageBoxHook boxes;
  for (ShellTool tool : {ShellTool::HomePage, ShellTool::Forum, ShellTool::Custom}) EXPECT_FALSE(RunShellTool(tool));
  EXPECT_TRUE(shell.calls().isEmpty());
  EXPECT_TRUE(boxes.records().isEmpty());
  EXPECT_TRUE(MakerPageAddress(QStringLiteral("bbs")).isEmpty());
}
