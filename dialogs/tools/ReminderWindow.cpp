/*
 * Builds the reminder window: five tab pages, each a read-only grid over one of the data module's
 * reminder datasets, laid out from the pageDef table, beside a lunar month view and a row of
 * settings. FormShow loads the settings from ProgramOptions and runs every page's query. runQuery
 * closes a page's dataset, sets its statement, reads all rows and hands the count to showCount,
 * which writes it into the tab caption and colours tab and panel. Double clicks go through
 * GridDblClick to the main window's locateClient, OpenClientDetails or editContact. m_grids,
 * m_models and m_panels, indexed by Page, are filled by buildPage and read by the later methods.
 */
#include "dialogs/tools/ReminderWindow.h"

#include "controls/calendar/LunarMonthCalendar.h"
#include "core/app/AppState.h"
#include "core/app/ConfigFile.h"
#include "core/app/ProgramOptions.h"
#include "core/database/DataModule.h"
#include "core/records/ContactStore.h"
#include "core/reminders/ReminderQueries.h"
#include "core/reminders/ReminderSettings.h"
#include "dialogs/common/MainWindowServices.h"
#include "dialogs/records/ContactDialog.h"
#include "platform/database/DatasetModel.h"
#include "platform/database/Transaction.h"
#include "platform/system/Clock.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ReadFailureBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace vm {

// Empty unless set from outside; GridDblClick checks it before each call.
std::function<void(const QString&)> OpenClientDetails;

namespace {

// One grid column: the field, in the order listed, and the caption put on its header.
struct Column {
  const char* field;
  const char* caption;  // empty: hidden
};

// One tab page. The name is also the sheet's object name, and its part from index 9 names the
// grid: TabSheet_Birthday gives GridBirthday.
struct PageDef {
  const char* name;
  const char* caption;
  const char* shortCaption;  // with "(%1)" for the row count
  QList<Column> columns;
};

// The entries follow the Page enum order, so page must lie in 0 to PageCount - 1; there is no
// bounds check.
const PageDef& pageDef(int page) {
  static const PageDef defs[] = {
      {"TabSheet_Birthday",
       "生日提醒",
       "生日(%1)",
       {{"ClientName", "姓名"},
        {"Birthday", "生日"},
        {"Tday", "相差天数"},
        {"ClassView", "隶属分组"},
        {"ClientID", ""}}},
      {"TabSheet_cnBirthday",
       "农历生日提醒",
       "农历生日(%1)",
       {{"ClientName", "姓名"},
        {"cnBirthday", "农历生日"},
        {"Tday", "相差天数"},
        {"ClassView", "隶属分组"},
        {"ClientID", ""}}},
      {"TabSheet_Comday",
       "纪念日提醒",
       "纪念日(%1)",
       {{"ClientName", "姓名"}, {"ComDay", "纪念日"}, {"ClientGrade", "等级"}, {"ClassView", "隶属分组"}}},
      {"TabSheet_Contact",
       "联系提醒",
       "联系(%1)",
       {{"NextContactDate", "联系日期"},
        {"vName", "姓名"},
        {"COName", "单位名称"},
        {"NextTaskMatter", "工作内容"},
        {"ClientID", ""},
        {"ContactContent", "联系内容"}}},
      {"TabSheet_DayContact",
       "实时联系提醒",
       "实时联系(%1)",
       {{"NextContactDate", "联系日期"},
        {"vName", "姓名"},
        {"COName", "单位名称"},
        {"NextTaskMatter", "工作内容"},
        {"ClientID", ""},
        {"ContactContent", "联系内容"}}},
  };
  return defs[page];
}

// Added after the database error's text in runQuery: code 302 for the anniversary page, 303 for
// the contact pages and, by the default branch, for both birthday pages.
QString failureText(ReminderWindow::Page page) {
  switch (page) {
    case ReminderWindow::PageComDay:
      return QStringLiteral("可能是数据库中某条记录的纪念日日期不正确,请检查并修改!\r\n错误代码 302 ");
    case ReminderWindow::PageContact:
    case ReminderWindow::PageDayContact:
      return QStringLiteral("可能是数据库中某条记录的下次联系日期不正确,请检查并修改!\r\n错误代码 303 ");
    default:
      return QStringLiteral("可能是数据库中某条记录的生日日期不正确,请检查并修改!\r\n错误代码 303 ");
  }
}

// Exists only so the custom bar can be installed through QTabWidget's protected setTabBar, which
// also makes the tab widget own it.
class RemindTabs : public QTabWidget {
 public:
  explicit RemindTabs(RemindTabBar* bar, QWidget* parent) : QTabWidget(parent) { setTabBar(bar); }
};

QLabel* hint(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setStyleSheet(QStringLiteral("color: #000080;"));
  return label;
}

}  // namespace

// ------------------------------------------------------------ tab bar

void RemindTabBar::setTabBackground(int index, const QColor& color) {
  setTabData(index, color);
  update();
}

// Gives an invalid colour for a tab never coloured, which paintEvent leaves unfilled.
QColor RemindTabBar::tabBackground(int index) const { return tabData(index).value<QColor>(); }

// Replaces QTabBar's painting: for each tab, the style's shape, then the colour inset 2 pixels on
// three sides and 1 at the bottom, then the label, so the text is drawn over the fill.
void RemindTabBar::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  for (int i = 0; i < count(); ++i) {
    QStyleOptionTab opt;
    initStyleOption(&opt, i);
    painter.drawControl(QStyle::CE_TabBarTabShape, opt);
    const QColor color = tabBackground(i);
    if (color.isValid()) painter.fillRect(opt.rect.adjusted(2, 2, -2, -1), color);
    painter.drawControl(QStyle::CE_TabBarTabLabel, opt);
  }
}

// ------------------------------------------------------------- window

QColor ReminderWindow::SkyBlue() { return QColor(0xA6, 0xCA, 0xF0); }

// With no data module, query() is null for every page and each grid is built without a model.
ReminderWindow::ReminderWindow(MainWindowServices& main, QWidget* parent) : BaseForm(parent), m_main(main) {
  setObjectName(QStringLiteral("FRemind"));
  setWindowTitle(QStringLiteral("提醒窗口"));
  resize(840, 420);

  pnl_Cale = new QWidget(this);
  pnl_Cale->setObjectName(QStringLiteral("pnl_Cale"));
  ChnCalendar1 = new LunarMonthCalendar(pnl_Cale);
  ChnCalendar1->setObjectName(QStringLiteral("ChnCalendar1"));
  auto* caleLayout = new QVBoxLayout(pnl_Cale);
  caleLayout->setContentsMargins(0, 0, 0, 0);
  caleLayout->addWidget(ChnCalendar1, 0, Qt::AlignTop);
  // The month view is laid out at its designed size.
  ChnCalendar1->setFixedSize(ChnCalendar1->size());
  // The panel takes the calendar's width, so the tabs get all the extra space.
  pnl_Cale->setFixedWidth(ChnCalendar1->width());

  TabBar = new RemindTabBar;
  PageCtl_Remind = new RemindTabs(TabBar, this);
  PageCtl_Remind->setObjectName(QStringLiteral("PageCtl_Remind"));
  for (int page = 0; page < PageCount; ++page) {
    QWidget* sheet = buildPage(Page(page), query(Page(page)));
    PageCtl_Remind->addTab(sheet, QString::fromUtf8(pageDef(page).caption));
    // Every tab starts in the plain button colour; showCount changes it once its page is read.
    TabBar->setTabBackground(page, palette().color(QPalette::Button));
  }

  SpinEdt_Day = new QSpinBox(this);
  SpinEdt_Day->setObjectName(QStringLiteral("SpinEdt_Day"));
  SpinEdt_Day->setRange(0, kMaxRemindDays);
  CBoxConatctMinter = new QComboBox(this);
  CBoxConatctMinter->setObjectName(QStringLiteral("CBoxConatctMinter"));
  CBoxConatctMinter->addItems({QStringLiteral("1分钟"), QStringLiteral("5分钟"), QStringLiteral("10分钟"),
                               QStringLiteral("15分钟"), QStringLiteral("20分钟"), QStringLiteral("30分钟"),
                               QStringLiteral("60分钟")});
  chkRemind = new QCheckBox(QStringLiteral("主动提示"), this);
  chkRemind->setObjectName(QStringLiteral("chkRemind"));
  btn_Refresh = new QPushButton(QStringLiteral("刷新"), this);
  btn_Refresh->setObjectName(QStringLiteral("btn_Refresh"));
  btn_Set = new QPushButton(QStringLiteral("应用"), this);
  btn_Set->setObjectName(QStringLiteral("btn_Set"));
  btn_Close = new QPushButton(QStringLiteral("退出"), this);
  btn_Close->setObjectName(QStringLiteral("btn_Close"));
  // No button becomes an auto-default one, so Return elsewhere in the window does not press them.
  for (QPushButton* b : {btn_Refresh, btn_Set, btn_Close}) b->setAutoDefault(false);

  connect(btn_Refresh, &QPushButton::clicked, this, &ReminderWindow::btn_RefreshClick);
  connect(btn_Set, &QPushButton::clicked, this, &ReminderWindow::btn_SetClick);
  connect(btn_Close, &QPushButton::clicked, this, &ReminderWindow::btn_CloseClick);
  // clicked fires only on a user click, so setChecked in FormShow does not write the option back.
  connect(chkRemind, &QCheckBox::clicked, this, &ReminderWindow::chkRemindClick);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(new QLabel(QStringLiteral("提前天数:"), this));
  bottom->addWidget(SpinEdt_Day);
  bottom->addSpacing(12);
  bottom->addWidget(new QLabel(QStringLiteral("联系提醒提前时间"), this));
  bottom->addWidget(CBoxConatctMinter);
  bottom->addSpacing(12);
  bottom->addWidget(chkRemind);
  bottom->addStretch(1);
  bottom->addWidget(btn_Refresh);
  bottom->addWidget(btn_Set);
  bottom->addWidget(btn_Close);

  auto* top = new QHBoxLayout;
  top->addWidget(pnl_Cale);
  top->addWidget(PageCtl_Remind, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(bottom);
}

ReminderWindow::~ReminderWindow() = default;

Dataset* ReminderWindow::query(Page page) const {
  if (!DM) return nullptr;
  switch (page) {
    case PageBirthday:
      return DM->QryBirthdayRemind;
    case PageCnBirthday:
      return DM->qrycnBirthday;
    case PageComDay:
      return DM->QryComDayRemind;
    case PageContact:
      return DM->QryContactRemind;
    default:
      return DM->QryDayContact;
  }
}

// The sheet has no parent until addTab adopts it. The grid is always stored in m_grids, but a
// model only when the page has a dataset; the double click ignores the clicked index and works on
// the current row.
QWidget* ReminderWindow::buildPage(Page page, Dataset* q) {
  const PageDef& def = pageDef(page);
  auto* sheet = new QWidget;
  sheet->setObjectName(QString::fromLatin1(def.name));
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* view = new QTableView(sheet);
  view->setObjectName(QStringLiteral("Grid") + QString::fromLatin1(def.name).mid(9));
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->verticalHeader()->setVisible(false);
  view->horizontalHeader()->setStretchLastSection(true);
  m_grids[page] = view;
  if (q) {
    auto* model = new DatasetModel(q, this);
    ShowReadFailures(q, this);
    QStringList fields;
    for (const Column& c : def.columns) {
      fields << QString::fromLatin1(c.field);
      // Every column, the empty-caption ClientID included, is made visible here; showCount hides
      // ClientID afterwards.
      model->setHeaderCaption(QString::fromLatin1(c.field), QString::fromUtf8(c.caption));
    }
    model->setVisibleFields(fields);
    model->setReadOnly(true);
    model->setHeadersWhileClosed(true);
    view->setModel(model);
    model->bindSelection(view->selectionModel());
    m_models[page] = model;
  }
  connect(view, &QTableView::doubleClicked, this, [this, page] { GridDblClick(page); });
  layout->addWidget(view, 1);

  QWidget* panel = nullptr;
  // Only the two birthday pages get the 更新到主窗口 button. The real-time contact page gets a hint
  // alone, the contact page a record count label instead of a panel, and the anniversary page
  // nothing, so m_panels stays null for those last two.
  if (page == PageBirthday || page == PageCnBirthday) {
    panel = new QWidget(sheet);
    auto* row = new QHBoxLayout(panel);
    row->addWidget(hint(QStringLiteral("提示：双击可以定位主视图中的记录(请先选中所有记录以便定位)"), panel), 1);
    auto* button = new QPushButton(QStringLiteral("更新到主窗口"), panel);
    button->setAutoDefault(false);
    row->addWidget(button);
    if (page == PageBirthday) {
      cxButton2 = button;
      cxButton2->setObjectName(QStringLiteral("cxButton2"));
      connect(button, &QPushButton::clicked, this, &ReminderWindow::cxButton2Click);
    } else {
      cxButton1 = button;
      cxButton1->setObjectName(QStringLiteral("cxButton1"));
      connect(button, &QPushButton::clicked, this, &ReminderWindow::cxButton1Click);
    }
  } else if (page == PageDayContact) {
    panel = new QWidget(sheet);
    auto* row = new QHBoxLayout(panel);
    row->addWidget(hint(QStringLiteral("提示：双击某条记录则取消此记录的提醒"), panel), 1);
  } else if (page == PageContact) {
    ContactFooter = new QLabel(sheet);
    ContactFooter->setObjectName(QStringLiteral("ContactFooter"));
    layout->addWidget(ContactFooter);
  }
  // Auto-filled so the colour showCount sets in the panel's palette shows as its background.
  if (panel) {
    panel->setAutoFillBackground(true);
    layout->addWidget(panel);
    m_panels[page] = panel;
  }
  return sheet;
}

// The stored page index is used only when it is in range. The settings controls are filled from
// ProgramOptions before the queries run, though runQuery reads ProgramOptions itself, not the
// controls.
void ReminderWindow::FormShow() {
  BaseForm::FormShow();
  if (ProgramOptions.RemindPageIndex >= 0 && ProgramOptions.RemindPageIndex < PageCount)
    PageCtl_Remind->setCurrentIndex(ProgramOptions.RemindPageIndex);
  pnl_Cale->setVisible(ProgramOptions.RemindViewCnday);
  SpinEdt_Day->setValue(ProgramOptions.BirthdayRemindDays);
  ChnCalendar1->SetDateTime(Clock::currentDate());
  CBoxConatctMinter->setCurrentIndex(MinutesToIntervalIndex(ProgramOptions.PMinute));
  RunQueries();
  chkRemind->setChecked(ProgramOptions.IsRemind);
}

void ReminderWindow::RunQueries() {
  for (Page page : {PageBirthday, PageComDay, PageContact, PageDayContact, PageCnBirthday}) runQuery(page);
}

// Options and the clock are read at each call, so a refresh after midnight or after 应用 uses the
// new values.
void ReminderWindow::runQuery(Page page) {
  Dataset* q = query(page);
  if (!q || !DM->ADOCM) return;
  const int days = ProgramOptions.BirthdayRemindDays;
  const QDate today = Clock::currentDate();
  const Session& session = CurrentSession;
  try {
    // Closed first so the new statement can be set; a page that returns early below is left
    // closed.
    q->close();
    switch (page) {
      case PageBirthday:
        q->setSql(BirthdayRemindSql(days, today, session));
        break;
      case PageComDay:
        q->setSql(ComDayRemindSql(days, today, session));
        break;
      case PageContact:
        q->setSql(ContactRemindSql(days, today, session));
        break;
      case PageDayContact:
        q->setSql(DayContactRemindSql(ProgramOptions.PMinute, Clock::currentDateTime(), session));
        break;
      case PageCnBirthday: {
        // With lunar reminders off, the dataset stays closed and the tab keeps its previous
        // caption and colour, since showCount is not reached.
        if (!ProgramOptions.cnBirthdayRemind) return;
        // Marks, list and reading in one transaction: another workstation
        // clearing the marks cannot empty this list halfway.
        Transaction tx(*DM->ADOCM);
        MarkLunarBirthdays(*DM->ADOCM, days, today);
        q->setSql(LunarBirthdayRemindSql(session));
        q->open();
        q->fetchAll();
        tx.commit();
        break;
      }
      default:
        return;
    }
    // The lunar page arrives here already open and read, so only the other pages are opened now.
    if (!q->isOpen()) q->open();
    q->fetchAll();
    showCount(page, q->recordCount());
  } catch (const DbError& e) {
    if (q->isOpen()) q->close();
    ShowMessageBox(e.message() + QStringLiteral("\r\n") + failureText(page), QString(), QMessageBox::NoIcon,
                   QMessageBox::Ok, this);
  }
}

// Three rows on the birthday page give the caption 生日(3) and sky blue on tab and panel; zero rows
// give 生日(0) and the plain button colour.
void ReminderWindow::showCount(Page page, int rows) {
  PageCtl_Remind->setTabText(page, QString::fromUtf8(pageDef(page).shortCaption).arg(rows));
  const QColor color = rows > 0 ? SkyBlue() : palette().color(QPalette::Button);
  TabBar->setTabBackground(page, color);
  if (QWidget* panel = m_panels[page]) {
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, color);
    panel->setPalette(p);
  }
  if (page == PageContact && ContactFooter) ContactFooter->setText(QStringLiteral("记录数: %1").arg(rows));
  if (QTableView* view = m_grids[page]; view && m_models[page]) {
    // The ClientID column is looked up by field name and hidden each time, on every page whose
    // model has it.
    const int idColumn = m_models[page]->columnOfField(QStringLiteral("ClientID"));
    if (idColumn >= 0) view->setColumnHidden(idColumn, true);
  }
}

void ReminderWindow::btn_RefreshClick() { RunQueries(); }

// Options change in memory first; the contact reminders are then reset and the settings saved,
// each failure shown on its own without stopping the next step. The pages are not read again here.
void ReminderWindow::btn_SetClick() {
  ProgramOptions.BirthdayRemindDays = SpinEdt_Day->value();
  ProgramOptions.PMinute = IntervalIndexToMinutes(CBoxConatctMinter->currentIndex());
  QString error;
  if (DM && DM->ADOCM && !ResetContactReminders(*DM->ADOCM, &error))
    ShowMessageBox(error, QString(), QMessageBox::Warning, QMessageBox::Ok, this);
  if (!SaveReminderSettings(ConfigFilePath(AppFolder), ProgramOptions, &error))
    ShowMessageBox(error, QString(), QMessageBox::Warning, QMessageBox::Ok, this);
}

void ReminderWindow::btn_CloseClick() { close(); }

// The option changes in memory only; nothing here saves it.
void ReminderWindow::chkRemindClick() { ProgramOptions.IsRemind = chkRemind->isChecked(); }

void ReminderWindow::cxButton2Click() { updateMainWindow(PageBirthday); }
void ReminderWindow::cxButton1Click() { updateMainWindow(PageCnBirthday); }

// Hands the page's last statement to the main window; nothing happens before the page has been
// read, while its statement is still empty.
void ReminderWindow::updateMainWindow(Page page) {
  Dataset* q = query(page);
  if (!q || q->sql().isEmpty()) return;
  m_main.OpenViewSql(q->sql());
}

// The column is looked up in the dataset, not in the grid's model, so fields not shown, such as
// ContactID, can be read; the grid's row number is used as the dataset row.
QString ReminderWindow::currentField(Page page, const QString& field) const {
  Dataset* q = query(page);
  QTableView* view = m_grids[page];
  if (!q || !q->isOpen() || !view || !view->currentIndex().isValid()) return {};
  const int column = q->fieldIndex(field);
  if (column < 0) return {};
  return q->valueAt(view->currentIndex().row(), column).toString();
}

void ReminderWindow::moveGridTo(const QString& clientId) { m_main.locateClient(clientId); }

void ReminderWindow::GridDblClick(Page page) {
  // The main grid counts as browsing only when the data module's QryViewClient is in Browse state.
  const bool mainBrowsing = DM && DM->QryViewClient && DM->QryViewClient->state() == Dataset::State::Browse;
  switch (page) {
    case PageBirthday:
    case PageComDay: {
      // Birthday and anniversary rows do nothing unless the main grid is browsing; the lunar page
      // below still opens the details then, and only skips moving the grid.
      if (!mainBrowsing) return;
      const QString id = currentField(page, QStringLiteral("ClientID"));
      if (id.isEmpty()) return;
      moveGridTo(id);
      if (OpenClientDetails) OpenClientDetails(id);
      return;
    }
    case PageCnBirthday: {
      const QString id = currentField(page, QStringLiteral("ClientID"));
      if (id.isEmpty()) return;
      if (mainBrowsing) moveGridTo(id);
      if (OpenClientDetails) OpenClientDetails(id);
      return;
    }
    case PageContact:
    case PageDayContact: {
      const QString contactId = currentField(page, QStringLiteral("ContactID"));
      if (contactId.isEmpty()) return;
      const QString clientId = currentField(page, QStringLiteral("ClientID"));
      const QString name = currentField(page, QStringLiteral("vName"));
      // A dismissed reminder stays away until the next "应用"; a failure
      // here only means it comes back at the next check.
      if (page == PageDayContact && DM && DM->ADOCM) DismissContactReminder(*DM->ADOCM, contactId);
      // The real-time page opens the editor owned by this window, the contact page without an
      // owner.
      editContact(clientId, name, contactId, page == PageDayContact ? this : nullptr);
      return;
    }
    default:
      return;
  }
}

// Reads the customer's contacts into a local dataset keyed by ContactID and positions it on the
// reminded record; nothing opens when the record is not found or reading fails.
void ReminderWindow::editContact(const QString& clientId, const QString& name, const QString& contactId, QWidget* owner) {
  if (!DM || !DM->ADOCM) return;
  // The reminded record is edited in a list of its own: the main window's
  // contact page goes on listing the customer it shows.
  Dataset contacts;
  contacts.setDatabase(DM->ADOCM.get());
  contacts.setUniqueTable(QStringLiteral("CONTACT"), {QStringLiteral("ContactID")});
  try {
    contacts.setSql(ContactListSql(clientId));
    contacts.open();
    // The reminded record, not the customer's first one.
    if (!contacts.locate(QStringLiteral("ContactID"), contactId)) return;
  } catch (const DbError&) {
    return;
  }
  // The dialog edits through the local contacts dataset, which is why it is deleted right after
  // exec, before that dataset ends with this method.
  QPointer<ContactDialog> dlg = new ContactDialog(owner, &contacts);
  dlg->FMode = 2;
  dlg->FClientID = clientId;
  dlg->FClientName = name;
  // exec runs a nested event loop in which this window can be closed and freed; self turns null
  // then and the rest is skipped.
  const QPointer<ReminderWindow> self(this);
  const bool saved = dlg->exec() == QDialog::Accepted;
  delete dlg.data();
  if (!self) return;
  // The contact pages list the saved dates and texts, not the ones read.
  if (saved) {
    runQuery(PageContact);
    runQuery(PageDayContact);
  }
  // The contact page shows the change when it lists that record.
  Dataset* page = DM->QryContact;
  if (saved && page && page->isOpen() && page->state() == Dataset::State::Browse) {
    try {
      page->refresh();
    } catch (const DbError&) {
      // The page keeps its rows; its own refresh reads them again.
    }
  }
}

}  // namespace vm
