// The shipped help manual: every window with a 帮助 button, and F1 with the
// main window's 帮助, opens a page of the manual that exists (through the
// shell hook, as the desktop's browser would get it); every topic the
// sources name has its page; every page is UTF-8 and its links and pictures
// resolve inside the manual; a page the desktop cannot open is named.
#include "core/database/DataModule.h"
#include "dialogs/export/ExportWizard.h"
#include "dialogs/import/ImportWizard.h"
#include "dialogs/options/OptionsDialog.h"
#include "dialogs/records/BatchModifyDialog.h"
#include "dialogs/tools/UpdateOfferDialog.h"
#include "mainwindow/frame/ShellTools.h"
#include "platform/system/Shell.h"
#include "platform/ui/HelpTopic.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/DataModuleScope.h"
#include "tests/support/FakeMainWindowServices.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SessionScope.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vm;

namespace {

QString shippedHelp() { return qEnvironmentVariable("VM_PROGRAM_DIR") + QStringLiteral("/Help/"); }

// The one button captioned 帮助(&H) of a window.
QPushButton* helpButton(QWidget* window) {
  QPushButton* found = nullptr;
  for (QPushButton* b : window->findChildren<QPushButton*>()) {
    if (b->text() != QStringLiteral("帮助(&H)")) continue;
    EXPECT_EQ(found, nullptr) << "two 帮助 buttons";
    found = b;
  }
  return found;
}

class HelpButtonsTest : public vmtest::InstalledEngineTest {
 protected:
  void SetUp() override {
    vmtest::InstalledEngineTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    folder = std::make_unique<vmtest::TempProgramFolder>(QStringList{QStringLiteral("Help")});
    dm = std::make_unique<vmtest::DataModuleScope>(db());
    ASSERT_TRUE(dm->ok());
  }
  void TearDown() override {
    dm.reset();
    folder.reset();
    vmtest::InstalledEngineTest::TearDown();
  }

  // What 帮助 handed to the desktop: the page, which must exist.
  void expectOpened(const QString& topic) {
    EXPECT_TRUE(boxes.records().isEmpty()) << boxes.records().value(0).text.toStdString();
    ASSERT_EQ(shell.calls().size(), 1);
    const ShellCall& call = shell.calls()[0];
    EXPECT_EQ(call.kind, ShellCallKind::Open);
    EXPECT_EQ(
        QFileInfo(call.target).canonicalFilePath(),
        QFileInfo(folder->filePath(QStringLiteral("Help/") + topic + QStringLiteral(".html"))).canonicalFilePath());
    EXPECT_TRUE(QFileInfo(call.target).isFile()) << call.target.toStdString();
  }

  std::unique_ptr<vmtest::TempProgramFolder> folder;
  std::unique_ptr<vmtest::DataModuleScope> dm;
  vmtest::FakeMainWindowServices services;
  Session session = vmtest::ViewerSession(5, QString(), true);
  MessageBoxHook boxes;
  ShellHook shell;
};

TEST_P(HelpButtonsTest, EveryHelpButtonOpensTheExistingPageOfItsWindow) {
  const struct {
    const char* window;
    const char* topic;
    std::function<QWidget*()> make;
  } windows[] = {
      {"导入向导", "Input", [&] { return new ImportWizard(db(), session); }},
      {"导出向导", "Input", [&] { return new ExportWizard(db(), services); }},
      {"批量修改", "Batch", [&] { return new BatchModifyDialog(db(), services); }},
      {"选项", "Setup", [&] { return new OptionsDialog(*dm->get()->ADOCM, dm->get()->QrySet, services); }},
      {"更新提示", "Upgrade", [] { return new UpdateOfferDialog; }},
  };
  for (const auto& w : windows) {
    SCOPED_TRACE(w.window);
    boxes.clear();
    shell.clear();
    std::unique_ptr<QWidget> window(w.make());
    window->show();
    QPushButton* help = helpButton(window.get());
    ASSERT_NE(help, nullptr);
    help->click();
    expectOpened(QString::fromLatin1(w.topic));
  }
}

// F1 and the tool bar's 帮助 run one command: the manual's first page.
TEST_P(HelpButtonsTest, TheMainWindowsHelpOpensTheManualsFirstPage) {
  EXPECT_TRUE(RunShellTool(ShellTool::Help));
  expectOpened(QStringLiteral("index"));
}

// Without the manual in the program folder, 帮助 says so and opens nothing.
TEST_P(HelpButtonsTest, AMissingPageIsSaidAndNothingOpens) {
  ASSERT_TRUE(QFile::remove(folder->filePath(QStringLiteral("Help/Batch.html"))));
  BatchModifyDialog window(db(), services);
  window.show();
  helpButton(&window)->click();
  EXPECT_TRUE(shell.calls().isEmpty());
  ASSERT_EQ(boxes.records().size(), 1);
  EXPECT_EQ(boxes.records()[0].text, QStringLiteral("帮助文件不存在！"));
}

// A desktop without a program for web pages: the page is named, with what
// to install, where before nothing happened.
TEST_P(HelpButtonsTest, WhenTheDesktopCannotOpenThePageItIsNamed) {
  shell.setResult(false);
  BatchModifyDialog window(db(), services);
  window.show();
  const struct {
    const char* how;
    const char* topic;
    std::function<void()> run;
  } cases[] = {
      {"a window's 帮助", "Batch", [&] { helpButton(&window)->click(); }},
      {"F1", "index", [] { EXPECT_FALSE(RunShellTool(ShellTool::Help)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    boxes.clear();
    shell.clear();
    c.run();
    ASSERT_EQ(shell.calls().size(), 1);
    ASSERT_EQ(boxes.records().size(), 1);
    const QString page =
        folder->filePath(QStringLiteral("Help/") + QString::fromLatin1(c.topic) + QStringLiteral(".html"));
    EXPECT_EQ(boxes.records()[0].text, HelpNotOpenedText(page));
    EXPECT_TRUE(boxes.records()[0].text.contains(page)) << boxes.records()[0].text.toStdString();
    EXPECT_TRUE(boxes.records()[0].text.contains(QStringLiteral("xdg-utils")));
  }
}

VM_INSTANTIATE_ENGINE_TEST(HelpButtonsTest);

// Every topic a source file opens has its page: a window given a 帮助
// button later cannot open a page the manual lacks.
TEST(HelpPages, EveryTopicTheSourcesOpenHasItsPage) {
  const QString source = qEnvironmentVariable("VM_SOURCE_DIR");
  ASSERT_FALSE(source.isEmpty());
  static const QRegularExpression call(
      QStringLiteral(R"re((?:ShowHelpTopic|HelpTopicPath)\(\s*QStringLiteral\("([^"]+)"\))re"));
  QSet<QString> topics;
  for (const char* dir : {"app", "dialogs", "mainwindow", "sms", "platform", "controls", "querytool", "initdb"}) {
    QDirIterator it(source + QLatin1Char('/') + QString::fromLatin1(dir), {QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile file(it.next());
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      const QString text = QString::fromUtf8(file.readAll());
      for (auto m = call.globalMatch(text); m.hasNext();) topics.insert(m.next().captured(1));
    }
  }
  // Those of the windows above, the import wizard's field map and F1.
  for (const char* known : {"Input", "Batch", "Setup", "Upgrade", "fieldmap", "index"})
    EXPECT_TRUE(topics.contains(QString::fromLatin1(known))) << known;
  for (const QString& topic : topics)
    EXPECT_TRUE(QFileInfo(shippedHelp() + topic + QStringLiteral(".html")).isFile()) << topic.toStdString();
}

// Each page is UTF-8 and says so; each local link and picture is a file of
// the manual; each page can be reached from the first one.
TEST(HelpPages, PagesAreUtf8AndTheirLinksAndPicturesResolve) {
  const QDir help(shippedHelp());
  const QStringList pages = help.entryList({QStringLiteral("*.html")}, QDir::Files);
  ASSERT_TRUE(pages.contains(QStringLiteral("index.html")));
  static const QRegularExpression link(QStringLiteral(R"re((?:href|src)\s*=\s*"([^"]*)")re"));
  QSet<QString> linked{QStringLiteral("index.html")};
  for (const QString& page : pages) {
    SCOPED_TRACE(page.toStdString());
    QFile file(help.filePath(page));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8.decode(bytes);
    EXPECT_FALSE(utf8.hasError());
    EXPECT_TRUE(text.contains(QStringLiteral("<meta charset=\"utf-8\">")));
    EXPECT_TRUE(text.contains(QStringLiteral("<title>")));
    for (auto m = link.globalMatch(text); m.hasNext();) {
      const QString target = m.next().captured(1);
      const QUrl url(target);
      if (!url.scheme().isEmpty()) continue;  // a web address
      const QString path = url.path();
      ASSERT_FALSE(path.isEmpty()) << target.toStdString();
      const QString file = QDir::cleanPath(help.filePath(path));
      EXPECT_TRUE(file.startsWith(help.absolutePath() + QLatin1Char('/'))) << target.toStdString();
      EXPECT_TRUE(QFileInfo(file).isFile()) << target.toStdString();
      if (path.endsWith(QStringLiteral(".html"))) linked.insert(path);
    }
  }
  for (const QString& page : pages) EXPECT_TRUE(linked.contains(page)) << page.toStdString() << " is linked nowhere";
}

}  // namespace
