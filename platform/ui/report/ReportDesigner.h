#pragma once
// The template designer (modal): bands added, removed, retyped and sized;
// text objects added, moved and resized with the mouse or the arrow keys,
// deleted and edited in a property panel (text with a field picker, font,
// alignment, frame); page set-up; a preview over the current rows; save
// and save as into the templates' folder.

#include "platform/report/ReportData.h"
#include "platform/report/ReportExpression.h"
#include "platform/report/ReportTemplate.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace vm::report {

class ReportDesigner;

// The page with its bands and objects, drawn at a fixed scale; takes the
// mouse and keys for the selected object.
class DesignCanvas : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kPxPerMm = 3.0;
  static constexpr double kStripMm = 5.0;  // the caption strip above each band

  explicit DesignCanvas(ReportDesigner* designer);
  QSize sizeHint() const override;

  // Where a band's top edge is, in canvas pixels.
  QPointF bandOrigin(int band) const;
  // The pixel rectangle of a text object.
  QRectF objectRect(int band, int object) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  ReportDesigner* m_designer;
  enum class Drag { None, Move, Resize } m_drag = Drag::None;
  QPointF m_pressPos;
  QRectF m_pressRect;  // the object's rectangle in mm at the press
};

class ReportDesigner : public QDialog {
  Q_OBJECT
 public:
  // `fileName`: the template's file in `folder`, empty for a new one.
  // `catalog`: the dataset and the fields templates may name.
  ReportDesigner(ReportTemplate report, const QString& folder, const QString& fileName, FieldCatalog catalog,
                  QWidget* parent = nullptr);

  // How the preview is shown; exec() unless a test replaces it.
  static std::function<void(QDialog*)> ShowModal;
  // Asks for the file name of "另存为"; QInputDialog unless a test
  // replaces it. Empty: cancelled.
  static std::function<QString(QWidget*)> AskFileName;

  // The fields offered by the field picker (the print query's as it
  // stands); the catalog's without it.
  void setFieldNames(const QStringList& names);
  // The rows the preview shows.
  void setPreviewData(std::function<ReportData()> data) { m_previewData = std::move(data); }

  const ReportTemplate& reportTemplate() const { return m_report; }
  QString fileName() const { return m_fileName; }
  bool isModified() const { return m_modified; }

  // Selection: band and text object, -1 for none.
  int selectedBand() const { return m_band; }
  int selectedObject() const { return m_object; }
  void select(int band, int object);

  // Edits, as the controls make them.
  void addBand(BandType type);
  void removeSelectedBand();
  void addText();
  void deleteSelectedObject();
  // Moves or resizes the selected object, in mm; kept inside its band.
  void setSelectedRect(const QRectF& rect);
  void insertField(const QString& field);

  // Writes the template to its file; "另存为" when it has none. False when
  // not written (the reason shown).
  bool save();
  // Writes to `name` in the templates' folder (".fr3" added when missing)
  // and makes it the template's file. False when the name is refused, the
  // user keeps an existing file or the write fails.
  bool saveAs(const QString& name);
  void preview();

  // Controls.
  QListWidget* lstBands;
  QComboBox* cboxNewBand;
  QPushButton* btnAddBand;
  QPushButton* btnRemoveBand;
  QComboBox* cboxBandType;
  QDoubleSpinBox* spinBandHeight;
  QSpinBox* spinColumns;
  QComboBox* cboxPaper;
  QCheckBox* chkLandscape;
  QDoubleSpinBox* spinMargin[4];  // left, top, right, bottom
  DesignCanvas* canvas;
  QPushButton* btnAddText;
  QPushButton* btnDeleteObject;
  QPlainTextEdit* edtText;
  QComboBox* cboxField;
  QPushButton* btnInsertField;
  QFontComboBox* cboxFont;
  QDoubleSpinBox* spinFontSize;
  QCheckBox* chkBold;
  QCheckBox* chkItalic;
  QCheckBox* chkUnderline;
  QComboBox* cboxHAlign;
  QComboBox* cboxVAlign;
  QCheckBox* chkFrame;
  QCheckBox* chkWrap;
  QDoubleSpinBox* spinRect[4];  // x, y, width, height
  QPushButton* btnPreview;
  QPushButton* btnSave;
  QPushButton* btnSaveAs;
  QPushButton* btnClose;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  friend class DesignCanvas;
  TextObject* selectedText();
  void changed();
  void loadControls();
  void applyText();
  void applyBand();
  void applyPage();
  bool writeTo(const QString& path);
  bool confirmClose();

  ReportTemplate m_report;
  QString m_folder;
  QString m_fileName;
  FieldCatalog m_catalog;
  std::function<ReportData()> m_previewData;
  int m_band = -1;
  int m_object = -1;
  bool m_modified = false;
  bool m_loading = false;
};

}  // namespace vm::report
