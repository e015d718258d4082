#include "platform/ui/HelpTopic.h"

#include "platform/AppPaths.h"
#include "platform/Shell.h"
#include "platform/ui/MessageBox.h"

#include <QFileInfo>

namespace vm {

QString HelpTopicPath(const QString& topic) {
  return JoinPath(ProgramFolder(), QStringLiteral("Help/") + topic + QStringLiteral(".html"));
}

bool ShowHelpTopic(const QString& topic, QWidget* parent) {
  const QString path = HelpTopicPath(topic);
  if (!QFileInfo(path).isFile()) {
    ShowMessageBox(QStringLiteral("帮助文件不存在！"), QStringLiteral("提示"), QMessageBox::Information,
                   QMessageBox::Ok, parent);
    return false;
  }
  return ShellOpen(path);
}

}  // namespace vm
