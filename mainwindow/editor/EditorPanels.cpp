/*
 * Builds the record editor's three field panels (normal, personal and company) from tables of
 * EditorItem rows. Each widget is registered by name in m_widgets, and each editor is bound to its
 * record field through the FieldBinder. Combos for dictionary fields are remembered in
 * m_dictCombos, so their lists can be filled later, after which the binder is refreshed. The
 * personal and company panels are built over two calls: half 0 creates the panel, hands it to
 * startPanel and places the first half of the items, and the next call places the rest and the
 * fixed extras. Each panel reports its resizes to a method that widens the remark memo into the
 * space right of a fixed column.
 */
#include "mainwindow/editor/EditorPanels.h"

#include "core/app/AppState.h"
#include "core/database/DataModule.h"
#include "core/view/ViewQuery.h"
#include "dialogs/options/DictionaryCombos.h"
#include "mainwindow/view/CustomerView.h"
#include "mainwindow/view/RecordColors.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/FieldBinder.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QStyle>

namespace vm {

namespace {

constexpr int kRow = 26;     // row pitch of the editor panels
constexpr int kLabelW = 56;  // label column
constexpr int kEditH = 21;

// Row 0 sits at y 8 and each row adds 26, so row 3 is at y 86.
int rowY(int row) { return 8 + row * kRow; }

// An address takes two rows of the editor column at x (width w): province
// and region, then city and post code (a little wider for its button), so
// each box shows its whole text.
void placeAddress(const std::array<QWidget*, 4>& boxes, int x, int y, int w) {
  // For w = 140, half is 69: box 0 at x, box 1 at x + 71. On the next row the city is 61 wide, and
  // the post code starts at x + 63 and is 77 wide, ending where box 1 ends.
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
    // Runs after the base handling, so the callback sees the new width.
    if (m_onResize) m_onResize();
  }

 private:
  static constexpr int kStretchRoom = 60;  // the least the widened column keeps
  std::function<void()> m_onResize;
};

// Where a widget ends on its panel.
int rightEdge(const QWidget* w) { return w ? w->x() + w->width() : 0; }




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
  // A value that RecordTextColor does not map gives a black swatch.
  pix.fill(RecordTextColor(value).value_or(Qt::black));
  return QIcon(pix);
}

}  // namespace

EditorPanels::EditorPanels(FieldBinder* binder, std::function<void(QWidget*)> startPanel, QObject* parent)
    : QObject(parent), m_binder(binder), m_startPanel(std::move(startPanel)) {}

void EditorPanels::add(QWidget* w, const QString& name) {
  // A second widget with the same name replaces the first one in m_widgets.
  w->setObjectName(name);
  m_widgets.insert(name, w);
}

QLabel* EditorPanels::label(QWidget* parent, const QString& name, const QString& caption, int x, int y) {
  auto* l = new QLabel(caption, parent);
  add(l, name);
  // Shifted down 3 pixels so a 16-high label lines up with the text of a 21-high editor in the
  // same row.
  l->setGeometry(x, y + 3, kLabelW, 16);
  return l;
}

QLineEdit* EditorPanels::lineEdit(QWidget* parent, const QString& name, const QString& field, int x, int y, int w) {
  auto* e = new QLineEdit(parent);
  add(e, name);
  e->setGeometry(x, y, w, kEditH);
  m_binder->bind(e, field);
  return e;
}

QLineEdit* EditorPanels::buttonEdit(QWidget* parent, const QString& name, const QString& field, int x, int y, int w) {
  QLineEdit* e = lineEdit(parent, name, field, x, y, w);
  // The drop-down button is only created and named, as name + "Button". Nothing is connected to it
  // here.
  FieldBinder::addButton(e, e->style()->standardIcon(QStyle::SP_ArrowDown), QString())
      ->setObjectName(name + QStringLiteral("Button"));
  return e;
}

QComboBox* EditorPanels::comboEdit(QWidget* parent, const QString& name, const QString& field, int x, int y, int w) {
  auto* c = new QComboBox(parent);
  add(c, name);
  c->setEditable(true);
  // NoInsert keeps typed text out of the list while it is still bound to the field.
  c->setInsertPolicy(QComboBox::NoInsert);
  c->setGeometry(x, y, w, kEditH);
  // The combo is recorded before binding so the dictionary loaders can find it later.
  if (dictionaryField(field)) m_dictCombos.append({c, field});
  m_binder->bind(c, field);
  return c;
}

QWidget* EditorPanels::dateEdit(QWidget* parent, const QString& name, const QString& field, int x, int y, int w) {
  // The date box starts at the binder's empty date, not today's.
  auto* d = new DateEdit(FieldBinder::emptyDate(), parent);
  add(d, name);
  d->setGeometry(x, y, w, kEditH);
  m_binder->bind(d, field);
  return d;
}

QPlainTextEdit* EditorPanels::memo(QWidget* parent, const QString& name, const QString& field, const QRect& rect,
                                   const QString& hint) {
  auto* m = new QPlainTextEdit(parent);
  add(m, name);
  m->setGeometry(rect);
  m->setToolTip(hint);
  m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_binder->bind(m, field);
  return m;
}

// Lays out a page's labelled editors: each item's label, then its editor of
// the item's kind ('c' combo, 'd' date, 'b' button edit, else a line edit).
void EditorPanels::placeItems(QWidget* p, std::span<const EditorItem> items, int w, int dateWidth) {
  for (const EditorItem& it : items) {
    // The editor sits 56 pixels right of its label's column. Only date items use dateWidth instead
    // of w.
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

QWidget* EditorPanels::buildNormal() {
  // The normal panel is created without a parent and built in one call, unlike the other two
  // panels.
  m_normal = new EditorPanel(QStringLiteral("PnlNL"), [this] { resizeNormal(); });
  QWidget* p = m_normal;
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
  // Date editors here are as wide as the others.
  placeItems(p, items, w, w);
  // The company address: province, city and area in one row, the post code below.
  companyAddress(p, {"lblCOProvince", "cxCOProvince", "cxCOCity", "cxCOCArea", "cxCOPost"}, c2, rowY(3), w);
  // The owner box is not bound: it shows the owner's name, not the key.
  label(p, QStringLiteral("lblUserName"), QStringLiteral("所属人员"), c3, rowY(5));
  // This box is read-only, and its button is named but not connected here.
  auto* userName = new QLineEdit(p);
  add(userName, QStringLiteral("btnEdtUserName"));
  userName->setGeometry(c3 + kLabelW, rowY(5), w, kEditH);
  userName->setReadOnly(true);
  FieldBinder::addButton(userName, p->style()->standardIcon(QStyle::SP_ArrowDown), QString())
      ->setObjectName(QStringLiteral("btnEdtUserNameButton"));
  auto* colors = new QComboBox(p);
  add(colors, QStringLiteral("cbb_textcolor"));
  colors->setToolTip(QStringLiteral("文字颜色"));
  // Each entry carries its colour value as item data, which bindColor ties to the TextColor field.
  for (const NamedColor& c : kTextColors) colors->addItem(swatch(c.value), QString::fromUtf8(c.name), c.value);
  colors->setGeometry(c3 + kLabelW, rowY(6), w, kEditH);
  m_binder->bindColor(colors, QStringLiteral("TextColor"));
  label(p, QStringLiteral("lblTextColor"), QStringLiteral("文字颜色"), c3, rowY(6));
  auto* updated = new QLabel(QStringLiteral("更新日期:"), p);
  updated->setObjectName(QStringLiteral("lblLastDate"));
  updated->setGeometry(c1, rowY(7) + 3, kLabelW + 4, 16);
  auto* lastDate = new QLabel(p);
  add(lastDate, QStringLiteral("cxLastDateView"));
  lastDate->setGeometry(c1 + kLabelW + 4, rowY(7) + 3, 160, 16);
  // x is 432 + 56 + 140 + 15 = 643, the point where resizeNormal starts widening. The height is
  // rowY(7) - 8 = 182, covering rows 0 to 6.
  memo(p, QStringLiteral("cxRemark"), QStringLiteral("Remark"), QRect(c3 + kLabelW + w + 15, 8, 200, rowY(7) - 8),
       QStringLiteral("个人信息备注栏"));
  // Hidden and read-only, yet still bound to ClientID like the visible editors.
  auto* clientId = new QLineEdit(p);
  add(clientId, QStringLiteral("cxClientID"));
  clientId->setToolTip(QStringLiteral("此栏不能修改，系统自动产生"));
  clientId->setReadOnly(true);
  clientId->hide();
  m_binder->bind(clientId, QStringLiteral("ClientID"));

  // The number box was created by placeItems as a plain line edit. Two actions are added here, and
  // the index emitted tells them apart: 0 for "自动编号", 1 for "编号格式".
  auto* autoId = widgetAs<QLineEdit>(QStringLiteral("btnEdtAutoID"));
  QAction* number = FieldBinder::addButton(autoId, p->style()->standardIcon(QStyle::SP_BrowserReload),
                                           QStringLiteral("自动编号"));
  QAction* pattern = FieldBinder::addButton(autoId, p->style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                            QStringLiteral("编号格式"));
  number->setObjectName(QStringLiteral("btnEdtAutoIDButton0"));
  pattern->setObjectName(QStringLiteral("btnEdtAutoIDButton1"));
  connect(number, &QAction::triggered, this, [this] { emit autoIdButtonClicked(0); });
  connect(pattern, &QAction::triggered, this, [this] { emit autoIdButtonClicked(1); });

  // cxEF1 ends at 488 + 140 = 628, so the fixed part ends at 643 and the least width is 703.
  static_cast<EditorPanel*>(m_normal)->fitRows(rightEdge(widget(QStringLiteral("cxEF1"))) + 15);
  return m_normal;
}

// The three combos first get a one-row geometry. placeAddress then moves them, passing province,
// area, city and post code in that order, so province and area share the first row and city and
// post code share the second.
void EditorPanels::companyAddress(QWidget* p, const std::array<const char*, 5>& names, int x, int y, int w) {
  const auto name = [&names](int i) { return QString::fromLatin1(names[i]); };
  label(p, name(0), QStringLiteral("单位地址"), x, y);
  comboEdit(p, name(1), QStringLiteral("COProvince"), x + kLabelW, y, 45)->setToolTip(QStringLiteral("省份"));
  comboEdit(p, name(2), QStringLiteral("COCity"), x + kLabelW + 47, y, 45)->setToolTip(QStringLiteral("城市"));
  comboEdit(p, name(3), QStringLiteral("COCountry"), x + kLabelW + 94, y, 46)->setToolTip(QStringLiteral("区域"));
  buttonEdit(p, name(4), QStringLiteral("COPost"), x + kLabelW, y + kRow, w)->setToolTip(QStringLiteral("邮编"));
  placeAddress({widget(name(1)), widget(name(3)), widget(name(2)), widget(name(4))}, x + kLabelW, y, w);
}

// Half 0 places the first size/2 items and returns false. Any other value places the rest and
// returns true. With 29 items that is 14, then 15; with 21 items, 10, then 11.
bool EditorPanels::placeHalf(QWidget* page, std::span<const EditorItem> items, int half, int w, int dateWidth) {
  if (half == 0) {
    placeItems(page, items.first(items.size() / 2), w, dateWidth);
    return false;
  }
  placeItems(page, items.subspan(items.size() / 2), w, dateWidth);
  return true;
}

bool EditorPanels::buildPerson(QWidget* viewport, int half) {
  // Half 0 must come first, because the later call uses m_person, which is created only here.
  if (half == 0) {
    m_person = new EditorPanel(
        QStringLiteral("PnlHome"), [this] { resizePerson(); }, viewport);
    m_startPanel(m_person);
  }
  QWidget* p = m_person;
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
  // The extras below are added only on the second call. Dates here are 86 wide.
  if (!placeHalf(p, items, half, w, w - 44)) return false;
  label(p, QStringLiteral("lblHomeProvince"), QStringLiteral("家庭地址"), c3, rowY(0));
  comboEdit(p, QStringLiteral("cxHomeProvince"), QStringLiteral("HomeProvince"), c3 + kLabelW, rowY(0), 42);
  comboEdit(p, QStringLiteral("cxHomeCity"), QStringLiteral("HomeCity"), c3 + kLabelW + 44, rowY(0), 42);
  comboEdit(p, QStringLiteral("cxHomeArea"), QStringLiteral("HomeCountry"), c3 + kLabelW + 88, rowY(0), 42)
      ->setToolTip(QStringLiteral("区域"));
  auto* remind = new QCheckBox(QStringLiteral("提醒"), p);
  add(remind, QStringLiteral("chkBirthRemind"));
  // Beside the birthday box, which is as wide as its whole date.
  const QWidget* birthday = widget(QStringLiteral("EdtBirthday"));
  // The first candidate is 210 + 56 + 130 - 40 = 356. The birthday box, 266 to 351, gives 355, so
  // the check box starts at 356.
  remind->setGeometry(std::max(c2 + kLabelW + w - 40, birthday->geometry().right() + 4), rowY(6), 44, kEditH);
  m_binder->bind(remind, QStringLiteral("IsRmBday"));
  // The lunar birthday: year, month and day boxes, not bound (they make CnBirthday).
  label(p, QStringLiteral("lblCnBirthday"), QStringLiteral("农历生日"), c3, rowY(3));
  auto* year = new QLineEdit(p);
  add(year, QStringLiteral("EdtYearCn"));
  year->setGeometry(c3 + kLabelW, rowY(3), 34, kEditH);
  auto* month = new QComboBox(p);
  add(month, QStringLiteral("cboxCnMonth"));
  month->setGeometry(c3 + kLabelW + 35, rowY(3), 30, kEditH);
  auto* day = new QComboBox(p);
  add(day, QStringLiteral("cboxCnDay"));
  day->setGeometry(c3 + kLabelW + 66, rowY(3), 30, kEditH);
  auto* cnRemind = new QCheckBox(QStringLiteral("提醒"), p);
  add(cnRemind, QStringLiteral("chkcnBirthRemind"));
  cnRemind->setGeometry(c3 + kLabelW + 98, rowY(3), 46, kEditH);
  m_binder->bind(cnRemind, QStringLiteral("IsRmCnBday"));
  memo(p, QStringLiteral("cxDBRemark"), QStringLiteral("Remark"), QRect(c4 + kLabelW + w + 15, 8, 180, rowY(7) - 8),
       QStringLiteral("个人信息备注栏"));
  // The home post code placed by the item table at column c3, row 1, is moved to share row 1 with
  // the city.
  placeAddress({widget(QStringLiteral("cxHomeProvince")), widget(QStringLiteral("cxHomeArea")),
                widget(QStringLiteral("cxHomeCity")), widget(QStringLiteral("cxHomePost"))},
               c3 + kLabelW, rowY(0), w);
  // cxGov ends at 670 + 130 = 800, so the memo's x of 815 is where widening starts.
  static_cast<EditorPanel*>(m_person)->fitRows(rightEdge(widget(QStringLiteral("cxGov"))) + 15);
  return true;
}

bool EditorPanels::buildCompany(QWidget* viewport, int half) {
  if (half == 0) {
    m_company = new EditorPanel(
        QStringLiteral("PnlCO"), [this] { resizeCompany(); }, viewport);
    m_startPanel(m_company);
  }
  QWidget* p = m_company;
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
  if (!placeHalf(p, items, half, w, w)) return false;
  // The company address occupies rows 3 and 4 of the first column, between the department rows and
  // the detailed address.
  companyAddress(p, {"lblCCOProvince", "cxCCOProvince", "cxCCOCity", "cxCCOArea", "cxCCOPost"}, c1, rowY(3), w);
  memo(p, QStringLiteral("cxCORemark"), QStringLiteral("CORemark"), QRect(c4 + kLabelW + w + 5, 8, 180, rowY(7) - 8),
       QStringLiteral("单位信息备注栏"));
  // cxCCOTel ends at 846. Adding 5 gives 851, the memo's x, which matches resizeCompany's a + 5.
  static_cast<EditorPanel*>(m_company)->fitRows(rightEdge(widget(QStringLiteral("cxCCOTel"))) + 5);
  return true;
}

void EditorPanels::loadDictionaryCombos(const QWidget* panel) {
  if (!DM || !DM->ADOCM) return;
  for (const auto& [combo, field] : m_dictCombos) {
    // A null panel loads every remembered combo. Otherwise only combos inside that panel are
    // loaded. Null entries are skipped.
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

// Fields with no entry in the hash keep their current lists. No panel filter applies here.
void EditorPanels::fillDictionaryCombos(const QHash<QString, QStringList>& entries) {
  for (const auto& [combo, field] : m_dictCombos)
    if (combo && entries.contains(field)) FillComboFromDict(combo, entries.value(field));
  m_binder->refresh();
}

QStringList EditorPanels::dictionaryFields() const {
  QStringList fields;
  // Each field appears once, in first-seen order. ClientSex, for example, has combos on both the
  // normal and the personal panel.
  for (const auto& [combo, field] : m_dictCombos)
    if (combo && !fields.contains(field)) fields << field;
  return fields;
}

void EditorPanels::applyLabelCaptions(const QHash<QString, QString>& captions, const QWidget* panel) {
  for (const auto& [name, field] : FieldCaptionLabels()) {
    QWidget* w = m_widgets.value(name);
    if (!w || (panel && !panel->isAncestorOf(w))) continue;
    const QString caption = FieldCaption(captions, field);
    // An empty caption leaves the widget as it is. A widget that is not a label gets the caption
    // as its tooltip.
    if (caption.isEmpty()) continue;
    if (auto* l = qobject_cast<QLabel*>(w))
      l->setText(caption);
    else
      w->setToolTip(caption);
  }
}

// ------------------------------------------------------------------ resize

void EditorPanels::resizeNormal() {
  QWidget* ef1 = widget(QStringLiteral("cxEF1"));
  QWidget* remark = widget(QStringLiteral("cxRemark"));
  if (!ef1 || !remark) return;
  const int a = rightEdge(ef1) + 15;
  // a is 643. With a panel width of 900 the memo becomes 257 wide. A panel narrower than a keeps
  // the memo's last geometry.
  if (a < m_normal->width()) remark->setGeometry(a, remark->y(), m_normal->width() - a, remark->height());
}

void EditorPanels::resizePerson() {
  if (!m_person) return;
  QWidget* gov = widget(QStringLiteral("cxGov"));
  QWidget* remark = widget(QStringLiteral("cxDBRemark"));
  QWidget* idNumber = widget(QStringLiteral("cxIDNumber"));
  if (!gov || !remark || !idNumber) return;
  const int a = rightEdge(gov) + 15;
  const int width = m_person->width();
  if (a >= width) return;
  // For width 1100 the memo runs from 815, 277 wide, leaving an 8-pixel margin.
  remark->setGeometry(a, remark->y(), width - a - 8, remark->height());
  // cxIDNumber starts at 64, so at width 1100 it becomes 1021 wide. The four boxes in the rows
  // below it get the same width.
  idNumber->resize(width - idNumber->x() - 15, idNumber->height());
  for (const char* name : {"cxHomeWeb", "cxComEvent", "cxECF9", "cxECF10"})
    if (QWidget* w = widget(QString::fromLatin1(name))) w->resize(idNumber->width(), w->height());
}

void EditorPanels::resizeCompany() {
  if (!m_company) return;
  QWidget* tel = widget(QStringLiteral("cxCCOTel"));
  QWidget* remark = widget(QStringLiteral("cxCORemark"));
  if (!tel || !remark) return;
  const int a = rightEdge(tel);
  // a is 846. At width 1100 the memo starts at 851 and is 239 wide. The update runs only while a +
  // 15 is less than the panel width.
  if (a + 15 < m_company->width()) remark->setGeometry(a + 5, remark->y(), m_company->width() - a - 15, remark->height());
}

}  // namespace vm
