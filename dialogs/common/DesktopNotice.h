#pragma once
// Desktop notices: a small window that slides in from an edge of the work
// area, stays NoticeSeconds and slides out again, without taking the focus.
// The main window confirms finished operations with them and shows the
// update check's broadcast text.
//
// The geometry of a notice (where it starts, where it stops, how far it
// moves each tick, when it is out) and its background are pure functions, so
// they are testable without timers.

#include <QColor>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

class QLabel;
class QTimer;

namespace vm {

// Side of the next notice: 0 left, 1 right, 2 top, anything else bottom.
extern quint8 NoticeSide;
// Seconds a notice stays fully shown; 0 keeps it until it is clicked.
extern int NoticeSeconds;

enum class NoticePicture { Warning, Error, Info, OK, Question };
// A 32 x 32 picture of our own for each kind of prompt.
QPixmap NoticePixmap(NoticePicture picture);

struct NoticeLook {
  NoticePicture picture;
  QString title;
  QColor from;
  QColor to;
};
// 0 error, 2 warning, 3 system prompt, anything else (1 for links) hint.
NoticeLook NoticeLookOfKind(int kind);

// `workArea` is the screen's work area in Qt's terms (right() and bottom()
// are the last pixels inside it).
QPoint NoticeStartPosition(int side, const QRect& workArea, const QSize& size);
QPoint NoticeTargetPosition(int side, const QRect& workArea, const QSize& size);
// Pixels per tick after `counter` ticks: the notice speeds up as it comes.
int NoticeStep(int counter);
// One step from pos toward target, never past it.
QPoint NoticeSlideInStep(const QPoint& pos, const QPoint& target, int step);
// One step outward, away from the work area.
QPoint NoticeSlideOutStep(int side, const QPoint& pos, int step);
bool NoticeIsOut(int side, const QPoint& pos, const QRect& workArea, const QSize& size);

// The background: a left-to-right gradient (each channel
// from + (to - from) * x / width, truncated) framed by one grey pixel.
QImage NoticeBackground(const QSize& size, const QColor& from, const QColor& to);
// Extra height the text needs beyond a label of the given size when wrapped
// at its width in `font`; 0 when it fits.
int NoticeTextExtraHeight(const QFont& font, const QSize& label, const QString& text);

class DesktopNotice : public QWidget {
  Q_OBJECT
 public:
  DesktopNotice();
  ~DesktopNotice() override;

  void setMessage(const QString& text);
  void setLink(const QString& url);
  void setKind(int kind);
  // Takes NoticeSide, grows for the text, shows without activation, places
  // the notice at its start and arms the delay from NoticeSeconds.
  void showNotice();

  QString message() const { return m_message; }
  int kind() const { return m_kind; }
  int side() const { return m_side; }
  bool isLink() const { return m_isLink; }
  QString linkUrl() const { return m_linkUrl; }
  QRect workArea() const { return m_workArea; }
  const QImage& background() const { return m_background; }
  QColor gradientFrom() const { return m_from; }
  QColor gradientTo() const { return m_to; }
  QTimer* slideInTimer() const { return m_fadeIn; }
  QTimer* slideOutTimer() const { return m_fadeOut; }
  QTimer* delayTimer() const { return m_delay; }

  // Timer and click handlers (the timers call them; tests may too).
  void tmFadeInTimer();
  void tmFadeOutTimer();
  void tmDelayTimer();
  void FormClick();
  void lblMsgClick();

  QLabel* lblMsg;
  QLabel* lblIcon;
  QLabel* imgWarning;
  QLabel* imgError;
  QLabel* imgInfo;
  QLabel* imgOK;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void paintBackground();

  QString m_message;
  QImage m_background;
  int m_kind = 0;
  QColor m_from;
  QColor m_to;
  int m_side = 3;
  bool m_isLink = false;
  QString m_linkUrl;
  int m_counter = 0;
  int m_step = 0;
  QRect m_workArea;
  QTimer* m_fadeIn;
  QTimer* m_fadeOut;
  QTimer* m_delay;
};

// Shows a notice and returns at once; the notice frees itself when it has
// slid out. The returned pointer is for tests; it dangles after that.
DesktopNotice* ShowNotice(const QString& text, int kind);
// The same with the hint look; a click on the text opens the address when
// it is an http or https address.
DesktopNotice* ShowLinkNotice(const QString& text, const QString& url);
// Frees every open notice (at program end).
void CloseAllNotices();
QList<DesktopNotice*> OpenNotices();

}  // namespace vm
