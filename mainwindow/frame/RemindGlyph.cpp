#include "mainwindow/frame/RemindGlyph.h"

#include "core/app/AppState.h"
#include "core/app/ProgramOptions.h"
#include "core/database/DataModule.h"
#include "dialogs/common/FormOpening.h"
#include "dialogs/tools/ReminderWindow.h"
#include "platform/database/ConnectionAhead.h"
#include "platform/database/Database.h"
#include "platform/system/Clock.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Sound.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

namespace vm {

namespace {

constexpr int kFirstCountMs = 1500;
constexpr int kBlinkMs = 700;
constexpr int kContactCheckMs = 30000;

// Image 0, something is due: a bell on amber; image 1, nothing: a grey dot.
QIcon glyphIcon(bool due) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  if (due) {
    p.setPen(QColor(150, 90, 0));
    p.setBrush(QColor(255, 190, 30));
    QPainterPath bell;
    bell.moveTo(3, 12);
    bell.cubicTo(4.5, 10, 4, 3, 8, 2.5);
    bell.cubicTo(12, 3, 11.5, 10, 13, 12);
    bell.closeSubpath();
    p.drawPath(bell);
    p.drawEllipse(QPointF(8, 13.5), 1.5, 1.5);
  } else {
    p.setPen(QColor(140, 140, 140));
    p.setBrush(QColor(210, 210, 210));
    p.drawEllipse(QPointF(8, 8), 5, 5);
  }
  return QIcon(pm);
}

}  // namespace

RemindGlyph::RemindGlyph(QWidget* statusParent, QObject* parent) : QObject(parent) {
  m_icons[ImageReminders] = glyphIcon(true);
  m_icons[ImageNone] = glyphIcon(false);
  RzGlyph = new QToolButton(statusParent);
  RzGlyph->setObjectName(QStringLiteral("RzGlyph"));
  RzGlyph->setAutoRaise(true);
  RzGlyph->setToolTip(QStringLiteral("显示提醒"));
  RzGlyph->setIconSize(QSize(16, 16));
  connect(RzGlyph, &QToolButton::clicked, this, &RemindGlyph::RzGlyphClick);
  setImage(ImageNone);

  Timer_Remind = new QTimer(this);
  Timer_Remind->setObjectName(QStringLiteral("Timer_Remind"));
  Timer_Remind->setInterval(kFirstCountMs);
  connect(Timer_Remind, &QTimer::timeout, this, &RemindGlyph::Timer_RemindTimer);
  TimerRe = new QTimer(this);
  TimerRe->setObjectName(QStringLiteral("TimerRe"));
  TimerRe->setInterval(kContactCheckMs);
  connect(TimerRe, &QTimer::timeout, this, &RemindGlyph::TimerReTimer);
}

RemindGlyph::~RemindGlyph() = default;

void RemindGlyph::setIntervals(int firstMs, int blinkMs, int contactMs) {
  Timer_Remind->setInterval(firstMs);
  m_blinkMs = blinkMs;
  TimerRe->setInterval(contactMs);
}

void RemindGlyph::setImage(int image) {
  m_image = image;
  RzGlyph->setIcon(m_icons[image]);
}

void RemindGlyph::Start() {
  ++m_generation;
  m_counting = false;
  FRemindCounted = false;
  FRemindViewed = false;
  FHasReminders = false;
  m_counts = {};
  // The worker logs in while the window sets itself up: the count, when
  // the timer asks for it, waits for no log-in.
  m_ahead.reset();
  if (DM && DM->ADOCM) m_ahead = std::make_unique<ConnectionAhead>(DM->ADOCM->settings());
  Timer_Remind->start();
}

void RemindGlyph::StartContactTimer() { TimerRe->start(); }

void RemindGlyph::startCount(const Database& conn) {
  // The counts read the whole customer table: on the window's thread they
  // would hold it still for seconds at every login.
  m_counting = true;
  const int days = ProgramOptions.BirthdayRemindDays;
  const QDate today = Clock::currentDate();
  const Session session = CurrentSession;
  const bool lunar = ProgramOptions.cnBirthdayRemind;
  const quint64 generation = m_generation;
  QPointer<RemindGlyph> self(this);
  // The connection opened at the set-up, or (counting again after a lost
  // server) one opened now.
  std::unique_ptr<ConnectionAhead> worker = std::move(m_ahead);
  if (!worker) worker = std::make_unique<ConnectionAhead>(conn.settings());
  worker->run([=](Database* db, const QString& openError) {
    ReminderCounts counts;
    QString error = openError;
    if (db) counts = CountReminders(*db, days, today, session, lunar, &error);
    const bool unreachable = !db || (!error.isEmpty() && db->isLost());
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, generation, counts, error, unreachable] {
          if (self && self->m_generation == generation) self->countDone(counts, unreachable ? QString() : error, unreachable);
        },
        Qt::QueuedConnection);
  });
}

void RemindGlyph::countDone(const ReminderCounts& counts, const QString& error, bool unreachable) {
  m_counting = false;
  if (unreachable) {
    // No server is no wrong date: the status pane says the connection is
    // gone, and the next tick counts again.
    FRemindCounted = false;
    Timer_Remind->start();
    return;
  }
  m_counts = counts;
  if (!error.isEmpty()) {
    ShowMessageBox(error + QStringLiteral("\r\n") +
                       QStringLiteral("可能是数据库中某条记录的生日或纪念日日期不正确,请检查并修改!\r\n错误代码 301 "),
                   QString());
  }
  showCounts();
  // A failed count leaves the timer off.
  if (error.isEmpty()) Timer_Remind->start();
  blinkStep();
  emit counted();
}

QString RemindGlyph::HintText(const ReminderCounts& c) {
  if (c.total() <= 0) return QStringLiteral("没有任何提醒内容!");
  // One line each; a tool tip breaks lines at "\n" only.
  return QStringLiteral("生  日提醒:  %1 条\n阴  历提醒:  %2 条\n纪念日提醒:  %3 条\n联  系提醒:  %4 条")
      .arg(c.birthdays)
      .arg(c.lunarBirthdays)
      .arg(c.anniversaries)
      .arg(c.contacts);
}

void RemindGlyph::Timer_RemindTimer() {
  if (m_counting) return;
  if (!FRemindCounted) {
    FRemindCounted = true;
    if (DM && DM->ADOCM) {
      // The timer rests until the count is handed back.
      Timer_Remind->stop();
      startCount(*DM->ADOCM);
      return;
    }
    showCounts();
  }
  blinkStep();
}

void RemindGlyph::showCounts() {
  RzGlyph->setToolTip(HintText(m_counts));
  if (m_counts.total() <= 0) {
    FRemindViewed = true;
    setImage(ImageNone);
  } else {
    FHasReminders = true;
    setImage(ImageReminders);
    PlayReminderSound();
    if (ProgramOptions.IsRemind) RzGlyphClick();
  }
}

void RemindGlyph::blinkStep() {
  if (FRemindViewed) {
    Timer_Remind->stop();
    setImage(FHasReminders ? ImageReminders : ImageNone);
    return;
  }
  // A count that failed stopped the timer: the glyph stays as it is.
  if (!Timer_Remind->isActive()) return;
  Timer_Remind->setInterval(m_blinkMs);
  setImage(m_image == ImageReminders ? ImageNone : ImageReminders);
}

void RemindGlyph::TimerReTimer() {
  // The count joins every contact to its customer: on the window's thread
  // a large table would hold it still at every tick.
  if (m_checkingContacts || !DM || !DM->ADOCM) return;
  m_checkingContacts = true;
  const int minutes = ProgramOptions.PMinute;
  const QDateTime now = Clock::currentDateTime();
  const Session session = CurrentSession;
  const quint64 generation = m_generation;
  QPointer<RemindGlyph> self(this);
  // A fresh log-in per tick: nothing is kept open between ticks, and a
  // server that went away is simply tried again at the next one.
  ConnectionAhead worker(DM->ADOCM->settings());
  worker.run([=](Database* db, const QString& openError) {
    int due = 0;
    QString error = openError;
    if (db) {
      try {
        due = CountDueDayContacts(*db, minutes, now, session);
      } catch (const DbError& e) {
        error = e.message();
      }
    }
    const bool unreachable = !db || (!error.isEmpty() && db->isLost());
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, generation, session, due, error, unreachable] {
          if (!self) return;
          // Cleared for a dropped check too: the next tick may count, and
          // never while one is still out.
          self->m_checkingContacts = false;
          // Counted for a set-up or a user that is gone: not this one's.
          if (self->m_generation != generation || !(CurrentSession == session)) return;
          self->contactsChecked(due, unreachable ? QString() : error, unreachable);
        },
        Qt::QueuedConnection);
  });
}

void RemindGlyph::contactsChecked(int due, const QString& error, bool unreachable) {
  // No server: the status pane says it; the next tick counts again.
  if (unreachable) return;
  if (!error.isEmpty()) {
    TimerRe->stop();
    ShowMessageBox(error, QString());
    return;
  }
  if (due <= 0) return;
  PlayReminderSound();
  if (ProgramOptions.IsRemind) RzGlyphClick();
}

void RemindGlyph::RzGlyphClick() {
  FRemindViewed = true;
  // Once counted, the blinking stops at once; before, the first tick still
  // counts (and then stops).
  if (FRemindCounted && Timer_Remind->isActive()) {
    Timer_Remind->stop();
    setImage(FHasReminders ? ImageReminders : ImageNone);
  }
  ShowFormOfClass(ReminderWindow::staticMetaObject, false);
}

void RemindGlyph::NCalenderviewClick() { ShowFormOfClass(ReminderWindow::staticMetaObject, false); }

QString RemindGlyph::ReminderSoundPath(const QString& wavPath, const QString& programFolder) {
  QString path = wavPath;
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (wavPath.contains(QLatin1Char(':')) || QDir::isAbsolutePath(path)) return wavPath;
  QString folder = programFolder;
  if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder + path;
}

void RemindGlyph::PlayReminderSound() {
  if (!ProgramOptions.IsWav) return;
  const QString path = ReminderSoundPath(ProgramOptions.WavPath, AppFolder);
  if (QFileInfo::exists(path)) PlayWaveFile(path);
}

}  // namespace vm
