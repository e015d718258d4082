// Initdb: the database installer. Without arguments it makes the embedded
// database in the program folder and says so in a message box; with
// --batch it reports on the console instead, and -h / --help prints the
// options. Those two open no window, so they run without a display; the
// others say so when there is none. An existing dbset.ini is replaced only
// with --force (or when the user agrees in a box).
#include "initdb/InitdbCommand.h"
#include "platform/text/Translations.h"
#include "platform/ui/DisplayCheck.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  std::unique_ptr<QCoreApplication> app;
  if (vm::RunsWithoutWindow(args)) {
    app = std::make_unique<QCoreApplication>(argc, argv);
  } else if (!vm::DisplayAvailable(argc, argv)) {
    const QString message =
        vm::NoDisplayMessage(QStringLiteral("Initdb"),
                             QStringLiteral("在终端中请加 --batch，结果输出到控制台；Initdb --help 列出全部选项。"));
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    return 1;
  } else {
    app = std::make_unique<QApplication>(argc, argv);
    vm::InstallMessageBoxPrompts();
  }
  vm::InstallQtChineseTranslations();
  QString console;
  const int code = vm::RunInitdb(QCoreApplication::arguments().mid(1), &console);
  if (!console.isEmpty()) std::fprintf(code == 0 ? stdout : stderr, "%s\n", console.toUtf8().constData());
  return code;
}
