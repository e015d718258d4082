#pragma once
// "提醒窗口": what is due, on five counted pages (birthdays, lunar
// birthdays, anniversaries, contacts by day and contacts by minute), with
// the lead times, the self-opening switch and the lunar month view. Rows
// lead to the customer in the main grid or to the reminded contact record;
// "更新到主窗口" lists a page's customers in the main grid. Non-modal; it
// frees itself when closed.
//
//   ShowFormOfClass(ReminderWindow::staticMetaObject, false);  // with a factory
//   new ReminderWindow(mainWindowServices, owner);

#include "dialogs/common/BaseForm.h"

#include <QTabBar>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableView;

namespace vm {

class Dataset;
class DatasetModel;
class MainWindowServices;
class LunarMonthCalendar;

// Opens the details of a customer (the details dialog, modally); the
// reminder window calls it after a double click moved the grid. Unset, the
// double click only moves the grid.
extern std::function<void(const QString& clientId)> OpenClientDetails;

// A tab bar whose tabs can carry a background colour.
class RemindTabBar : public QTabBar {
  Q_OBJECT
 public:
  using QTabBar::QTabBar;
  void setTabBackground(int index, const QColor& color);
  QColor tabBackground(int index) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class ReminderWindow : public BaseForm {
  Q_OBJECT
 public:
  enum Page { PageBirthday, PageCnBirthday, PageComDay, PageContact, PageDayContact, PageCount };

  explicit ReminderWindow(MainWindowServices& main, QWidget* parent = nullptr);
  ~ReminderWindow() override;

  // Tab colours: rows due, and none.
  static QColor SkyBlue();

  // The five queries, in the order birthday, anniversary, contact,
  // real-time contact, lunar birthday; a failing one says so and the
  // others still run.
  void RunQueries();
  void btn_RefreshClick();
  void btn_SetClick();
  void btn_CloseClick();
  void chkRemindClick();
  // "更新到主窗口" of the birthday and the lunar page.
  void cxButton2Click();
  void cxButton1Click();
  // A double click on the current row of a page.
  void GridDblClick(Page page);

  QTableView* grid(Page page) const { return m_grids[page]; }
  QWidget* bottomPanel(Page page) const { return m_panels[page]; }

  QWidget* pnl_Cale;
  LunarMonthCalendar* ChnCalendar1;
  QTabWidget* PageCtl_Remind;
  RemindTabBar* TabBar;
  QSpinBox* SpinEdt_Day;
  QComboBox* CBoxConatctMinter;
  QCheckBox* chkRemind;
  QPushButton* btn_Refresh;
  QPushButton* btn_Set;
  QPushButton* btn_Close;
  QPushButton* cxButton2;  // 更新到主窗口, birthdays
  QPushButton* cxButton1;  // 更新到主窗口, lunar birthdays
  QLabel* ContactFooter;

 protected:
  void FormShow() override;

 private:
  QWidget* buildPage(Page page, Dataset* query);
  void runQuery(Page page);
  void showCount(Page page, int rows);
  Dataset* query(Page page) const;
  // ClientID, ContactID and vName of the grid's current row; empty when
  // no row is focused.
  QString currentField(Page page, const QString& field) const;
  void editContact(const QString& clientId, const QString& name, const QString& contactId, QWidget* owner);
  void moveGridTo(const QString& clientId);
  void updateMainWindow(Page page);

  MainWindowServices& m_main;
  QTableView* m_grids[PageCount] = {};
  DatasetModel* m_models[PageCount] = {};
  QWidget* m_panels[PageCount] = {};
};

}  // namespace vm
