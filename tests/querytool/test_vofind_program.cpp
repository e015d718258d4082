// vofind as a newcomer types it in a terminal: --help prints its usage, a
// stray option is refused, and without a display it says so in Chinese and
// ends with a failure code where Qt would abort it.
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

TEST(VofindProgram, HelpUnknownOptionsAndNoDisplay) {
  const QString program = qEnvironmentVariable("VM_PROGRAM_DIR") + QStringLiteral("/vofind");
  ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
  QProcessEnvironment noDisplay = QProcessEnvironment::systemEnvironment();
  for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) noDisplay.remove(QString::fromLatin1(v));
  QProcessEnvironment deadDisplay = noDisplay;
  deadDisplay.insert(QStringLiteral("DISPLAY"), QStringLiteral(":97"));
  QProcessEnvironment offscreen = noDisplay;
  offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  const struct {
    const char* what;
    QStringList args;
    QProcessEnvironment env;
    int code;
    const char* out;  // on stdout
    const char* err;  // on stderr
  } cases[] = {
      {"--help without a display", {QStringLiteral("--help")}, noDisplay, 0, "用法：vofind", nullptr},
      {"-h", {QStringLiteral("-h")}, noDisplay, 0, "用法：vofind", nullptr},
      {"no display", {}, noDisplay, 1, nullptr, "vofind 需要图形界面"},
      {"a display nobody answers", {}, deadDisplay, 1, nullptr, "vofind 需要图形界面"},
      {"unknown option", {QStringLiteral("--find")}, offscreen, 2, nullptr, "未知的参数：--find"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QProcess vofind;
    vofind.setProcessEnvironment(c.env);
    vofind.start(program, c.args);
    ASSERT_TRUE(vofind.waitForFinished(30000));
    EXPECT_EQ(vofind.exitStatus(), QProcess::NormalExit) << "ended, not aborted";
    EXPECT_EQ(vofind.exitCode(), c.code);
    const QString out = QString::fromUtf8(vofind.readAllStandardOutput());
    const QString err = QString::fromUtf8(vofind.readAllStandardError());
    if (c.out) EXPECT_TRUE(out.contains(QString::fromUtf8(c.out))) << out.toStdString();
    if (c.err) EXPECT_TRUE(err.contains(QString::fromUtf8(c.err))) << err.toStdString();
  }
}

}  // namespace
