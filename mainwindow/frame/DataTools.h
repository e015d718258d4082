#pragma once
// The main window's data tools: the duplicate finder ("检查数据", stopped by
// "停止检查" / Ctrl+T or Escape in the grid), the lunar birthday and region
// fills, deleting all records or those without a name, clearing the text
// colours, the public flag of the selected records and the view level of
// the current record. Their progress shows in RzPS and their result in
// RzSP2; the lunar fill and deleting all records run beside the window's
// loop on a connection of their own, stopped by Escape or Ctrl+T.

#include <QDate>
#include <QObject>
#include <QString>

class QAction;

namespace vm {

class MainWindow;
struct ChineseCalendarDate;

// The lunar birthday text of a date, for example 庚申(1980)五月初三: the
// stem-branch year, the Gregorian year, the lunar month and day. Empty
// outside the lunar table (1900-2100).
QString LunarBirthdayText(ChineseCalendarDate& cal, const QDate& birthday);

class DataTools : public QObject {
  Q_OBJECT
 public:
  explicit DataTools(MainWindow& main);

  // Makes the commands and puts them on the window's menus and the grid's
  // pop-up; connects the window's own actGDeleteNullRecord and
  // actGClearTextColor.
  void buildCommands();

  // --- handlers
  void CheckDuplicates(const QString& fieldName);
  void bxtmStopClick() { FStopRequested = true; }
  void bxtmCheckCndayClick();
  void bxtmCheckAreaClick();
  void NdelAllrecordClick();
  void actGDeleteNullRecordExecute();
  void actGClearTextColorExecute();
  // tag 1: "修改为公共信息", 0: "修改为非公共信息".
  void actGChangePubExecute(int tag);
  void actRangeExecute();

  // Set by the stop command and Escape in the grid; the duplicate finder
  // clears it when it starts and looks at it between rows.
  bool FStopRequested = false;
  // A tool is running (the duplicate finder lets events through meanwhile,
  // so the other tools wait for it).
  bool running() const { return m_running; }
  // Records a step of the lunar and pinyin fills writes; 0: each fill's
  // own (tests make them small).
  void setRowsPerStep(int rows) { m_rowsPerStep = rows; }
  int rowsPerStep(int fallback) const { return m_rowsPerStep > 0 ? m_rowsPerStep : fallback; }

  // --- commands
  QAction* NCheckName = nullptr;
  QAction* NCheckMob = nullptr;
  QAction* NCheckTel = nullptr;
  QAction* NCheckEmail = nullptr;
  QAction* BXItemCheckCOName = nullptr;
  QAction* BXItemCheckHomeAddress = nullptr;
  QAction* BXItemCheckCOAddress = nullptr;
  QAction* bxtmStop = nullptr;
  QAction* bxtmCheckCnday = nullptr;
  QAction* bxtmCheckArea = nullptr;
  QAction* NdelAllrecord = nullptr;
  QAction* actGChangePub = nullptr;
  QAction* actGChangeNoPub = nullptr;
  QAction* actRange = nullptr;

 private:
  void setStatus(const QString& text);
  void showProgress(int done, int total);
  void resetProgress();
  void showError(const QString& message);

  MainWindow& m_main;
  bool m_running = false;
  int m_rowsPerStep = 0;
};

}  // namespace vm
