/*
 * Installs Qt's Simplified Chinese translator into the application once per process, with the
 * application as its parent, and sets Simplified Chinese (China) as the default locale.
 */
#include "platform/text/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace vm {

bool InstallQtChineseTranslations() {
  static QTranslator* translator = nullptr;
  if (translator) return true;
  auto* t = new QTranslator(QCoreApplication::instance());
  if (!t->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    // A load that fails leaves the static null, so a later call tries again.
    delete t;
    return false;
  }
  QCoreApplication::installTranslator(t);
  translator = t;
  return true;
}

void UseChineseLocale() { QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China)); }

}  // namespace vm
