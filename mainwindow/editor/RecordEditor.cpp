// The record's life in the editor: showing, adding, copying, saving, undoing,
// leaving an unsaved record and the edit/browse mode. A failed save never
// discards what was typed; only answering "否" does. Also the eight pages:
// the three panels of bound editors (EditorPanels) made in turns and wired
// to the editor's checks and commands.
#include "mainwindow/editor/RecordEditor.h"

#include "core/app/AppState.h"
#include "core/app/ProgramOptions.h"
#include "core/database/ColumnLengths.h"
#include "core/database/ConflictRetry.h"
#include "core/database/DataModule.h"
#include "core/database/DatabaseHelpers.h"
#include "core/numbering/CustomerNumber.h"
#include "core/numbering/CustomerNumberCounter.h"
#include "core/records/ClientMainRepairs.h"
#include "core/records/CustomerRecords.h"
#include "core/records/PinyinCode.h"
#include "core/records/RecordEditorStore.h"
#include "core/users/EmployeeStore.h"
#include "core/view/ViewQuery.h"
#include "dialogs/common/DesktopNotice.h"
#include "dialogs/common/PromptTimeout.h"
#include "dialogs/common/SelfClosingQuestion.h"
#include "mainwindow/editor/AttachmentPage.h"
#include "mainwindow/editor/CardPage.h"
#include "mainwindow/editor/ContactPage.h"
#include "mainwindow/editor/DetailsPage.h"
#include "mainwindow/editor/PhotoPanel.h"
#include "mainwindow/editor/RecordEditorHost.h"
#include "mainwindow/frame/PolishInSlices.h"
#include "mainwindow/frame/Themes.h"
#include "mainwindow/view/CustomerGrid.h"
#include "mainwindow/view/CustomerView.h"
#include "platform/system/Clock.h"
#include "platform/ui/FieldBinder.h"
#include "platform/ui/MessageBox.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace vm {

QString CurrentClientID;
QString CurrentClientName;
int RecordOpState = OpNone;

namespace {

// The window the group-less save question is asked over: the editor's own.
QPointer<QWidget> askOwner;

const char* const kSavePending = "当前处于插入或编辑状态下，尚未保存，您要保存吗？\r\r选择\"是\"则保存当前操作!";

// Resets the busy flag and, where asked, the operation state on every path.
class BusyScope {
 public:
  BusyScope(bool& busy, bool resetOpState) : m_busy(busy), m_reset(resetOpState) { m_busy = true; }
  ~BusyScope() {
    m_busy = false;
    if (m_reset) RecordOpState = OpNone;
  }

 private:
  bool& m_busy;
  bool m_reset;
};

// Asks for room for its whole panel, but makes do with little. A page
// whose panel is made later asks for the room its panel will take, so the
// editor area is sized as it is once every page is made.
class PageScrollArea : public QScrollArea {
 public:
  explicit PageScrollArea(QWidget* parent, const QSize& panelToCome) : QScrollArea(parent), m_toCome(panelToCome) {}
  QSize sizeHint() const override {
    const QWidget* panel = widget();
    if (!panel) return m_toCome.isValid() ? m_toCome : QScrollArea::sizeHint();
    const QPoint corner = panel->childrenRect().bottomRight();
    const QSize natural = panel->minimumSize().expandedTo(QSize(corner.x() + 8, corner.y() + 8));
    return natural + QSize(2 * frameWidth(), 2 * frameWidth());
  }
  QSize minimumSizeHint() const override { return QSize(100, 60); }

 private:
  QSize m_toCome;
};

// The room the panels of 个人信息 and 单位信息 take once made (their
// memos' and last rows' extent; the record editor's tests hold them to it).
const QSize kPersonPanelSize(1002, 322);
const QSize kCompanyPanelSize(1038, 197);

// A page that scrolls its panel when the editor area is smaller than the
// panel's editors, so the panel never dictates the window's size. Without
// a panel yet, it holds the room `panelToCome` for the one made later.
QWidget* scrolled(QWidget* panel, const QString& pageName, bool resizable = true, const QSize& panelToCome = {}) {
  auto* page = new QWidget;
  page->setObjectName(pageName);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* area = new PageScrollArea(page, panelToCome);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(resizable);
  if (panel) area->setWidget(panel);
  layout->addWidget(area);
  return page;
}

QScrollArea* scrollAreaOf(QWidget* page) {
  return page->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace

std::function<int(bool*)> RecordEditor::AskSaveWithoutGroup = [](bool* isShowMsgSort) {
  SelfClosingQuestion dlg(
      askOwner, QStringLiteral("提示"),
      QStringLiteral("当前记录没有选择分组名称，是否要直接保存记录。\r\n\"是\" 保存，\"否\" 选择隶属分组？"), 1,
      isShowMsgSort);
  return dlg.exec();
};

RecordEditor::RecordEditor(RecordEditorHost* host)
    : QObject(host->hostWindow()), m_host(host), m_window(host->hostWindow()) {
  askOwner = m_window;
  m_binder = new FieldBinder(DM->QryViewClient, this);
  m_binder->setStoreCrLf(true);
  m_binder->setLengthLimits(
      [](const QString& field) { return DeclaredTextLength(QStringLiteral("CLIENTINFO"), field); });
  // The panels made so far are the editor's as soon as they exist: the
  // mode's frames and the editor's watch go on before their editors.
  m_panels = new EditorPanels(
      m_binder,
      [this](QWidget* panel) {
        PnlHome = m_panels->person();
        PnlCO = m_panels->company();
        startPanel(panel);
      },
      this);
  const auto make = [this](const QString& text, const char* name) {
    auto* a = new QAction(text, m_window);
    a->setObjectName(QString::fromLatin1(name));
    return a;
  };
  BXItemRecordAddEmpty = make(QStringLiteral("添加空白记录"), "BXItemRecordAddEmpty");
  BXItemRecordAddEmpty->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  BXItemTAddEmpty = make(QStringLiteral("添加"), "BXItemTAddEmpty");
  BXItemRecordAddAnalogy = make(QStringLiteral("添加类似记录"), "BXItemRecordAddAnalogy");
  BXItemRecordAddAnalogy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
  BXItemTAddAnalogy = make(QStringLiteral("类似"), "BXItemTAddAnalogy");
  BXItemRecordAck = make(QStringLiteral("确认当前操作"), "BXItemRecordAck");
  BXItemRecordAck->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  BXItemTACK = make(QStringLiteral("保存"), "BXItemTACK");
  BXItemTACK->setToolTip(QStringLiteral("保存当前记录"));
  BXItemTUndo = make(QStringLiteral("撤消"), "BXItemTUndo");
  BXItemTEdit = make(QStringLiteral("编辑"), "BXItemTEdit");
  BXItemTEdit->setToolTip(QStringLiteral("编辑/浏览状态"));
  BXItemTEdit->setCheckable(true);
  BXItemRecordEdit = make(QStringLiteral("修改记录"), "BXItemRecordEdit");
  BXItemRecordEdit->setCheckable(true);
  BXItemRecordDelete = make(QStringLiteral("删除记录"), "BXItemRecordDelete");
  BXItemRecordDelete->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
  BXItemTDelete = make(QStringLiteral("删除"), "BXItemTDelete");

  for (QAction* a : {BXItemRecordAddEmpty, BXItemTAddEmpty})
    connect(a, &QAction::triggered, this, &RecordEditor::BtnEmptyClick);
  for (QAction* a : {BXItemRecordAddAnalogy, BXItemTAddAnalogy})
    connect(a, &QAction::triggered, this, &RecordEditor::BtnAnalogyClick);
  for (QAction* a : {BXItemRecordAck, BXItemTACK}) connect(a, &QAction::triggered, this, &RecordEditor::BtnACKClick);
  connect(BXItemTUndo, &QAction::triggered, this, &RecordEditor::BXItemTUndoClick);
  connect(BXItemTEdit, &QAction::triggered, this, [this](bool on) {
    BXItemRecordEdit->setChecked(on);
    BXItemTEditClick();
  });
  connect(BXItemRecordEdit, &QAction::triggered, this, [this](bool on) {
    BXItemTEdit->setChecked(on);
    BXItemTEditClick();
  });
  for (QAction* a : {BXItemRecordDelete, BXItemTDelete})
    connect(a, &QAction::triggered, this, &RecordEditor::BtnDelClick);

  buildPages();
  buildExtras();
  buildAddressLookups(0);
  // A page made later is made when it comes into view (before the page's
  // own handling, which may look at its editors).
  connect(m_host->editorPages(), &QTabWidget::currentChanged, this,
          [this] { makePage(m_host->editorPages()->currentWidget()); });

  Dataset* q = query();
  connect(q, &Dataset::afterScroll, this, &RecordEditor::cxClientIDPropertiesChange);
  connect(q, &Dataset::stateChanged, this, &RecordEditor::cxClientIDPropertiesChange);
  connect(q, &Dataset::afterClose, this, &RecordEditor::cxClientIDPropertiesChange);
  connect(cxClientName, &QLineEdit::textChanged, this, [this] {
    if (!FBusy) FNameChanged = editing();
  });
  connect(m_host->editorPages(), &QTabWidget::currentChanged, this, &RecordEditor::PageControlMChange);
  connect(m_host->editorPages(), &QTabWidget::tabCloseRequested, this, [this] { PageControlMCanClose(); });
  connect(m_binder, &FieldBinder::errorOccurred, this, [this](const QString& message) {
    ShowMessageBox(message, QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, m_window);
  });
  view()->model()->setLeaveRecordGuard([this] { return cxGDBCanFocusRecord(); });
  connect(view(), &CustomerView::deleteRequested, this, &RecordEditor::BtnDelClick);
  view()->setRecordOpState([] { return RecordOpState; });
  // Another node's records: no add is pending any more (a count arriving
  // late, while a new record is typed, leaves its state alone).
  connect(view(), &CustomerView::nodeOpened, this, [this] {
    if (!editing()) RecordOpState = OpNone;
  });
  // A panel takes the frame style of the mode when it comes into view.
  for (QWidget* panel : framePanels()) panel->installEventFilter(this);
  // Browse mode at start.
  SetEditorsReadOnly(true);
  SetEditorFrameStyle(3);
}

RecordEditor::~RecordEditor() = default;

Dataset* RecordEditor::query() const { return DM->QryViewClient; }
Database& RecordEditor::conn() const { return *DM->ADOCM; }
CustomerView* RecordEditor::view() const { return m_host->customerView(); }

bool RecordEditor::editing() const {
  const Dataset::State s = query()->state();
  return s == Dataset::State::Edit || s == Dataset::State::Insert;
}

bool RecordEditor::inserting() const { return query()->state() == Dataset::State::Insert; }

void RecordEditor::setStatus(const QString& text) { m_host->statusText()->setText(text); }

void RecordEditor::setField(const QString& field, const QVariant& value) {
  Dataset* q = query();
  if (q->hasField(field)) q->setValue(field, value);
}

// ------------------------------------------------------------------ showing

void RecordEditor::cxClientIDPropertiesChange() {
  Dataset* q = query();
  if (q->state() != Dataset::State::Browse) {
    if (!q->isOpen()) {
      m_shownId.clear();
      CurrentClientID.clear();
      CurrentClientName.clear();
      m_host->editorPages()->setEnabled(false);
    }
    return;
  }
  const QString id = q->currentRow() >= 0 ? q->text(QStringLiteral("ClientID")) : QString();
  CurrentClientID = id;
  CurrentClientName = q->currentRow() >= 0 ? q->text(QStringLiteral("ClientName")) : QString();
  m_host->editorPages()->setEnabled(!id.isEmpty());
  if (id.isEmpty()) {
    m_shownId.clear();
    return;
  }
  // Also after an undo: the boxes show what is stored.
  ShowLunarBirthday();
  if (id == m_shownId) return;
  m_shownId = id;
  refreshRecordPages();
  ShowOwnerName();
  cxLastDateView->clear();
  showBookkeeping(id);
}

void RecordEditor::showLastChange(const QDateTime& at) { cxLastDateView->setText(TimestampText(at)); }

void RecordEditor::showBookkeeping(const QString& clientId) {
  try {
    if (const auto stamp = ClientMainStamp(conn(), clientId)) {
      showLastChange(*stamp);
      return;
    }
  } catch (const DbError&) {
    // The bookkeeping row waits for the next showing or the repair tool.
    return;
  }
  // Imported and generated records come without the row: writing it (and
  // waiting for its commit) would hold up every move through such a list.
  if (!m_repairs)
    m_repairs = std::make_unique<ClientMainRepairs>(conn().settings(), this,
                                                    [this](const QString& id, const QDateTime& lastChange) {
                                                      if (id == m_shownId) showLastChange(lastChange);
                                                    });
  m_repairs->request(clientId, Clock::currentDateTime());
}

// --------------------------------------------------------------- edit mode

void RecordEditor::BXItemTEditClick() {
  if (BXItemTEdit->isChecked()) {
    SetEditorsReadOnly(false);
    SetEditorFrameStyle(2);
    setStatus(QStringLiteral("当前模式在编辑状态下。要退出编辑状态请按编辑键!"));
  } else {
    SetEditorsReadOnly(true);
    SetEditorFrameStyle(3);
    setStatus(QStringLiteral("当前模式在浏览状态下。要修改记录请按编辑键!"));
  }
}

void RecordEditor::SetEditorsReadOnly(bool readOnly) {
  m_binder->setReadOnly(readOnly);
  for (QWidget* lunar :
       {static_cast<QWidget*>(EdtYearCn), static_cast<QWidget*>(cboxCnMonth), static_cast<QWidget*>(cboxCnDay)})
    if (lunar) lunar->setEnabled(!readOnly);
  for (QWidget* w : m_fastInput)
    if (w->objectName() == QLatin1String("fastcndayName")) w->setEnabled(!readOnly);
}

void RecordEditor::SetEditorFrameStyle(int mode) {
  if (mode < 1 || mode > 3) return;
  m_frameStyle = mode;
  // A new sheet re-polishes every editor of a panel and lays out the lists
  // of its combo boxes again, tens of milliseconds a panel: the panel in
  // view takes it now, each other one when it is shown.
  for (QWidget* panel : framePanels())
    if (panel->isVisible()) applyFrameStyle(panel);
}

void RecordEditor::applyFrameStyleToPageInView() {
  QWidget* page = m_host->editorPages()->currentWidget();
  for (QWidget* panel : framePanels())
    if (page && page->isAncestorOf(panel)) applyFrameStyle(panel);
}

void RecordEditor::SetEditorFrameStyleSoon(int mode) {
  if (mode < 1 || mode > 3) return;
  m_frameStyle = mode;
  // A timer rather than a posted call: the loop paints and takes input
  // before it. Whatever mode holds by then is the one applied.
  QTimer::singleShot(1, this, [this] { SetEditorFrameStyle(m_frameStyle); });
}

QList<QWidget*> RecordEditor::framePanels() const {
  QList<QWidget*> panels;
  for (QWidget* panel : {PnlNL, PnlHome, PnlCO, PnlFastInput})
    if (panel) panels << panel;  // 个人信息 and 单位信息 once made
  return panels;
}

void RecordEditor::applyFrameStyle(QWidget* panel) {
  // Edit: framed on all sides on the highlight colour; browse: only the
  // bottom edge, on the scroll-bar grey.
  const QString sheet = m_frameStyle == 3
                            ? QStringLiteral(
                                  "QLineEdit, QComboBox, QDateEdit, QPlainTextEdit {"
                                  " border: none; border-bottom: 1px solid #808080; background: #d4d0c8; }")
                            : QStringLiteral(
                                  "QLineEdit, QComboBox, QDateEdit, QPlainTextEdit {"
                                  " border: 1px solid #7f9db9; background: #ffffff; }");
  if (m_frameStyle >= 1) SetStyleSheetIfChanged(panel, sheet);
}

// ------------------------------------------------------------------ adding

void RecordEditor::showPanel() {
  // Through the view item, so its tick and the panel agree.
  m_host->showEditorAction()->setChecked(true);
  m_host->editorPanel()->setVisible(true);
}

void RecordEditor::FocusNameEditor() {
  QTabWidget* pages = m_host->editorPages();
  pages->setEnabled(true);
  QWidget* page = pages->currentWidget();
  if (page == TabSheetPerson) {
    cxHClientName->setFocus();
  } else if (page == TabSheetNormal) {
    cxClientName->setFocus();
  } else if (page == TabSheetCompany || page == TabSheetCard || page == TabSheetDetail || page == TabSheetContact) {
    pages->setCurrentWidget(TabSheetNormal);
    cxClientName->setFocus();
  }
}

bool RecordEditor::askSavePending(const QString& title) {
  const MsgButton answer = ShowMessageBox(QString::fromUtf8(kSavePending), title, QMessageBox::Question,
                                          QMessageBox::Yes | QMessageBox::No, m_window);
  if (answer == QMessageBox::Yes) return PostClient();
  CancelClientEdit();
  return true;
}

bool RecordEditor::assignAutoId(bool advance) {
  if (!IsValidAutoIDFormat(ProgramOptions.AutoIDFormat)) {
    // The record goes on without a number; the user mends the pattern.
    setField(QStringLiteral("AutoID"), QString());
    ShowMessageBox(InvalidAutoIDFormatText(ProgramOptions.AutoIDFormat), QStringLiteral("提示"), QMessageBox::Warning,
                   QMessageBox::Ok, m_window);
    return true;
  }
  // A record being added keeps the number it was given.
  if (!advance && !query()->text(QStringLiteral("AutoID")).isEmpty()) return true;
  TakenNumber taken;
  try {
    // From the counter all workstations share, committed at once: a number
    // given is never given again, even if this program dies before saving.
    taken = TakeCustomerNumber(conn(), ProgramOptions.AutoIDFormat, ProgramOptions.AutoIDCount);
  } catch (const DbError& e) {
    ShowMessageBox(e.message(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, m_window);
    return false;
  }
  ProgramOptions.AutoIDCount = static_cast<int>(taken.counter);
  FAutoIDTaken = true;
  setField(QStringLiteral("AutoID"), taken.number);
  return true;
}

bool RecordEditor::InsertClient(QString& newId, const QString& sourceId, bool copyGroups) {
  SetEditorsReadOnly(false);
  SetEditorFrameStyle(1);
  Dataset* q = query();
  const QString id = NewGuidText();
  q->insert();
  setField(QStringLiteral("ClientID"), id);
  setField(QStringLiteral("InputDate"), Clock::currentDate());
  setField(QStringLiteral("IsPublic"), 0);
  btnEdtUserName->clear();
  // A counter that takes no write (a full disk, a lost server) stops the
  // add before its companions are tried: one failure, one box, nothing
  // written.
  if (!assignAutoId(true)) {
    discard();
    return false;
  }
  ShowLunarBirthday();
  newId = id;
  FocusedGroup group;
  const CatalogRow& node = view()->focusedNode();
  group.id = node.ID;
  group.caption = node.Caption;
  group.isSystem = node.IsSystem != 0;
  try {
    const QString caption = AddClientCompanions(conn(), id, sourceId, copyGroups, group);
    if (!caption.isEmpty()) setField(QStringLiteral("ClassView"), caption);
  } catch (const DbError& e) {
    discard();
    ShowMessageBox(e.message(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, m_window);
    return false;
  }
  return true;
}

void RecordEditor::BtnEmptyClick() {
  if (!CheckRight(CurrentRightModule, 102, true)) return;
  BusyScope busy(FBusy, false);
  showPanel();
  Dataset* q = query();
  if (!q->isOpen()) {
    SetPromptTimeout(ProgramOptions.PromptSeconds, false);
    ShowMessageBox(QStringLiteral("当前数据库没有被打开，请先点击分组名。"), QStringLiteral("提示"),
                   QMessageBox::Information, QMessageBox::Ok, m_window);
    return;
  }
  if (editing() && !askSavePending(QStringLiteral("提示"))) return;
  QString newId;
  if (!InsertClient(newId, QString(), false)) return;
  CurrentClientID = newId;
  FocusNameEditor();
  RecordOpState = OpAddBlank;
  setStatus(QStringLiteral("插入一条空的记录"));
}

void RecordEditor::BtnAnalogyClick() {
  if (!CheckRight(CurrentRightModule, 102, true)) return;
  Dataset* q = query();
  if (!q->isOpen()) {
    SetPromptTimeout(ProgramOptions.PromptSeconds, false);
    ShowMessageBox(QStringLiteral("请先选择一条记录，再进行相似记录增加。"), QStringLiteral("提示"),
                   QMessageBox::Information, QMessageBox::Ok, m_window);
    return;
  }
  BusyScope busy(FBusy, false);
  showPanel();
  if (editing()) {
    if (cxClientID->text().isEmpty()) {
      discard();
      return;
    }
    if (!askSavePending(QStringLiteral("系统提示"))) return;
  }
  const QString source = CurrentClientID;
  const auto refuse = [this] {
    SetPromptTimeout(ProgramOptions.PromptSeconds, false);
    ShowMessageBox(QStringLiteral("当前记录编号为空不能添加类似记录，请按添加空白记录按钮！"), QStringLiteral("错误"),
                   QMessageBox::Critical, QMessageBox::Ok, m_window);
  };
  if (source.isEmpty()) {
    refuse();
    return;
  }
  QStringList fields;
  std::optional<QHash<QString, QVariant>> row;
  try {
    fields = RepeatedFields(conn());
    row = ReadClientRow(conn(), source);
  } catch (const DbError& e) {
    ShowMessageBox(e.message(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, m_window);
    return;
  }
  if (!row) {
    refuse();
    return;
  }
  QString newId;
  if (!InsertClient(newId, source, true)) return;
  CurrentClientID = newId;
  for (const QString& field : fields) {
    const QString key = field.toLower();
    // The new record keeps its own key, input date, number and public flag.
    if (key == QLatin1String("clientid") || key == QLatin1String("inputdate") || key == QLatin1String("autoid") ||
        key == QLatin1String("ispublic") || !row->contains(key))
      continue;
    // The group text already names the groups the copy is linked to.
    if (key == QLatin1String("classview") && !q->text(QStringLiteral("ClassView")).isEmpty()) continue;
    setField(field, row->value(key));
  }
  FocusNameEditor();
  setStatus(QStringLiteral("插入一条类似记录"));
  RecordOpState = OpAddSimilar;
}

// ------------------------------------------------------------------ saving

bool RecordEditor::CheckNameNotEmpty(QLineEdit* edit) {
  if (!edit->text().isEmpty()) return false;
  ShowMessageBox(QStringLiteral("姓名一栏不能为空"), QString(), QMessageBox::NoIcon, QMessageBox::Ok, m_window);
  switch (m_host->editorPages()->currentIndex()) {
    case 0:
      cxClientName->setFocus();
      break;
    case 1:
      cxHClientName->setFocus();
      break;
    default:
      m_host->editorPages()->setFocus();
  }
  return true;
}

void RecordEditor::showOwnerInRow() {
  // The grid's owner and department columns come from the join, which a new
  // row has not been through: they are filled in as the join would.
  EmployeeRecord owner;
  DeptRecord dept;
  try {
    if (!ReadEmployee(conn(), CurrentUserID, &owner)) return;
    ReadDept(conn(), owner.DeptID, &dept);
  } catch (const DbError&) {
    return;  // the columns stay empty until the rows are read again
  }
  setField(QStringLiteral("Name"), owner.Name);
  setField(QStringLiteral("DeptName"), dept.DeptName);
}

bool RecordEditor::PostClient() {
  Dataset* q = query();
  const bool insert = q->state() == Dataset::State::Insert;
  if (!insert && q->state() != Dataset::State::Edit) return false;
  if (!CheckRight(CurrentRightModule, insert ? 102 : 103, true)) return false;
  if (CheckNameNotEmpty(cxClientName)) return false;
  if (const QDate birthday = q->value(QStringLiteral("Birthday")).toDate();
      birthday.isValid() && birthday > Clock::currentDate()) {
    // A mistyped year would otherwise be kept, and remind nobody.
    SetPromptTimeout(ProgramOptions.PromptSeconds, false);
    ShowMessageBox(QStringLiteral("生日晚于今天，请改正后再保存。"), QStringLiteral("提示"), QMessageBox::Warning,
                   QMessageBox::Ok, m_window);
    return false;
  }
  try {
    const QString id = q->text(QStringLiteral("ClientID"));
    if (FNameChanged) setField(QStringLiteral("ClientSName"), GetPinyinCode(cxClientName->text(), 3));
    if (FCnBirthdayChanged) {
      FCnBirthdayChanged = false;
      setField(QStringLiteral("CnBirthday"),
               EdtYearCn->text().trimmed() + cboxCnMonth->currentText() + cboxCnDay->currentText());
    }
    if (insert) {
      setField(QStringLiteral("RangeEdit"), 0);
      setField(QStringLiteral("IsPublic"), 0);
      setField(QStringLiteral("UserID"), CurrentUserID);
      showOwnerInRow();
    } else {
      if (q->value(QStringLiteral("RangeEdit")).isNull()) setField(QStringLiteral("RangeEdit"), 0);
      if (q->text(QStringLiteral("UserID")).isEmpty()) setField(QStringLiteral("UserID"), CurrentUserID);
    }
    // The editors stop typing at each column's length; a value that came
    // in another way is refused here, as a server database would refuse it.
    // The group text is composed from the chosen groups, not typed: a
    // refusal would leave the user nothing to shorten.
    if (const auto overlong = FindOverlongText(*q, QStringLiteral("CLIENTINFO"), {QStringLiteral("ClassView")})) {
      const QString caption = FieldCaption(LoadFieldCaptions(conn()), overlong->field);
      SetPromptTimeout(ProgramOptions.PromptSeconds, false);
      ShowMessageBox(OverlongTextMessage(caption.isEmpty() ? overlong->field : caption, *overlong),
                     QStringLiteral("提示"), QMessageBox::Warning, QMessageBox::Ok, m_window);
      return false;
    }
    bool posted = false;
    {
      const QScopedValueRollback settling(m_settling, true);
      try {
        // Another workstation writing (a busy or locked database) undoes
        // the save's transaction: it runs again, as batch commands do, and
        // the typed values stay in the editors whatever the outcome.
        posted = RetryOnConflict(*q->database(), [q] { return q->post(); });
      } catch (const RecordConflict& conflict) {
        posted = resolveSaveConflict(conflict);
      }
    }
    if (!posted) return false;
    const QDateTime now = Clock::currentDateTime();
    try {
      if (insert)
        StampNewClientMain(conn(), id, now);
      else
        StampEditedClientMain(conn(), id, now);
    } catch (const DbError&) {
      // The record is saved; its bookkeeping row is repaired when shown.
    }
    showLastChange(now);
    m_shownId.clear();
    cxClientIDPropertiesChange();
    if (insert) {
      view()->RecountAfterChange();
      m_host->RecountNodeCaptions();
    }
    return true;
  } catch (const DbError& e) {
    ShowMessageBox(e.message(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, m_window);
    return false;
  }
}

bool RecordEditor::resolveSaveConflict(const RecordConflict& conflict) {
  QString text;
  if (conflict.kind() == RecordConflict::Kind::Deleted) {
    text = QStringLiteral(
        "这条记录在您编辑期间已被其他用户删除。\n\n"
        "选择“是”重新读取：这条记录从列表中移去，您的修改不保存；\n"
        "选择“否”仍然保存：用您输入的内容重新建立这条记录；\n"
        "选择“取消”继续编辑。");
  } else {
    QStringList fields;
    QHash<QString, QString> captions;
    try {
      captions = LoadFieldCaptions(conn());
    } catch (const DbError&) {
    }
    for (const QString& field : conflict.fields()) {
      // Captions are padded for the labels ("手　　机").
      QString caption = FieldCaption(captions, field);
      caption.remove(QChar(0x3000)).remove(QLatin1Char(' '));
      fields << (caption.isEmpty() ? field : caption);
    }
    text = QStringLiteral(
               "这条记录在您编辑期间已被其他用户修改并保存（%1）。\n\n"
               "选择“是”重新读取：显示其他用户保存的内容，您的修改不保存；\n"
               "选择“否”仍然保存：用您输入的内容覆盖其他用户的修改；\n"
               "选择“取消”继续编辑。")
               .arg(fields.join(QStringLiteral("、")));
  }
  Dataset* q = query();
  const MsgButton answer = ShowMessageBox(text, QStringLiteral("保存冲突"), QMessageBox::Warning,
                                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, m_window);
  if (answer == QMessageBox::No) return q->postAnyway();
  if (answer == QMessageBox::Yes) {
    q->reloadCurrent();
    m_shownId.clear();
    cxClientIDPropertiesChange();
    if (!BXItemTEdit->isChecked()) {
      SetEditorsReadOnly(true);
      SetEditorFrameStyle(3);
    }
  }
  // Cancel: what the user typed stays in the editors, still to be saved.
  return false;
}

QString RecordEditor::pendingId() const {
  Dataset* q = query();
  if (q->currentRow() >= 0 && q->hasField(QStringLiteral("ClientID"))) return q->text(QStringLiteral("ClientID"));
  return CurrentClientID;
}

void RecordEditor::discard() {
  // Removing a new row moves the grid's current row, which asks the leave
  // question again; nothing is pending any more by then.
  const QScopedValueRollback settling(m_settling, true);
  query()->cancel();
}

void RecordEditor::CancelClientEdit() {
  Dataset* q = query();
  if (!editing()) return;
  if (q->state() == Dataset::State::Insert) {
    const QString id = pendingId();
    if (!id.isEmpty()) {
      try {
        DeleteClientLinks(conn(), id);
      } catch (const DbError&) {
        // Left for the repair tool; the record itself was never written.
      }
    }
  }
  discard();
}

void RecordEditor::BtnACKClick() {
  if (!CheckRight(CurrentRightModule, 103, true)) return;
  // A date still being typed is part of what is saved.
  m_binder->commitPendingEdits();
  BusyScope busy(FBusy, true);
  const QString name = cxClientName->text();
  Dataset* q = query();
  const int op = q->state() == Dataset::State::Insert ? OpAddBlank : q->state() == Dataset::State::Edit ? OpEdit : 0;
  if (op != 0) {
    if (cxClientID->text().isEmpty()) {
      discard();
      return;
    }
    if (cxClassView->text().isEmpty() && ProgramOptions.IsShowMsgSort) {
      if (AskSaveWithoutGroup(&ProgramOptions.IsShowMsgSort) != SelfClosingQuestion::mrYes) return;
    }
    const QString id = CurrentClientID.isEmpty() ? cxClientID->text() : CurrentClientID;
    // A failed save keeps the record as typed, in its edit or insert state.
    if (!PostClient()) return;
    setStatus(QStringLiteral(" 操作成功!"));
    WriteOperationLog(BuildLogRemark(op, id, name));
    NoticeSide = 3;
    NoticeSeconds = 2;
    ShowNotice(QStringLiteral(" 操作成功!"), 3);
  }
  if (!BXItemTEdit->isChecked()) {
    SetEditorsReadOnly(true);
    SetEditorFrameStyle(3);
  }
}

// ------------------------------------------------------- undo and leaving

void RecordEditor::BXItemTUndoClick() {
  if (!editing()) return;
  const MsgButton answer =
      ShowMessageBox(QStringLiteral("确认是否要进行撤消操作,执行后原来的修改的内容将不被保存。"),
                     QStringLiteral("提示"), QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel, m_window);
  if (answer != QMessageBox::Ok) return;
  // Only a record being inserted has companion rows of its own to remove.
  if ((RecordOpState == OpAddBlank || RecordOpState == OpAddSimilar) && inserting()) {
    try {
      DeleteClientLinks(conn(), pendingId());
    } catch (const DbError&) {
    }
  }
  discard();
}

bool RecordEditor::cxGDBCanFocusRecord() {
  // While a pending row is being dropped (by the editor or anyone else) the
  // grid's current row moves under it: that is no move of the user's, and
  // moving the query then would drop the row a second time.
  if (m_settling || (editing() && query()->currentRow() < 0)) return false;
  if (!editing()) return true;
  const QScopedValueRollback settling(m_settling, true);
  if (cxClientName->text().isEmpty()) {
    CancelClientEdit();
    QString caption;
    try {
      caption = FieldCaption(LoadFieldCaptions(conn()), QStringLiteral("ClientName"));
    } catch (const DbError&) {
    }
    SetPromptTimeout(ProgramOptions.PromptSeconds, false);
    ShowMessageBox(QStringLiteral("添加或者编辑时，") + caption + QStringLiteral(" 不能为空!"), QStringLiteral("提示"),
                   QMessageBox::Information, QMessageBox::Ok, m_window);
    return false;
  }
  return askSavePending(QStringLiteral("系统提示"));
}

// ------------------------------------------------------------------- pages

void RecordEditor::PageControlMChange(int) {
  // The card and details pages fill themselves from CurrentClientID when
  // they come; the contact and attachment lists are read here.
  refreshRecordPages();
}

void RecordEditor::PageControlMCanClose() {
  m_host->editorPanel()->hide();
  m_host->showEditorAction()->setChecked(false);
}

// ---------------------------------------------------------- making pages

void RecordEditor::buildRecordPages() {
  QTabWidget* pages = m_host->editorPages();
  const auto host = [this, pages](QWidget** page) {
    RecordPageHost h;
    h.isActive = [pages, page] { return *page && pages->currentWidget() == *page; };
    h.editMode = [this] { return BXItemTEdit->isChecked(); };
    h.clientInserting = [this] { return inserting(); };
    h.saveClient = [this] { BtnACKClick(); };
    h.clientIdText = [this] { return cxClientID->text(); };
    h.clientName = [this] { return cxClientName->text(); };
    h.selectedIds = [this] { return view()->selectedIds(); };
    h.openedFiles = &m_host->openedAttachments();
    return h;
  };
  TabSheetContact = nullptr;
  TabSheetAttachment = nullptr;
  FContactPage = new ContactPage(host(&TabSheetContact));
  TabSheetContact = FContactPage;
  FAttachmentPage = new AttachmentPage(host(&TabSheetAttachment));
  TabSheetAttachment = FAttachmentPage;
}

void RecordEditor::refreshRecordPages() {
  FContactPage->RefreshContactList();
  FAttachmentPage->RefreshAttachmentList(CurrentClientID);
  static_cast<DetailsPage*>(TabSheetDetail)->refresh();
}

void RecordEditor::buildPages() {
  QTabWidget* pages = m_host->editorPages();
  pages->setTabsClosable(false);
  pages->setCornerWidget(nullptr);
  TabSheetNormal = scrolled(buildNormalPanel(), QStringLiteral("TabSheetNormal"));
  // 个人信息 and 单位信息 get their editors later (makePage).
  TabSheetPerson = scrolled(nullptr, QStringLiteral("TabSheetPerson"), true, kPersonPanelSize);
  TabSheetCompany = scrolled(nullptr, QStringLiteral("TabSheetCompany"), true, kCompanyPanelSize);
  PnlFastInput = new QWidget;
  PnlFastInput->setObjectName(QStringLiteral("PnlFastInput"));
  TabSheetFastInput = scrolled(PnlFastInput, QStringLiteral("TabSheetFastInput"), false);
  TabSheetNormal = WithPhotoPanel(TabSheetNormal, new PhotoPanel(m_binder));
  TabSheetCard = new CardPage(m_binder);
  TabSheetDetail =
      new DetailsPage(m_binder->dataset(), [this, pages] { return pages->currentWidget() == TabSheetDetail; });
  buildRecordPages();
  pages->addTab(TabSheetNormal, QStringLiteral("常用信息"));
  pages->addTab(TabSheetPerson, QStringLiteral("个人信息"));
  pages->addTab(TabSheetCompany, QStringLiteral("单位信息"));
  pages->addTab(TabSheetFastInput, QStringLiteral("快速输入"));
  pages->addTab(TabSheetCard, QStringLiteral("名片模式"));
  pages->addTab(TabSheetDetail, QStringLiteral("细节显示"));
  pages->addTab(TabSheetContact, QStringLiteral("联系记录"));
  pages->addTab(TabSheetAttachment, QStringLiteral("附件"));
  // The close button at the right end of the tabs only hides the panel.
  auto* close = new QLabel(QStringLiteral("<a href=\"#\">×</a>"));
  close->setObjectName(QStringLiteral("PageControlMClose"));
  close->setToolTip(QStringLiteral("关闭"));
  connect(close, &QLabel::linkActivated, this, [this] { PageControlMCanClose(); });
  pages->setCornerWidget(close, Qt::TopRightCorner);
  pages->setEnabled(false);
}

QWidget* RecordEditor::buildNormalPanel() {
  PnlNL = m_panels->buildNormal();
  cxClientID = widgetAs<QLineEdit>(QStringLiteral("cxClientID"));
  cxClientName = widgetAs<QLineEdit>(QStringLiteral("cxClientName"));
  cxClassView = widgetAs<QLineEdit>(QStringLiteral("cxClassView"));
  btnEdtUserName = widgetAs<QLineEdit>(QStringLiteral("btnEdtUserName"));
  btnEdtAutoID = widgetAs<QLineEdit>(QStringLiteral("btnEdtAutoID"));
  cxLastDateView = widgetAs<QLabel>(QStringLiteral("cxLastDateView"));
  connect(m_panels, &EditorPanels::autoIdButtonClicked, this, &RecordEditor::btnEdtAutoIDPropertiesButtonClick);
  watchExit(cxClientName, &RecordEditor::cxClientNameExit);
  watchExit(widget(QStringLiteral("cxCOName")), &RecordEditor::cxCONameExit);
  for (const char* name : {"cxEF1", "cxEF2", "cxEF3", "cxEF4"})
    watchExit(widget(QString::fromLatin1(name)), &RecordEditor::cxEF1Exit);
  return PnlNL;
}

bool RecordEditor::allPagesMade() const {
  return m_personSteps == kPageSteps && m_companySteps == kPageSteps && m_fastInputBuilt;
}

bool RecordEditor::makeNextPage() {
  // A page made in an earlier turn is polished in the turns after it, a
  // slice a turn: making and polishing a page together, or even polishing
  // a whole page, would hold the loop longer than a turn may.
  if (m_polishing && m_polishing->done()) m_polishing.reset();
  while (!m_polishing && !m_toPolish.isEmpty()) {
    const QPointer<QWidget> panel = m_toPolish.takeFirst();
    if (panel) m_polishing = std::make_unique<PolishInSlices>(panel);
  }
  if (m_polishing) {
    m_polishing->polishSome(kPolishSliceMs);
    return true;
  }
  for (QWidget* page : {TabSheetPerson, TabSheetCompany, TabSheetFastInput})
    if (makePageStep(page)) return true;
  return false;
}

void RecordEditor::makeAllPages() {
  while (makeNextPage()) {
  }
}

void RecordEditor::makePage(QWidget* page) {
  while (makePageStep(page)) {
  }
}

bool RecordEditor::makePageStep(QWidget* page) {
  // 个人信息 and 单位信息 in two halves of their editors, then wired and
  // placed; the fast-input editors at once.
  if (page == TabSheetPerson && m_personSteps < kPageSteps) {
    if (!m_panels->buildPerson(scrollAreaOf(page)->viewport(), m_personSteps++)) return true;
    cxHClientName = widgetAs<QLineEdit>(QStringLiteral("cxHClientName"));
    EdtYearCn = widgetAs<QLineEdit>(QStringLiteral("EdtYearCn"));
    cboxCnMonth = widgetAs<QComboBox>(QStringLiteral("cboxCnMonth"));
    cboxCnDay = widgetAs<QComboBox>(QStringLiteral("cboxCnDay"));
    watchExit(cxHClientName, &RecordEditor::cxClientNameExit);
    for (const char* name : {"cxHMobileTel", "cxHMobileTel2", "cxHMoveTel", "cxHomeTel", "cxHomeFax"})
      watchExit(widget(QString::fromLatin1(name)), &RecordEditor::cxEF1Exit);
    buildPersonExtras();
    buildAddressLookups(1);
    finishPanel(PnlHome, page);
    ShowLunarBirthday();
    return true;
  }
  if (page == TabSheetCompany && m_companySteps < kPageSteps) {
    if (!m_panels->buildCompany(scrollAreaOf(page)->viewport(), m_companySteps++)) return true;
    for (const char* name : {"cxCCOTel", "cxCCOFax"})
      watchExit(widget(QString::fromLatin1(name)), &RecordEditor::cxEF1Exit);
    buildCompanyExtras();
    buildAddressLookups(2);
    finishPanel(PnlCO, page);
    return true;
  }
  if (page == TabSheetFastInput && !m_fastInputBuilt) {
    BuildFastInputEditors();
    SetEditorsReadOnly(m_binder->isReadOnly());  // the lunar birthday picker's state
    m_toPolish << PnlFastInput;
    return true;
  }
  return false;
}

void RecordEditor::startPanel(QWidget* panel) {
  // The mode's frames before the editors are made in it: they then take
  // the look once, as they are first polished.
  panel->installEventFilter(this);
  applyFrameStyle(panel);
}

void RecordEditor::finishPanel(QWidget* panel, QWidget* page) {
  // The bound editors showed the record and took the binder's read-only
  // state as they were bound; the rest of what the set-up gave the pages
  // made with the editor follows.
  SetEditorsReadOnly(m_binder->isReadOnly());
  if (m_dictionaryLoaded) m_panels->loadDictionaryCombos(panel);
  applyLabelCaptions(panel);
  if (m_provincesLoaded) fillProvinceBoxes();
  // Made in the scroll area's viewport: placing it there moves nothing.
  scrollAreaOf(page)->setWidget(panel);
  m_toPolish << panel;
}

}  // namespace vm
