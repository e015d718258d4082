#pragma once
// "压缩和修复数据库": the administrators' consistency check of the shared
// database. The window ticks the options and shows the log and gauge; the
// steps themselves are RepairSteps (core). The run stays on the GUI thread
// and lets events through between chunks of rows, so "停止(&T)" and closing
// the window are heard while it runs. The window frees itself when closed.

#include "core/database/DatabaseRepair.h"

#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace vm {

class Database;

class DatabaseRepairDialog : public QDialog, private RepairObserver {
  Q_OBJECT
 public:
  // `conn` is the shared connection the checks run on; `programFolder`
  // holds dat/vodata.dat (default: the running program's folder).
  explicit DatabaseRepairDialog(Database& conn, QWidget* parent = nullptr, const QString& programFolder = QString());

  // Rows per chunk between two looks at the events (tests and benchmarks).
  void setChunkRows(int rows) { m_chunkRows = rows; }
  bool isRunning() const { return m_running; }
  // How the last run ended (Finished before any run).
  RepairSteps::Outcome lastOutcome() const { return m_lastOutcome; }

  void btnStartClick();
  void btnStopClick();
  void btnCloseClick();

  QFrame* Panel1;
  QLabel* lblOptions;
  QCheckBox* CBoxCompress;
  QCheckBox* CBoxSortRecord;
  QCheckBox* CBoxContact;
  QCheckBox* CBoxAttach;
  QCheckBox* CBoxRecordInfo;
  QCheckBox* CBoxRange;
  QCheckBox* CBoxPY;
  QCheckBox* chkViewAll;
  QFrame* Panel2;
  QPushButton* btnStart;
  QPushButton* btnClose;
  QPushButton* btnStop;
  QFrame* Panel3;
  QProgressBar* GaugeView;
  QPlainTextEdit* mmoView;

 public slots:
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormShow();
  void setIdle();
  RepairOptions options() const;

  // RepairObserver
  void log(const QString& line) override;
  void progressStarted(int maximum) override;
  void progressed(int position) override;
  bool stopRequested() override;
  void compactionFailed(const QString& error) override;

  Database& m_conn;
  QString m_programFolder;
  int m_chunkRows = 5000;
  bool m_stop = false;
  bool m_running = false;
  bool m_closeAfterRun = false;
  bool m_shown = false;
  RepairSteps::Outcome m_lastOutcome = RepairSteps::Outcome::Finished;
};

}  // namespace vm
