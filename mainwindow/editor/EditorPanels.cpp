// The eight pages of the record editor. The three editor panels place their
// editors at fixed positions (the resize rules widen the memos and long
// editors to the free width); every editor is bound to its field of the
// client query through the field binder.
#include "mainwindow/editor/RecordEditor.h"

#include "core/app/AppState.h"
#include "core/database/DataModule.h"
#include "core/database/DatabaseHelpers.h"
#include "core/fields/Dictionary.h"
#include "core/records/PhoneFieldChoice.h"
#include "core/view/ViewQuery.h"
#include "dialogs/options/DictionaryCombos.h"
#include "mainwindow/editor/AttachmentPage.h"
#include "mainwindow/editor/CardPage.h"
#include "mainwindow/editor/ContactPage.h"
#include "mainwindow/editor/CustomerNumberPanel.h"
#include "mainwindow/editor/DetailsPage.h"
#include "mainwindow/editor/PhotoPanel.h"
#include "mainwindow/editor/RecordEditorHost.h"
#include "mainwindow/frame/PolishInSlices.h"
#include "mainwindow/view/CustomerView.h"
#include "mainwindow/view/RecordColors.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/FieldBinder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>

namespace vm {

namespace {

constexpr int kRow = 26;     // row pitch of the editor panels
constexpr int kLabelW = 56;  // label column
constexpr int kEditH = 21;

int rowY(int row) { return 8 + row * kRow; }

// An address takes two rows of the editor column at x (width w): province
// and region, then city and post code (a little wider for its button), so
// each box shows its whole text.
void placeAddress(const std::array<QWidget*, 4>& boxes, int x, int y, int w) {
  const int half = (w - 2) / 2;
  boxes[0]->setGeometry(x, y, half, kEditH);
  boxes[1]->setGeometry(x + w - half, y, half, kEditH);
  const int city = half - 8;
  boxes[2]->setGeometry(x, y + kRow, city, kEditH);
  boxes[3]->setGeometry(x + city + 2, y + kRow, w - city - 2, kEditH);
}

// A panel that reports its resizes to the editor.
class EditorPanel : public QWidget {
 public:
  EditorPanel(const QString& name, std::function<void()> onResize, QWidget* parent = nullptr)
      : QWidget(parent), m_onResize(std::move(onResize)) {
    setObjectName(name);
  }
  // Tall enough for every row of editors, and wide enough for every column
  // up to `stretchFrom`, where the column the resize rules widen begins: a
  // narrower editor area scrolls to the columns it cannot show.
  void fitRows(int stretchFrom) { setMinimumSize(stretchFrom + kStretchRoom, childrenRect().bottom() + 8); }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (m_onResize) m_onResize();
  }

 private:
  static constexpr int kStretchRoom = 60;  // the least the widened column keeps
  std::function<void()> m_onResize;
};

// Where a widget ends on its panel.
int rightEdge(const QWidget* w) { return w ? w->x() + w->width() : 0; }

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

// Fields whose drop-down lists come from the dictionary's "联系人信息".
bool dictionaryField(const QString& field) {
  static const char* const kFields[] = {"ClientGrade", "ClientSex",  "ClientSource", "COHeadship", "CODepartment",
                                        "COKind",      "COIndustry", "COOPeration",  "IDClass",    "Gov",
                                        "Specialty",   "Knowledge",  "Duty"};
  for (const char* f : kFields)
    if (field.compare(QLatin1String(f), Qt::CaseInsensitive) == 0) return true;
  return false;
}

// Colours of the text-colour box, as colour values (blue in the high byte).
struct NamedColor {
  const char* name;
  int value;
};
const NamedColor kTextColors[] = {{"黑色", 0x000000}, {"栗色", 0x000080}, {"绿色", 0x008000}, {"橄榄色", 0x008080},
                                  {"藏青", 0x800000}, {"紫色", 0x800080}, {"青色", 0x808000}, {"灰色", 0x808080},
                                  {"红色", 0x0000FF}, {"蓝色", 0xFF0000}, {"洋红", 0xFF00FF}, {"橙色", 0x0080FF}};

QIcon swatch(int value) {
  QPixmap pix(12, 12);
  pix.fill(RecordTextColor(value).value_or(Qt::black));
  return QIcon(pix);
}

}  // namespace

void RecordEditor::registerWidget(QWidget* w, const QString& name) {
  w->setObjectName(name);
  m_widgets.insert(name, w);
}

QLabel* RecordEditor::label(QWidget* parent, const QString& name, const QString& caption, int x, int y) {
  auto* l = new QLabel(caption, parent);
  registerWidget(l, name);
  l->setGeometry(x, y + 3, kLabelW, 16);
  return l;
}

QLineEdit* RecordEditor::lineEdit(QWidget* parent, const QString& name, const QString& field, int x, int y, int w) {
  auto* e = new QLineEdit(parent);
  registerWidget(e, name);
  e->setGeometry(x, y, w, kEditH);
  m_binder->bind(e, field);
  return e;
}

QLineEdit* RecordEditor::buttonEdit(QWidget* parent, const QString& name, const QString& field, int x, int y, int w) {
  QLineEdit* e = lineEdit(parent, name, field, x, y, w);
  FieldBinder::addButton(e, e->style()->standardIcon(QStyle::SP_ArrowDown), QString())
      ->setObjectName(name + QStringLiteral("Button"));
  return e;
}

QComboBox* RecordEditor::comboEdit(QWidget* parent, const QString& name, const QString& field, int x, int y, int w) {
  auto* c = new QComboBox(parent);
  registerWidget(c, name);
  c->setEditable(true);
  c->setInsertPolicy(QComboBox::NoInsert);
  c->setGeometry(x, y, w, kEditH);
  if (dictionaryField(field)) m_dictCombos.append({c, field});
  m_binder->bind(c, field);
  return c;
}

QWidget* RecordEditor::dateEdit(QWidget* parent, const QString& name, const QString& field, int x, int y, int w) {
  auto* d = new DateEdit(FieldBinder::emptyDate(), parent);
  registerWidget(d, name);
  d->setGeometry(x, y, w, kEditH);
  m_binder->bind(d, field);
  return d;
}

QPlainTextEdit* RecordEditor::memo(QWidget* parent, const QString& name, const QString& field, const QRect& rect,
                                   const QString& hint) {
  auto* m = new QPlainTextEdit(parent);
  registerWidget(m, name);
  m->setGeometry(rect);
  m->setToolTip(hint);
  m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_binder->bind(m, field);
  m_memos << m;
  return m;
}

QWidget* RecordEditor::placeholderPage(const QString& name, const QString& text) {
  auto* page = new QWidget;
  page->setObjectName(name);
  auto* layout = new QVBoxLayout(page);
  auto* l = new QLabel(text, page);
  l->setAlignment(Qt::AlignCenter);
  l->setEnabled(false);
  layout->addWidget(l);
  return page;
}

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
  TabSheetNormal = scrolled(buildNormalPage(), QStringLiteral("TabSheetNormal"));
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
    buildPersonPage(scrollAreaOf(page)->viewport(), m_personSteps++);
    if (m_personSteps < kPageSteps) return true;
    buildPersonExtras();
    buildAddressLookups(1);
    finishPanel(PnlHome, page);
    ShowLunarBirthday();
    return true;
  }
  if (page == TabSheetCompany && m_companySteps < kPageSteps) {
    buildCompanyPage(scrollAreaOf(page)->viewport(), m_companySteps++);
    if (m_companySteps < kPageSteps) return true;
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
  if (m_dictionaryLoaded) loadDictionaryCombos(panel);
  applyLabelCaptions(panel);
  if (m_provincesLoaded) fillProvinceBoxes();
  // Made in the scroll area's viewport: placing it there moves nothing.
  scrollAreaOf(page)->setWidget(panel);
  m_toPolish << panel;
}

// Lays out a page's labelled editors: each item's label, then its editor of
// the item's kind ('c' combo, 'd' date, 'b' button edit, else a line edit).
void RecordEditor::placeItems(QWidget* p, std::span<const EditorItem> items, int w, int dateWidth) {
  for (const EditorItem& it : items) {
    label(p, QString::fromLatin1(it.label), QString::fromUtf8(it.caption), it.col, rowY(it.row));
    const QString name = QString::fromLatin1(it.editor), field = QString::fromLatin1(it.field);
    const int x = it.col + kLabelW, y = rowY(it.row);
    switch (it.kind) {
      case 'c':
        comboEdit(p, name, field, x, y, w);
        break;
      case 'd':
        dateEdit(p, name, field, x, y, dateWidth);
        break;
      case 'b':
        buttonEdit(p, name, field, x, y, w);
        break;
      default:
        lineEdit(p, name, field, x, y, w);
    }
  }
}

QWidget* RecordEditor::buildNormalPage() {
  PnlNL = new EditorPanel(QStringLiteral("PnlNL"), [this] { PnlNLResize(); });
  QWidget* p = PnlNL;
  const int c1 = 8, c2 = 220, c3 = 432, w = 140;
  const EditorItem items[] = {
      {c1, 0, "lblClientName", "姓    名", "cxClientName", "ClientName", 'l'},
      {c1, 1, "lblClientSex", "性    别", "cxClientSex", "ClientSex", 'c'},
      {c1, 2, "lblClientGrade", "等    级", "cxClientGrade", "ClientGrade", 'c'},
      {c1, 3, "lblClientSource", "信息来源", "cxClientSource", "ClientSource", 'c'},
      {c1, 4, "lblInputDate", "登记日期", "cxInputDate", "InputDate", 'd'},
      {c1, 5, "lblClassView", "隶属分组", "cxClassView", "ClassView", 'b'},
      {c2, 0, "lblCOName", "单位名称", "cxCOName", "COName", 'l'},
      {c2, 1, "lblCODepartment", "所在部门", "cxCODepartment", "CODepartment", 'c'},
      {c2, 2, "lblCoHeadship", "所任职务", "cxCOHeadship", "COHeadship", 'c'},
      {c2, 5, "lblCOAddress", "详细地址", "cxCOAddress", "COAddress", 'l'},
      {c2, 6, "lblEmail", "常用邮箱", "cxEmail", "Email", 'b'},
      {c1, 6, "lblItem1", "自定义1", "cxECFN1", "Item1", 'l'},
      {c3, 0, "cxLF1", "常用手机", "cxEF1", "MobileTel", 'b'},
      {c3, 1, "cxLF2", "办公电话", "cxEF2", "COTel", 'b'},
      {c3, 2, "cxLF3", "办公传真", "cxEF3", "COFax", 'b'},
      {c3, 3, "cxLF4", "小 灵 通", "cxEF4", "MoveTel", 'b'},
      {c3, 4, "lblAutoID", "编号", "btnEdtAutoID", "AutoID", 'l'},
  };
  placeItems(p, items, w, w);
  // The company address: province, city and area in one row, the post code below.
  companyAddress(p, {"lblCOProvince", "cxCOProvince", "cxCOCity", "cxCOCArea", "cxCOPost"}, c2, rowY(3), w);
  // The owner box is not bound: it shows the owner's name, not the key.
  label(p, QStringLiteral("lblUserName"), QStringLiteral("所属人员"), c3, rowY(5));
  btnEdtUserName = new QLineEdit(p);
  registerWidget(btnEdtUserName, QStringLiteral("btnEdtUserName"));
  btnEdtUserName->setGeometry(c3 + kLabelW, rowY(5), w, kEditH);
  btnEdtUserName->setReadOnly(true);
  FieldBinder::addButton(btnEdtUserName, p->style()->standardIcon(QStyle::SP_ArrowDown), QString())
      ->setObjectName(QStringLiteral("btnEdtUserNameButton"));
  auto* colors = new QComboBox(p);
  registerWidget(colors, QStringLiteral("cbb_textcolor"));
  colors->setToolTip(QStringLiteral("文字颜色"));
  for (const NamedColor& c : kTextColors) colors->addItem(swatch(c.value), QString::fromUtf8(c.name), c.value);
  colors->setGeometry(c3 + kLabelW, rowY(6), w, kEditH);
  m_binder->bindColor(colors, QStringLiteral("TextColor"));
  label(p, QStringLiteral("lblTextColor"), QStringLiteral("文字颜色"), c3, rowY(6));
  auto* updated = new QLabel(QStringLiteral("更新日期:"), p);
  updated->setObjectName(QStringLiteral("lblLastDate"));
  updated->setGeometry(c1, rowY(7) + 3, kLabelW + 4, 16);
  cxLastDateView = new QLabel(p);
  registerWidget(cxLastDateView, QStringLiteral("cxLastDateView"));
  cxLastDateView->setGeometry(c1 + kLabelW + 4, rowY(7) + 3, 160, 16);
  memo(p, QStringLiteral("cxRemark"), QStringLiteral("Remark"), QRect(c3 + kLabelW + w + 15, 8, 200, rowY(7) - 8),
       QStringLiteral("个人信息备注栏"));
  cxClientID = new QLineEdit(p);
  registerWidget(cxClientID, QStringLiteral("cxClientID"));
  cxClientID->setToolTip(QStringLiteral("此栏不能修改，系统自动产生"));
  cxClientID->setReadOnly(true);
  cxClientID->hide();
  m_binder->bind(cxClientID, QStringLiteral("ClientID"));

  cxClientName = widgetAs<QLineEdit>(QStringLiteral("cxClientName"));
  cxClassView = widgetAs<QLineEdit>(QStringLiteral("cxClassView"));
  btnEdtAutoID = widgetAs<QLineEdit>(QStringLiteral("btnEdtAutoID"));
  QAction* number = FieldBinder::addButton(btnEdtAutoID, p->style()->standardIcon(QStyle::SP_BrowserReload),
                                           QStringLiteral("自动编号"));
  QAction* pattern = FieldBinder::addButton(btnEdtAutoID, p->style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                            QStringLiteral("编号格式"));
  number->setObjectName(QStringLiteral("btnEdtAutoIDButton0"));
  pattern->setObjectName(QStringLiteral("btnEdtAutoIDButton1"));
  connect(number, &QAction::triggered, this, [this] { btnEdtAutoIDPropertiesButtonClick(0); });
  connect(pattern, &QAction::triggered, this, [this] { btnEdtAutoIDPropertiesButtonClick(1); });

  static_cast<EditorPanel*>(PnlNL)->fitRows(rightEdge(widget(QStringLiteral("cxEF1"))) + 15);
  watchExit(cxClientName, &RecordEditor::cxClientNameExit);
  watchExit(widget(QStringLiteral("cxCOName")), &RecordEditor::cxCONameExit);
  for (const char* name : {"cxEF1", "cxEF2", "cxEF3", "cxEF4"})
    watchExit(widget(QString::fromLatin1(name)), &RecordEditor::cxEF1Exit);
  return PnlNL;
}

void RecordEditor::companyAddress(QWidget* p, const std::array<const char*, 5>& names, int x, int y, int w) {
  const auto name = [&names](int i) { return QString::fromLatin1(names[i]); };
  label(p, name(0), QStringLiteral("单位地址"), x, y);
  comboEdit(p, name(1), QStringLiteral("COProvince"), x + kLabelW, y, 45)->setToolTip(QStringLiteral("省份"));
  comboEdit(p, name(2), QStringLiteral("COCity"), x + kLabelW + 47, y, 45)->setToolTip(QStringLiteral("城市"));
  comboEdit(p, name(3), QStringLiteral("COCountry"), x + kLabelW + 94, y, 46)->setToolTip(QStringLiteral("区域"));
  buttonEdit(p, name(4), QStringLiteral("COPost"), x + kLabelW, y + kRow, w)->setToolTip(QStringLiteral("邮编"));
  placeAddress({widget(name(1)), widget(name(3)), widget(name(2)), widget(name(4))}, x + kLabelW, y, w);
}

bool RecordEditor::placeHalf(QWidget* page, std::span<const EditorItem> items, int half, int w, int dateWidth) {
  if (half == 0) {
    placeItems(page, items.first(items.size() / 2), w, dateWidth);
    return false;
  }
  placeItems(page, items.subspan(items.size() / 2), w, dateWidth);
  return true;
}

void RecordEditor::buildPersonPage(QWidget* viewport, int half) {
  if (half == 0) {
    PnlHome = new EditorPanel(
        QStringLiteral("PnlHome"), [this] { PnlHomeResize(); }, viewport);
    startPanel(PnlHome);
  }
  QWidget* p = PnlHome;
  const int c1 = 8, c2 = 210, c3 = 412, c4 = 614, w = 130;
  const EditorItem items[] = {
      {c1, 0, "lblHClientName", "姓    名", "cxHClientName", "ClientName", 'l'},
      {c1, 1, "lblHClientSex", "性    别", "cxHClientSex", "ClientSex", 'c'},
      {c1, 2, "lblHMobileTel", "常用手机", "cxHMobileTel", "MobileTel", 'l'},
      {c1, 3, "lblHMobileTel2", "备用手机", "cxHMobileTel2", "MobileTel2", 'l'},
      {c1, 4, "lblHMoveTel", "小 灵 通", "cxHMoveTel", "MoveTel", 'l'},
      {c1, 5, "lblHomeTel", "家庭电话", "cxHomeTel", "HomeTel", 'l'},
      {c1, 6, "lblHomeFax", "家庭传真", "cxHomeFax", "HomeFax", 'l'},
      {c2, 0, "lblHEmail", "常用邮箱", "cxHEmail", "Email", 'b'},
      {c2, 1, "lblEmail2", "备用邮箱", "cxEmail2", "Email2", 'b'},
      {c2, 2, "lblMSN", "M  S  N", "cxMSN", "MSN", 'b'},
      {c2, 3, "lblQQ", "QQ", "cxQQ", "QQ", 'b'},
      {c2, 4, "lblskype", "Skype", "cxSkpye", "Skype", 'l'},
      {c2, 5, "lblNetName", "网络名称", "cxNetName", "NetName", 'l'},
      {c2, 6, "lblBirthday", "生    日", "EdtBirthday", "Birthday", 'd'},
      {c3, 1, "lblHomePost", "邮    编", "cxHomePost", "HomePost", 'b'},
      {c3, 2, "lblHomeAddress", "详细地址", "cxHomeAddress", "HomeAddress", 'l'},
      {c3, 4, "lblHComDay", "纪 念 日", "cxHComDay", "ComDay", 'd'},
      {c3, 5, "lblIDClass", "证件类型", "cxIDClass", "IDClass", 'c'},
      {c4, 0, "lblGov", "政治面貌", "cxGov", "Gov", 'c'},
      {c4, 1, "lblDuty", "技术职称", "cxDuty", "Duty", 'c'},
      {c4, 2, "lblSpecialty", "所学专业", "cxSpecialty", "Specialty", 'c'},
      {c4, 3, "lblSchool", "毕业院校", "cxSchool", "School", 'l'},
      {c4, 4, "lblKnowledge", "最高学历", "cxKnowledge", "Knowledge", 'c'},
      {c4, 5, "lblHLike", "爱好特长", "cxHLike", "Love", 'l'},
      {c1, 7, "lblIDNumber", "证件号码", "cxIDNumber", "IDNumber", 'b'},
      {c1, 8, "lblHomeWeb", "个人主页", "cxHomeWeb", "HomeWeb", 'l'},
      {c1, 9, "lblComEvent", "纪念摘要", "cxComEvent", "ComEvent", 'l'},
      {c1, 10, "lblItem9", "自定义9", "cxECF9", "Item9", 'l'},
      {c1, 11, "lblItem10", "自定义10", "cxECF10", "Item10", 'l'},
  };
  if (!placeHalf(p, items, half, w, w - 44)) return;
  label(p, QStringLiteral("lblHomeProvince"), QStringLiteral("家庭地址"), c3, rowY(0));
  comboEdit(p, QStringLiteral("cxHomeProvince"), QStringLiteral("HomeProvince"), c3 + kLabelW, rowY(0), 42);
  comboEdit(p, QStringLiteral("cxHomeCity"), QStringLiteral("HomeCity"), c3 + kLabelW + 44, rowY(0), 42);
  comboEdit(p, QStringLiteral("cxHomeArea"), QStringLiteral("HomeCountry"), c3 + kLabelW + 88, rowY(0), 42)
      ->setToolTip(QStringLiteral("区域"));
  auto* remind = new QCheckBox(QStringLiteral("提醒"), p);
  registerWidget(remind, QStringLiteral("chkBirthRemind"));
  // Beside the birthday box, which is as wide as its whole date.
  const QWidget* birthday = widget(QStringLiteral("EdtBirthday"));
  remind->setGeometry(std::max(c2 + kLabelW + w - 40, birthday->geometry().right() + 4), rowY(6), 44, kEditH);
  m_binder->bind(remind, QStringLiteral("IsRmBday"));
  // The lunar birthday: year, month and day boxes, not bound (they make CnBirthday).
  label(p, QStringLiteral("lblCnBirthday"), QStringLiteral("农历生日"), c3, rowY(3));
  EdtYearCn = new QLineEdit(p);
  registerWidget(EdtYearCn, QStringLiteral("EdtYearCn"));
  EdtYearCn->setGeometry(c3 + kLabelW, rowY(3), 34, kEditH);
  cboxCnMonth = new QComboBox(p);
  registerWidget(cboxCnMonth, QStringLiteral("cboxCnMonth"));
  cboxCnMonth->setGeometry(c3 + kLabelW + 35, rowY(3), 30, kEditH);
  cboxCnDay = new QComboBox(p);
  registerWidget(cboxCnDay, QStringLiteral("cboxCnDay"));
  cboxCnDay->setGeometry(c3 + kLabelW + 66, rowY(3), 30, kEditH);
  auto* cnRemind = new QCheckBox(QStringLiteral("提醒"), p);
  registerWidget(cnRemind, QStringLiteral("chkcnBirthRemind"));
  cnRemind->setGeometry(c3 + kLabelW + 98, rowY(3), 46, kEditH);
  m_binder->bind(cnRemind, QStringLiteral("IsRmCnBday"));
  memo(p, QStringLiteral("cxDBRemark"), QStringLiteral("Remark"), QRect(c4 + kLabelW + w + 15, 8, 180, rowY(7) - 8),
       QStringLiteral("个人信息备注栏"));
  placeAddress({widget(QStringLiteral("cxHomeProvince")), widget(QStringLiteral("cxHomeArea")),
                widget(QStringLiteral("cxHomeCity")), widget(QStringLiteral("cxHomePost"))},
               c3 + kLabelW, rowY(0), w);
  static_cast<EditorPanel*>(PnlHome)->fitRows(rightEdge(widget(QStringLiteral("cxGov"))) + 15);
  cxHClientName = widgetAs<QLineEdit>(QStringLiteral("cxHClientName"));
  watchExit(cxHClientName, &RecordEditor::cxClientNameExit);
  for (const char* name : {"cxHMobileTel", "cxHMobileTel2", "cxHMoveTel", "cxHomeTel", "cxHomeFax"})
    watchExit(widget(QString::fromLatin1(name)), &RecordEditor::cxEF1Exit);
}

void RecordEditor::buildCompanyPage(QWidget* viewport, int half) {
  if (half == 0) {
    PnlCO = new EditorPanel(
        QStringLiteral("PnlCO"), [this] { PnlCOResize(); }, viewport);
    startPanel(PnlCO);
  }
  QWidget* p = PnlCO;
  const int c1 = 8, c2 = 220, c3 = 432, c4 = 650, w = 140;
  const EditorItem items[] = {
      {c1, 0, "lblCCOName", "单位名称", "cxCCOName", "COName", 'l'},
      {c1, 1, "lblCCODepartment", "所在部门", "cxCCODepartment", "CODepartment", 'c'},
      {c1, 2, "lblCCOHeadship", "所任职务", "cxCCOHeadship", "COHeadship", 'c'},
      {c1, 5, "lblCCOAddress", "详细地址", "cxCCOAddress", "COAddress", 'l'},
      {c1, 6, "lblCOWeb", "单位网址", "cxCOWeb", "COWeb", 'l'},
      {c2, 0, "lblCOBankName", "开户银行", "cxCOBankName", "COBankName", 'l'},
      {c2, 1, "lblCOBankNumber", "单位账号", "cxCOBankNumber", "COBankNumber", 'l'},
      {c2, 2, "lblCOTaxNumber", "单位税号", "cxCOTaxNumber", "COTaxNumber", 'l'},
      {c2, 3, "lblCOKind", "单位性质", "cxCOKind", "COKind", 'c'},
      {c2, 4, "lblCOIndustry", "所在行业", "cxCOIndustry", "COIndustry", 'c'},
      {c2, 5, "lblCOOPeration", "主营业务", "cxCOOperation", "COOperation", 'c'},
      {c3, 0, "lblCItem1", "自定义1", "cxECF1", "Item1", 'l'},
      {c3, 1, "lblItem2", "自定义2", "cxECF2", "Item2", 'l'},
      {c3, 2, "lblItem3", "自定义3", "cxECF3", "Item3", 'l'},
      {c3, 3, "lblItem4", "自定义4", "cxECF4", "Item4", 'l'},
      {c3, 4, "lblItem5", "自定义5", "cxECF5", "Item5", 'l'},
      {c3, 5, "lblItem6", "自定义6", "cxECF6", "Item6", 'l'},
      {c3, 6, "lblItem7", "自定义7", "cxECF7", "Item7", 'l'},
      {c4, 0, "lblCCOTel", "办公电话", "cxCCOTel", "COTel", 'l'},
      {c4, 1, "lblCCOFax", "办公传真", "cxCCOFax", "COFax", 'l'},
      {c4, 2, "lblItem8", "自定义8", "cxECF8", "Item8", 'l'},
  };
  if (!placeHalf(p, items, half, w, w)) return;
  companyAddress(p, {"lblCCOProvince", "cxCCOProvince", "cxCCOCity", "cxCCOArea", "cxCCOPost"}, c1, rowY(3), w);
  memo(p, QStringLiteral("cxCORemark"), QStringLiteral("CORemark"), QRect(c4 + kLabelW + w + 5, 8, 180, rowY(7) - 8),
       QStringLiteral("单位信息备注栏"));
  static_cast<EditorPanel*>(PnlCO)->fitRows(rightEdge(widget(QStringLiteral("cxCCOTel"))) + 5);
  for (const char* name : {"cxCCOTel", "cxCCOFax"})
    watchExit(widget(QString::fromLatin1(name)), &RecordEditor::cxEF1Exit);
}

void RecordEditor::LoadDictionaryLists() {
  if (!DM || !DM->ADOCM) return;
  // An empty dictionary starts from the shipped one.
  try {
    if (CountRows(*DM->ADOCM, QStringLiteral("DICT")) == 0) ImportDictionary(*DM->ADOCM);
  } catch (const DbError&) {
  }
  m_dictionaryLoaded = true;
  loadDictionaryCombos(nullptr);
}

void RecordEditor::loadDictionaryCombos(const QWidget* panel) {
  if (!DM || !DM->ADOCM) return;
  for (const auto& [combo, field] : m_dictCombos) {
    if (!combo || (panel && !panel->isAncestorOf(combo))) continue;
    try {
      LoadComboFromDict(*DM->ADOCM, QStringLiteral("联系人信息"), field, combo);
    } catch (const DbError&) {
      // An empty list; the field can still be typed.
    }
  }
  // Filling a list must not leave another value in the record's box.
  m_binder->refresh();
}

QStringList RecordEditor::dictionaryFields() const {
  QStringList fields;
  for (const auto& [combo, field] : m_dictCombos)
    if (combo && !fields.contains(field)) fields << field;
  return fields;
}

EditorListReads RecordEditor::ReadLists(Database& conn, const QStringList& dictionaryFields) {
  EditorListReads reads;
  try {
    if (CountRows(conn, QStringLiteral("DICT")) == 0) ImportDictionary(conn);
  } catch (const DbError&) {
  }
  try {
    QHash<QString, QStringList> entries;
    for (const QString& field : dictionaryFields)
      entries.insert(field, DictEntries(conn, QStringLiteral("联系人信息"), field));
    reads.dictionary = entries;
  } catch (const DbError&) {
  }
  try {
    reads.phoneCaptions = PhoneMenuCaptions(conn);
  } catch (const DbError&) {
  }
  try {
    reads.captions = LoadFieldCaptions(conn);
  } catch (const DbError&) {
  }
  return reads;
}

void RecordEditor::fillDictionaryLists(const EditorListReads& reads) {
  m_dictionaryLoaded = true;
  if (reads.dictionary) {
    for (const auto& [combo, field] : m_dictCombos)
      if (combo && reads.dictionary->contains(field)) FillComboFromDict(combo, reads.dictionary->value(field));
  }
  m_binder->refresh();
}

void RecordEditor::fillLabelCaptions(const EditorListReads& reads) {
  if (reads.phoneCaptions) setPhoneMenuCaptions(*reads.phoneCaptions);
  loadNumberFieldsAndProvinces();
  if (!reads.captions) return;
  m_captions = *reads.captions;
  m_captionsLoaded = true;
  applyLabelCaptions(nullptr);
}

void RecordEditor::LoadLabelCaptions() {
  LoadEditorLists();
  try {
    m_captions = LoadFieldCaptions(*DM->ADOCM);
  } catch (const DbError&) {
    return;  // the form's own captions stay
  }
  m_captionsLoaded = true;
  applyLabelCaptions(nullptr);
}

void RecordEditor::applyLabelCaptions(const QWidget* panel) {
  if (!m_captionsLoaded) return;
  for (const auto& [name, field] : FieldCaptionLabels()) {
    QWidget* w = m_widgets.value(name);
    if (!w || (panel && !panel->isAncestorOf(w))) continue;
    const QString caption = FieldCaption(m_captions, field);
    if (caption.isEmpty()) continue;
    if (auto* l = qobject_cast<QLabel*>(w))
      l->setText(caption);
    else
      w->setToolTip(caption);
  }
}

// ------------------------------------------------------------------ resize

void RecordEditor::PnlNLResize() {
  QWidget* ef1 = widget(QStringLiteral("cxEF1"));
  QWidget* remark = widget(QStringLiteral("cxRemark"));
  if (!ef1 || !remark) return;
  const int a = rightEdge(ef1) + 15;
  if (a < PnlNL->width()) remark->setGeometry(a, remark->y(), PnlNL->width() - a, remark->height());
}

void RecordEditor::PnlHomeResize() {
  if (!PnlHome) return;
  QWidget* gov = widget(QStringLiteral("cxGov"));
  QWidget* remark = widget(QStringLiteral("cxDBRemark"));
  QWidget* idNumber = widget(QStringLiteral("cxIDNumber"));
  if (!gov || !remark || !idNumber) return;
  const int a = rightEdge(gov) + 15;
  const int width = PnlHome->width();
  if (a >= width) return;
  remark->setGeometry(a, remark->y(), width - a - 8, remark->height());
  idNumber->resize(width - idNumber->x() - 15, idNumber->height());
  for (const char* name : {"cxHomeWeb", "cxComEvent", "cxECF9", "cxECF10"})
    if (QWidget* w = widget(QString::fromLatin1(name))) w->resize(idNumber->width(), w->height());
}

void RecordEditor::PnlCOResize() {
  if (!PnlCO) return;
  QWidget* tel = widget(QStringLiteral("cxCCOTel"));
  QWidget* remark = widget(QStringLiteral("cxCORemark"));
  if (!tel || !remark) return;
  const int a = rightEdge(tel);
  if (a + 15 < PnlCO->width()) remark->setGeometry(a + 5, remark->y(), PnlCO->width() - a - 15, remark->height());
}

}  // namespace vm
