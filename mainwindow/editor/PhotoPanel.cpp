/*
 * Shows the picture held in the Photo field of the binder's dataset and lets the user add, paste,
 * delete, copy, save and preview it. Each dataset signal connected in the constructor leads to
 * showPhoto, which decodes the field into m_photo; copy, save and preview all use that image.
 * Every change goes through storePhoto, which puts the record into edit state, writes the picture
 * as JPEG (or a null value to clear it) and shows the result; canChange gates add, paste and
 * delete. SetPhotoToolsMode chooses which commands are offered, and WithPhotoPanel sets a page and
 * the panel side by side.
 */
#include "mainwindow/editor/PhotoPanel.h"

#include "platform/database/Dataset.h"
#include "platform/files/SaveFile.h"
#include "platform/ui/FieldBinder.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/MessageBox.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>

namespace vm {

namespace {

const QString kPhotoField = QStringLiteral("Photo");
const QString kOpenFilter = QStringLiteral(
    "图片文件 (*.jpg *.jpeg *.png *.bmp);;JPEG (*.jpg *.jpeg);;PNG (*.png);;"
    "Bitmaps (*.bmp)");

// A label that shows its picture scaled to fit, keeping its proportions,
// centred, never larger than the picture (the preview's "Image").
class FitImage : public QLabel {
 public:
  // A minimum size of 1×1 lets the layout shrink the label below the size of its picture.
  FitImage(const QImage& image, QWidget* parent) : QLabel(parent), m_image(image) {
    setAlignment(Qt::AlignCenter);
    setMinimumSize(1, 1);
  }

 protected:
  // The picture is scaled again from the kept original on each resize, so shrinking and then
  // growing loses no detail. It is only ever shrunk: an 800×600 picture in a 400×400 label becomes
  // 400×300, while a 200×100 picture stays 200×100.
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    if (m_image.isNull()) return;
    QSize s = m_image.size();
    if (s.width() > width() || s.height() > height()) s.scale(size(), Qt::KeepAspectRatio);
    setPixmap(QPixmap::fromImage(m_image.scaled(s, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
  }

 private:
  QImage m_image;
};

}  // namespace

PhotoPanel::PhotoPanel(FieldBinder* binder, QWidget* parent) : QWidget(parent), m_binder(binder) {
  setObjectName(QStringLiteral("BXDockPnlImage"));
  setWindowTitle(QStringLiteral("图片显示栏"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  bxbarImage = new QToolBar(QStringLiteral("图片工具栏"), this);
  bxbarImage->setObjectName(QStringLiteral("bxbarImage"));
  bxbarImage->setToolButtonStyle(Qt::ToolButtonTextOnly);
  BXItemImgAdd = bxbarImage->addAction(QStringLiteral("添加图片"));
  BXItemImgAdd->setObjectName(QStringLiteral("BXItemImgAdd"));
  BXItemImgDel = bxbarImage->addAction(QStringLiteral("删除图片"));
  BXItemImgDel->setObjectName(QStringLiteral("BXItemImgDel"));
  BXItemImgPreview = bxbarImage->addAction(QStringLiteral("图片预览"));
  BXItemImgPreview->setObjectName(QStringLiteral("BXItemImgPreview"));
  bxbarImage->setIconSize(QSize(12, 12));
  layout->addWidget(bxbarImage);
  // The size hint of the tool bar; on a line of its own so the three
  // commands fit the panel's width.
  auto* sizeHint = new QLabel(QStringLiteral(" (1024*768)"), this);
  sizeHint->setObjectName(QStringLiteral("lblImageSize"));
  sizeHint->setEnabled(false);
  layout->addWidget(sizeHint);

  auto* frame = new QFrame(this);
  frame->setObjectName(QStringLiteral("PanelRimage"));
  frame->setFrameShape(QFrame::StyledPanel);
  auto* inner = new QVBoxLayout(frame);
  inner->setContentsMargins(1, 1, 1, 1);
  imgPhoto = new QLabel(frame);
  imgPhoto->setObjectName(QStringLiteral("imgPhoto"));
  // The panel's picture is stretched to the label's size without keeping its proportions; only the
  // preview keeps them.
  imgPhoto->setScaledContents(true);
  imgPhoto->setMinimumSize(40, 40);  // the editor area may be low
  // The filter takes the double-clicks and context-menu requests on the photo; see eventFilter.
  imgPhoto->installEventFilter(this);
  inner->addWidget(imgPhoto);
  layout->addWidget(frame, 1);
  setFixedWidth(210);

  pmRimage = new QMenu(this);
  pmRimage->setObjectName(QStringLiteral("pmRimage"));
  QAction* del = pmRimage->addAction(QStringLiteral("删除图片"));
  del->setEnabled(false);
  QAction* add = pmRimage->addAction(QStringLiteral("添加/更新图片"));
  add->setEnabled(false);
  BXItemNImgPreview = pmRimage->addAction(QStringLiteral("预览图片"));
  BXItemNImgPreview->setObjectName(QStringLiteral("BXItemNImgPreview"));
  // A right-click elsewhere on the panel opens pmRimage. A right-click on the photo itself is
  // consumed by the filter, which opens imgPhotoMenu instead.
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { pmRimage->popup(mapToGlobal(at)); });

  imgPhotoMenu = new QMenu(this);
  imgPhotoMenu->setObjectName(QStringLiteral("imgPhotoMenu"));
  m_cut = imgPhotoMenu->addAction(QStringLiteral("剪切"));
  m_copy = imgPhotoMenu->addAction(QStringLiteral("复制"));
  m_paste = imgPhotoMenu->addAction(QStringLiteral("粘贴"));
  m_delete = imgPhotoMenu->addAction(QStringLiteral("删除"));
  m_load = imgPhotoMenu->addAction(QStringLiteral("加载..."));
  m_save = imgPhotoMenu->addAction(QStringLiteral("另存为..."));
  // Cut copies first and then deletes. The delete is skipped when canChange fails, so on a
  // read-only record cut only copies.
  connect(m_cut, &QAction::triggered, this, [this] {
    copyPhoto();
    BXItemImgDelClick();
  });
  connect(m_copy, &QAction::triggered, this, &PhotoPanel::copyPhoto);
  connect(m_paste, &QAction::triggered, this, &PhotoPanel::pastePhoto);
  connect(m_delete, &QAction::triggered, this, &PhotoPanel::BXItemImgDelClick);
  connect(m_load, &QAction::triggered, this, &PhotoPanel::BXItemImgAddClick);
  connect(m_save, &QAction::triggered, this, &PhotoPanel::savePhotoAs);

  connect(BXItemImgAdd, &QAction::triggered, this, &PhotoPanel::BXItemImgAddClick);
  connect(BXItemImgDel, &QAction::triggered, this, &PhotoPanel::BXItemImgDelClick);
  connect(BXItemImgPreview, &QAction::triggered, this, &PhotoPanel::PreviewButtonClick);
  connect(BXItemNImgPreview, &QAction::triggered, this, &PhotoPanel::PreviewButtonClick);

  // Without a binder or dataset nothing is connected, and the panel stays empty.
  if (Dataset* ds = m_binder ? m_binder->dataset() : nullptr) {
    for (auto signal : {&Dataset::afterOpen, &Dataset::afterClose, &Dataset::afterScroll, &Dataset::afterPost})
      connect(ds, signal, this, &PhotoPanel::showPhoto);
    connect(ds, &Dataset::currentRowChanged, this, &PhotoPanel::showPhoto);
    connect(ds, &Dataset::dataChanged, this, &PhotoPanel::showPhoto);
    connect(ds, &Dataset::stateChanged, this, &PhotoPanel::showPhoto);
  }
  SetPhotoToolsMode(0);
  showPhoto();
}

// Mode 0 offers every command. Mode 1 disables add and delete on the tool bar and leaves only copy
// and save in the photo's menu. Mode 2 also hides copy and save, so the photo's menu has nothing
// visible. Preview stays enabled in every mode. A value outside 0–2 is ignored and the previous
// mode stays.
void PhotoPanel::SetPhotoToolsMode(int mode) {
  if (mode < 0 || mode > 2) return;
  m_mode = mode;
  BXItemImgPreview->setEnabled(true);
  BXItemImgAdd->setEnabled(mode == 0);
  BXItemImgDel->setEnabled(mode == 0);
  for (QAction* a : {m_cut, m_paste, m_delete, m_load}) a->setVisible(mode == 0);
  for (QAction* a : {m_copy, m_save}) a->setVisible(mode != 2);
}

void PhotoPanel::showPhoto() {
  Dataset* ds = m_binder ? m_binder->dataset() : nullptr;
  // The picture is reset first, so a closed dataset, no current row, a missing column, empty bytes
  // or bytes that do not decode all end with a null m_photo and a cleared label.
  m_photo = QImage();
  if (ds && ds->isOpen() && ds->currentRow() >= 0 && ds->hasField(kPhotoField)) {
    const QByteArray bytes = ds->value(kPhotoField).toByteArray();
    // A picture that does not read shows nothing rather than an error.
    if (!bytes.isEmpty()) m_photo.loadFromData(bytes);
  }
  if (m_photo.isNull())
    imgPhoto->clear();
  else
    imgPhoto->setPixmap(QPixmap::fromImage(m_photo));
}

// Only the dataset's position and the binder's read-only flag are checked here, not the tool mode.
bool PhotoPanel::canChange() const {
  Dataset* ds = m_binder ? m_binder->dataset() : nullptr;
  return ds && ds->isOpen() && ds->currentRow() >= 0 && !m_binder->isReadOnly();
}

// The picture is drawn onto an RGB32 canvas of the same size filled with white, then encoded as
// JPEG at quality 90.
QByteArray PhotoPanel::ToJpeg(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // JPEG has no alpha: transparent parts become white, as on paper.
  QImage flat(image.size(), QImage::Format_RGB32);
  flat.fill(Qt::white);
  {
    QPainter p(&flat);
    p.drawImage(0, 0, image);
  }
  flat.save(&buffer, "JPEG", 90);
  return bytes;
}

// The binder's dataset is used unchecked, so callers first pass canChange. A null image writes a
// null value, which clears the field. On a DbError the message is shown, and showPhoto then
// displays whatever the field holds.
void PhotoPanel::storePhoto(const QImage& image) {
  Dataset* ds = m_binder->dataset();
  try {
    if (ds->state() == Dataset::State::Browse) ds->edit();
    ds->setValue(kPhotoField, image.isNull() ? QVariant() : QVariant(ToJpeg(image)));
  } catch (const DbError& e) {
    ShowMessageBox(e.message(), QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
  }
  showPhoto();
}

void PhotoPanel::BXItemImgAddClick() {
  if (!canChange()) return;
  const QString file = ChooseOpenFileName(this, QStringLiteral("打开图片"), kOpenFilter);
  if (file.isEmpty()) return;
  // The file's content decides the format, not its suffix.
  const QImage image = QImageReader(file).read();
  if (image.isNull()) {
    ShowMessageBox(QStringLiteral("无法读取图片文件：") + file, QStringLiteral("提示"), QMessageBox::Warning,
                   QMessageBox::Ok, this);
    return;
  }
  storePhoto(image);
}

void PhotoPanel::BXItemImgDelClick() {
  if (!canChange()) return;
  storePhoto(QImage());
}

void PhotoPanel::copyPhoto() {
  if (!m_photo.isNull()) QApplication::clipboard()->setImage(m_photo);
}

void PhotoPanel::pastePhoto() {
  if (!canChange()) return;
  const QImage image = QApplication::clipboard()->image();
  if (!image.isNull()) storePhoto(image);
}

void PhotoPanel::savePhotoAs() {
  if (m_photo.isNull()) return;
  const QString file = ChooseSaveFileName(this, QStringLiteral("保存图片"), QStringLiteral("photo.jpg"),
                                          QStringLiteral("JPEG (*.jpg);;Bitmaps (*.bmp)"));
  if (file.isEmpty()) return;
  // Encoded in memory and put in place whole: a failure keeps the old file.
  const QByteArray format = QFileInfo(file).suffix().toLower().toLatin1();
  QBuffer bytes;
  bytes.open(QIODevice::WriteOnly);
  QString error;
  if (!m_photo.save(&bytes, format.isEmpty() ? nullptr : format.constData()))
    error = QStringLiteral("无法保存图片：") + file;
  else if (!SaveWholeFile(file, bytes.data(), &error))
    error = QStringLiteral("无法保存图片：") + error;
  if (!error.isEmpty()) ShowMessageBox(error, QStringLiteral("错误"), QMessageBox::Critical, QMessageBox::Ok, this);
}

// The client size grows by how much the picture exceeds the panel's content area, plus 10, and is
// capped at three quarters of the screen. For example, with client 300×200, panel 290×190, picture
// 800×600 and screen 1920×1080, the result is min(1440, 820) by min(810, 620), that is 820×620. A
// picture of zero width keeps the client size.
QSize PhotoPanel::PreviewClientSize(const QSize& client, const QSize& picture, const QSize& panelClient,
                                    const QSize& screen) {
  if (picture.width() <= 0) return client;
  return QSize(qMin(screen.width() * 3 / 4, client.width() + picture.width() - panelClient.width() + 10),
               qMin(screen.height() * 3 / 4, client.height() + picture.height() - panelClient.height() + 10));
}

void PhotoPanel::PreviewButtonClick() {
  const QImage picture = m_photo;
  QPointer<QDialog> form = new QDialog(window(), Qt::Tool);
  form->setObjectName(QStringLiteral("PreviewForm"));
  form->setWindowTitle(QStringLiteral("预览窗口"));
  form->setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(form);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* panel = new QFrame(form);
  panel->setObjectName(QStringLiteral("Panel"));
  panel->setFrameShape(QFrame::Box);
  panel->setLineWidth(1);
  panel->setAutoFillBackground(true);
  panel->setBackgroundRole(QPalette::Base);
  auto* inner = new QVBoxLayout(panel);
  inner->setContentsMargins(5, 5, 5, 5);
  auto* image = new FitImage(picture, panel);
  image->setObjectName(QStringLiteral("Image"));
  inner->addWidget(image);
  layout->addWidget(panel);
  form->resize(300, 200);
  // The layout is activated so that the panel's contents rect reflects the 300×200 form before it
  // is measured.
  layout->activate();
  // The whole screen geometry, not its available area, both sizes and centres the preview.
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const QRect avail = screen->geometry();
  const QSize size = PreviewClientSize(form->size(), picture.size(), panel->contentsRect().size(), avail.size());
  form->resize(size);
  form->move(avail.center() - QPoint(size.width() / 2, size.height() / 2));
  form->exec();
  // The QPointer becomes null if the dialog was already destroyed, and deleting a null pointer
  // does nothing.
  delete form.data();
}

// A double-click on the photo starts the add command. A context menu opens only if some action is
// visible, so in mode 2 a right-click shows nothing. Both events are consumed either way.
bool PhotoPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == imgPhoto) {
    if (event->type() == QEvent::MouseButtonDblClick) {
      BXItemImgAddClick();
      return true;
    }
    if (event->type() == QEvent::ContextMenu) {
      bool any = false;
      for (QAction* a : imgPhotoMenu->actions()) any = any || a->isVisible();
      if (any) imgPhotoMenu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// The returned holder has no parent. It takes the page's object name, and the page gets "Inner"
// appended, so a lookup by the old name finds the holder. The page takes the spare width, and the
// panel keeps its fixed 210 px.
QWidget* WithPhotoPanel(QWidget* page, PhotoPanel* panel) {
  auto* holder = new QWidget;
  holder->setObjectName(page->objectName());
  page->setObjectName(page->objectName() + QStringLiteral("Inner"));
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(page, 1);
  row->addWidget(panel);
  return holder;
}

}  // namespace vm
