#pragma once
// "批量修改": administrators change chosen fields, the groups or the owner
// of many customer records at once. The user picks the records (all, the
// grid's selection, the grid's rows, or the records of checked groups),
// fills only the fields to change and confirms; each change is one
// transaction of core/records/BatchModify.h. Counting and changing run beside the
// window's event loop on a connection of their own, the gauge showing the
// steps; Escape, Ctrl+T or "取消" stops them and then nothing is changed.
// A run waiting for another workstation's row locks says so after a second.
// The group text and the group links change together, after their own
// question. Changes cannot be undone, so each one is asked for first.

#include "core/records/BatchModify.h"
#include "dialogs/common/BaseForm.h"

#include <QStringList>

#include <functional>
#include <memory>

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStandardItemModel;
class QTableView;

namespace vm {

class ConnectionAhead;
class Database;
class GradientBanner;
class StatementStop;
class MainWindowServices;
class CheckTreeView;

class BatchModifyDialog : public BaseForm {
  Q_OBJECT
 public:
  BatchModifyDialog(Database& conn, MainWindowServices& services, QWidget* parent = nullptr);
  ~BatchModifyDialog() override;

  // Roles of the value cells of vGridB.
  static constexpr int FieldIdRole = Qt::UserRole;
  static constexpr int ColumnRole = Qt::UserRole + 1;

  GradientBanner* PaintBox;
  QGroupBox* gbScope;
  QRadioButton* RBtnAll;
  QRadioButton* RBtnSelect;
  QRadioButton* RBtnView;
  QRadioButton* RBtnTree;
  CheckTreeView* CTree;
  QTableView* vGridB;  // caption | value, one row per field
  QProgressBar* Gauge;
  QLabel* lblWait;  // shown while a run waits for another workstation's locks
  QPushButton* btnYes;
  QPushButton* btnClose;
  QPushButton* btnHelp;
  QPushButton* btnUserID;

  BatchScope scope() const { return FScope; }
  bool changeGroups() const { return FChangeGroups; }
  const QStringList& classIds() const { return FClassIDs; }
  // The grid row of ClassView; -1 when it has none.
  int classViewRow() const { return FClassViewRow; }
  // The value cell of the field's row (invalid when there is none).
  QModelIndex valueIndex(const QString& column) const;

  void FillEditGrid();
  // The scope's records as a request; says why when it names none.
  bool TakeScope(BatchScope scope, BatchMarkRequest* request);
  // The scope's records now; -1 after a stop or after showing a failure.
  int CountScope(const BatchMarkRequest& request);
  // The editor rows as typed.
  QList<BatchValue> EditValues() const;
  // `counted` (the question's count, or -1) is the gauge's end; `worker`:
  // the connection opened while the user was asked, if any.
  bool RewriteGroupLinks(const BatchMarkRequest& request, const QStringList& groupIds, int counted = -1,
                         ConnectionAhead* worker = nullptr);

  void RBtnAllClick(int tag);
  void ChooseGroups();  // the ClassView row's button
  void btnYesClick();
  void btnChangeBelongClick();
  void btnCloseClick();
  void btnHelpClick();

 protected:
  void FormShow() override;

 private:
  void fillTree();
  bool askYesNo(const QString& text, const QString& title = QStringLiteral("提示"));
  // Asks before a change: the change's connection opens meanwhile; null
  // for "no".
  std::unique_ptr<ConnectionAhead> askBeforeChange(const QString& text);
  void inform(const QString& text);
  void fail(int code, const QString& detail);
  // How a run beside the window ended.
  enum class RunEnd { Done, Stopped, Failed };
  using BesideWork = std::function<void(Database& worker, const ProgressFn& progress, const StatementStop* stop)>;
  // Runs work (which throws DbError on failure) beside the window's loop,
  // on `worker` when given; *error holds the failure's message.
  RunEnd runBeside(const BesideWork& work, QString* error, ConnectionAhead* worker = nullptr);
  // A change run beside the window; a stop or a failure (with its code) is
  // reported here.
  RunEnd runChange(const BesideWork& work, int failureCode, ConnectionAhead* worker = nullptr);

  Database& m_conn;
  MainWindowServices& m_services;
  QStandardItemModel* m_model;
  BatchScope FScope = BatchScope::Selected;
  bool FChangeGroups = false;
  QStringList FClassIDs;
  QString FClassCaptions;
  int FClassViewRow = -1;
  bool m_filled = false;
  StatementStop* m_runStop = nullptr;  // the running change's, while one runs
};

inline const char* const kWaitingForLocksText = "正在等待其他工作站释放这些记录…（Esc 停止）";

}  // namespace vm
