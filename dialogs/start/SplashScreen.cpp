/*
 * Shows a fixed-size, always-on-top splash with a status line, a progress gauge and a version
 * label, and moves it forward through BeginLoad, SetStatus and EndLoad, each of which ends in
 * ShowStep. ShowStep shows and repaints the window, then pumps events for StepPauseMs so that each
 * step stays visible. An event filter on the whole application watches other top-level windows
 * appearing and disappearing. While any of them is up, the splash stays hidden, and it returns
 * only if a step has asked for it. A single-shot timer started in the constructor refuses closing
 * for its first 1500 ms.
 */
#include "dialogs/start/SplashScreen.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>

namespace vm {

// Shared by every instance. At 0 the pause loop in ShowStep never runs, so a step only shows and
// repaints.
int SplashScreen::StepPauseMs = 150;

namespace {
constexpr int kWidth = 589;
constexpr int kHeight = 277;
const char* const kSkyBlue = "#A6CAF0";
}  // namespace

SplashScreen::SplashScreen(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setFixedSize(kWidth, kHeight);
  // 240/255 gives an opacity of about 0.94.
  setWindowOpacity(240.0 / 255.0);
  setWindowTitle(QStringLiteral("蓝栎客户管理局域网版"));

  lblStatus = new QLabel(this);
  lblStatus->setAlignment(Qt::AlignCenter);
  lblStatus->setTextFormat(Qt::PlainText);
  lblStatus->setStyleSheet(QStringLiteral("background: %1; color: #102040;").arg(QLatin1String(kSkyBlue)));
  lblStatus->setGeometry(20, kHeight - 62, kWidth - 40, 20);

  Gauge1 = new QProgressBar(this);
  Gauge1->setRange(0, 100);
  Gauge1->setTextVisible(false);
  Gauge1->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; }"
                                       "QProgressBar::chunk { background: #1E50C8; }")
                            .arg(QLatin1String(kSkyBlue)));
  Gauge1->setGeometry(20, kHeight - 40, kWidth - 40, 8);

  lblVersion = new QLabel(QStringLiteral("5.3.0.0"), this);
  lblVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblVersion->setStyleSheet(QStringLiteral("color: white;"));
  lblVersion->setGeometry(kWidth - 220, 120, 200, 20);
  const QString version = QCoreApplication::applicationVersion();
  // The built-in text stays when no application version is set.
  if (!version.isEmpty()) lblVersion->setText(version);

  Label3 = new QLabel(QStringLiteral("局域网多用户版"), this);
  Label3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Label3->setStyleSheet(QStringLiteral("color: #E0ECFF;"));
  Label3->setGeometry(kWidth - 220, kHeight - 26, 200, 18);

  Timer1 = new QTimer(this);
  Timer1->setInterval(1500);
  Timer1->setSingleShot(true);
  // Started only here and never restarted, so closeAllowed is false for 1500 ms after
  // construction, however quickly the load steps run.
  Timer1->start();

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    // Centres on the full geometry of the primary screen. Without a primary screen the window
    // keeps its default position.
    move(area.width() / 2 - kWidth / 2, area.height() / 2 - kHeight / 2);
  }
  // Show and Hide of every widget in the application pass through eventFilter. The filter never
  // consumes an event: every path forwards to QWidget::eventFilter.
  qApp->installEventFilter(this);
}

bool SplashScreen::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // The splash's own Show and Hide must not count, or it would step aside from itself.
  if ((type != QEvent::Show && type != QEvent::Hide) || !watched->isWidgetType() || watched == this)
    return QWidget::eventFilter(watched, event);
  auto* window = static_cast<QWidget*>(watched);
  switch (window->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Tool:
      break;
    default:  // child widgets, menus, tool tips: nothing the splash could cover
      return QWidget::eventFilter(watched, event);
  }
  if (type == QEvent::Show) {
    // One entry per window, so a repeated Show adds no second destroyed connection. That
    // connection releases the splash even when a window is deleted without a Hide.
    if (!m_covering.contains(window)) {
      m_covering.insert(window);
      connect(window, &QObject::destroyed, this, [this, window] { uncover(window); });
    }
    // m_wanted is left set, so uncover knows to bring the splash back.
    hide();
  } else {
    uncover(window);
  }
  return QWidget::eventFilter(watched, event);
}

void SplashScreen::uncover(QWidget* window) {
  // A Hide of a window that was never recorded returns here and shows nothing.
  if (!m_covering.remove(window)) return;
  disconnect(window, &QObject::destroyed, this, nullptr);
  // After an accepted close, m_wanted is false, so the last covering window going away does not
  // bring the splash back.
  if (m_covering.isEmpty() && m_wanted) show();
}

void SplashScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QLinearGradient g(0, 0, 0, height());
  g.setColorAt(0, QColor(0x1E, 0x50, 0xA0));
  g.setColorAt(1, QColor(0x6A, 0xA8, 0xE6));
  p.fillRect(rect(), g);
  p.setPen(Qt::white);
  QFont f = font();
  f.setPointSize(24);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRect(0, 50, width(), 60), Qt::AlignCenter, QStringLiteral("蓝栎客户管理"));
  f.setPointSize(12);
  f.setBold(false);
  p.setFont(f);
  p.drawText(QRect(0, 100, width(), 30), Qt::AlignCenter, QStringLiteral("局域网版"));
}

void SplashScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the first show sets this text. Later shows after stepping aside keep the last step's
  // status.
  if (!m_shownOnce) {
    m_shownOnce = true;
    lblStatus->setText(QStringLiteral("Loading ..."));
  }
}

void SplashScreen::closeEvent(QCloseEvent* event) {
  unsetCursor();
  // While the timer runs, the close is ignored and m_wanted stays set.
  if (closeAllowed()) {
    m_wanted = false;
    event->accept();
  } else {
    event->ignore();
  }
}

bool SplashScreen::closeAllowed() const { return !Timer1->isActive(); }

void SplashScreen::BeginLoad() {
  lblStatus->setText(QStringLiteral("正在加载..."));
  Gauge1->setValue(0);
  ShowStep();
}

void SplashScreen::SetStatus(const QString& text, int percent) {
  lblStatus->setText(text);
  Gauge1->setValue(percent);
  ShowStep();
}

void SplashScreen::EndLoad() {
  lblStatus->setText(QStringLiteral("装载完毕"));
  Gauge1->setValue(100);
  ShowStep();
}

void SplashScreen::ShowStep() {
  m_wanted = true;
  // While covered, only m_wanted is recorded; uncover shows the splash later.
  if (m_covering.isEmpty()) show();
  // repaint draws at once, so the new text and gauge are on screen before the pause.
  repaint();
  QElapsedTimer t;
  // ExcludeUserInputEvents keeps clicks and keys from being handled during the pause, while paints
  // and timers still run. Each call is limited to 20 ms.
  t.start();
  // Keep painting while the step is on screen.
  while (t.elapsed() < StepPauseMs) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
}

QString SplashScreen::statusText() const { return lblStatus->text(); }
int SplashScreen::percent() const { return Gauge1->value(); }
QString SplashScreen::versionText() const { return lblVersion->text(); }

}  // namespace vm
