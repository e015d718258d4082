#include "platform/ui/HelpTopic.h"

#include "platform/files/AppPaths.h"
#include "platform/system/Shell.h"
#include "platform/ui/MessageBox.h"

#include <QDir>
#include <QFileInfo>

namespace vm {

QString HelpTopicPath(const QString& topic) {
  return JoinPath(ProgramFolder(), QStringLiteral("Help/") + topic + QStringLiteral(".html"));
}

QString HelpNotOpenedText(const QString& path) {
  return QStringLiteral("无法打开帮助页面 %1：桌面没有可以打开网页的程序（请安装 xdg-utils 和一个浏览器）。")
      .arg(QDir::toNativeSeparators(path));
}

bool ShowHelpTopic(const QString& topic, QWidget* parent) {
  const QString path = HelpTopicPath(topic);
  if (!QFileInfo(path).isFile()) {
    ShowMessageBox(QStringLiteral("帮助文件不存在！"), QStringLiteral("提示"), QMessageBox::Information,
                   QMessageBox::Ok, parent);
    return false;
  }
  if (ShellOpen(path)) return true;
  ShowMessageBox(HelpNotOpenedText(path), QStringLiteral("提示"), QMessageBox::Warning, QMessageBox::Ok, parent);
  return false;
}

}  // namespace vm
