#pragma once
// The reminder glyph of the status bar and its two timers. Shortly after
// the main window's set-up the due birthdays, lunar birthdays,
// anniversaries and contacts are counted once; with something due the glyph
// blinks until the reminder window is opened, and the sound plays. Every
// 30 seconds the contacts due within the next minutes are checked, which
// plays the sound and may open the window again. Both counts run beside the
// window, each on a connection of its own.

#include "core/reminders/ReminderQueries.h"

#include <QIcon>
#include <QObject>
#include <QString>

#include <memory>

class QTimer;
class QToolButton;

namespace vm {

class ConnectionAhead;
class Database;

class RemindGlyph : public QObject {
  Q_OBJECT
 public:
  enum Image { ImageReminders = 0, ImageNone = 1 };

  // The glyph is made as a child of `statusParent` (the main window puts it
  // on its status bar).
  explicit RemindGlyph(QWidget* statusParent, QObject* parent = nullptr);
  ~RemindGlyph() override;

  // The window's set-up: clears the flags and arms the first count.
  void Start();
  // The window's first showing: the contact check every 30 seconds.
  void StartContactTimer();

  void Timer_RemindTimer();
  void TimerReTimer();
  // The glyph's click and "显示提醒窗口": stops the blinking and opens the
  // reminder window (an open one is brought up).
  void RzGlyphClick();
  // "万年历": the reminder window, the flags untouched.
  static void NCalenderviewClick();

  // The sound when IsWav is on and the file is there.
  static void PlayReminderSound();
  // The file WavPath names: a full path (or one with a drive colon) as it
  // is, anything else inside the program folder.
  static QString ReminderSoundPath(const QString& wavPath, const QString& programFolder);
  // The glyph's hint for the counts ("没有任何提醒内容!" for none).
  static QString HintText(const ReminderCounts& counts);

  // Timer lengths: the first count, the blinking and the contact check.
  void setIntervals(int firstMs, int blinkMs, int contactMs);

  int image() const { return m_image; }
  // The contact check runs on a worker over a connection of its own, as
  // the first count does; a tick meanwhile starts no second one.
  bool checkingContacts() const { return m_checkingContacts; }
  // The first count runs on a worker over a connection of its own, opened
  // at the set-up; the glyph changes when it is handed back.
  bool counting() const { return m_counting; }
  QToolButton* RzGlyph;
  QTimer* Timer_Remind;
  QTimer* TimerRe;
  bool FRemindCounted = false;
  bool FRemindViewed = false;
  bool FHasReminders = false;
  ReminderCounts counts() const { return m_counts; }

 signals:
  // The first count was handed back and shown.
  void counted();

 private:
  void setImage(int image);
  void startCount(const Database& conn);
  // `unreachable`: the server could not be reached; nothing was counted.
  void countDone(const ReminderCounts& counts, const QString& error, bool unreachable);
  void showCounts();
  void blinkStep();
  void contactsChecked(int due, const QString& error, bool unreachable);

  QIcon m_icons[2];
  int m_image = ImageNone;
  int m_blinkMs = 700;
  bool m_counting = false;
  bool m_checkingContacts = false;
  // Set-ups since construction: a count handed back after another set-up
  // began belongs to the one before.
  quint64 m_generation = 0;
  ReminderCounts m_counts;
  // The first count's connection, opened at the set-up.
  std::unique_ptr<ConnectionAhead> m_ahead;
};

}  // namespace vm
