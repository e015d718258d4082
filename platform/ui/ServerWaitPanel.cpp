#include "platform/ui/ServerWaitPanel.h"

#include "platform/database/ServerLink.h"
#include "platform/database/ServerWait.h"
#include "platform/system/StallLog.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace vm {

namespace {

QPointer<ServerWaitPanel> shownPanel;

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

}  // namespace

ServerWaitPanel::ServerWaitPanel(const QString& text, bool withButton) {
  setObjectName(QStringLiteral("ServerWaitPanel"));
  setFrameShape(QFrame::Box);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0xFF, 0xF8, 0xDC));
  setPalette(pal);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 10, 14, 10);
  row->setSpacing(12);
  m_label = new QLabel(text, this);
  m_label->setObjectName(QStringLiteral("ServerWaitText"));
  row->addWidget(m_label);
  if (withButton) {
    m_stop = new QPushButton(QStringLiteral("停止"), this);
    m_stop->setObjectName(QStringLiteral("ServerWaitStop"));
    m_stop->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_stop);
  }
  hide();
}

void ServerWaitPanel::setText(const QString& text) {
  m_label->setText(text);
  adjustSize();
}

QString ServerWaitPanel::text() const { return m_label->text(); }

void ServerWaitPanel::showOverWindow() {
  QWidget* window = QApplication::activeWindow();
  if (!window || !window->isVisible()) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w != this && !(w->windowFlags() & Qt::ToolTip)) {
        window = w;
        break;
      }
  }
  if (window) {
    if (parentWidget() != window) setParent(window);
    adjustSize();
    move((window->width() - width()) / 2, std::max(0, window->height() * 2 / 3 - height() / 2));
  } else {
    // No window yet (start-up): a small window of its own.
    setParent(nullptr);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->geometry().center() - rect().center());
  }
  show();
  raise();
  shownPanel = this;
}

StopKeys::StopKeys(std::function<void()> onStop) : m_onStop(std::move(onStop)) { qApp->installEventFilter(this); }

StopKeys::~StopKeys() { qApp->removeEventFilter(this); }

bool StopKeys::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool stopKey =
        key->key() == Qt::Key_Escape || (key->key() == Qt::Key_T && key->modifiers() == Qt::ControlModifier);
    if (!stopKey) return false;
    if (event->type() == QEvent::KeyPress) {
      m_stopped = true;
      m_onStop();
    }
    event->accept();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

ServerWaitPanel* VisibleServerWaitPanel() {
  return shownPanel && shownPanel->isVisible() ? shownPanel.data() : nullptr;
}

ServerWaitMonitor::ServerWaitMonitor(ServerWatch* watch, const QString& text, bool oneCall)
    : m_watch(watch),
      m_text(text),
      m_oneCall(oneCall),
      m_panel(new ServerWaitPanel(text, oneCall)),
      m_started(nowMs()) {
  auto* timer = new QTimer(this);
  timer->setProperty(kRunsDuringWaits, true);
  timer->setInterval(50);
  connect(timer, &QTimer::timeout, this, &ServerWaitMonitor::look);
  timer->start();
}

ServerWaitMonitor::~ServerWaitMonitor() {
  if (m_panel->isVisible()) StallLogMark(QStringLiteral("server-wait ended"));
  delete m_panel;
}

QPushButton* ServerWaitMonitor::stopButton() const { return m_panel->stopButton(); }

void ServerWaitMonitor::stopped() {
  if (m_stoppedAt) return;
  m_stoppedAt = nowMs();
  StallLogMark(QStringLiteral("server-wait stopping"));
  m_watch->requestCancel();
  m_panel->setText(QStringLiteral("正在停止…"));
  if (QPushButton* b = m_panel->stopButton()) b->setEnabled(false);
  look();
}

void ServerWaitMonitor::look() {
  const qint64 now = nowMs();
  const qint64 silent = m_watch->silentMs();
  // One call shows once it has run a while (a log-in has no statement to
  // be silent yet); other work when a statement of its has no answer.
  const bool waiting = m_oneCall ? now - m_started >= kServerWaitShownMs : silent >= kServerWaitShownMs;
  if (waiting || m_stoppedAt) {
    if (!m_panel->isVisible()) {
      m_panel->showOverWindow();
      StallLogMark(QStringLiteral("server-wait shown: ") + m_panel->text());
    }
  } else if (m_panel->isVisible() && !m_oneCall) {
    m_panel->hide();
  }
  // A server that has not ended the statement a while after the stop
  // does not answer at all: the connection is given up.
  if (m_stoppedAt && !m_gaveUp && now - m_stoppedAt >= kStopAnswerMs && silent > 0) {
    m_gaveUp = true;
    StallLogMark(QStringLiteral("server-wait given up"));
    m_watch->giveUp(QStringLiteral("数据库服务器没有回应停止请求，程序放弃了这个连接。"));
  }
}

}  // namespace vm
