/*
 * A modal editor for a report template: a left pane edits the page and the bands, a centre canvas
 * draws the page and lets the user select, drag and resize text objects with the mouse or the
 * keyboard, and a right pane edits the selected text. The template lives in m_report, and the
 * selection is m_band and m_object. Every edit writes into m_report and calls changed(), which
 * marks the template modified and resizes and repaints the canvas. select() or loadControls() then
 * refills the controls with m_loading set, so that their change signals do not write back. Saving
 * first checks that the template survives a round trip through its file format, and closing asks
 * to save while the template is modified.
 */
#include "platform/ui/report/ReportDesigner.h"

#include "platform/report/ReportFiles.h"
#include "platform/report/ReportLayout.h"
#include "platform/report/ReportTemplateFormat.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/report/ReportPreview.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include "platform/system/Clock.h"

#include <QDate>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace vm::report {

namespace {
const QString kTitle = QStringLiteral("系统提示");
// Side in pixels of the resize handle drawn at the selected object's bottom-right corner, and how
// close a press or hover must come to that corner to count as on the handle.
constexpr double kHandlePx = 6;
// Smallest width and height that setSelectedRect lets a text have; also the floor for a new text's
// height.
constexpr double kMinSizeMm = 2;

// Rounds to a tenth of a millimetre, the spin boxes' grid: 12.34 becomes 123.4, rounds to 123, and
// comes back as 12.3.
double Tenth(double mm) { return std::round(mm * 10) / 10; }

// Print order of the bands; both band combo boxes list the types in this order, and BandRank uses
// the index.
const BandType kBandTypes[] = {BandType::ReportTitle, BandType::PageHeader, BandType::ColumnHeader,
                               BandType::MasterData,  BandType::PageFooter, BandType::ReportSummary};

// Bands keep the order in which they print.
int BandRank(BandType type) {
  // Six is the number of entries in kBandTypes.
  for (int i = 0; i < 6; ++i)
    if (kBandTypes[i] == type) return i;
  // A type not in the list ranks after every listed one.
  return 6;
}
}  // namespace

// Assignable statics: the default preview runs the dialog with exec(), and the default name prompt
// is a text input whose empty answer the callers take as a cancel.
std::function<void(QDialog*)> ReportDesigner::ShowModal = [](QDialog* dialog) { dialog->exec(); };
std::function<QString(QWidget*)> ReportDesigner::AskFileName = [](QWidget* parent) {
  return QInputDialog::getText(parent, QStringLiteral("另存为"), QStringLiteral("模板文件名:"));
};

// ------------------------------------------------------------ canvas

DesignCanvas::DesignCanvas(ReportDesigner* designer) : QWidget(designer), m_designer(designer) {
  // Strong focus lets the arrow keys and Delete reach keyPressEvent; mousePressEvent also takes
  // focus on every press.
  setFocusPolicy(Qt::StrongFocus);
  // Tracking makes mouseMoveEvent run with no button held, so the cursor can change over the
  // handle.
  setMouseTracking(true);
  setAutoFillBackground(true);
  QPalette pal = palette();
  // Grey surround, against which the page is painted white.
  pal.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
  setPalette(pal);
}

// Width is the page plus 10 mm on each side. Height is the larger of the page and the band stack
// plus 20 mm, and then 20 mm more. Because the scroll area does not resize the canvas, changed()
// applies this size after every edit.
QSize DesignCanvas::sizeHint() const {
  const ReportTemplate& t = m_designer->m_report;
  const QSizeF page = t.page.orientedSize();
  double bands = t.page.margins.top();
  for (const Band& b : t.bands) bands += kStripMm + b.height;
  return QSize(int((page.width() + 20) * kPxPerMm), int((qMax(page.height(), bands + 20) + 20) * kPxPerMm));
}

// The page is drawn 10 mm in from the canvas corner, and bands stack from the top margin. Each
// band is preceded by a caption strip kStripMm high. The point returned, in pixels, is the band's
// content corner below its strip. The loop's size test keeps an index past the end from reading a
// band.
QPointF DesignCanvas::bandOrigin(int band) const {
  const ReportTemplate& t = m_designer->m_report;
  double y = 10 + t.page.margins.top();
  for (int i = 0; i < band && i < t.bands.size(); ++i) y += kStripMm + t.bands[i].height;
  return QPointF((10 + t.page.margins.left()) * kPxPerMm, (y + kStripMm) * kPxPerMm);
}

// Text rects are stored in millimetres relative to their band's content corner; this converts one
// to canvas pixels. Both indices must be valid.
QRectF DesignCanvas::objectRect(int band, int object) const {
  const TextObject& t = m_designer->m_report.bands[band].texts[object];
  const QPointF o = bandOrigin(band);
  return QRectF(o.x() + t.rect.x() * kPxPerMm, o.y() + t.rect.y() * kPxPerMm, t.rect.width() * kPxPerMm,
                t.rect.height() * kPxPerMm);
}

void DesignCanvas::paintEvent(QPaintEvent*) {
  const ReportTemplate& t = m_designer->m_report;
  QPainter p(this);
  const QSizeF page = t.page.orientedSize();
  const double k = kPxPerMm;
  // The white sheet grows when the bands run past the page height, so every band stays on white.
  double height = page.height();
  double bottom = 10 + t.page.margins.top();
  for (const Band& b : t.bands) bottom += kStripMm + b.height;
  height = qMax(height, bottom + t.page.margins.bottom());
  p.fillRect(QRectF(10 * k, 10 * k, page.width() * k, height * k), Qt::white);
  // Printable width, which is also the width of every band area.
  const double width = page.width() - t.page.margins.left() - t.page.margins.right();
  p.setPen(QPen(QColor(0xb0, 0xb0, 0xb0), 1, Qt::DashLine));
  p.drawRect(QRectF((10 + t.page.margins.left()) * k, (10 + t.page.margins.top()) * k, width * k,
                    (height - t.page.margins.top() - t.page.margins.bottom()) * k));
  for (int b = 0; b < t.bands.size(); ++b) {
    const Band& band = t.bands[b];
    const QPointF o = bandOrigin(b);
    const QRectF strip(o.x(), o.y() - kStripMm * k, width * k, kStripMm * k);
    // The selected band's caption strip is tinted blue.
    p.fillRect(strip, b == m_designer->m_band ? QColor(0xc8, 0xd8, 0xf0) : QColor(0xe4, 0xe4, 0xe4));
    p.setPen(Qt::black);
    p.setFont(font());
    QString caption = BandTypeCaption(band.type);
    if (band.type == BandType::MasterData) caption += QStringLiteral(": %1").arg(band.dataset);
    if (band.columns > 1) caption += QStringLiteral(" (%1 栏)").arg(band.columns);
    p.drawText(strip.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, caption);
    const QRectF area(o, QSizeF(width * k, band.height * k));
    p.setPen(QPen(QColor(0xc0, 0xc0, 0xc0), 1, Qt::DotLine));
    p.drawRect(area);
    // Columns split the band's width equally: 180 mm with 3 columns puts dividers at 60 and 120
    // mm.
    if (band.columns > 1)
      for (int c = 1; c < band.columns; ++c)
        p.drawLine(QPointF(o.x() + c * width * k / band.columns, o.y()),
                   QPointF(o.x() + c * width * k / band.columns, area.bottom()));
    for (const LineObject& l : band.lines) {
      // Line width is in millimetres, scaled to pixels, and never drawn thinner than one pixel.
      p.setPen(QPen(l.color, qMax(1.0, l.width * k)));
      p.drawLine(o + l.from * k, o + l.to * k);
    }
    for (int i = 0; i < band.texts.size(); ++i) {
      const TextObject& text = band.texts[i];
      const QRectF r = objectRect(b, i);
      if (text.fill.isValid()) p.fillRect(r, text.fill);
      // A text with any frame lines gets a full rectangle in its frame colour. One without gets a
      // dotted outline, so its bounds stay visible while designing.
      p.setPen(text.frameLines ? QPen(text.frameColor, 1) : QPen(QColor(0xa0, 0xa0, 0xff), 1, Qt::DotLine));
      p.drawRect(r);
      QFont font(text.fontFamily);
      // Points to millimetres (25.4/72) to pixels: 9 pt is 3.175 mm before kPxPerMm is applied;
      // never below 4 px.
      font.setPixelSize(qMax(4, int(text.fontSize * 25.4 / 72 * k)));
      font.setBold(text.bold);
      font.setItalic(text.italic);
      font.setUnderline(text.underline);
      p.setFont(font);
      p.setPen(text.color);
      p.drawText(r.adjusted(2, 0, -2, 0), int(text.alignment) | (text.wordWrap ? Qt::TextWordWrap : 0), text.text);
      // The selection is shown by a blue outline plus a filled handle square inside the
      // bottom-right corner.
      if (b == m_designer->m_band && i == m_designer->m_object) {
        p.setPen(QPen(Qt::blue, 1));
        p.drawRect(r.adjusted(-1, -1, 1, 1));
        p.fillRect(QRectF(r.bottomRight() - QPointF(kHandlePx, kHandlePx), QSizeF(kHandlePx, kHandlePx)), Qt::blue);
      }
    }
  }
}

// Hit testing walks bands and texts from last to first, so the object painted on top wins, with 2
// px of slack. A press within kHandlePx of the bottom-right corner starts a resize; any other
// press on the object starts a move. The press position and the original rect are kept so that
// each move is computed from the start of the drag.
void DesignCanvas::mousePressEvent(QMouseEvent* event) {
  setFocus();
  const QPointF pos = event->position();
  const ReportTemplate& t = m_designer->m_report;
  m_drag = Drag::None;
  // The topmost object under the mouse, then the band.
  for (int b = int(t.bands.size()) - 1; b >= 0; --b) {
    for (int i = int(t.bands[b].texts.size()) - 1; i >= 0; --i) {
      const QRectF r = objectRect(b, i);
      if (!r.adjusted(-2, -2, 2, 2).contains(pos)) continue;
      m_designer->select(b, i);
      m_pressPos = pos;
      m_pressRect = t.bands[b].texts[i].rect;
      const QPointF corner = r.bottomRight();
      m_drag = (qAbs(pos.x() - corner.x()) <= kHandlePx && qAbs(pos.y() - corner.y()) <= kHandlePx) ? Drag::Resize
                                                                                                    : Drag::Move;
      return;
    }
  }
  // No object was hit: a band counts if the press falls in its caption strip or its content area,
  // across the printable width.
  const double width = (t.page.orientedSize().width() - t.page.margins.left() - t.page.margins.right()) * kPxPerMm;
  for (int b = 0; b < t.bands.size(); ++b) {
    const QPointF o = bandOrigin(b);
    if (QRectF(o.x(), o.y() - kStripMm * kPxPerMm, width, (kStripMm + t.bands[b].height) * kPxPerMm).contains(pos)) {
      m_designer->select(b, -1);
      return;
    }
  }
  // A press on empty canvas clears the selection.
  m_designer->select(-1, -1);
}

void DesignCanvas::mouseMoveEvent(QMouseEvent* event) {
  // Without a drag in progress, a move only updates the cursor: diagonal resize over the selected
  // object's handle, arrow elsewhere.
  if (m_drag == Drag::None || !(event->buttons() & Qt::LeftButton)) {
    // The resize cursor over a selected object's handle.
    const int b = m_designer->m_band, i = m_designer->m_object;
    bool onHandle = false;
    if (b >= 0 && i >= 0) {
      const QPointF corner = objectRect(b, i).bottomRight();
      onHandle = qAbs(event->position().x() - corner.x()) <= kHandlePx &&
                 qAbs(event->position().y() - corner.y()) <= kHandlePx;
    }
    setCursor(onHandle ? Qt::SizeFDiagCursor : Qt::ArrowCursor);
    return;
  }
  // The offset from the press, in millimetres, is applied to the rect as it was at the press, not
  // the current one. Clamping by setSelectedRect therefore never accumulates: dragging past a band
  // edge and back returns the object exactly.
  const QPointF delta = (event->position() - m_pressPos) / kPxPerMm;
  QRectF r = m_pressRect;
  // A move shifts the rect; a resize keeps the top-left corner and adds the offset to the size.
  if (m_drag == Drag::Move)
    r.translate(delta);
  else
    r.setSize(QSizeF(m_pressRect.width() + delta.x(), m_pressRect.height() + delta.y()));
  m_designer->setSelectedRect(r);
}

void DesignCanvas::mouseReleaseEvent(QMouseEvent*) { m_drag = Drag::None; }

// The arrows move the selected text by 1 mm, or 0.1 mm with Ctrl; with Shift they grow or shrink
// it instead. Delete removes it. Without a selected text, keys take the default path.
void DesignCanvas::keyPressEvent(QKeyEvent* event) {
  TextObject* t = m_designer->selectedText();
  if (!t) return QWidget::keyPressEvent(event);
  const double step = (event->modifiers() & Qt::ControlModifier) ? 0.1 : 1.0;
  const bool resize = event->modifiers() & Qt::ShiftModifier;
  QRectF r = t->rect;
  QPointF d;
  switch (event->key()) {
    case Qt::Key_Left:
      d = {-step, 0};
      break;
    case Qt::Key_Right:
      d = {step, 0};
      break;
    case Qt::Key_Up:
      d = {0, -step};
      break;
    case Qt::Key_Down:
      d = {0, step};
      break;
    case Qt::Key_Delete:
      m_designer->deleteSelectedObject();
      return;
    default:
      return QWidget::keyPressEvent(event);
  }
  if (resize)
    r.setSize(r.size() + QSizeF(d.x(), d.y()));
  else
    r.translate(d);
  // setSelectedRect clamps and rounds, so a step that would leave the band changes nothing.
  m_designer->setSelectedRect(r);
}

// ------------------------------------------------------------ designer

ReportDesigner::ReportDesigner(ReportTemplate report, const QString& folder, const QString& fileName,
                                 FieldCatalog catalog, QWidget* parent)
    : QDialog(parent),
      m_report(std::move(report)),
      m_folder(folder),
      m_fileName(fileName),
      m_catalog(std::move(catalog)) {
  setWindowFlag(Qt::WindowMaximizeButtonHint);
  resize(1180, 760);

  // Left: page and bands.
  auto* pageBox = new QGroupBox(QStringLiteral("页面设置"), this);
  auto* pageForm = new QFormLayout(pageBox);
  cboxPaper = new QComboBox(pageBox);
  cboxPaper->addItems(PaperNames());
  pageForm->addRow(QStringLiteral("纸张"), cboxPaper);
  chkLandscape = new QCheckBox(QStringLiteral("横向"), pageBox);
  pageForm->addRow(QString(), chkLandscape);
  // Index order left, top, right, bottom, the same order that applyPage and loadControls use for
  // spinMargin.
  const char* marginCaptions[] = {"左边距", "上边距", "右边距", "下边距"};
  for (int i = 0; i < 4; ++i) {
    spinMargin[i] = new QDoubleSpinBox(pageBox);
    spinMargin[i]->setRange(0, 100);
    spinMargin[i]->setDecimals(1);
    spinMargin[i]->setSuffix(QStringLiteral(" mm"));
    pageForm->addRow(QString::fromUtf8(marginCaptions[i]), spinMargin[i]);
  }
  auto* bandBox = new QGroupBox(QStringLiteral("区域"), this);
  auto* bandLayout = new QVBoxLayout(bandBox);
  lstBands = new QListWidget(bandBox);
  bandLayout->addWidget(lstBands, 1);
  cboxNewBand = new QComboBox(bandBox);
  // The item data is the band type as an int, which addBand reads back; cboxBandType below is
  // built the same way for applyBand.
  for (BandType type : kBandTypes) cboxNewBand->addItem(BandTypeCaption(type), int(type));
  btnAddBand = new QPushButton(QStringLiteral("添加区域"), bandBox);
  btnRemoveBand = new QPushButton(QStringLiteral("删除区域"), bandBox);
  auto* addRow = new QHBoxLayout;
  addRow->addWidget(cboxNewBand, 1);
  addRow->addWidget(btnAddBand);
  bandLayout->addLayout(addRow);
  bandLayout->addWidget(btnRemoveBand);
  auto* bandForm = new QFormLayout;
  cboxBandType = new QComboBox(bandBox);
  for (BandType type : kBandTypes) cboxBandType->addItem(BandTypeCaption(type), int(type));
  spinBandHeight = new QDoubleSpinBox(bandBox);
  spinBandHeight->setRange(0, 500);
  spinBandHeight->setDecimals(1);
  spinBandHeight->setSuffix(QStringLiteral(" mm"));
  spinColumns = new QSpinBox(bandBox);
  spinColumns->setRange(1, 20);
  bandForm->addRow(QStringLiteral("类型"), cboxBandType);
  bandForm->addRow(QStringLiteral("高度"), spinBandHeight);
  bandForm->addRow(QStringLiteral("栏数"), spinColumns);
  bandLayout->addLayout(bandForm);
  auto* leftPane = new QVBoxLayout;
  leftPane->addWidget(pageBox);
  leftPane->addWidget(bandBox, 1);

  // Centre: the page.
  canvas = new DesignCanvas(this);
  auto* scroll = new QScrollArea(this);
  scroll->setWidget(canvas);
  // The canvas keeps its own size and the scroll bars follow it; changed() resizes it to its
  // sizeHint.
  scroll->setWidgetResizable(false);
  canvas->resize(canvas->sizeHint());

  // Right: the selected text.
  auto* textBox = new QGroupBox(QStringLiteral("文本对象"), this);
  auto* textForm = new QFormLayout(textBox);
  btnAddText = new QPushButton(QStringLiteral("添加文本"), textBox);
  btnDeleteObject = new QPushButton(QStringLiteral("删除对象"), textBox);
  auto* objectButtons = new QHBoxLayout;
  objectButtons->addWidget(btnAddText);
  objectButtons->addWidget(btnDeleteObject);
  textForm->addRow(objectButtons);
  edtText = new QPlainTextEdit(textBox);
  edtText->setFixedHeight(70);
  textForm->addRow(QStringLiteral("文本"), edtText);
  cboxField = new QComboBox(textBox);
  btnInsertField = new QPushButton(QStringLiteral("插入字段"), textBox);
  auto* fieldRow = new QHBoxLayout;
  fieldRow->addWidget(cboxField, 1);
  fieldRow->addWidget(btnInsertField);
  textForm->addRow(QStringLiteral("字段"), fieldRow);
  cboxFont = new QFontComboBox(textBox);
  textForm->addRow(QStringLiteral("字体"), cboxFont);
  spinFontSize = new QDoubleSpinBox(textBox);
  spinFontSize->setRange(1, 200);
  spinFontSize->setDecimals(1);
  textForm->addRow(QStringLiteral("字号"), spinFontSize);
  chkBold = new QCheckBox(QStringLiteral("粗体"), textBox);
  chkItalic = new QCheckBox(QStringLiteral("斜体"), textBox);
  chkUnderline = new QCheckBox(QStringLiteral("下划线"), textBox);
  auto* styleRow = new QHBoxLayout;
  styleRow->addWidget(chkBold);
  styleRow->addWidget(chkItalic);
  styleRow->addWidget(chkUnderline);
  textForm->addRow(QStringLiteral("字形"), styleRow);
  cboxHAlign = new QComboBox(textBox);
  // Item data holds the Qt alignment flag; applyText combines the horizontal and vertical choices
  // with OR.
  cboxHAlign->addItem(QStringLiteral("左对齐"), int(Qt::AlignLeft));
  cboxHAlign->addItem(QStringLiteral("居中"), int(Qt::AlignHCenter));
  cboxHAlign->addItem(QStringLiteral("右对齐"), int(Qt::AlignRight));
  cboxVAlign = new QComboBox(textBox);
  cboxVAlign->addItem(QStringLiteral("顶端"), int(Qt::AlignTop));
  cboxVAlign->addItem(QStringLiteral("垂直居中"), int(Qt::AlignVCenter));
  cboxVAlign->addItem(QStringLiteral("底端"), int(Qt::AlignBottom));
  auto* alignRow = new QHBoxLayout;
  alignRow->addWidget(cboxHAlign);
  alignRow->addWidget(cboxVAlign);
  textForm->addRow(QStringLiteral("对齐"), alignRow);
  chkFrame = new QCheckBox(QStringLiteral("边框"), textBox);
  chkWrap = new QCheckBox(QStringLiteral("自动换行"), textBox);
  auto* frameRow = new QHBoxLayout;
  frameRow->addWidget(chkFrame);
  frameRow->addWidget(chkWrap);
  textForm->addRow(QString(), frameRow);
  const char* rectCaptions[] = {"左", "上", "宽", "高"};
  for (int i = 0; i < 4; ++i) {
    spinRect[i] = new QDoubleSpinBox(textBox);
    // Left and top allow negative values. applyText stores all four spin box values as they are;
    // only canvas edits pass through setSelectedRect's clamping.
    spinRect[i]->setRange(i < 2 ? -500 : 0, 1000);
    spinRect[i]->setDecimals(1);
    spinRect[i]->setSuffix(QStringLiteral(" mm"));
    textForm->addRow(QString::fromUtf8(rectCaptions[i]), spinRect[i]);
  }

  btnPreview = new QPushButton(QStringLiteral("预览"), this);
  btnSave = new QPushButton(QStringLiteral("保存"), this);
  btnSaveAs = new QPushButton(QStringLiteral("另存为..."), this);
  btnClose = new QPushButton(QStringLiteral("关闭"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (QPushButton* b : {btnPreview, btnSave, btnSaveAs, btnClose}) buttons->addWidget(b);

  auto* body = new QHBoxLayout;
  body->addLayout(leftPane);
  body->addWidget(scroll, 1);
  auto* rightPane = new QVBoxLayout;
  rightPane->addWidget(textBox);
  rightPane->addStretch(1);
  body->addLayout(rightPane);
  auto* main = new QVBoxLayout(this);
  main->addLayout(body, 1);
  main->addLayout(buttons);

  // Fills the field box with the catalog's field names.
  setFieldNames(m_catalog.fields);

  // The row changes while loadControls rebuilds the list; m_loading keeps that from calling select
  // again.
  connect(lstBands, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!m_loading) select(row, -1);
  });
  connect(btnAddBand, &QPushButton::clicked, this, [this] { addBand(BandType(cboxNewBand->currentData().toInt())); });
  connect(btnRemoveBand, &QPushButton::clicked, this, &ReportDesigner::removeSelectedBand);
  connect(cboxBandType, &QComboBox::currentIndexChanged, this, &ReportDesigner::applyBand);
  connect(spinBandHeight, &QDoubleSpinBox::valueChanged, this, &ReportDesigner::applyBand);
  connect(spinColumns, &QSpinBox::valueChanged, this, &ReportDesigner::applyBand);
  connect(cboxPaper, &QComboBox::currentIndexChanged, this, &ReportDesigner::applyPage);
  connect(chkLandscape, &QCheckBox::toggled, this, &ReportDesigner::applyPage);
  for (QDoubleSpinBox* s : spinMargin) connect(s, &QDoubleSpinBox::valueChanged, this, &ReportDesigner::applyPage);
  connect(btnAddText, &QPushButton::clicked, this, &ReportDesigner::addText);
  connect(btnDeleteObject, &QPushButton::clicked, this, &ReportDesigner::deleteSelectedObject);
  connect(btnInsertField, &QPushButton::clicked, this, [this] { insertField(cboxField->currentText()); });
  connect(edtText, &QPlainTextEdit::textChanged, this, &ReportDesigner::applyText);
  connect(cboxFont, &QFontComboBox::currentFontChanged, this, &ReportDesigner::applyText);
  connect(spinFontSize, &QDoubleSpinBox::valueChanged, this, &ReportDesigner::applyText);
  for (QCheckBox* c : {chkBold, chkItalic, chkUnderline, chkFrame, chkWrap})
    connect(c, &QCheckBox::toggled, this, &ReportDesigner::applyText);
  for (QComboBox* c : {cboxHAlign, cboxVAlign})
    connect(c, &QComboBox::currentIndexChanged, this, &ReportDesigner::applyText);
  for (QDoubleSpinBox* s : spinRect) connect(s, &QDoubleSpinBox::valueChanged, this, &ReportDesigner::applyText);
  connect(btnPreview, &QPushButton::clicked, this, &ReportDesigner::preview);
  connect(btnSave, &QPushButton::clicked, this, &ReportDesigner::save);
  // An empty name means the prompt was cancelled.
  connect(btnSaveAs, &QPushButton::clicked, this, [this] {
    const QString name = AskFileName(this);
    if (!name.isEmpty()) saveAs(name);
  });
  // Close goes through reject, so the unsaved-changes question applies there too.
  connect(btnClose, &QPushButton::clicked, this, &ReportDesigner::reject);

  // select fills the controls. changed() then sizes the canvas to the template but also marks it
  // modified, so the flag is cleared again and a template just opened closes without a prompt.
  select(m_report.bands.isEmpty() ? -1 : 0, -1);
  m_modified = false;
  changed();
  m_modified = false;
  setWindowTitle(QStringLiteral("设计打印内容 - %1").arg(m_fileName.isEmpty() ? QStringLiteral("新模板") : m_fileName));
}

// Only names the catalog can find are offered.
void ReportDesigner::setFieldNames(const QStringList& names) {
  cboxField->clear();
  for (const QString& name : names)
    if (m_catalog.fieldIndex(name) >= 0) cboxField->addItem(name);
}

// Null unless both the band index and the object index point at an existing text.
TextObject* ReportDesigner::selectedText() {
  if (m_band < 0 || m_band >= m_report.bands.size()) return nullptr;
  if (m_object < 0 || m_object >= m_report.bands[m_band].texts.size()) return nullptr;
  return &m_report.bands[m_band].texts[m_object];
}

// Out-of-range indices become -1, and an object index counts only together with a valid band. The
// controls and the canvas are then refreshed.
void ReportDesigner::select(int band, int object) {
  m_band = (band >= 0 && band < m_report.bands.size()) ? band : -1;
  m_object = (m_band >= 0 && object >= 0 && object < m_report.bands[m_band].texts.size()) ? object : -1;
  loadControls();
  canvas->update();
}

void ReportDesigner::changed() {
  m_modified = true;
  canvas->resize(canvas->sizeHint());
  canvas->update();
}

// Writes the template and the selection into every control. m_loading is set meanwhile, so the
// controls' change signals return early from the apply methods. The band list is rebuilt each
// time, so its captions show current heights.
void ReportDesigner::loadControls() {
  m_loading = true;
  lstBands->clear();
  for (const Band& b : m_report.bands)
    lstBands->addItem(QStringLiteral("%1  (%2 mm)").arg(BandTypeCaption(b.type)).arg(b.height));
  lstBands->setCurrentRow(m_band);
  const bool hasBand = m_band >= 0;
  for (QWidget* w : std::initializer_list<QWidget*>{btnRemoveBand, cboxBandType, spinBandHeight, btnAddText})
    w->setEnabled(hasBand);
  if (hasBand) {
    const Band& b = m_report.bands[m_band];
    cboxBandType->setCurrentIndex(cboxBandType->findData(int(b.type)));
    spinBandHeight->setValue(b.height);
    spinColumns->setValue(b.columns);
  }
  // Columns apply to master-data bands only; hasBand is tested first, so no band is read when none
  // is selected.
  spinColumns->setEnabled(hasBand && m_report.bands[m_band].type == BandType::MasterData);
  // A paper name that the list lacks is appended, so the template's own name shows. applyPage
  // keeps the old size for it while PaperSize gives no valid size.
  const int paper = cboxPaper->findText(m_report.page.paper);
  if (paper < 0) cboxPaper->addItem(m_report.page.paper);
  cboxPaper->setCurrentIndex(cboxPaper->findText(m_report.page.paper));
  chkLandscape->setChecked(m_report.page.landscape);
  const QMarginsF& m = m_report.page.margins;
  const double margins[] = {m.left(), m.top(), m.right(), m.bottom()};
  for (int i = 0; i < 4; ++i) spinMargin[i]->setValue(margins[i]);

  const TextObject* t = selectedText();
  for (QWidget* w : std::initializer_list<QWidget*>{
           btnDeleteObject, edtText, cboxField, btnInsertField, cboxFont, spinFontSize, chkBold, chkItalic,
           chkUnderline, cboxHAlign, cboxVAlign, chkFrame, chkWrap, spinRect[0], spinRect[1], spinRect[2], spinRect[3]})
    w->setEnabled(t != nullptr);
  if (t) {
    // Replacing identical text would move the cursor to the start while the user is typing.
    if (edtText->toPlainText() != t->text) edtText->setPlainText(t->text);
    cboxFont->setCurrentFont(QFont(t->fontFamily));
    spinFontSize->setValue(t->fontSize);
    chkBold->setChecked(t->bold);
    chkItalic->setChecked(t->italic);
    chkUnderline->setChecked(t->underline);
    // When no entry matches the stored flags, for example an alignment with no horizontal flag,
    // the box falls back to its first entry.
    cboxHAlign->setCurrentIndex(qMax(0, cboxHAlign->findData(int(t->alignment & Qt::AlignHorizontal_Mask))));
    cboxVAlign->setCurrentIndex(qMax(0, cboxVAlign->findData(int(t->alignment & Qt::AlignVertical_Mask))));
    // The box shows only a full frame; a partial frame shows unchecked.
    chkFrame->setChecked(t->frameLines == FrameAll);
    chkWrap->setChecked(t->wordWrap);
    const double r[] = {t->rect.x(), t->rect.y(), t->rect.width(), t->rect.height()};
    for (int i = 0; i < 4; ++i) spinRect[i]->setValue(r[i]);
  } else {
    edtText->clear();
  }
  m_loading = false;
}

// Copies every text control into the selected text, then marks the change.
void ReportDesigner::applyText() {
  if (m_loading) return;
  TextObject* t = selectedText();
  if (!t) return;
  t->text = edtText->toPlainText();
  // A family the font box does not know stays as the template names it.
  if (cboxFont->currentFont().family() != QFont(t->fontFamily).family())
    t->fontFamily = cboxFont->currentFont().family();
  t->fontSize = spinFontSize->value();
  t->bold = chkBold->isChecked();
  t->italic = chkItalic->isChecked();
  t->underline = chkUnderline->isChecked();
  t->alignment = Qt::Alignment(cboxHAlign->currentData().toInt() | cboxVAlign->currentData().toInt());
  // Checking sets all frame lines. Unchecking clears them only when they were all set, so a
  // partial frame survives edits to other controls.
  if (chkFrame->isChecked())
    t->frameLines = FrameAll;
  else if (t->frameLines == FrameAll)
    t->frameLines = FrameNone;
  t->wordWrap = chkWrap->isChecked();
  t->rect = QRectF(spinRect[0]->value(), spinRect[1]->value(), spinRect[2]->value(), spinRect[3]->value());
  changed();
}

// Leaving master data clears the dataset and resets the columns to 1. Reselecting refreshes the
// list caption and the columns box's enabled state.
void ReportDesigner::applyBand() {
  if (m_loading || m_band < 0) return;
  Band& b = m_report.bands[m_band];
  b.type = BandType(cboxBandType->currentData().toInt());
  b.height = spinBandHeight->value();
  if (b.type == BandType::MasterData) {
    // A band that becomes master data gets the catalog's dataset unless it already names one.
    if (b.dataset.isEmpty()) b.dataset = m_catalog.dataset;
    b.columns = spinColumns->value();
  } else {
    b.dataset.clear();
    b.columns = 1;
  }
  changed();
  const int keep = m_band;
  select(keep, m_object);
}

// The paper changes only when PaperSize knows the name; orientation and margins always apply.
void ReportDesigner::applyPage() {
  if (m_loading) return;
  const QSizeF size = PaperSize(cboxPaper->currentText());
  if (size.isValid()) {
    m_report.page.paper = cboxPaper->currentText();
    m_report.page.size = size;
  }
  m_report.page.landscape = chkLandscape->isChecked();
  m_report.page.margins =
      QMarginsF(spinMargin[0]->value(), spinMargin[1]->value(), spinMargin[2]->value(), spinMargin[3]->value());
  changed();
}

// New master-data bands are 8 mm high, others 10 mm.
void ReportDesigner::addBand(BandType type) {
  Band b;
  b.type = type;
  b.height = type == BandType::MasterData ? 8 : 10;
  if (type == BandType::MasterData) b.dataset = m_catalog.dataset;
  int at = 0;
  while (at < m_report.bands.size() && BandRank(m_report.bands[at].type) <= BandRank(type)) ++at;
  m_report.bands.insert(at, b);
  changed();
  select(at, -1);
}

void ReportDesigner::removeSelectedBand() {
  if (m_band < 0) return;
  m_report.bands.removeAt(m_band);
  changed();
  // m_band still holds the removed index, so the band that followed becomes selected, or the new
  // last band, or none when the list is empty.
  select(qMin(m_band, int(m_report.bands.size()) - 1), -1);
}

void ReportDesigner::addText() {
  if (m_band < 0) return;
  Band& b = m_report.bands[m_band];
  TextObject t;
  // Starts at the band's corner, 40 mm wide and 6 mm high, but no taller than the band nor shorter
  // than kMinSizeMm. A 4 mm band gives 4 mm; a 1 mm band gives 2 mm.
  t.rect = QRectF(0, 0, 40, qMin(6.0, qMax(kMinSizeMm, b.height)));
  t.text = QStringLiteral("文本");
  b.texts << t;
  changed();
  select(m_band, int(b.texts.size()) - 1);
}

void ReportDesigner::deleteSelectedObject() {
  if (!selectedText()) return;
  m_report.bands[m_band].texts.removeAt(m_object);
  changed();
  select(m_band, -1);
}

// Rounds to tenths and applies the minimum size. Width is capped at one column's width and height
// at the band's height, and then the position is clamped so that the rect stays inside. Example: a
// 180 mm printable width with 3 columns gives 60 mm, so a 10 mm wide text dragged to x = 55 lands
// at x = 50.
void ReportDesigner::setSelectedRect(const QRectF& rect) {
  TextObject* t = selectedText();
  if (!t) return;
  const Band& b = m_report.bands[m_band];
  const double width =
      m_report.page.orientedSize().width() - m_report.page.margins.left() - m_report.page.margins.right();
  const double bandWidth = width / qMax(1, b.columns);
  QRectF r(Tenth(rect.x()), Tenth(rect.y()), Tenth(qMax(kMinSizeMm, rect.width())),
           Tenth(qMax(kMinSizeMm, rect.height())));
  r.setWidth(qMin(r.width(), bandWidth));
  r.setHeight(qMin(r.height(), qMax(kMinSizeMm, b.height)));
  r.moveLeft(qBound(0.0, r.left(), qMax(0.0, bandWidth - r.width())));
  r.moveTop(qBound(0.0, r.top(), qMax(0.0, b.height - r.height())));
  // An unchanged rect returns here, so a drag that hits a limit neither marks the template
  // modified nor refills the controls.
  if (r == t->rect) return;
  t->rect = r;
  changed();
  // Refreshes the rect spin boxes; m_loading keeps applyText from running on them.
  loadControls();
}

void ReportDesigner::insertField(const QString& field) {
  if (!selectedText() || field.isEmpty()) return;
  // Inserted at the text cursor; textChanged then runs applyText, which stores it.
  edtText->insertPlainText(FieldExpression(m_catalog.dataset, field));
}

// Writes the template and reads it back first. If the format cannot read its own output, the file
// is left untouched and the format's error is shown. The modified flag clears only after a
// successful write.
bool ReportDesigner::writeTo(const QString& path) {
  // What the program cannot read back is not written.
  ReportTemplateFormat format(m_catalog);
  ReportTemplate check;
  if (!format.readBytes(format.toBytes(m_report), &check)) {
    ShowMessageBox(QStringLiteral("模板不能保存:\r\n%1").arg(format.errorString()), kTitle, QMessageBox::Warning,
                   QMessageBox::Ok, this);
    return false;
  }
  if (!format.write(path, m_report)) {
    ShowMessageBox(format.errorString(), kTitle, QMessageBox::Warning, QMessageBox::Ok, this);
    return false;
  }
  m_modified = false;
  return true;
}

bool ReportDesigner::save() {
  // A template without a file name goes through the name prompt and saveAs.
  if (m_fileName.isEmpty()) {
    const QString name = AskFileName(this);
    return !name.isEmpty() && saveAs(name);
  }
  return writeTo(m_folder + m_fileName);
}

bool ReportDesigner::saveAs(const QString& name) {
  QString file = name.trimmed();
  // Adds the extension unless present in any case: "月报" becomes "月报.fr3", while "A.FR3" stays as
  // it is.
  if (!file.endsWith(QLatin1String(".fr3"), Qt::CaseInsensitive)) file += QStringLiteral(".fr3");
  if (!IsTemplateFileName(file)) {
    ShowMessageBox(QStringLiteral("文件名 \"%1\" 无效: 模板只能保存在 report 文件夹下。").arg(name), kTitle,
                   QMessageBox::Warning, QMessageBox::Ok, this);
    return false;
  }
  // Overwriting asks only when the name differs from the template's current one.
  if (file != m_fileName && QFile::exists(m_folder + file) &&
      ShowMessageBox(QStringLiteral("模板 %1 已经存在，要覆盖吗？").arg(file), kTitle, QMessageBox::Question,
                     QMessageBox::Yes | QMessageBox::No, this) != QMessageBox::Yes)
    return false;
  if (!writeTo(m_folder + file)) return false;
  // The name and title change only after the write succeeds.
  m_fileName = file;
  setWindowTitle(QStringLiteral("设计打印内容 - %1").arg(m_fileName));
  return true;
}

void ReportDesigner::preview() {
  ReportData data;
  // Preview data comes from m_previewData when it is set, and the catalog's dataset fills in a
  // missing dataset name.
  if (m_previewData) data = m_previewData();
  if (data.dataset.isEmpty()) data.dataset = m_catalog.dataset;
  ReportPreview preview(m_report, LayoutReport(m_report, data, vm::Clock::currentDate()),
                         QFileInfo(m_fileName).completeBaseName(), this);
  ShowModal(&preview);
}

bool ReportDesigner::confirmClose() {
  if (!m_modified) return true;
  const auto answer = ShowMessageBox(QStringLiteral("模板已经修改，要保存吗？"), kTitle, QMessageBox::Question,
                                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
  if (answer == QMessageBox::Cancel) return false;
  // A save that fails or is cancelled returns false, and the dialog stays open.
  if (answer == QMessageBox::Yes) return save();
  return true;
}

void ReportDesigner::reject() {
  if (confirmClose()) {
    // The flag is cleared once the user has answered, so a later close check does not ask a second
    // time.
    m_modified = false;
    QDialog::reject();
  }
}

void ReportDesigner::closeEvent(QCloseEvent* event) {
  if (!confirmClose()) {
    event->ignore();
    return;
  }
  // QDialog::closeEvent calls reject() on a visible dialog; the cleared flag lets that call pass
  // without a second question.
  m_modified = false;
  QDialog::closeEvent(event);
}

}  // namespace vm::report
