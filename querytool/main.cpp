// vofind: the area-code query tool. Reads dat/city.dat and dat/mob.dat of
// its own folder. Its one option is --help; without a display it says so
// and ends, as Qt would otherwise abort it.
#include "platform/text/Translations.h"
#include "platform/ui/DisplayCheck.h"
#include "querytool/zipcode.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

const char* const kUsage =
    "用法：vofind\n"
    "远川查询小工具：按省份、城市或号码查询邮政编码和电话区号，按手机号码前七位查询归属地和卡类型。\n"
    "数据取自程序目录的 dat/city.dat 和 dat/mob.dat。它是图形界面程序，没有其他选项。\n"
    "\n"
    "  -h, --help   显示本说明\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  if (!vm::DisplayAvailable(argc, argv)) {
    std::fprintf(stderr, "%s\n", vm::NoDisplayMessage(QStringLiteral("vofind")).toUtf8().constData());
    return 1;
  }
  QApplication app(argc, argv);
  // What Qt has not taken (its own -platform, -style…) is not ours.
  if (QCoreApplication::arguments().size() > 1) {
    std::fprintf(stderr, "vofind：未知的参数：%s\n\n%s", QCoreApplication::arguments().at(1).toUtf8().constData(),
                 kUsage);
    return 2;
  }
  vm::InstallQtChineseTranslations();
  QApplication::setApplicationName(QString::fromUtf16(vm::kApplicationTitle));
  vm::TfrmZipcode form;
  if (form.endRequested()) return 0;  // a side file is missing, and the user was told
  form.show();
  return app.exec();
}
