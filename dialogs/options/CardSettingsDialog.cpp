/*
 * Card layout designer. Each of the eleven rows of controls drives one label on a preview of the
 * card picture, and m_items keeps each line's font, colour and stored field beside those controls.
 * FormShow lists the layout files of Cards/, fills every field combo from the database and loads
 * the main window's current layout. LoadCardFile pushes each line through readCardItem into both
 * the controls and the preview. Saving reads the lines back through cardItem, copies a picture
 * from outside into Cards/ first and writes an ini file. Apply also passes the name to
 * MainWindowServices and reloads the main window's layout.
 */
#include "dialogs/options/CardSettingsDialog.h"

#include "core/app/AppState.h"
#include "core/database/DataModule.h"
#include "dialogs/common/MainWindowServices.h"
#include "dialogs/common/PaintGradient.h"
#include "dialogs/options/CardFontDialog.h"
#include "platform/database/Database.h"
#include "platform/files/AppPaths.h"
#include "platform/files/IniFile.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>

namespace vm {

namespace {

// Indexed by row, 0 … kCardItemCount-1; ItemName reads it directly, so every caller passes a row
// in that range.
const char* const kItemNames[kCardItemCount] = {"条目一", "条目二", "条目三", "条目四", "条目五",  "条目六",
                                                "条目七", "条目八", "条目九", "条目十", "条目十一"};

const QString kStayInCards = QStringLiteral("请保存在默认目录下。");

// Row r sits at y = 20 + 24·r inside the settings group, so row 10 is at 260. The group height 20
// + 11·24 + 6 = 290 comes from the same numbers.
constexpr int kRowTop = 20;
constexpr int kRowPitch = 24;

// True when `folder` is Cards/ itself (links followed).
bool isCardsFolder(const QString& folder) {
  // Both paths are resolved before the comparison, so a link to Cards/ or a path containing ".."
  // still matches. If either path fails to resolve, the answer is false.
  QString a, b;
  return ResolvePath(QDir::cleanPath(folder), &a) && ResolvePath(QDir::cleanPath(CardsFolder()), &b) && a == b;
}

void setLabelColor(QLabel* label, int color) {
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, ColorFromTColor(color));
  label->setPalette(pal);
}

}  // namespace

// Packs the four flags into bits, so bold plus underline gives 1|4 = 5.
int CardSettingsDialog::FontStyleToInt(const QFont& font) {
  return (font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) | (font.underline() ? 4 : 0) | (font.strikeOut() ? 8 : 0);
}

// Inverse of FontStyleToInt; bits above 8 are ignored, so 21 reads as bold plus underline.
void CardSettingsDialog::IntToFontStyle(int style, QFont& font) {
  font.setBold(style & 1);
  font.setItalic(style & 2);
  font.setUnderline(style & 4);
  font.setStrikeOut(style & 8);
}

QFont CardSettingsDialog::CardItemFont(const CardItem& item) {
  // item.name is used as the family. With the height rule below, heights -12 and 12 both give a
  // 12-pixel font, and 0 gives 1 pixel.
  QFont font(item.name);
  // Negative heights are character heights in pixels; a positive height
  // (cell height) is taken as the nearest pixel size too.
  font.setPixelSize(qMax(1, qAbs(item.height)));
  IntToFontStyle(item.style, font);
  return font;
}

QString CardSettingsDialog::ItemName(int row) { return QString::fromUtf8(kItemNames[row]); }

CardSettingsDialog::CardSettingsDialog(MainWindowServices& services, QWidget* parent) : BaseForm(parent), m_services(services) {
  setObjectName(QStringLiteral("FsetCard"));
  setWindowTitle(QStringLiteral("名片设置"));
  setFixedSize(612, 613);
  // Every line starts from the designer default, so buildRow's applyFont already has a valid font
  // before any file is read.
  m_items.fill(DesignerCardDefault());

  PaintBox = new QWidget(this);
  PaintBox->setObjectName(QStringLiteral("PaintBox"));
  PaintBox->setGeometry(0, 0, 612, 58);
  // The dialog's eventFilter paints the gradient header of this strip.
  PaintBox->installEventFilter(this);
  Label23 = new QLabel(QStringLiteral("名片设置"), PaintBox);
  Label23->setObjectName(QStringLiteral("Label23"));
  QFont bold = Label23->font();
  bold.setBold(true);
  Label23->setFont(bold);
  Label23->setGeometry(12, 6, 300, 16);
  Label24 = new QLabel(QStringLiteral("提示：可以直接在名片预览的条目上直接移动，双击为设置字段。\r\n"
                                      "自行设计后，请另存为一个文件名，以便下次调用。"),
                       PaintBox);
  Label24->setObjectName(QStringLiteral("Label24"));
  Label24->setGeometry(24, 24, 580, 32);

  auto* settings = new QGroupBox(QStringLiteral(" 设置栏 "), this);
  settings->setObjectName(QStringLiteral("GroupBox1"));
  settings->setGeometry(8, 62, 596, kRowTop + kCardItemCount * kRowPitch + 6);

  auto* preview = new QGroupBox(QStringLiteral(" 名片预览 "), this);
  preview->setObjectName(QStringLiteral("GroupBox2"));
  // The preview starts 6 px under the settings group: 62 + 290 + 6 = 358.
  preview->setGeometry(8, 62 + settings->height() + 6, 463, 250);
  Panel1 = new QWidget(preview);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setGeometry(9, 18, 445, 225);
  auto* frame = new QLabel(Panel1);  // the panel's frame, under the picture
  frame->setGeometry(0, 0, 445, 225);
  frame->setFrameShape(QFrame::Box);
  // Created after the frame, so it stacks above it. The row labels that buildRow later parents to
  // Panel1 stack above the picture.
  ImageCard = new QLabel(Panel1);
  ImageCard->setObjectName(QStringLiteral("ImageCard"));
  ImageCard->setGeometry(1, 1, 443, 223);
  ImageCard->setScaledContents(true);

  // Runs after Panel1 exists, because each row puts its preview label on it.
  for (int row = 0; row < kCardItemCount; ++row) buildRow(settings, row);

  auto* presets = new QGroupBox(QStringLiteral(" 预设名片 "), this);
  presets->setObjectName(QStringLiteral("GroupBox3"));
  presets->setGeometry(478, preview->y(), 126, 52);
  ComboBoxLoad = new QComboBox(presets);
  ComboBoxLoad->setObjectName(QStringLiteral("ComboBoxLoad"));
  // Editable, so a new layout name can be typed for apply or save-as. NoInsert keeps typed names
  // out of the list.
  ComboBoxLoad->setEditable(true);
  ComboBoxLoad->setInsertPolicy(QComboBox::NoInsert);
  ComboBoxLoad->setGeometry(8, 20, 110, 22);
  connect(ComboBoxLoad, &QComboBox::activated, this, [this] { ComboBoxLoadClick(); });

  const auto button = [this](const char* name, const QString& caption, int y) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(478, y, 126, 26);
    // No auto-default on these buttons, so Enter reaches the default Close button and never saves
    // by accident.
    b->setAutoDefault(false);
    return b;
  };
  const int buttonsTop = presets->y() + presets->height() + 10;
  BitBtnChangeImage = button("BitBtnChangeImage", QStringLiteral("更换图片"), buttonsTop);
  BitBtnSaveAs = button("BitBtnSaveAs", QStringLiteral("另存为..."), buttonsTop + 32);
  BitBtnSaveAs->setToolTip(kStayInCards);
  BitBtnSave = button("BitBtnSave", QStringLiteral("应用(&S)"), preview->y() + preview->height() - 64);
  BitBtnCancel = button("BitBtnCancel", QStringLiteral("关闭(&C)"), preview->y() + preview->height() - 30);
  BitBtnCancel->setDefault(true);
  connect(BitBtnChangeImage, &QPushButton::clicked, this, [this] { BitBtnChangeImageClick(); });
  connect(BitBtnSaveAs, &QPushButton::clicked, this, [this] { BitBtnSaveAsClick(); });
  connect(BitBtnSave, &QPushButton::clicked, this, [this] { BitBtnSaveClick(); });
  connect(BitBtnCancel, &QPushButton::clicked, this, [this] { reject(); });
}

// Builds one line at y = 20 + 24·row and names its controls with the 1-based number, so row 0 gets
// CheckBox1, Edit1 and so on. It stores them in the per-row arrays and connects them with the row
// captured by value.
void CardSettingsDialog::buildRow(QWidget* group, int row) {
  const int y = kRowTop + row * kRowPitch;
  const QString n = QString::number(row + 1);
  auto* check = new QCheckBox(ItemName(row), group);
  check->setObjectName(QStringLiteral("CheckBox") + n);
  check->setGeometry(8, y, 80, 20);
  auto* head = new QCheckBox(QStringLiteral("条头显示"), group);
  head->setObjectName(QStringLiteral("CBox") + n);
  head->setGeometry(90, y, 80, 20);
  auto* edit = new QLineEdit(group);
  edit->setObjectName(QStringLiteral("Edit") + n);
  edit->setGeometry(172, y, 90, 20);
  auto* field = new QComboBox(group);
  field->setObjectName(QStringLiteral("ComboBox") + n);
  field->setMaxVisibleItems(15);
  field->setGeometry(266, y, 120, 20);
  auto* xLabel = new QLabel(QStringLiteral("X:"), group);
  xLabel->setGeometry(392, y + 2, 14, 16);
  auto* spinX = new QSpinBox(group);
  spinX->setObjectName(QStringLiteral("SpinX") + n);
  // Picture coordinates 1 … 400; setValue clamps anything outside this range, for example a drag
  // past the left edge.
  spinX->setRange(1, 400);
  spinX->setGeometry(406, y, 52, 20);
  auto* yLabel = new QLabel(QStringLiteral("Y:"), group);
  yLabel->setGeometry(462, y + 2, 14, 16);
  auto* spinY = new QSpinBox(group);
  spinY->setObjectName(QStringLiteral("SpinY") + n);
  spinY->setRange(1, 400);
  spinY->setGeometry(476, y, 52, 20);
  auto* font = new QPushButton(QStringLiteral("字体..."), group);
  font->setObjectName(QStringLiteral("BitBtn") + n);
  font->setAutoDefault(false);
  font->setGeometry(532, y, 56, 21);
  // The preview label lives on Panel1 rather than in the group. The event filter makes it
  // draggable and double-clickable.
  auto* view = new QLabel(QStringLiteral("=") + ItemName(row), Panel1);
  view->setObjectName(QStringLiteral("LView") + n);
  view->setCursor(Qt::PointingHandCursor);
  view->setAttribute(Qt::WA_TranslucentBackground);
  view->installEventFilter(this);

  CheckBox[row] = check;
  CBox[row] = head;
  Edit[row] = edit;
  ComboBox[row] = field;
  SpinX[row] = spinX;
  SpinY[row] = spinY;
  BitBtn[row] = font;
  LView[row] = view;
  // toggled also fires on setChecked while a file is being read, so the handlers check m_loading.
  connect(check, &QCheckBox::toggled, this, [this, row] { CheckBoxClick(row); });
  connect(head, &QCheckBox::toggled, this, [this, row] { CBoxClick(row); });
  connect(field, &QComboBox::activated, this, [this, row] { ComboBoxChange(row); });
  // valueChanged also fires from a drag and from readCardItem, and SpinChange keeps the label on
  // the values.
  connect(spinX, &QSpinBox::valueChanged, this, [this, row] { SpinChange(row); });
  connect(spinY, &QSpinBox::valueChanged, this, [this, row] { SpinChange(row); });
  connect(font, &QPushButton::clicked, this, [this, row] { BitBtnClick(row); });
  // Shows the default font and position until a file is read.
  applyFont(row);
  SpinChange(row);
}

// The field lists must be filled before LoadCardFile, because readCardItem matches stored field
// names against m_fields.
void CardSettingsDialog::FormShow() {
  BaseForm::FormShow();
  ListCardFiles(CardsFolder());
  ComboBoxLoad->setEditText(m_services.cardStyle());
  m_fields.clear();
  // Without a connection, or after a database error, every field combo stays empty and each line
  // keeps the field it was read with.
  if (DM && DM->ADOCM) {
    try {
      m_fields = LoadCardFields(*DM->ADOCM);
    } catch (const DbError& e) {
      ShowMessageBox(e.message(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
    }
  }
  for (QComboBox* box : ComboBox) {
    box->clear();
    for (const CardField& f : m_fields) box->addItem(f.displayName);
    // No entry is selected until a file sets one.
    box->setCurrentIndex(-1);
  }
  QString path;
  if (ResolveCardFile(m_services.cardStyle(), &path))
    LoadCardFile(path);
  else
    LoadCardFile(QString());  // a name leaving Cards/ reads as all defaults
}

// Remembers the typed text across the refill and puts it back afterwards.
void CardSettingsDialog::ListCardFiles(const QString& folder) {
  const QString text = ComboBoxLoad->currentText();
  ComboBoxLoad->clear();
  // Qualified to reach the namespace function of the same name rather than this member.
  ComboBoxLoad->addItems(vm::ListCardFiles(folder));
  ComboBoxLoad->setEditText(text);
}

void CardSettingsDialog::LoadCardFile(const QString& fileName) {
  const IniFile ini(fileName);
  // While this is set, the check-box handlers leave the labels alone, because readCardItem sets
  // their visibility and captions itself.
  m_loading = true;
  for (int row = 0; row < kCardItemCount; ++row)
    readCardItem(
        fileName.isEmpty() ? DesignerCardDefault() : ReadCardItem(ini, CardItemSection(row), DesignerCardDefault()),
        row);
  m_loading = false;
  const QString name = fileName.isEmpty() ? DefaultCardImage() : ReadCardImage(ini, DefaultCardImage());
  QString path = CardImagePath(name);
  // The stored picture name is tried as a picture path, then as a name inside Cards/, then the
  // default picture is used. m_picturePath is set even when no file is there.
  if (path.isEmpty() && !ResolveCardFile(name, &path)) ResolveCardFile(DefaultCardImage(), &path);
  m_picturePath = path;
  if (QFileInfo::exists(path)) loadPicture(path);
}

void CardSettingsDialog::readCardItem(const CardItem& item, int row) {
  // Stored first, because applyFont at the end reads m_items[row].
  m_items[row] = item;
  CheckBox[row]->setChecked(item.enabled);
  LView[row]->setVisible(item.enabled);
  // A head is shown exactly when the stored head text is non-empty; this matches cardItem, which
  // saves an empty head for an unchecked box.
  CBox[row]->setChecked(!item.head.isEmpty());
  Edit[row]->setText(item.head);
  int index = -1;
  // Case-insensitive, and the first match wins. No match leaves the index at -1, and cardItem then
  // keeps item.fieldName.
  for (int i = 0; i < m_fields.size() && index < 0; ++i)
    if (m_fields[i].fieldName.compare(item.fieldName, Qt::CaseInsensitive) == 0) index = i;
  ComboBox[row]->setCurrentIndex(index);
  // Runs after the head box and edit are set, because the caption is built from them.
  showCaption(row);
  SpinX[row]->setValue(item.x);
  SpinY[row]->setValue(item.y);
  applyFont(row);
}

// With the head on and the text "Tel:", row 0 shows "Tel:=条目一". With the head off it shows "=条目一".
void CardSettingsDialog::showCaption(int row) {
  const QString tail = QStringLiteral("=") + ItemName(row);
  LView[row]->setText(CBox[row]->isChecked() ? Edit[row]->text() + tail : tail);
  // Resizes the label to the new text so the caption is not clipped.
  LView[row]->adjustSize();
}

void CardSettingsDialog::applyFont(int row) {
  LView[row]->setFont(CardItemFont(m_items[row]));
  setLabelColor(LView[row], m_items[row].color);
  LView[row]->adjustSize();
}

CardItem CardSettingsDialog::cardItem(int row) const {
  // The font, height, style and colour come from m_items; the remaining fields come from the
  // controls.
  CardItem item = m_items[row];
  item.enabled = CheckBox[row]->isChecked();
  item.head = CBox[row]->isChecked() ? Edit[row]->text() : QString();
  const int index = ComboBox[row]->currentIndex();
  // A line without a chosen entry keeps the field it was read with.
  if (index >= 0 && index < m_fields.size()) item.fieldName = m_fields[index].fieldName;
  item.x = SpinX[row]->value();
  item.y = SpinY[row]->value();
  return item;
}

void CardSettingsDialog::ComboBoxLoadClick() {
  QString path;
  // Refuses names that ResolveCardFile will not place in Cards/.
  if (!ResolveCardFile(ComboBoxLoad->currentText().trimmed(), &path)) {
    ShowMessageBox(kStayInCards, QStringLiteral("提示"), QMessageBox::Information, QMessageBox::Ok, this);
    return;
  }
  LoadCardFile(path);
}

void CardSettingsDialog::CheckBoxClick(int row) {
  if (m_loading) return;
  LView[row]->setVisible(CheckBox[row]->isChecked());
}

void CardSettingsDialog::CBoxClick(int row) {
  if (m_loading) return;
  showCaption(row);
}

void CardSettingsDialog::ComboBoxChange(int row) {
  // Picking "Phone" sets the edit to "Phone:" whether or not the head is on, but the caption
  // changes only when it is on.
  Edit[row]->setText(ComboBox[row]->currentText() + QStringLiteral(":"));
  if (CBox[row]->isChecked()) showCaption(row);
}

void CardSettingsDialog::SpinChange(int row) {
  // The picture starts one pixel inside the panel's frame.
  LView[row]->move(SpinX[row]->value() + 1, SpinY[row]->value() + 1);
}

void CardSettingsDialog::BitBtnClick(int row) {
  // A reference, so the chosen font and colour go straight into the line kept for saving.
  CardItem& item = m_items[row];
  CardFontChoice choice{CardItemFont(item), ColorFromTColor(item.color)};
  if (!ChooseCardFont(this, &choice)) return;
  item.name = choice.font.family();
  // pixelSize() is -1 for a font given in points, so points are converted at 96 dpi: 9 pt gives
  // qRound(9·96/72) = 12 px.
  const int pixels = choice.font.pixelSize() > 0 ? choice.font.pixelSize() : qRound(choice.font.pointSizeF() * 96 / 72);
  // Stored as a negative number, a character height by CardItemFont's rule.
  item.height = -pixels;
  item.style = FontStyleToInt(choice.font);
  // An unchanged colour keeps its code, so a system colour stays one.
  if (choice.color != ColorFromTColor(item.color)) item.color = TColorFromColor(choice.color);
  applyFont(row);
}

void CardSettingsDialog::loadPicture(const QString& path) {
  QImageReader reader(path);
  const QImage image = reader.read();
  // A picture that cannot be read hides the preview image instead of leaving the old one showing.
  ImageCard->setVisible(!image.isNull());
  if (!image.isNull()) ImageCard->setPixmap(QPixmap::fromImage(image));
}

void CardSettingsDialog::BitBtnChangeImageClick() {
  const QString path =
      ChooseOpenFileName(this, QStringLiteral("打开图片"),
                         QStringLiteral("JPEG Image File (*.jpg);;JPEG Image File (*.jpeg);;Bitmaps (*.bmp)"));
  if (path.isEmpty()) return;
  // Made absolute so that writeCardFile can compare its folder with Cards/.
  m_picturePath = QFileInfo(path).absoluteFilePath();
  loadPicture(m_picturePath);
}

bool CardSettingsDialog::writeCardFile(const QString& path) {
  // The picture name is settled first, so nothing is written when copying the picture fails.
  QString pictureName;
  const QFileInfo picture(m_picturePath);
  if (isCardsFolder(picture.absolutePath())) {
    pictureName = picture.fileName();  // already in Cards/ (or missing there): no copy
  } else {
    QString error;
    // A picture from outside Cards/ is stored there first; pictureName receives the name it is
    // stored under.
    if (!StoreCardPicture(m_picturePath, &pictureName, &error)) {
      ShowMessageBox(error, QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
      return false;
    }
  }
  IniFile ini(path);
  // Writes are held back until updateFile, so the eleven lines and the picture name reach the file
  // in one step.
  ini.setWriteThrough(false);
  bool ok = true;
  // Stops at the first line that fails to write, and updateFile is then skipped.
  for (int row = 0; row < kCardItemCount && ok; ++row) ok = WriteCardItem(ini, CardItemSection(row), cardItem(row));
  ok = ok && WriteCardImage(ini, pictureName) && ini.updateFile();
  if (!ok) {
    ShowMessageBox(ini.errorString(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
    return false;
  }
  // Now points into Cards/, so a second save finds the picture there and does not copy it again.
  m_picturePath = CardsFolder() + pictureName;
  return true;
}

bool CardSettingsDialog::BitBtnSaveClick() {
  const QString name = ComboBoxLoad->currentText().trimmed();
  if (name.isEmpty()) {
    ShowMessageBox(QStringLiteral("请输入名片文件名。"), QStringLiteral("提示"), QMessageBox::Information,
                   QMessageBox::Ok, this);
    return false;
  }
  QString path;
  if (!ResolveCardFile(name, &path)) {
    ShowMessageBox(kStayInCards, QStringLiteral("提示"), QMessageBox::Information, QMessageBox::Ok, this);
    return false;
  }
  // Creates Cards/ if it is missing before anything is written there.
  QDir().mkpath(CardsFolder());
  if (!writeCardFile(path)) return false;
  // The main window takes the name and reloads its layout before the dialog closes as accepted.
  m_services.setCardStyle(name);
  m_services.LoadCardLayout();
  accept();
  return true;
}

bool CardSettingsDialog::BitBtnSaveAsClick() {
  const QString chosen = ChooseSaveFileName(
      this, QStringLiteral("另存为"), CardsFolder() + ComboBoxLoad->currentText().trimmed(),
      QStringLiteral("Ini File(*.ini)"), SaveDialogOption::ConfirmOverwrite, SaveTarget::ProgramFile);
  if (chosen.isEmpty()) return false;
  QString fileName = chosen;
  // "mine" becomes "mine.ini", while "MINE.INI" is kept as it is.
  if (!fileName.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive)) fileName += QStringLiteral(".ini");
  const QFileInfo info(fileName);
  QString path;
  // The chosen folder must be Cards/ itself, and the bare name must also resolve inside it.
  if (!isCardsFolder(info.absolutePath()) || !ResolveCardFile(info.fileName(), &path)) {
    ShowMessageBox(kStayInCards, QStringLiteral("提示"), QMessageBox::Information, QMessageBox::Ok, this);
    return false;
  }
  if (!writeCardFile(path)) return false;
  // Relists so the new file appears. The dialog stays open and the main window's layout is
  // unchanged.
  ListCardFiles(CardsFolder());
  ComboBoxLoad->setEditText(info.fileName());
  return true;
}

int CardSettingsDialog::rowOfLabel(QObject* label) const {
  for (int row = 0; row < kCardItemCount; ++row)
    if (LView[row] == label) return row;
  return -1;
}

bool CardSettingsDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == PaintBox && event->type() == QEvent::Paint) {
    QPainter p(PaintBox);
    PaintGradient(p, 1, 0xFFFFFF, 0xDCCDC7, PaintBox->rect());
    // Returning true replaces the widget's own painting with the gradient.
    return true;
  }
  const int row = rowOfLabel(watched);
  if (row < 0) return BaseForm::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      // The press point in the label's own coordinates; the event is consumed so that dragging
      // starts from here.
      m_press = static_cast<QMouseEvent*>(event)->position().toPoint();
      return true;
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (!(e->buttons() & Qt::LeftButton)) return false;
      QLabel* l = LView[row];
      const QPoint at = e->position().toPoint();
      // Moves by the offset from the press point; pressing at (5,3) and moving to (9,3) shifts the
      // label 4 px right.
      l->move(l->x() + at.x() - m_press.x(), l->y() + at.y() - m_press.y());
      // The boxes hold picture coordinates: the label sits one pixel further in.
      const QPoint moved = l->pos();
      // SpinChange then moves the label to value + 1, the same place, unless the value was clamped
      // to 1 … 400.
      SpinX[row]->setValue(moved.x() - 1);
      SpinY[row]->setValue(moved.y() - 1);
      return true;
    }
    case QEvent::MouseButtonDblClick:
      // A double-click opens the same font chooser as the line's "字体..." button.
      BitBtnClick(row);
      return true;
    default:
      return BaseForm::eventFilter(watched, event);
  }
}

void ShowCardDesigner(MainWindowServices& services) {
  // The form has no owner. QPointer turns null if the form is freed during exec, which makes the
  // delete below a no-op.
  QPointer<CardSettingsDialog> form = new CardSettingsDialog(services, nullptr);
  form->exec();
  delete form.data();
}

}  // namespace vm
