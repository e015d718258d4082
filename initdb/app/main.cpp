// Initdb: the database installer. Without arguments it makes the embedded
// database in the program folder and says so in a message box; with
// --batch it reports on the console instead.
#include "initdb/Installer.h"
#include "platform/ui/MessageBox.h"
#include "platform/Translations.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  vm::InstallMessageBoxPrompts();
  vm::InstallQtChineseTranslations();
  QStringList args = QCoreApplication::arguments().mid(1);
  const bool batch = args.removeAll(QStringLiteral("--batch")) > 0;

  vm::InstallOptions options;
  QString error;
  bool ok = vm::ParseInstallOptions(args, &options, &error) && vm::RunInstaller(options, &error);
  if (batch) {
    std::fprintf(ok ? stdout : stderr, "%s\n",
                 (ok ? QStringLiteral("数据库安装完成。") : QStringLiteral("数据库安装失败：%1").arg(error)).toUtf8().constData());
  } else if (ok) {
    vm::ShowMessageBox(QStringLiteral("数据库安装完成，请重新启动程序。"), QStringLiteral("提示"), QMessageBox::Information);
  } else {
    vm::ShowMessageBox(QStringLiteral("数据库安装失败：%1").arg(error), QStringLiteral("错误"), QMessageBox::Critical);
  }
  return ok ? 0 : 1;
}
