// Qt's standard buttons speak Chinese once the translations are installed.
#include "platform/text/Translations.h"

#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

TEST(TranslationsTest, StandardButtonsAreChinese) {
  ASSERT_TRUE(vm::InstallQtChineseTranslations());
  EXPECT_TRUE(vm::InstallQtChineseTranslations());  // a second call changes nothing
  QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("?"),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  EXPECT_TRUE(box.button(QMessageBox::Yes)->text().contains(QStringLiteral("是")))
      << box.button(QMessageBox::Yes)->text().toStdString();
  EXPECT_TRUE(box.button(QMessageBox::No)->text().contains(QStringLiteral("否")));
  EXPECT_TRUE(box.button(QMessageBox::Cancel)->text().contains(QStringLiteral("取消")));
}

}  // namespace
