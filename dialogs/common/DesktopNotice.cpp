#include "dialogs/common/DesktopNotice.h"

#include "platform/system/Shell.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QUrl>

namespace vm {

quint8 NoticeSide = 3;
int NoticeSeconds = 5;

namespace {

constexpr int kClientWidth = 179;
constexpr int kClientHeight = 92;
const QRect kLabelRect(9, 49, 160, 39);

// Notices are made and freed on the GUI thread; the list is locked anyway,
// and recursively, because freeing a notice removes it from the list.
QRecursiveMutex& noticeLock() {
  static QRecursiveMutex lock;
  return lock;
}
QList<DesktopNotice*>& noticeList() {
  static QList<DesktopNotice*> list;
  return list;
}

// Delphi-style edges of the work area: right and bottom lie past the last pixel.
int areaRight(const QRect& w) { return w.x() + w.width(); }
int areaBottom(const QRect& w) { return w.y() + w.height(); }

int towards(int from, int to, int step) {
  if (from < to) return std::min(from + step, to);
  if (from > to) return std::max(from - step, to);
  return from;
}

QRect primaryWorkArea() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

}  // namespace

QPixmap NoticePixmap(NoticePicture picture) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QColor colour;
  QString mark;
  switch (picture) {
    case NoticePicture::Warning:
      colour = QColor(230, 160, 0);
      mark = QStringLiteral("!");
      break;
    case NoticePicture::Error:
      colour = QColor(200, 40, 40);
      mark = QStringLiteral("×");
      break;
    case NoticePicture::Info:
      colour = QColor(40, 110, 200);
      mark = QStringLiteral("i");
      break;
    case NoticePicture::OK:
      colour = QColor(40, 150, 70);
      mark = QStringLiteral("✓");
      break;
    case NoticePicture::Question:
      colour = QColor(40, 110, 200);
      mark = QStringLiteral("?");
      break;
  }
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  if (picture == NoticePicture::Warning) {
    QPainterPath triangle;
    triangle.moveTo(16, 2);
    triangle.lineTo(30, 29);
    triangle.lineTo(2, 29);
    triangle.closeSubpath();
    p.drawPath(triangle);
  } else {
    p.drawEllipse(QRectF(2, 2, 28, 28));
  }
  QFont font;
  font.setPixelSize(20);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRect(0, picture == NoticePicture::Warning ? 5 : 1, 32, 30), Qt::AlignCenter, mark);
  return pixmap;
}

NoticeLook NoticeLookOfKind(int kind) {
  const QColor white(255, 255, 255);
  switch (kind) {
    case 0:
      return {NoticePicture::Error, QStringLiteral("错误"), white, QColor(240, 128, 128)};
    case 2:
      return {NoticePicture::Warning, QStringLiteral("警告"), white, QColor(224, 240, 128)};
    case 3:
      return {NoticePicture::OK, QStringLiteral("系统提示"), white, QColor(143, 224, 190)};
    default:
      return {NoticePicture::Info, QStringLiteral("提示"), white, QColor(128, 224, 240)};
  }
}

QPoint NoticeStartPosition(int side, const QRect& w, const QSize& size) {
  const int h = size.height();
  const int wd = size.width();
  switch (side) {
    case 0:
      return {w.x() + 1 - wd, (areaBottom(w) - h) / 2};
    case 1:
      return {areaRight(w) - 1, (areaBottom(w) - h) / 2};
    case 2:
      return {areaRight(w) - wd, w.y() + 1 - h};
    default:
      return {areaRight(w) - wd - 5, areaBottom(w) - 1};
  }
}

QPoint NoticeTargetPosition(int side, const QRect& w, const QSize& size) {
  const QPoint start = NoticeStartPosition(side, w, size);
  switch (side) {
    case 0:
      return {w.x(), start.y()};
    case 1:
      return {areaRight(w) - size.width(), start.y()};
    case 2:
      return {start.x(), w.y()};
    default:
      return {start.x(), areaBottom(w) - size.height()};
  }
}

int NoticeStep(int counter) { return counter * 3 / 11 + 1; }

QPoint NoticeSlideInStep(const QPoint& pos, const QPoint& target, int step) {
  return {towards(pos.x(), target.x(), step), towards(pos.y(), target.y(), step)};
}

QPoint NoticeSlideOutStep(int side, const QPoint& pos, int step) {
  switch (side) {
    case 0:
      return pos - QPoint(step, 0);
    case 1:
      return pos + QPoint(step, 0);
    case 2:
      return pos - QPoint(0, step);
    default:
      return pos + QPoint(0, step);
  }
}

bool NoticeIsOut(int side, const QPoint& pos, const QRect& w, const QSize& size) {
  switch (side) {
    case 0:
      return pos.x() <= w.x() - size.width() + 2;
    case 1:
      return pos.x() >= areaRight(w) - 2;
    case 2:
      return pos.y() <= w.y() - size.height() + 1;
    default:
      return pos.y() >= areaBottom(w) - 2;
  }
}

QImage NoticeBackground(const QSize& size, const QColor& from, const QColor& to) {
  QImage image(size, QImage::Format_RGB888);
  const int w = size.width();
  if (w <= 0 || size.height() <= 0) return image;
  auto channel = [w](int start, int end, int x) { return start + (end - start) * x / w; };
  for (int x = 0; x < w; ++x) {
    const QColor c(channel(from.red(), to.red(), x), channel(from.green(), to.green(), x),
                   channel(from.blue(), to.blue(), x));
    image.setPixelColor(x, 0, c);
  }
  const qsizetype rowBytes = static_cast<qsizetype>(w) * 3;
  for (int y = 1; y < size.height(); ++y) memcpy(image.scanLine(y), image.constScanLine(0), rowBytes);
  QPainter p(&image);
  p.setPen(QColor(119, 119, 119));
  p.drawRect(0, 0, w - 1, size.height() - 1);
  return image;
}

int NoticeTextExtraHeight(const QFont& font, const QSize& label, const QString& text) {
  const QRect needed = QFontMetrics(font).boundingRect(QRect(0, 0, label.width(), 0), Qt::TextWordWrap, text);
  return std::max(0, needed.height() - label.height());
}

// ------------------------------------------------------------------ DesktopNotice

DesktopNotice::DesktopNotice() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("消息显示窗口"));
  setFixedSize(kClientWidth, kClientHeight);

  lblMsg = new QLabel(this);
  lblMsg->setObjectName(QStringLiteral("lblMsg"));
  lblMsg->setGeometry(kLabelRect);
  lblMsg->setWordWrap(true);
  lblMsg->setTextFormat(Qt::PlainText);  // texts from a server reply show as written
  lblMsg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QFont msgFont(QStringLiteral("Tahoma"));
  msgFont.setPixelSize(13);
  lblMsg->setFont(msgFont);
  lblMsg->installEventFilter(this);

  auto picture = [this](const char* name, NoticePicture kind) {
    auto* label = new QLabel(this);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(9, 9, 32, 32);
    label->setPixmap(NoticePixmap(kind));
    label->hide();
    return label;
  };
  imgWarning = picture("imgWarning", NoticePicture::Warning);
  imgError = picture("imgError", NoticePicture::Error);
  imgInfo = picture("imgInfo", NoticePicture::Info);
  imgOK = picture("imgOK", NoticePicture::OK);

  lblIcon = new QLabel(this);
  lblIcon->setObjectName(QStringLiteral("lblIcon"));
  lblIcon->move(56, 21);
  QFont iconFont(QStringLiteral("宋体"));
  iconFont.setPixelSize(12);
  lblIcon->setFont(iconFont);

  // Off the screen until it is placed.
  move(-300, primaryWorkArea().height() + 300);
  {
    QMutexLocker locker(&noticeLock());
    noticeList().append(this);
  }

  m_fadeIn = new QTimer(this);
  m_fadeIn->setInterval(15);
  m_fadeOut = new QTimer(this);
  m_fadeOut->setInterval(15);
  m_delay = new QTimer(this);
  m_delay->setInterval(5000);
  connect(m_fadeIn, &QTimer::timeout, this, &DesktopNotice::tmFadeInTimer);
  connect(m_fadeOut, &QTimer::timeout, this, &DesktopNotice::tmFadeOutTimer);
  connect(m_delay, &QTimer::timeout, this, &DesktopNotice::tmDelayTimer);
  m_fadeIn->start();
}

DesktopNotice::~DesktopNotice() {
  QMutexLocker locker(&noticeLock());
  noticeList().removeAll(this);
}

void DesktopNotice::setMessage(const QString& text) {
  m_message = text;
  lblMsg->setText(text);
}

void DesktopNotice::setLink(const QString& url) {
  m_linkUrl = url;
  m_isLink = true;
  lblMsg->setCursor(Qt::PointingHandCursor);
}

void DesktopNotice::setKind(int kind) {
  m_kind = kind;
  const NoticeLook look = NoticeLookOfKind(kind);
  imgWarning->setVisible(look.picture == NoticePicture::Warning);
  imgError->setVisible(look.picture == NoticePicture::Error);
  imgInfo->setVisible(look.picture == NoticePicture::Info);
  imgOK->setVisible(look.picture == NoticePicture::OK);
  lblIcon->setText(look.title);
  lblIcon->adjustSize();
  m_from = look.from;
  m_to = look.to;
}

void DesktopNotice::showNotice() {
  m_side = NoticeSide;
  const int extra = NoticeTextExtraHeight(lblMsg->font(), kLabelRect.size(), m_message);
  if (extra > 0) {
    lblMsg->resize(kLabelRect.width(), kLabelRect.height() + extra);
    setFixedSize(kClientWidth, kClientHeight + extra);
  }
  m_workArea = primaryWorkArea();
  show();
  move(NoticeStartPosition(m_side, m_workArea, size()));
  // A delay of 0 means "until clicked": such a timer never fires.
  m_delay->setInterval(NoticeSeconds * 1000);
  paintBackground();
}

void DesktopNotice::paintBackground() {
  m_background = NoticeBackground(size(), m_from, m_to);
  update();
}

void DesktopNotice::tmFadeInTimer() {
  ++m_counter;
  m_step = NoticeStep(m_counter);
  const QPoint target = NoticeTargetPosition(m_side, m_workArea, size());
  if (pos() != target) move(NoticeSlideInStep(pos(), target, m_step));
  if (pos() == target) {
    m_fadeIn->stop();
    if (m_delay->interval() > 0) m_delay->start();
  }
}

void DesktopNotice::tmDelayTimer() {
  m_fadeIn->stop();
  m_delay->stop();
  m_fadeOut->start();
}

void DesktopNotice::FormClick() { tmDelayTimer(); }

void DesktopNotice::tmFadeOutTimer() {
  if (m_counter > 0) --m_counter;
  m_step = NoticeStep(m_counter);
  move(NoticeSlideOutStep(m_side, pos(), m_step));
  if (NoticeIsOut(m_side, pos(), m_workArea, size())) {
    m_fadeOut->stop();
    m_fadeIn->stop();
    m_delay->stop();
    close();
  }
}

void DesktopNotice::lblMsgClick() {
  if (!m_isLink) return;
  OpenWebAddress(m_linkUrl);
}

void DesktopNotice::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!m_background.isNull()) p.drawImage(0, 0, m_background);
}

void DesktopNotice::mousePressEvent(QMouseEvent* event) { event->accept(); }

void DesktopNotice::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) FormClick();
}

bool DesktopNotice::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lblMsg) {
    // The text takes its own clicks: they never start the slide-out.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) return true;
    if (event->type() == QEvent::MouseButtonRelease) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton && lblMsg->rect().contains(mouse->position().toPoint())) lblMsgClick();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ------------------------------------------------------------ the routines

namespace {

DesktopNotice* makeNotice(const QString& text, int kind, const QString* url) {
  auto* notice = new DesktopNotice;
  if (url) notice->setLink(*url);
  notice->setMessage(text);
  notice->setKind(kind);
  notice->showNotice();
  return notice;
}

}  // namespace

DesktopNotice* ShowNotice(const QString& text, int kind) { return makeNotice(text, kind, nullptr); }

DesktopNotice* ShowLinkNotice(const QString& text, const QString& url) { return makeNotice(text, 1, &url); }

void CloseAllNotices() {
  QMutexLocker locker(&noticeLock());
  while (!noticeList().isEmpty()) delete noticeList().last();  // the destructor unlists it
}

QList<DesktopNotice*> OpenNotices() {
  QMutexLocker locker(&noticeLock());
  return noticeList();
}

}  // namespace vm
