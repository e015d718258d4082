#pragma once
// The panel "图片显示栏" beside the page "常用信息": the customer's photo
// (CLIENTINFO.Photo, always stored as JPEG), with its tool bar "添加图片",
// "删除图片", "图片预览" and a preview window of up to three quarters of the
// screen.

#include <QImage>
#include <QSize>
#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QToolBar;

namespace vm {

class FieldBinder;

class PhotoPanel : public QWidget {
  Q_OBJECT
 public:
  // The photo is the field "Photo" of `binder`'s dataset; the binder's
  // read-only mode (the editor's browse mode) keeps it unchanged.
  explicit PhotoPanel(FieldBinder* binder, QWidget* parent = nullptr);

  // 0 full, 1 view and copy, 2 view only; other values change nothing.
  void SetPhotoToolsMode(int mode);
  int photoToolsMode() const { return m_mode; }

  void BXItemImgAddClick();
  void BXItemImgDelClick();
  void PreviewButtonClick();

  // The picture shown (null when the record has none or it does not read).
  QImage photo() const { return m_photo; }
  // Re-reads the photo from the record.
  void showPhoto();

  // The preview window's client size: a dimension of `picture` grows the
  // window by what the picture exceeds the panel's client by (+ 10), up to
  // three quarters of the screen; a picture without width keeps `client`.
  static QSize PreviewClientSize(const QSize& client, const QSize& picture, const QSize& panelClient,
                                 const QSize& screen);
  // The picture as JPEG bytes, as the field stores it.
  static QByteArray ToJpeg(const QImage& image);

  QToolBar* bxbarImage;
  QAction* BXItemImgAdd;
  QAction* BXItemImgDel;
  QAction* BXItemImgPreview;
  QLabel* imgPhoto;
  QMenu* pmRimage;
  QAction* BXItemNImgPreview;
  // The picture editor's own menu (cut, copy, paste, delete, load, save).
  QMenu* imgPhotoMenu;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool canChange() const;
  void storePhoto(const QImage& image);
  void copyPhoto();
  void pastePhoto();
  void savePhotoAs();

  FieldBinder* m_binder;
  QImage m_photo;
  int m_mode = 0;
  QAction* m_cut;
  QAction* m_copy;
  QAction* m_paste;
  QAction* m_delete;
  QAction* m_load;
  QAction* m_save;
};

// A page with the photo panel at its right; the page's name passes to it.
QWidget* WithPhotoPanel(QWidget* page, PhotoPanel* panel);

}  // namespace vm
