// Under every theme a disabled tool button looks disabled: its caption
// stands out less from the bar than an enabled one's (the attachment page's and the log viewer's
// buttons sit on tool bars the theme styles).
#include "core/app/ShellLayout.h"
#include "mainwindow/frame/Themes.h"

#include <QAction>
#include <QImage>
#include <QMainWindow>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// How far a button's caption stands out from the bar behind it (the bar's
// pixel at the button's left edge): the strongest grey-level difference.
int CaptionContrast(const QImage& bar, const QRect& button) {
  const int background = qGray(bar.pixel(button.left() + 1, button.center().y()));
  int contrast = 0;
  for (int y = button.top(); y <= button.bottom(); ++y)
    for (int x = button.left(); x <= button.right(); ++x)
      contrast = qMax(contrast, qAbs(qGray(bar.pixel(x, y)) - background));
  return contrast;
}

TEST(ThemesLook, DisabledToolButtonsArePaler) {
  for (const vm::ThemeItem& item : vm::ThemeItems()) {
    SCOPED_TRACE(item.theme);
    QMainWindow window;
    auto* bar = window.addToolBar(QStringLiteral("tools"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QAction* on = bar->addAction(QStringLiteral("删除"));
    QAction* off = bar->addAction(QStringLiteral("删除"));
    off->setEnabled(false);
    vm::ApplyTheme(&window, QString::fromLatin1(item.theme));
    window.show();
    const QImage image = window.grab(bar->geometry()).toImage();
    const int enabled = CaptionContrast(image, bar->widgetForAction(on)->geometry());
    const int disabled = CaptionContrast(image, bar->widgetForAction(off)->geometry());
    EXPECT_LT(disabled * 3, enabled * 2) << enabled << " vs " << disabled;
  }
}

}  // namespace
