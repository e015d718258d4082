// Address and number lookups of the record editor over the two side files
// (dat/city.dat, dat/mob.dat), each opened for one lookup: the region and
// city lists of the three address pages, the post-code buttons and the
// number editors' buttons that tell where a number belongs.
#include "mainwindow/editor/RecordEditor.h"

#include "core/app/ProgramOptions.h"
#include "dialogs/common/PromptTimeout.h"
#include "mainwindow/editor/RecordEditorHost.h"
#include "mainwindow/frame/PressWatcher.h"
#include "platform/database/Dataset.h"
#include "platform/system/Shell.h"
#include "platform/ui/FieldBinder.h"
#include "platform/ui/MessageBox.h"
#include "querytool/areacode/AddressLookup.h"
#include "querytool/areacode/MobileBlocks.h"

#include <QAction>
#include <QAbstractItemView>
#include <QComboBox>
#include <QStyle>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalBlocker>

namespace vm {

namespace {

// Status text shared by FillAreaList, FillCityList and LookupPostCode when the city side file is
// absent; LookupPhoneArea sets its own text for the same case.
const QString kCityMissing = QStringLiteral("省份城市数据库文件没找到!");
// The same status covers an unparsable prefix, a read error and no matching block, so the user
// cannot tell these cases apart.
const QString kMobileNotFound = QStringLiteral(" 没有查询到当前手机号码归属地!");
// Covers both a read error and no match in LookupPhoneArea.
const QString kPhoneNotFound = QStringLiteral(" 没有查询到当前电话号码归属地!");

// Puts new items into a bound box without touching the text it shows (the
// record's value).
void refill(QComboBox* box, const QStringList& items) {
  // Blocks the box's signals so that clearing and refilling does not emit currentTextChanged.
  // Without this, the handlers wired in buildAddressLookups would mark the list below for another
  // refill.
  const QSignalBlocker block(box);
  // Taken before clear(), which would empty it. Index -1 followed by setEditText puts the record's
  // value back without selecting any item of the new list.
  const QString text = box->currentText();
  box->clear();
  box->addItems(items);
  box->setCurrentIndex(-1);
  box->setEditText(text);
  // The list opens as wide as its widest item ("内蒙古自治区"), however
  // narrow the box.
  int widest = 0;
  for (const QString& item : items) widest = qMax(widest, box->view()->fontMetrics().horizontalAdvance(item));
  // Room beyond the text for the scroll bar, four view frames and 16 px. For example, a widest
  // item of 120 px, a 16 px scroll bar and a 1 px frame give 120 + 16 + 4 + 16 = 156 px.
  const int chrome = box->view()->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4 * box->view()->frameWidth() + 16;
  box->view()->setMinimumWidth(widest + chrome);
}

// Accepts only ASCII 0 to 9, narrower than QChar::isDigit.
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

}  // namespace

// Each row of the table holds one page's province, region, city and post-code editors. The page
// must be 0 to 2, since it indexes the table unchecked. A box is null while its page is not made
// yet, which is why fillProvinceBoxes tests it.
RecordEditor::AddressBoxes RecordEditor::addressBoxes(int page) const {
  static const char* const kNames[3][4] = {{"cxCOProvince", "cxCOCArea", "cxCOCity", "cxCOPost"},
                                           {"cxHomeProvince", "cxHomeArea", "cxHomeCity", "cxHomePost"},
                                           {"cxCCOProvince", "cxCCOArea", "cxCCOCity", "cxCCOPost"}};
  const auto box = [this](const char* name) { return widgetAs<QComboBox>(QString::fromLatin1(name)); };
  // Pages 0 and 2 share the CO flags, so a province change on page 2 also makes page 0's region
  // box refill on its next press. Only page 1 has flags of its own.
  const bool home = page == 1;
  // The struct hands out writable pointers to the change flags, so the const method casts its own
  // constness away.
  auto* self = const_cast<RecordEditor*>(this);
  return {box(kNames[page][0]),
          box(kNames[page][1]),
          box(kNames[page][2]),
          widgetAs<QLineEdit>(QString::fromLatin1(kNames[page][3])),
          home ? &self->FHomeProvinceChanged : &self->FCOProvinceChanged,
          home ? &self->FHomeAreaChanged : &self->FCOAreaChanged};
}

// Searches the three pages in turn. Post-code editors and unrelated widgets give -1, which the
// exit and press handlers take as "ignore".
int RecordEditor::addressPage(const QWidget* box) const {
  for (int page = 0; page < 3; ++page) {
    const AddressBoxes b = addressBoxes(page);
    if (box == b.province || box == b.area || box == b.city) return page;
  }
  return -1;
}

// Two routes refill a list. Leaving the province or region box refills the box below at once.
// Pressing the region or city box refills it only when the box above changed since the flag was
// last cleared.
void RecordEditor::buildAddressLookups(int page) {
  {
    const AddressBoxes b = addressBoxes(page);
    // A user's change marks the list below it for a refill (also while busy).
    connect(b.province, &QComboBox::currentTextChanged, this, [flag = b.provinceChanged] { *flag = true; });
    connect(b.area, &QComboBox::currentTextChanged, this, [flag = b.areaChanged] { *flag = true; });
    for (QComboBox* box : {b.province, b.area}) watchExit(box, &RecordEditor::addressBoxExit);
    // The filter also goes on the line edit, because an editable combo box takes its presses
    // there.
    for (QComboBox* box : {b.area, b.city}) {
      auto* watcher = new PressWatcher(box, [this, box](const QPoint&) { addressBoxPressed(box); });
      box->installEventFilter(watcher);
      if (box->lineEdit()) box->lineEdit()->installEventFilter(watcher);
    }
    // The button action named after the page's post-code editor runs that page's lookup.
    connect(editorButton(b.post->objectName()), &QAction::triggered, this, [this, page] { PostButtonClick(page); });
  }
}

// ---------------------------------------------------------------- lists

bool RecordEditor::FillProvinceList(QStringList& strings) {
  // Always returns true; read failures arrive as DbError, which loadNumberFieldsAndProvinces
  // catches. The side file stays open only for this call.
  const auto city = OpenSideFile(SideFileKind::City);
  strings = DistinctProvinces(*city);
  return true;
}

void RecordEditor::LoadEditorLists() {
  // The number editors' menu captions load before their field choice, as the header's order
  // requires.
  LoadPhoneMenuCaptions();
  loadNumberFieldsAndProvinces();
}

void RecordEditor::loadNumberFieldsAndProvinces() {
  ApplyPhoneFieldChoice();
  // Without the side file the boxes simply offer nothing.
  if (!SideFileExists(SideFileKind::City)) return;
  try {
    FillProvinceList(m_provinces);
  } catch (const DbError& e) {
    ShowMessageBox(e.message(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, m_window);
    return;
  }
  // Set only after a successful read, so pages made later fill their province boxes from
  // m_provinces; after a failure it stays false.
  m_provincesLoaded = true;
  fillProvinceBoxes();
}

void RecordEditor::fillProvinceBoxes() {
  // The pages made so far; a page made later fills its box then.
  for (int page = 0; page < 3; ++page)
    if (QComboBox* province = addressBoxes(page).province) refill(province, m_provinces);
}

// With no side file it reports this in the status bar and leaves the box untouched. DbError is not
// caught here but passes to the caller.
void RecordEditor::FillAreaList(const QString& province, QComboBox* combo) {
  if (!SideFileExists(SideFileKind::City)) {
    setStatus(kCityMissing);
    return;
  }
  const auto city = OpenSideFile(SideFileKind::City);
  refill(combo, RegionsOfProvince(*city, province));
}

void RecordEditor::FillCityList(const QString& province, const QString& area, QComboBox* combo) {
  if (!SideFileExists(SideFileKind::City)) {
    setStatus(kCityMissing);
    return;
  }
  const auto city = OpenSideFile(SideFileKind::City);
  refill(combo, CitiesOfRegion(*city, province, area));
}

// Does nothing while the editor is busy. Leaving the province box fills the region list; leaving
// the region box fills the city list from both current texts.
void RecordEditor::addressBoxExit(QWidget* sender) {
  if (FBusy) return;
  const int page = addressPage(sender);
  if (page < 0) return;
  const AddressBoxes b = addressBoxes(page);
  try {
    if (sender == b.province)
      FillAreaList(b.province->currentText(), b.area);
    else if (sender == b.area)
      FillCityList(b.province->currentText(), b.area->currentText(), b.city);
  } catch (const DbError& e) {
    ShowMessageBox(e.message(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, m_window);
  }
}

// The flag is cleared before the fill, so repeated presses refill only once per change of the box
// above.
void RecordEditor::addressBoxPressed(QComboBox* box) {
  if (FBusy) return;
  const int page = addressPage(box);
  if (page < 0) return;
  const AddressBoxes b = addressBoxes(page);
  try {
    if (box == b.area && *b.provinceChanged) {
      *b.provinceChanged = false;
      FillAreaList(b.province->currentText(), b.area);
    } else if (box == b.city && *b.areaChanged) {
      *b.areaChanged = false;
      FillCityList(b.province->currentText(), b.area->currentText(), b.city);
    }
  } catch (const DbError& e) {
    ShowMessageBox(e.message(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, m_window);
  }
}

// ------------------------------------------------------------ post codes

QString RecordEditor::LookupPostCode(const QString& area, const QString& cityName, bool* found) {
  *found = false;
  // An empty city stops the lookup with a prompt that closes after the configured timeout; found
  // stays false.
  if (cityName.isEmpty()) {
    SetPromptTimeout(ProgramOptions.PromptSeconds, false);
    ShowMessageBox(QStringLiteral("请先选择省份!"), QStringLiteral("系统提示"), QMessageBox::Question,
                   QMessageBox::Ok, m_window);
    return QString();
  }
  if (!SideFileExists(SideFileKind::City)) {
    setStatus(kCityMissing);
    return QString();
  }
  const auto city = OpenSideFile(SideFileKind::City);
  const std::optional<QString> code = PostCodeOf(*city, area, cityName);
  // The shipped file has rows without a postal code: as good as none.
  if (!code || code->isEmpty()) {
    setStatus(QStringLiteral(" 数据库中没有此城市邮编，请自行添加! "));
    return QString();
  }
  *found = true;
  return *code;
}

// Needs an open query with a current row. A browsing query is put into edit; if it still is not
// editing, nothing happens. Page 1 writes HomePost, pages 0 and 2 write COPost.
void RecordEditor::PostButtonClick(int page) {
  Dataset* q = query();
  if (!q->isOpen() || q->currentRow() < 0) return;
  if (q->state() == Dataset::State::Browse) q->edit();
  if (!editing()) return;
  const AddressBoxes b = addressBoxes(page);
  try {
    bool found = false;
    const QString code = LookupPostCode(b.area->currentText().trimmed(), b.city->currentText().trimmed(), &found);
    // Only a found code is written; otherwise the field stays as it was.
    if (found) setField(page == 1 ? QStringLiteral("HomePost") : QStringLiteral("COPost"), code);
  } catch (const DbError& e) {
    ShowMessageBox(e.message(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, m_window);
  }
}

// --------------------------------------------------------- number lookups

void RecordEditor::LookupMobileRegion(const QString& prefix) {
  if (!SideFileExists(SideFileKind::Mobile)) {
    setStatus(QStringLiteral(" 查询手机归属地的数据库文件不存在!"));
    return;
  }
  qint64 number = 0;
  // ParseMobilePrefix decides whether the seven characters form a number, since the caller checked
  // only length and the first character.
  if (!ParseMobilePrefix(prefix, &number)) {
    setStatus(kMobileNotFound);
    return;
  }
  std::optional<MobileBlock> block;
  try {
    const auto mob = OpenSideFile(SideFileKind::Mobile);
    block = FindMobileBlock(*mob, number);
  } catch (const DbError&) {
    setStatus(kMobileNotFound);
    return;
  }
  if (!block) {
    setStatus(kMobileNotFound);
  } else if (ProgramOptions.IsShowMsgMob) {
    SetPromptTimeout(ProgramOptions.PromptSeconds, false);
    ShowMessageBox(QStringLiteral("当前 %1 的归属地为:\r\n%2 -> %3").arg(prefix, block->area, block->type),
                   QStringLiteral("提示"), QMessageBox::Information, QMessageBox::Ok, m_window);
  } else {
    setStatus(QStringLiteral(" 当前手机号码归属地 城市/卡型: ［%1］/ ［%2］").arg(block->area, block->type));
  }
}

// The result tells cxEF1PropertiesButtonClick whether to stop or try a shorter code. It is false
// on a missing file, a read error or no match.
bool RecordEditor::LookupPhoneArea(const QString& code) {
  if (!SideFileExists(SideFileKind::City)) {
    setStatus(QStringLiteral("查询电话号码归属地的数据库文件不存在!"));
    return false;
  }
  std::optional<PhoneArea> found;
  try {
    const auto city = OpenSideFile(SideFileKind::City);
    found = PhoneAreaOf(*city, code);
  } catch (const DbError&) {
    setStatus(kPhoneNotFound);
    return false;
  }
  if (!found) {
    setStatus(kPhoneNotFound);
    return false;
  }
  if (ProgramOptions.IsShowMsgMob) {
    QString areas;
    // Areas go one per line in the box and are joined with '/' in the status.
    for (const QString& a : found->areas) areas += a + QStringLiteral("\r\n");
    SetPromptTimeout(ProgramOptions.PromptSeconds, false);
    ShowMessageBox(QStringLiteral("当前 %1 的归属地为:\r\n%2 -> %3").arg(code, found->province, areas),
                   QStringLiteral("提示"), QMessageBox::Information, QMessageBox::Ok, m_window);
    setStatus(QStringLiteral(" 查询成功!"));
  } else {
    setStatus(QStringLiteral(" %1 的号码归属地 省份/城市 : ［%2］ / ［%3］")
                  .arg(code, found->province, found->areas.join(QLatin1Char('/'))));
  }
  return true;
}

void RecordEditor::cxEF1PropertiesButtonClick(QLineEdit* editor) {
  const QString text = editor->text();
  if (text.isEmpty()) return;
  // The field bound to the editor, compared case-insensitively, selects the QQ branch; only an
  // all-digit text opens the link.
  if (m_binder->fieldOf(editor).compare(QLatin1String("QQ"), Qt::CaseInsensitive) == 0) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    const QString number = text.trimmed();
    if (digits.match(number).hasMatch()) ShellOpen(QStringLiteral("tencent://message/?uin=%1&Menu=yes").arg(number));
    return;
  }
  const QString t = text.trimmed();
  // An 11-character text starting with 1 counts as a mobile number, and its first seven characters
  // are looked up. For example, "13812345678" gives "1381234".
  if (t.size() == 11 && t.startsWith(QLatin1Char('1'))) {
    LookupMobileRegion(t.left(7));
    return;
  }
  // A fixed-line number needs a leading 0, a second digit of 1 to 9 and a third digit. The minimum
  // of six characters also keeps t[3] and t[4] in range.
  if (t.size() < 6 || t[0] != QLatin1Char('0') || !isDigit(t[1]) || t[1] == QLatin1Char('0') || !isDigit(t[2]))
    return;
  // The longest plausible area code first.
  int longest = 3;
  // If both t[3] and t[4] are digits the longest try is 5; if only t[3] is, it is 4; otherwise 3.
  if (isDigit(t[3])) longest = isDigit(t[4]) ? 5 : 4;
  // For example, "01012345678" tries "01012", then "0101", then "010", stopping at the first
  // match. Each failed try overwrites the status.
  for (int length = longest; length >= 3; --length)
    if (LookupPhoneArea(t.left(length))) return;
}

}  // namespace vm
