/*
 * Builds the advanced search window with fixed pixel geometry. It has a key-word box, a date group
 * and a fee group. In the date group, radio buttons choose a mode, and each mode shows its own
 * date edits or year and month boxes on one shared row. A search reads the checked mode into a
 * DateSearch, turns it into a statement for the current session and asks the main window services
 * to open it; only when that succeeds is the statement without its ordering stored in
 * CurrentViewSql. The key-word path keeps a list of recent words shared by every instance of the
 * dialog, and FDateField follows the field combo to decide which column's years fill the year box.
 */
#include "dialogs/records/AdvancedSearchDialog.h"

#include "core/app/AppState.h"
#include "core/database/DataModule.h"
#include "core/view/ViewQuery.h"
#include "dialogs/common/MainWindowServices.h"
#include "platform/system/Clock.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/MessageBox.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyle>

namespace vm {

namespace {

// The key words searched from this dialog during this run, newest first.
QStringList& recentKeywords() {
  // A function-local static: it is created on the first call and lives until the program ends, so
  // every instance of the dialog, and each reopening of it, sees the same words.
  static QStringList words;
  return words;
}
// The cap on recentKeywords(); EdtkeyPropertiesButtonClick drops the oldest entries beyond it.
constexpr int kRecentKeywords = 20;

// place() and the fixed moves of cxDEEDay and cxCboxMonth all use this y, so every mode's widgets
// share one row and hideDateBoxes can clear that row just by hiding them.
constexpr int kRowY = 56;  // the row of the labels and boxes of a mode
constexpr int kBoxH = 24;

// Kept as UTF-8 char arrays and turned into QString with fromUtf8 where they are shown.
const char* const kMissingDate = "日期不能不空";
const char* const kNothingFound = "找不到符合条件的记录。";
const char* const kFoundCount = "查找到符合条件的记录数为 ";

// A spin box with two decimals that starts disabled at 0; the range of ±1e12 also admits negative
// amounts. Only its check box's click handler enables it.
QDoubleSpinBox* feeEdit(QWidget* parent, const QString& name) {
  auto* e = new QDoubleSpinBox(parent);
  e->setObjectName(name);
  e->setRange(-1e12, 1e12);
  e->setDecimals(2);
  e->setValue(0);
  e->setEnabled(false);
  return e;
}

// Items in order greater, less, equal, with the first selected; the box stays disabled until its
// check box is ticked.
QComboBox* comparisonBox(QWidget* parent, const QString& name) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  c->addItems({QStringLiteral("大于"), QStringLiteral("小于"), QStringLiteral("等于")});
  c->setCurrentIndex(0);
  c->setEnabled(false);
  return c;
}

}  // namespace

// Children are placed with absolute geometry inside a fixed 560×268 window, so a moved or widened
// widget must still fit those sizes.
AdvancedSearchDialog::AdvancedSearchDialog(MainWindowServices& services, QWidget* parent) : BaseForm(parent), m_services(services) {
  setObjectName(QStringLiteral("FSeach"));
  setWindowTitle(QStringLiteral("高级查询"));
  // Keeps the window above the main window while the user works with the view it refills.
  setWindowFlag(Qt::WindowStaysOnTopHint);

  auto* keyGroup = new QGroupBox(QStringLiteral(" 按关键字查询 "), this);
  keyGroup->setGeometry(8, 6, 544, 54);
  buildKeywordGroup(keyGroup);
  auto* dateGroup = new QGroupBox(QStringLiteral(" 按时间查询 "), this);
  dateGroup->setGeometry(8, 66, 544, 92);
  buildDateGroup(dateGroup);
  auto* feeGroup = new QGroupBox(QStringLiteral(" 按金额查询 "), this);
  feeGroup->setGeometry(8, 164, 544, 56);
  buildFeeGroup(feeGroup);

  auto* PnlB = new QWidget(this);
  PnlB->setObjectName(QStringLiteral("PnlB"));
  PnlB->setGeometry(0, 226, 560, 40);
  cxBtnYes = new QPushButton(QStringLiteral("查询"), PnlB);
  cxBtnYes->setObjectName(QStringLiteral("cxBtnYes"));
  cxBtnYes->setGeometry(286, 6, 80, 26);
  cxBtnDAll = new QPushButton(QStringLiteral("清空条件"), PnlB);
  cxBtnDAll->setObjectName(QStringLiteral("cxBtnDAll"));
  cxBtnDAll->setGeometry(374, 6, 84, 26);
  cxBtnClose = new QPushButton(QStringLiteral("关闭(&C)"), PnlB);
  cxBtnClose->setObjectName(QStringLiteral("cxBtnClose"));
  cxBtnClose->setGeometry(466, 6, 80, 26);
  // Enter belongs to the key-word box, not to a button.
  for (QPushButton* b : {cxBtnYes, cxBtnDAll, cxBtnClose}) b->setAutoDefault(false);
  connect(cxBtnYes, &QPushButton::clicked, this, &AdvancedSearchDialog::cxBtnYesClick);
  connect(cxBtnDAll, &QPushButton::clicked, this, &AdvancedSearchDialog::cxBtnDAllClick);
  // Goes through QWidget::close, so FormClose runs and forces the free close action.
  connect(cxBtnClose, &QPushButton::clicked, this, &AdvancedSearchDialog::close);

  setFixedSize(560, 268);
}

void AdvancedSearchDialog::buildKeywordGroup(QGroupBox* group) {
  Edtkey = new QComboBox(group);
  Edtkey->setObjectName(QStringLiteral("Edtkey"));
  Edtkey->setEditable(true);
  // NoInsert stops Enter from adding the typed text as an item; the item list comes only from
  // recentKeywords().
  Edtkey->setInsertPolicy(QComboBox::NoInsert);
  Edtkey->setGeometry(12, 22, 520, kBoxH);
  Edtkey->setToolTip(QStringLiteral("请输入你要查找的关键字"));
  Edtkey->lineEdit()->setPlaceholderText(QStringLiteral("请输入你要查找的关键字"));
  Edtkey->setCompleter(nullptr);  // what is searched is what was typed
  // The box keeps the focus and hands keys to its line edit directly, past
  // the line edit's filters: Enter is caught on both.
  Edtkey->installEventFilter(this);
  Edtkey->lineEdit()->installEventFilter(this);
  // The trailing action inside the line edit acts as the search button and calls the same slot as
  // Enter.
  EdtkeyButton = Edtkey->lineEdit()->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                               QLineEdit::TrailingPosition);
  EdtkeyButton->setObjectName(QStringLiteral("EdtkeyButton"));
  EdtkeyButton->setToolTip(QStringLiteral("查找"));
  connect(EdtkeyButton, &QAction::triggered, this, &AdvancedSearchDialog::EdtkeyPropertiesButtonClick);
}

void AdvancedSearchDialog::buildDateGroup(QGroupBox* group) {
  cbox_Field = new QComboBox(group);
  cbox_Field->setObjectName(QStringLiteral("cbox_Field"));
  cbox_Field->addItems({QStringLiteral("登记时间"), QStringLiteral("生日"), QStringLiteral("纪念日")});
  cbox_Field->setCurrentIndex(0);
  cbox_Field->setGeometry(12, 22, 80, kBoxH);
  // The combo's index is turned into FDateField by DateSearchField, so the order of the three
  // items is the order that function maps.
  connect(cbox_Field, &QComboBox::currentIndexChanged, this, &AdvancedSearchDialog::cbox_FieldPropertiesChange);

  // One table row per mode. The loop creates each radio button, stores it through `button` into
  // its member, and connects its click handler through the member-function pointer, so the five
  // buttons sit side by side at y 22.
  struct Mode {
    QRadioButton** button;
    const char* name;
    const char* caption;
    int left;
    int width;
    void (AdvancedSearchDialog::*click)();
  };
  const Mode modes[] = {
      {&cxRBtnDay, "cxRBtnDay", "按日查询", 104, 80, &AdvancedSearchDialog::cxRBtnDayClick},
      {&cxRtnMonth, "cxRtnMonth", "按月查询", 186, 80, &AdvancedSearchDialog::cxRtnMonthClick},
      {&cxRBtnYear, "cxRBtnYear", "按年查询", 268, 80, &AdvancedSearchDialog::cxRBtnYearClick},
      {&cxRBtnDate, "cxRBtnDate", "按时间段查询", 350, 104, &AdvancedSearchDialog::cxRBtnDateClick},
      {&cxRBtnAll, "cxRBtnAll", "所有时间", 456, 80, &AdvancedSearchDialog::cxRBtnAllClick},
  };
  for (const Mode& m : modes) {
    auto* b = new QRadioButton(QString::fromUtf8(m.caption), group);
    b->setObjectName(QLatin1String(m.name));
    b->setGeometry(m.left, 22, m.width, kBoxH);
    connect(b, &QRadioButton::clicked, this, m.click);
    *m.button = b;
  }
  // All is the starting mode, which matches hideDateBoxes at the end of this group: no date box
  // shows at first.
  cxRBtnAll->setChecked(true);

  cxLbS = new QLabel(group);
  cxLbS->setObjectName(QStringLiteral("cxLbS"));
  cxLbE = new QLabel(group);
  cxLbE->setObjectName(QStringLiteral("cxLbE"));

  // Each edit starts at emptyDate(), so it reads as blank. Only its size is set here; its position
  // comes later from place(), or for the end date from the fixed move below.
  auto dateEdit = [group](const QString& name) {
    auto* d = new DateEdit(emptyDate(), group);
    d->setObjectName(name);
    d->resize(110, kBoxH);
    return d;
  };
  cxDESDay = dateEdit(QStringLiteral("cxDESDay"));
  cxDEEDay = dateEdit(QStringLiteral("cxDEEDay"));
  // The end date never moves: only the period mode shows it, always at x 325.
  cxDEEDay->move(325, kRowY);
  // Delete empties a date edit, as the user may want to.
  for (QDateEdit* d : {cxDESDay, cxDEEDay}) d->installEventFilter(this);

  // Editable, but only what the masks accept can be typed.
  cxCboxYear = new QComboBox(group);
  cxCboxYear->setObjectName(QStringLiteral("cxCboxYear"));
  cxCboxYear->setEditable(true);
  cxCboxYear->setInsertPolicy(QComboBox::NoInsert);
  cxCboxYear->setCompleter(nullptr);
  // Only a four-digit year starting with 1 to 3 is Acceptable. For example, "2024" passes, while a
  // partial "202" is only Intermediate, and boxNumber reads that as 0.
  cxCboxYear->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[123][0-9][0-9][0-9]")), cxCboxYear));
  cxCboxYear->resize(80, kBoxH);
  cxCboxMonth = new QComboBox(group);
  cxCboxMonth->setObjectName(QStringLiteral("cxCboxMonth"));
  cxCboxMonth->setEditable(true);
  cxCboxMonth->setInsertPolicy(QComboBox::NoInsert);
  cxCboxMonth->setCompleter(nullptr);
  // The months 1 to 12 are list items, and setCurrentIndex(-1) below leaves the box blank until
  // one is chosen.
  for (int m = 1; m <= 12; ++m) cxCboxMonth->addItem(QString::number(m));
  // Accepts 1 to 12 without a leading zero; text that can never match cannot be typed.
  cxCboxMonth->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[1-9]|1[012]")), cxCboxMonth));
  cxCboxMonth->setCurrentIndex(-1);
  cxCboxMonth->resize(60, kBoxH);
  cxCboxMonth->move(325, kRowY);
  // Leaves every widget of the mode row hidden, as the checked All mode needs.
  hideDateBoxes();
}

void AdvancedSearchDialog::buildFeeGroup(QGroupBox* group) {
  cxCBoxAmount = new QCheckBox(QStringLiteral("应收费用"), group);
  cxCBoxAmount->setObjectName(QStringLiteral("cxCBoxAmount"));
  cxCBoxAmount->setGeometry(12, 22, 80, kBoxH);
  cxCboxAmountOp = comparisonBox(group, QStringLiteral("cxCboxAmountOp"));
  cxCboxAmountOp->setGeometry(94, 22, 60, kBoxH);
  cxCalcAmount = feeEdit(group, QStringLiteral("cxCalcAmount"));
  cxCalcAmount->setGeometry(158, 22, 100, kBoxH);
  cxCBoxKeep = new QCheckBox(QStringLiteral("已收费用"), group);
  cxCBoxKeep->setObjectName(QStringLiteral("cxCBoxKeep"));
  cxCBoxKeep->setGeometry(282, 22, 80, kBoxH);
  cxCboxKeepOp = comparisonBox(group, QStringLiteral("cxCboxKeepOp"));
  cxCboxKeepOp->setGeometry(364, 22, 60, kBoxH);
  cxCalcKeep = feeEdit(group, QStringLiteral("cxCalcKeep"));
  cxCalcKeep->setGeometry(428, 22, 100, kBoxH);
  // Each check box's click handler enables or disables its own comparison box and amount together.
  connect(cxCBoxAmount, &QCheckBox::clicked, this, &AdvancedSearchDialog::cxCBoxAmountClick);
  connect(cxCBoxKeep, &QCheckBox::clicked, this, &AdvancedSearchDialog::cxCBoxKeepClick);
}

// currentSearch compares against this value and the Delete key sets it, so the editors, the search
// and the key handling all rely on this one date meaning "no date".
QDate AdvancedSearchDialog::emptyDate() { return QDate(100, 1, 1); }

// FDateField is resynced from the combo. The box is then refilled from recentKeywords() with its
// signals blocked, so clearing and adding items fire no handlers; the typed text is saved first
// and put back because clear() empties it.
void AdvancedSearchDialog::FormShow() {
  BaseForm::FormShow();
  FDateField = DateSearchField(cbox_Field->currentIndex());
  Edtkey->blockSignals(true);
  const QString typed = Edtkey->currentText();
  Edtkey->clear();
  Edtkey->addItems(recentKeywords());
  Edtkey->setEditText(typed);
  Edtkey->blockSignals(false);
}

void AdvancedSearchDialog::FormClose(CloseAction& action) {
  BaseForm::FormClose(action);
  // Whatever the base handler set, the action is overridden with CloseAction::Free.
  action = CloseAction::Free;
}

// Returning true consumes the key. Enter on the combo or on its line edit runs the key-word
// search, and no button sees it. Delete on either date edit sets emptyDate(), which currentSearch
// reads as a null date. Every other event goes to the base class.
bool AdvancedSearchDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if ((watched == Edtkey || watched == Edtkey->lineEdit()) && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      EdtkeyPropertiesButtonClick();
      return true;
    }
    if ((watched == cxDESDay || watched == cxDEEDay) && key == Qt::Key_Delete) {
      static_cast<QDateEdit*>(watched)->setDate(emptyDate());
      return true;
    }
  }
  return BaseForm::eventFilter(watched, event);
}

// ------------------------------------------------------------------ modes

void AdvancedSearchDialog::cbox_FieldPropertiesChange(int index) {
  // Keeps FDateField in step with the combo before the year list is refilled from it.
  FDateField = DateSearchField(index);
  // The year list follows the column it offers the years of.
  if (cxCboxYear->isVisibleTo(this)) FillDateLists();
}

// Every widget of the mode row goes through here or is moved to kRowY directly.
void AdvancedSearchDialog::place(QWidget* widget, int left) {
  widget->move(left, kRowY);
  widget->show();
}

// The label's width is the gap to its box less 4 px; for example, left 120 and boxLeft 200 give a
// 76 px label.
void AdvancedSearchDialog::placeLabel(QLabel* label, const QString& text, int left, int boxLeft) {
  label->setText(text);
  label->resize(boxLeft - left - 4, kBoxH);
  place(label, left);
}

// Every mode handler starts here and then shows only its own widgets, so switching modes never
// leaves another mode's boxes on the row.
void AdvancedSearchDialog::hideDateBoxes() {
  for (QWidget* w : std::initializer_list<QWidget*>{cxLbS, cxLbE, cxDESDay, cxDEEDay, cxCboxYear, cxCboxMonth})
    w->hide();
}

void AdvancedSearchDialog::cxRBtnDayClick() {
  hideDateBoxes();
  placeLabel(cxLbS, QStringLiteral("请选择日期"), 120, 200);
  // The day mode starts at today rather than at the blank date.
  cxDESDay->setDate(Clock::currentDate());
  place(cxDESDay, 200);
}

void AdvancedSearchDialog::cxRtnMonthClick() {
  hideDateBoxes();
  placeLabel(cxLbS, QStringLiteral("选择年份"), 55, 120);
  placeLabel(cxLbE, QStringLiteral("选择月份"), 260, 325);
  // The years are refilled on each switch, so they follow FDateField and today's date.
  FillDateLists();
  place(cxCboxYear, 120);
  place(cxCboxMonth, 325);
}

void AdvancedSearchDialog::cxRBtnYearClick() {
  hideDateBoxes();
  placeLabel(cxLbS, QStringLiteral("请选择年份"), 120, 200);
  FillDateLists();
  place(cxCboxYear, 200);
}

void AdvancedSearchDialog::cxRBtnDateClick() {
  hideDateBoxes();
  placeLabel(cxLbS, QStringLiteral("开始日期"), 55, 120);
  placeLabel(cxLbE, QStringLiteral("结束日期"), 260, 325);
  // Only the start date is preset to today; the end date keeps whatever it held, which is blank at
  // first, and is shown at its fixed x.
  cxDESDay->setDate(Clock::currentDate());
  place(cxDESDay, 120);
  cxDEEDay->show();
}

// With the mode All, nothing is shown and currentSearch sets no dates.
void AdvancedSearchDialog::cxRBtnAllClick() { hideDateBoxes(); }

// When the data module and its connection exist, the years come from the namespace-level
// vm::FillDateLists for FDateField in the current session. It is qualified because this member
// hides it. Otherwise the years come from DateListYears with empty inputs and only today. The box
// is then left with no selection and no text, so no year counts until the user picks or types one.
void AdvancedSearchDialog::FillDateLists() {
  const QStringList years = (DM && DM->ADOCM)
                                ? vm::FillDateLists(*DM->ADOCM, CurrentSession, FDateField, Clock::currentDate())
                                : DateListYears({}, {}, Clock::currentDate());
  cxCboxYear->clear();
  cxCboxYear->addItems(years);
  cxCboxYear->setCurrentIndex(-1);
  cxCboxYear->setEditText(QString());
}

// --------------------------------------------------------------- the fees

void AdvancedSearchDialog::cxCBoxAmountClick() {
  // The pair is enabled or disabled from the check state at the time of the click.
  cxCboxAmountOp->setEnabled(cxCBoxAmount->isChecked());
  cxCalcAmount->setEnabled(cxCBoxAmount->isChecked());
}

void AdvancedSearchDialog::cxCBoxKeepClick() {
  cxCboxKeepOp->setEnabled(cxCBoxKeep->isChecked());
  cxCalcKeep->setEnabled(cxCBoxKeep->isChecked());
}

// ---------------------------------------------------------------- search

int AdvancedSearchDialog::boxNumber(const QComboBox* box) {
  // The trimmed text is run through the box's own validator, and only Acceptable text is
  // converted. For example, month "7" gives 7, while empty text, an Intermediate year such as
  // "19", or a box without a validator gives 0.
  QString text = box->currentText().trimmed();
  int pos = 0;
  if (!box->validator() || box->validator()->validate(text, pos) != QValidator::Acceptable) return 0;
  return text.toInt();
}

// The checked radio button chooses the mode. Day fills only start, Month fills year and month,
// Year fills only year, Period fills start and end, and All fills none. FDateField always sets the
// column.
DateSearch AdvancedSearchDialog::currentSearch() const {
  DateSearch s;
  s.field = FDateField;
  // A date edit that still holds emptyDate() becomes a null QDate, so the search can tell that no
  // date was chosen.
  auto day = [](const QDateEdit* e) { return e->date() == emptyDate() ? QDate() : e->date(); };
  if (cxRBtnDay->isChecked()) {
    s.mode = DateSearchMode::Day;
    s.start = day(cxDESDay);
  } else if (cxRtnMonth->isChecked()) {
    s.mode = DateSearchMode::Month;
    s.year = boxNumber(cxCboxYear);
    s.month = boxNumber(cxCboxMonth);
  } else if (cxRBtnYear->isChecked()) {
    s.mode = DateSearchMode::Year;
    s.year = boxNumber(cxCboxYear);
  } else if (cxRBtnDate->isChecked()) {
    s.mode = DateSearchMode::Period;
    s.start = day(cxDESDay);
    s.end = day(cxDEEDay);
  } else {
    s.mode = DateSearchMode::All;
  }
  return s;
}

// Nothing runs until DateSearchComplete accepts the search. A failed open leaves CurrentViewSql
// untouched and only sets the status text; a count of 0 shows the not-found message instead of a
// count.
void AdvancedSearchDialog::cxBtnYesClick() {
  const DateSearch search = currentSearch();
  if (!DateSearchComplete(search)) {
    ShowMessageBox(QString::fromUtf8(kMissingDate), QStringLiteral("提示"), QMessageBox::Information, QMessageBox::Ok,
                   this);
    return;
  }
  const QString sql = DateSearchStatement(search, CurrentSession);
  // CurrentOrderBy is appended only for opening. The services return the record count, or a
  // negative number on failure.
  const int count = m_services.OpenViewSql(sql + CurrentOrderBy);
  if (count < 0) {
    // The main window said why; CurrentViewSql keeps the last statement
    // that opened.
    m_services.setStatusText(QueryFailedText(QStringLiteral("高级查询")));
    return;
  }
  // Without its ORDER BY, so the pinyin tabs and a search inside the view
  // can nest it.
  CurrentViewSql = sql;
  m_services.setStatusText(count == 0 ? QString::fromUtf8(kNothingFound)
                                      : QString::fromUtf8(kFoundCount) + QString::number(count));
}

// setChecked does not emit clicked, so each handler is called by hand to hide the date boxes and
// disable the fee fields. The conditions are reset for every user, but only the system user then
// reopens the view with every client.
void AdvancedSearchDialog::cxBtnDAllClick() {
  cxRBtnAll->setChecked(true);
  cxRBtnAllClick();
  cxCBoxAmount->setChecked(false);
  cxCBoxAmountClick();
  cxCBoxKeep->setChecked(false);
  cxCBoxKeepClick();
  if (!CurrentUserIsSystem) {
    ShowMessageBox(QString::fromUtf8(kAllRecordsOnlyForAdmins), QStringLiteral("提示"), QMessageBox::Information,
                   QMessageBox::Ok, this);
    return;
  }
  // A failure is shown only in the status text; the view keeps what it had.
  if (m_services.OpenViewSql(AllClientsStatement() + CurrentOrderBy) < 0)
    m_services.setStatusText(QueryFailedText(QStringLiteral("清空条件")));
}

// A blank or whitespace-only word does not enter the history, but the search still runs with it.
// An exact duplicate moves to the front: [a, b, c] searched with "b" becomes [b, a, c]. Beyond
// kRecentKeywords, the oldest entries drop. The box is refilled with its signals blocked and the
// text restored, and then the main window builds its view from the word; the dataset passed is
// null when there is no data module.
void AdvancedSearchDialog::EdtkeyPropertiesButtonClick() {
  const QString keyword = Edtkey->currentText();
  if (!keyword.trimmed().isEmpty()) {
    QStringList& recent = recentKeywords();
    recent.removeAll(keyword);
    recent.prepend(keyword);
    while (recent.size() > kRecentKeywords) recent.removeLast();
    Edtkey->blockSignals(true);
    Edtkey->clear();
    Edtkey->addItems(recent);
    Edtkey->setEditText(keyword);
    Edtkey->blockSignals(false);
  }
  m_services.BuildViewSql(DM ? DM->QryViewClient : nullptr, keyword);
}

}  // namespace vm
