#pragma once
// Checks and pictures of windows as users see them. With
// VOMARK_SCREENSHOT_DIR set the look tests also save each window there.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace vmtest {

// `window` as <name>.png in VOMARK_SCREENSHOT_DIR when it is set, after
// `settleMs` of the event loop; `withScreen` adds the whole screen as the
// window manager stacks and frames it (<name>-screen.png).
inline void SaveLook(QWidget* window, const QString& name, int settleMs = 50, bool withScreen = false) {
  const QString dir = qEnvironmentVariable("VOMARK_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  QApplication::processEvents();
  if (settleMs > 0) QTest::qWait(settleMs);
  ASSERT_TRUE(window->grab().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
  if (!withScreen) return;
  if (QScreen* screen = QGuiApplication::primaryScreen())
    screen->grabWindow(0).save(QDir(dir).filePath(name + QStringLiteral("-screen.png")));
}

// Grabs go to VM_GRAB_DIR when it is set, so a person can look at them:
// the window as drawn and, on a real display, the screen with its frame.
inline void SaveGrab(QWidget* w, const char* name) {
  const QString dir = qEnvironmentVariable("VM_GRAB_DIR");
  if (dir.isEmpty()) return;
  const QString base = QDir(dir).filePath(QString::fromUtf8(name));
  w->grab().save(base + QStringLiteral(".png"));
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    QTest::qWait(400);  // the window manager frames and paints it
    QGuiApplication::primaryScreen()->grabWindow(0).save(base + QStringLiteral("-screen.png"));
  }
}

// What ExpectNothingCut passes over.
struct CutExceptions {
  bool pictures = false;     // labels showing a picture
  bool wrapped = false;      // labels that wrap their text
  bool toolButtons = false;  // tool buttons
  bool inItemViews = false;  // cell widgets, which scroll inside their grid
};

// No shown label or button with a text is smaller than its minimum size
// hint, nor reaches out of the window.
inline void ExpectNothingCut(QWidget* window, const std::string& name, CutExceptions except = {}) {
  QApplication::processEvents();
  const auto check = [&](QWidget* w, const QString& text) {
    if (!w->isVisibleTo(window) || text.isEmpty()) return;
    if (except.inItemViews)
      for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<QAbstractItemView*>(p)) return;
    EXPECT_GE(w->width(), w->minimumSizeHint().width()) << name << ": " << text.toStdString();
    EXPECT_GE(w->height(), w->minimumSizeHint().height()) << name << ": " << text.toStdString();
    const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
    EXPECT_TRUE(window->rect().contains(inWindow)) << name << ": " << text.toStdString() << " leaves the window";
  };
  for (QLabel* l : window->findChildren<QLabel*>())
    if (!(except.pictures && !l->pixmap().isNull()) && !(except.wrapped && l->wordWrap())) check(l, l->text());
  for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
    if (!(except.toolButtons && b->inherits("QToolButton"))) check(b, b->text());
}

// Every shown label's text (empty ones too unless `skipEmptyLabels`) and
// every shown push button's fits its widget, the labels inside the window,
// and the buttons too when `buttonsInside`.
inline void ExpectTextsFit(QWidget* window, bool skipEmptyLabels, bool buttonsInside) {
  for (QLabel* l : window->findChildren<QLabel*>()) {
    if (!l->isVisible() || (skipEmptyLabels && l->text().isEmpty())) continue;
    EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->width()) << l->text().toStdString();
    EXPECT_TRUE(window->rect().contains(QRect(l->mapTo(window, QPoint()), l->size()))) << l->text().toStdString();
  }
  for (QPushButton* b : window->findChildren<QPushButton*>()) {
    if (!b->isVisible()) continue;
    EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text().remove('&')), b->width()) << b->text().toStdString();
    if (buttonsInside)
      EXPECT_TRUE(window->rect().contains(QRect(b->mapTo(window, QPoint()), b->size()))) << b->text().toStdString();
  }
}

}  // namespace vmtest
