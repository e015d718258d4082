// vofind: the area-code query tool. Takes no command line; reads dat/city.dat
// and dat/mob.dat of its own folder.
#include "platform/Translations.h"
#include "querytool/zipcode.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  vm::InstallQtChineseTranslations();
  QApplication::setApplicationName(QString::fromUtf16(vm::kApplicationTitle));
  vm::TfrmZipcode form;
  if (form.endRequested()) return 0;  // a side file is missing, and the user was told
  form.show();
  return app.exec();
}
