// The editors with a behaviour of their own: the identity number fills
// birthday and sex, the lunar birthday boxes, the owner and group choosers,
// the pinyin initials, the mail, chat and web links, and the four number
// editors that can each show another number field.
#include "mainwindow/editor/RecordEditor.h"

#include "controls/calendar/ChineseCalendarDate.h"
#include "core/app/AppState.h"
#include "core/app/ConfigFile.h"
#include "core/database/DataModule.h"
#include "core/records/CustomerFieldLists.h"
#include "core/records/IdentityNumber.h"
#include "core/records/PhoneFieldChoice.h"
#include "core/records/RecordEditorStore.h"
#include "core/view/ViewQuery.h"
#include "dialogs/records/PinyinCorrectionDialog.h"
#include "dialogs/records/RecordGroupsDialog.h"
#include "dialogs/users/OwnerPickerDialog.h"
#include "mainwindow/editor/RecordEditorHost.h"
#include "mainwindow/frame/PressWatcher.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/database/Dataset.h"
#include "platform/lunar/LunarNames.h"
#include "platform/system/Shell.h"
#include "platform/ui/FieldBinder.h"
#include "platform/ui/MessageBox.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>

namespace vm {

namespace {

// True only for one or more ASCII digits. An empty text gives false.
bool isDigitsOnly(const QString& text) {
  static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
  return digits.match(text).hasMatch();
}

}  // namespace

// Looks for a QAction named after the editor plus "Button" among the editor's children. Example:
// "cxQQ" looks for "cxQQButton". It returns null when no such editor is registered.
QAction* RecordEditor::editorButton(const QString& editor) const {
  QWidget* w = widget(editor);
  return w ? w->findChild<QAction*>(editor + QStringLiteral("Button")) : nullptr;
}

// Builds the person page's extras. It wires the identity and QQ buttons, fills the lunar month and
// day boxes, places two buttons and a zodiac label under the lunar year editor, and adds the mail
// and web links.
void RecordEditor::buildPersonExtras() {
  // Identity number.
  connect(editorButton(QStringLiteral("cxIDNumber")), &QAction::triggered, this,
          &RecordEditor::cxIDNumberPropertiesButtonClick);

  // Lunar birthday boxes: the stored text may hold a leap month ("闰四"), so
  // the boxes take any text as well as their items.
  for (const QString& m : LunarMonthNames()) cboxCnMonth->addItem(m + QStringLiteral("月"));
  for (const QString& d : LunarDayNames()) cboxCnDay->addItem(d);
  // NoInsert keeps typed text as edit text without adding it as an item. Index -1 starts both
  // boxes empty.
  for (QComboBox* c : {cboxCnMonth, cboxCnDay}) {
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setCurrentIndex(-1);
    // The year editor and both boxes share one slot. It marks the lunar birthday as changed and
    // puts the record into editing.
    connect(c, &QComboBox::currentTextChanged, this, &RecordEditor::cboxCnMonthPropertiesChange);
  }
  connect(EdtYearCn, &QLineEdit::textChanged, this, &RecordEditor::cboxCnMonthPropertiesChange);
  QWidget* person = EdtYearCn->parentWidget();
  // The new controls sit three rows of 26 pixels below the year editor. Example: with the editor
  // at (100, 10) the buttons go to (100, 88) and (124, 88), and the label goes to (150, 91).
  const int x = EdtYearCn->x(), y = EdtYearCn->y() + 3 * 26;
  btnGetCnBirthday = new QToolButton(person);
  registerWidget(btnGetCnBirthday, QStringLiteral("btnGetCnBirthday"));
  btnGetCnBirthday->setText(QStringLiteral("农"));
  btnGetCnBirthday->setToolTip(QStringLiteral("计算农历生日"));
  btnGetCnBirthday->setGeometry(x, y, 22, 21);
  SpeedButton1 = new QToolButton(person);
  registerWidget(SpeedButton1, QStringLiteral("SpeedButton1"));
  SpeedButton1->setText(QStringLiteral("转"));
  SpeedButton1->setToolTip(QStringLiteral("直接变成农历"));
  SpeedButton1->setGeometry(x + 24, y, 22, 21);
  lblShenXiao = new QLabel(person);
  registerWidget(lblShenXiao, QStringLiteral("lblShenXiao"));
  lblShenXiao->setGeometry(x + 50, y + 3, 40, 16);
  connect(btnGetCnBirthday, &QToolButton::clicked, this, &RecordEditor::btnGetCnBirthdayClick);
  connect(SpeedButton1, &QToolButton::clicked, this, &RecordEditor::SpeedButton1Click);

  // Links.
  for (const char* name : {"cxMSN", "cxEmail2", "cxHEmail"}) addMailLink(QString::fromLatin1(name));
  connect(editorButton(QStringLiteral("cxQQ")), &QAction::triggered, this, &RecordEditor::cxQQ1PropertiesButtonClick);
  addWebLink(QStringLiteral("cxHomeWeb"));
}

void RecordEditor::buildCompanyExtras() { addWebLink(QStringLiteral("cxCOWeb")); }

void RecordEditor::addMailLink(const QString& name) {
  auto* edit = widgetAs<QLineEdit>(name);
  connect(editorButton(name), &QAction::triggered, this, [this, edit] { OpenMailLink(edit); });
}

// Unlike addMailLink, this makes the button itself. It names the button by the same
// editor-plus-"Button" rule that editorButton looks up.
void RecordEditor::addWebLink(const QString& name) {
  auto* edit = widgetAs<QLineEdit>(name);
  QAction* open =
      FieldBinder::addButton(edit, edit->style()->standardIcon(QStyle::SP_DirLinkIcon), QStringLiteral("打开网址"));
  open->setObjectName(name + QStringLiteral("Button"));
  connect(open, &QAction::triggered, this, [this, edit] { OpenWebLink(edit); });
}

void RecordEditor::buildExtras() {
  addMailLink(QStringLiteral("cxEmail"));

  // Owner and groups.
  connect(btnEdtUserName->findChild<QAction*>(QStringLiteral("btnEdtUserNameButton")), &QAction::triggered, this,
          &RecordEditor::btnEdtUserNamePropertiesButtonClick);
  connect(editorButton(QStringLiteral("cxClassView")), &QAction::triggered, this,
          &RecordEditor::cxClassViewPropertiesButtonClick);
  cxClassView->setReadOnly(true);

  // Pinyin initials.
  BXItemEditPY = new QAction(QStringLiteral("编辑当前拼音"), m_window);
  BXItemEditPY->setObjectName(QStringLiteral("BXItemEditPY"));
  BXItemEditPY->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_E));
  connect(BXItemEditPY, &QAction::triggered, this, &RecordEditor::NeditPYClick);

  // The number editors and their field menu.
  pmSField = new QMenu(m_window);
  pmSField->setObjectName(QStringLiteral("pmSField"));
  const PhoneFieldItem* items = PhoneFieldItems();
  for (int i = 0; i < kPhoneFieldCount; ++i) {
    QAction* item = pmSField->addAction(QString::fromUtf8(items[i].fallback));
    item->setObjectName(QStringLiteral("NC%1").arg(i + 1));
    // The 1-based position in PhoneFieldItems. NC1Click reads it back as the tag and subtracts one
    // to index the table.
    item->setData(i + 1);  // the Tag
    connect(item, &QAction::triggered, this, [this, item] { NC1Click(item); });
  }
  // Wires number slots 1 to 4: label cxLFi and editor cxEFi. Each slot starts with
  // DefaultPhoneField(i) until ApplyPhoneFieldChoice or the menu changes it. A press on label i
  // opens the field menu for slot i.
  for (int i = 1; i <= 4; ++i) {
    m_phoneFields[i - 1] = DefaultPhoneField(i);
    QWidget* label = widget(QStringLiteral("cxLF%1").arg(i));
    label->installEventFilter(new PressWatcher(label, [this, i](const QPoint& at) { cxLFMouseDown(i, at); }));
    auto* edit = widgetAs<QLineEdit>(QStringLiteral("cxEF%1").arg(i));
    connect(editorButton(edit->objectName()), &QAction::triggered, this,
            [this, edit] { cxEF1PropertiesButtonClick(edit); });
  }
}

// ------------------------------------------------------------ identity

void RecordEditor::cxIDNumberPropertiesButtonClick() {
  IdentityNumberInfo info;
  Dataset* q = query();
  if (ParseIDNumber(widgetAs<QLineEdit>(QStringLiteral("cxIDNumber"))->text(), info)) {
    // A browsed record is put into editing first. Birthday and sex are written only when the
    // dataset is then in Edit; sex 1 becomes 男, 2 becomes 女, anything else 未知.
    if (q->isOpen() && q->currentRow() >= 0 && q->state() == Dataset::State::Browse) q->edit();
    if (q->state() == Dataset::State::Edit) {
      setField(QStringLiteral("Birthday"), info.Birthday);
      setField(QStringLiteral("ClientSex"), info.Sex == 1   ? QStringLiteral("男")
                                            : info.Sex == 2 ? QStringLiteral("女")
                                                            : QStringLiteral("未知"));
    }
    setStatus(QStringLiteral("身份证有效"));
  } else {
    // Nothing to say of other faults, but an earlier "身份证有效" no longer holds.
    setStatus(info.CheckResult == 1 ? QStringLiteral("身份证校验错误") : QString());
  }
}

// --------------------------------------------------------------- lunar

void RecordEditor::cboxCnMonthPropertiesChange() {
  // FLunarReady is false while ShowLunarBirthday fills the boxes. That keeps its own filling from
  // marking a change or starting an edit.
  if (!FLunarReady) return;
  FCnBirthdayChanged = true;
  Dataset* q = query();
  if (!editing() && q->isOpen() && q->currentRow() >= 0) q->edit();
}

void RecordEditor::ShowLunarBirthday() {
  if (!EdtYearCn) return;  // 个人信息 is not made yet: it shows the record when made
  FLunarReady = false;
  FCnBirthdayChanged = false;
  EdtYearCn->clear();
  cboxCnMonth->setCurrentIndex(-1);
  cboxCnMonth->setEditText(QString());
  cboxCnDay->setCurrentIndex(-1);
  cboxCnDay->setEditText(QString());
  lblShenXiao->clear();
  Dataset* q = query();
  if (q->isOpen() && q->currentRow() >= 0 && q->hasField(QStringLiteral("CnBirthday"))) {
    // Split by characters: the day and month are two characters each.
    const QString text = q->text(QStringLiteral("CnBirthday"));
    // Example: a 7-character text gives the last 2 characters to the day box, the 2 before them to
    // the month box and the first 3 to the year. A text of 3 characters or fewer leaves all boxes
    // empty.
    if (text.size() > 3) {
      cboxCnDay->setEditText(text.right(2));
      cboxCnMonth->setEditText(text.mid(text.size() - 4, 2));
      EdtYearCn->setText(text.left(text.size() - 4));
    }
  }
  FLunarReady = true;
}

namespace {

QDate birthdayOf(Dataset* q) {
  // Gives an invalid date when there is no current row, no Birthday field, an invalid value, or
  // the binder's empty-date value.
  if (!q->isOpen() || q->currentRow() < 0 || !q->hasField(QStringLiteral("Birthday"))) return {};
  const QDate date = q->value(QStringLiteral("Birthday")).toDate();
  return date.isValid() && date != FieldBinder::emptyDate() ? date : QDate();
}

}  // namespace

void RecordEditor::btnGetCnBirthdayClick() {
  ChineseCalendarDate cal;
  const QDate date = birthdayOf(query());
  // Without a birthday (or outside the lunar table) every box is emptied.
  const bool known = SetDate(cal, date);
  // The boxes take the calendar's strings whether or not the date was known. Only the year text
  // depends on known.
  cboxCnMonth->setEditText(cal.CnMonth);
  cboxCnDay->setEditText(cal.CnDay);
  // Example: a known 1990 birthday gives the stem-branch year followed by "(1990)".
  EdtYearCn->setText(known ? cal.GanZhiYear + date.toString(QStringLiteral("(yyyy)")) : QString());
  lblShenXiao->setText(cal.Animal);
}

// Converts nothing: the Gregorian month and day are shown under lunar names. Example: 3 May 1990
// gives the fifth month name plus 月, the day name for 3, and the year "(1990)". The zodiac label
// is emptied.
void RecordEditor::SpeedButton1Click() {
  const QDate date = birthdayOf(query());
  if (!date.isValid()) return;
  lblShenXiao->clear();
  cboxCnMonth->setEditText(LunarMonthNames().value(date.month() - 1) + QStringLiteral("月"));
  // Lunar months have 30 days at most: the 31st leaves the day box empty.
  cboxCnDay->setEditText(lunar::LunarDayName(date.day()));
  EdtYearCn->setText(date.toString(QStringLiteral("(yyyy)")));
}

// --------------------------------------------------------------- links

void RecordEditor::OpenMailLink(QLineEdit* editor) {
  const QString address = editor->text().trimmed();
  if (address.isEmpty()) return;
  // One address: "?", "&" and the like are encoded, so the text cannot add
  // headers, recipients or attachments.
  ShellOpen(QStringLiteral("mailto:") + QString::fromLatin1(QUrl::toPercentEncoding(address, "@+")));
}

void RecordEditor::cxQQ1PropertiesButtonClick() {
  const QString number = widgetAs<QLineEdit>(QStringLiteral("cxQQ"))->text().trimmed();
  // Only a digit string reaches the link. An empty text or one such as "12a" opens nothing, so the
  // text cannot add parameters.
  if (!isDigitsOnly(number)) return;
  ShellOpen(QStringLiteral("tencent://message/?uin=%1&Menu=yes").arg(number));
}

void RecordEditor::OpenWebLink(QLineEdit* editor) {
  QString text = editor->text().trimmed();
  if (text.isEmpty()) return;
  static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
  const QRegularExpressionMatch m = scheme.match(text);
  const QString given = m.hasMatch() ? m.captured(1).toLower() : QString();
  if (given != QLatin1String("http") && given != QLatin1String("https")) {
    // "www.example.com:8080" has no scheme; "javascript:…" or "file://…" is
    // refused.
    if (text.contains(QStringLiteral("://")) || (m.hasMatch() && !text.mid(m.capturedLength()).front().isDigit()))
      return;
    text.prepend(QStringLiteral("http://"));
  }
  const QUrl url(text, QUrl::TolerantMode);
  if (!url.isValid() || url.host().isEmpty()) return;
  ShellOpen(url.toString(QUrl::FullyEncoded));
}

// ------------------------------------------------------- owner and groups

void RecordEditor::ShowOwnerName() {
  // Cleared first, so that a record with no row, no owner or an unreadable owner shows blank
  // instead of the previous record's owner.
  btnEdtUserName->clear();
  Dataset* q = query();
  if (!q->isOpen() || q->currentRow() < 0) return;
  const QString owner = q->text(QStringLiteral("UserID"));
  if (owner.isEmpty()) return;
  try {
    btnEdtUserName->setText(GetOwnerDisplayName(conn(), owner));
  } catch (const DbError&) {
    // An owner that cannot be read shows blank; the record itself is shown.
  }
}

void RecordEditor::btnEdtUserNamePropertiesButtonClick() {
  Dataset* q = query();
  if (!q->isOpen() || q->currentRow() < 0) return;
  if (!CurrentUserIsSystem) {
    ShowMessageBox(QStringLiteral("只有管理员可以进行此操作。"), QString(), QMessageBox::Information,
                   QMessageBox::Ok, m_window);
    return;
  }
  // The QPointer becomes null if the dialog is destroyed during exec. The check after exec then
  // returns, and the delete at the end does nothing.
  QPointer<OwnerPickerDialog> picker = new OwnerPickerDialog;
  picker->FOwnerID = q->text(QStringLiteral("UserID"));
  const int result = picker->exec();
  if (!picker) return;
  // Nothing ticked: the owner stays.
  if (result == QDialog::Accepted && !picker->FChosenID.isEmpty()) {
    // Puts the record into editing unless it already is, so that the new owner can be written.
    if (!editing()) q->edit();
    setField(QStringLiteral("UserID"), picker->FChosenID);
    btnEdtUserName->setText(picker->FChosenName);
  }
  delete picker;
}

void RecordEditor::cxClassViewPropertiesButtonClick() {
  // Works only in edit mode or while a blank record is being added. The dialog takes the record id
  // from the id editor's text.
  if (!BXItemTEdit->isChecked() && RecordOpState != OpAddBlank) return;
  QPointer<RecordGroupsDialog> chooser = new RecordGroupsDialog;
  chooser->FClientID = cxClientID->text();
  chooser->exec();
  delete chooser;
}

void RecordEditor::NeditPYClick() {
  // Runs only while the pages are enabled and edit mode is on. Whether an edit was pending is
  // taken before the dialog opens.
  if (!m_host->editorPages()->isEnabled() || !BXItemTEdit->isChecked()) return;
  const bool pending = editing();
  QPointer<PinyinCorrectionDialog> dlg = new PinyinCorrectionDialog;
  const int result = dlg->exec();
  delete dlg;
  // Typed initials stay in the pending row unless the name changes again.
  if (result == QDialog::Accepted && pending) FNameChanged = false;
}

// ------------------------------------------------------- number editors

void RecordEditor::LoadPhoneMenuCaptions() {
  QStringList captions;
  try {
    captions = PhoneMenuCaptions(conn());
  } catch (const DbError&) {
    // On a database error the menu keeps whatever captions it already has.
    return;  // the fallback captions stay
  }
  setPhoneMenuCaptions(captions);
}

void RecordEditor::setPhoneMenuCaptions(const QStringList& captions) {
  const QList<QAction*> items = pmSField->actions();
  // Pairs captions and items by position; the extra ones on either side are ignored. Example: 3
  // captions for 5 items rename only the first 3.
  for (int i = 0; i < items.size() && i < captions.size(); ++i) items[i]->setText(captions[i]);
}

// Each slot takes its field from the window settings through ChosenPhoneField. A slot whose
// caption cannot be read keeps its label, binding and stored field. The binder refreshes once,
// after all four slots.
void RecordEditor::ApplyPhoneFieldChoice() {
  const MainWindowSettings& s = m_host->settings();
  const QString configured[] = {s.Edit1, s.Edit2, s.Edit3, s.Edit4};
  for (int i = 1; i <= 4; ++i) {
    const QString field = ChosenPhoneField(i, configured[i - 1]);
    std::optional<QString> caption;
    try {
      caption = PhoneFieldCaption(conn(), field);
    } catch (const DbError&) {
    }
    if (!caption) continue;  // label and editor stay as they are
    m_phoneFields[i - 1] = field;
    qobject_cast<QLabel*>(widget(QStringLiteral("cxLF%1").arg(i)))->setText(*caption);
    m_binder->bind(widgetAs<QLineEdit>(QStringLiteral("cxEF%1").arg(i)), field);
  }
  m_binder->refresh();
}

void RecordEditor::cxLFMouseDown(int label, const QPoint& globalPos) {
  // Remembers which label (1 to 4) opened the menu, so that NC1Click knows which slot to change.
  FPhoneLabel = label;
  pmSField->popup(globalPos);
}

void RecordEditor::NC1Click(QAction* item) {
  const int tag = item->data().toInt();
  // Example: tag 3 picks PhoneFieldItems()[2]. Slot FPhoneLabel gets that item's text as its label
  // and its field as its binding. An out-of-range slot or tag changes nothing.
  if (FPhoneLabel < 1 || FPhoneLabel > 4 || tag < 1 || tag > kPhoneFieldCount) return;
  const QString field = QString::fromLatin1(PhoneFieldItems()[tag - 1].field);
  qobject_cast<QLabel*>(widget(QStringLiteral("cxLF%1").arg(FPhoneLabel)))->setText(item->text());
  m_binder->bind(widgetAs<QLineEdit>(QStringLiteral("cxEF%1").arg(FPhoneLabel)), field);
  m_phoneFields[FPhoneLabel - 1] = field;
  m_binder->refresh();
  MainWindowSettings& s = m_host->settings();
  // Maps the slot to its settings entry, for example slot 2 to Edit2. ApplyPhoneFieldChoice later
  // reads the choice back from there.
  QString* kept[] = {&s.Edit1, &s.Edit2, &s.Edit3, &s.Edit4};
  *kept[FPhoneLabel - 1] = field;
}

}  // namespace vm
