/*
 * A small always-on-top tool window that shows a painted round badge. The user can drag it
 * anywhere, and a double-click hides or restores the main window through MainWindowServices.
 * FormCreate reads its position from the FPath section of the config file, and closing writes the
 * position back. A drag starts once the mouse has moved past the drag distance. It is handed to
 * the window system through StartSystemMove, and the widget is moved by hand when that fails. The
 * destructor clears the global FormFloat if it points here.
 */
#include "dialogs/tools/FloatingWindow.h"

#include "core/app/AppState.h"
#include "core/app/ConfigFile.h"
#include "core/app/ShellLayout.h"
#include "dialogs/common/MainWindowServices.h"
#include "platform/files/AppPaths.h"
#include "platform/files/IniFile.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>

namespace vm {

FloatingWindow* FormFloat = nullptr;

// A replaceable hook. The default returns false when there is no native window or the platform
// refuses, and mouseMoveEvent then moves the window by hand.
std::function<bool(QWindow*)> FloatingWindow::StartSystemMove = [](QWindow* window) {
  return window && window->startSystemMove();
};

namespace {

constexpr int kSize = 36;
const QString kSection = QStringLiteral("FPath");

// AppFolder wins when set; otherwise the program folder is used.
QString configFile() { return ConfigFilePath(AppFolder.isEmpty() ? ProgramFolder() : AppFolder); }

}  // namespace

FloatingWindow::FloatingWindow(MainWindowServices& services, QWidget* owner)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_services(services) {
  Q_UNUSED(owner);
  setObjectName(QStringLiteral("FormFloat"));
  setAttribute(Qt::WA_DeleteOnClose);
  // Showing it does not take focus from the active window.
  setAttribute(Qt::WA_ShowWithoutActivating);
  // The drag follows every move until the button goes up, whichever
  // button it was.
  setMouseTracking(true);
  setWindowTitle(QStringLiteral("悬浮窗"));
  FormCreate();
}

FloatingWindow::~FloatingWindow() {
  // Cleared only while the global still points here.
  if (FormFloat == this) FormFloat = nullptr;
}

QPoint FloatingWindow::PlacedPosition(int storedLeft, int storedTop, const QSize& screen) {
  // Each stored value goes through FloatCoordinate with the matching screen extent.
  return {FloatCoordinate(storedLeft, screen.width()), FloatCoordinate(storedTop, screen.height())};
}

QPixmap FloatingWindow::Picture() {
  // A round blue badge with the character 客 (customer).
  QPixmap pixmap(kSize, kSize);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QRadialGradient fill(QPointF(12, 10), 30);
  fill.setColorAt(0, QColor(0x8C, 0xC8, 0xFF));
  fill.setColorAt(1, QColor(0x10, 0x4E, 0xA8));
  p.setBrush(fill);
  p.setPen(QPen(QColor(0x0A, 0x30, 0x70), 1.5));
  p.drawEllipse(QRectF(1.5, 1.5, kSize - 3, kSize - 3));
  QFont font = p.font();
  font.setPixelSize(20);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, QStringLiteral("客"));
  return pixmap;
}

void FloatingWindow::FormCreate() {
  setFixedSize(kSize, kSize);
  const IniFile ini(configFile());
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Falls back to 1024×768 when there is no primary screen.
  const QSize screenSize = screen ? screen->geometry().size() : QSize(1024, 768);
  // Applies only when both keys are absent. With just one present, the other reads
  // kFloatDefaultPos.
  if (!ini.valueExists(kSection, QStringLiteral("Left")) && !ini.valueExists(kSection, QStringLiteral("Top"))) {
    // Never placed: the top right corner, clear of the main window, which
    // opens at the top left with its 文件 menu where 10, 10 would be.
    const QRect free = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), screenSize);
    // Example: with an available area from x 0 to 1919, x is 1920 − kFloatDefaultPos − 36, so the
    // badge's right edge sits kFloatDefaultPos pixels in from the screen edge.
    move(free.right() + 1 - kFloatDefaultPos - kSize, free.top() + kFloatDefaultPos);
  } else {
    const int top = ini.readInteger(kSection, QStringLiteral("Top"), kFloatDefaultPos);
    const int left = ini.readInteger(kSection, QStringLiteral("Left"), kFloatDefaultPos);
    move(PlacedPosition(left, top, screenSize));
  }
  // 200/255 gives an opacity of about 0.78.
  setWindowOpacity(200.0 / 255.0);
  // Painted once here and reused by every paintEvent.
  m_picture = Picture();
}

void FloatingWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(rect(), m_picture);
}

bool FloatingWindow::event(QEvent* event) {
  // When a modal window blocks this one, setTransientParent ties the badge to that modal window.
  if (event->type() == QEvent::WindowBlocked) followModalWindow();
  return QWidget::event(event);
}

void FloatingWindow::followModalWindow() {
  QWindow* modal = QGuiApplication::modalWindow();
  QWindow* own = windowHandle();
  // Nothing to do without a modal window or a native handle, or when the badge itself is the modal
  // window.
  if (!modal || !own || modal == own) return;
  own->setTransientParent(modal);
}

void FloatingWindow::mousePressEvent(QMouseEvent* event) {
  // Any button grabs the window as if by its caption bar, once the mouse
  // moves: a move started at the press would take the pointer from the
  // window, and a double click would never arrive.
  if (event->button() == Qt::RightButton && m_popup) return;  // the menu comes with the context event
  m_pressed = true;
  m_dragging = false;
  m_pressAt = event->globalPosition().toPoint();
  // The offset from the frame corner keeps the same point of the badge under the pointer during a
  // manual drag.
  m_dragOffset = m_pressAt - frameGeometry().topLeft();
}

void FloatingWindow::mouseMoveEvent(QMouseEvent* event) {
  // Moves without a button held, or after a release or a handed-over system move, are ignored.
  if (!m_pressed || event->buttons() == Qt::NoButton) return;
  const QPoint at = event->globalPosition().toPoint();
  if (!m_dragging) {
    // Example: a move from (100,100) to (103,102) has a Manhattan length of 5, so it is ignored
    // while the drag distance is larger.
    if ((at - m_pressAt).manhattanLength() < QApplication::startDragDistance()) return;
    if (StartSystemMove(windowHandle())) {
      m_pressed = false;  // the window system moves it from here
      return;
    }
    // Where the window system cannot move it, the drag follows the mouse.
    m_dragging = true;
  }
  // The frame corner follows the pointer minus the offset taken at the press.
  move(at - m_dragOffset);
}

void FloatingWindow::mouseReleaseEvent(QMouseEvent*) {
  m_pressed = false;
  m_dragging = false;
}

void FloatingWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double-click also cancels any drag left pending from its press.
  m_pressed = false;
  m_dragging = false;
  if (event->button() == Qt::LeftButton) Image1DblClick();
}

void FloatingWindow::Image1DblClick() {
  // The global MainWindowShown decides which way the toggle goes.
  if (MainWindowShown)
    m_services.HideWindow();
  else
    m_services.RestoreWindow();
}

// Does nothing unless the badge overlaps the area. It first tries the right of the area at the
// same top with an 8 px gap, then below the area, and clamps the result into the free screen area.
// Example: for an area from x 100 to 499, x becomes 508; if x 508 plus 35 passes the free right
// edge, the badge keeps its x and goes to area.bottom + 9.
void FloatingWindow::keepClearOf(const QRect& area) {
  constexpr int kGap = 8;
  const QRect own = frameGeometry();
  if (!own.intersects(area)) return;
  const QScreen* screen = QGuiApplication::screenAt(area.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect free = screen ? screen->availableGeometry() : area.united(own);
  QPoint place(area.right() + 1 + kGap, own.top());
  if (place.x() + own.width() - 1 > free.right()) place = QPoint(own.left(), area.bottom() + 1 + kGap);
  place.setX(qBound(free.left(), place.x(), free.right() - own.width() + 1));
  place.setY(qBound(free.top(), place.y(), free.bottom() - own.height() + 1));
  // place is a frame position; adding the difference between pos() and the frame corner converts
  // it to what move takes.
  move(place + (pos() - own.topLeft()));
}

void FloatingWindow::contextMenuEvent(QContextMenuEvent* event) {
  // Without a menu, a right click does nothing.
  if (m_popup) m_popup->popup(event->globalPos());
}

void FloatingWindow::FormCloseQuery() {
  IniFile ini(configFile());
  // These are the keys FormCreate reads back at the next start.
  ini.writeInteger(kSection, QStringLiteral("Top"), pos().y());
  ini.writeInteger(kSection, QStringLiteral("Left"), pos().x());
}

void FloatingWindow::closeEvent(QCloseEvent* event) {
  // Every close saves the position and is accepted. WA_DeleteOnClose then deletes the window, and
  // the destructor clears FormFloat.
  FormCloseQuery();
  event->accept();
}

}  // namespace vm
