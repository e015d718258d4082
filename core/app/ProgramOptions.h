#pragma once
// The options record: program options the options dialog edits and
// Config.ini keeps. Holds its defaults until the main window loads the file;
// from then on the record is the truth and the file is rewritten at close.

#include <QString>

namespace vm {

struct ProgramOptionsRecord {
  int BirthdayRemindDays = 7;  // [Remind] Birthday
  int PMinute = 5;             // contact reminder lead time in minutes
  bool IsVMessage = true;
  bool IsRemind = true;
  bool IsCheckUpdate = true;
  bool CheckSameNumber = true;
  bool CheckMobileValid = true;
  QString WavPath = QStringLiteral("sound\\remind.wav");
  bool IsWav = true;
  bool IsStartLoad = false;
  bool IsViewSplash = true;
  bool IsShowMinIcon = true;
  bool IsShowMsgSort = true;
  bool cnBirthdayRemind = true;
  bool IsSortSeach = false;
  bool IsViewSysNode = true;
  QString MainCaption;
  int RemindPageIndex = 0;  // 0..4
  bool RemindViewCnday = true;
  int MinIconType = 6;  // remembered close answer: 6 tray, 1 exit
  bool IsMinIcon = true;
  bool IsShowMsgMob = false;
  bool UDiskSave = false;
  bool Compact = false;  // [DBAct] Compact
  int BackupOption = 0;  // [DBAct] Option, 0..2
  QString BakPath;       // [DBAct] BakPath; AppFolder + "DatBak" when absent
  int BakNumber = 1;     // [DBAct] BakNumber, at most 10
  bool IsShowLogin = false;
  int PromptSeconds = 10;  // DlgAutoCloseTime; 0: prompts stay until answered
  QString AutoIDFormat = QStringLiteral("A%.4d");
  int AutoIDCount = 0;
  bool isConColor = true;
};

// Bounds of values read from Config.ini: a prompt waits at most an hour
// (seconds count in milliseconds further down), and the caption addition
// is a short text (a huge one breaks the window system's connection).
constexpr int kMaxPromptSeconds = 3600;
constexpr int kMaxMainCaptionLength = 200;

// The process-wide options record.
extern ProgramOptionsRecord ProgramOptions;

// The minutes of the reminder-interval list (items 0..6: 1, 5, 10, 15, 20,
// 30, 60). Any other index gives 5; minutes not in the list give -1.
int IntervalIndexToMinutes(int index);
int MinutesToIntervalIndex(int minutes);

}  // namespace vm
