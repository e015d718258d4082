#pragma once
// The card designer "名片设置": eleven card lines (shown, head text, field,
// position, font) edited on a preview of the card, layout files of Cards/
// loaded, applied to the main window or saved under a new name, and the
// card's background picture changed. Layout names and picture names stay
// inside Cards/.

#include "core/fields/CardFields.h"
#include "core/fields/CardLayout.h"
#include "dialogs/common/BaseForm.h"

#include <QFont>
#include <QPoint>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;

namespace vm {

class MainWindowServices;

class CardSettingsDialog : public BaseForm {
  Q_OBJECT
 public:
  explicit CardSettingsDialog(MainWindowServices& services, QWidget* parent = nullptr);

  // Style bits of a font: 1 bold, 2 italic, 4 underline, 8 strike-out.
  static int FontStyleToInt(const QFont& font);
  static void IntToFontStyle(int style, QFont& font);
  // The font a card line is drawn in (name, height, style).
  static QFont CardItemFont(const CardItem& item);

  // The item name of line `row` (0 … 10): "条目一" … "条目十一".
  static QString ItemName(int row);

  void ListCardFiles(const QString& folder);
  void LoadCardFile(const QString& fileName);
  // The line of `row` as the file would get it.
  CardItem cardItem(int row) const;

  // Handlers (row 0 … 10 for line 1 … 11).
  void ComboBoxLoadClick();
  void CheckBoxClick(int row);
  void CBoxClick(int row);
  void ComboBoxChange(int row);
  void SpinChange(int row);
  void BitBtnClick(int row);
  void BitBtnChangeImageClick();
  // False when nothing was written (no name, a name leaving Cards/, a
  // write error; each said in a box).
  bool BitBtnSaveClick();
  bool BitBtnSaveAsClick();

  QString picturePath() const { return m_picturePath; }

  QWidget* PaintBox;
  QLabel* Label23;
  QLabel* Label24;
  std::array<QCheckBox*, kCardItemCount> CheckBox{};
  std::array<QCheckBox*, kCardItemCount> CBox{};
  std::array<QLineEdit*, kCardItemCount> Edit{};
  std::array<QComboBox*, kCardItemCount> ComboBox{};
  std::array<QSpinBox*, kCardItemCount> SpinX{};
  std::array<QSpinBox*, kCardItemCount> SpinY{};
  std::array<QPushButton*, kCardItemCount> BitBtn{};
  std::array<QLabel*, kCardItemCount> LView{};
  QWidget* Panel1;
  QLabel* ImageCard;
  QComboBox* ComboBoxLoad;
  QPushButton* BitBtnChangeImage;
  QPushButton* BitBtnSaveAs;
  QPushButton* BitBtnSave;
  QPushButton* BitBtnCancel;

 protected:
  void FormShow() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildRow(QWidget* group, int row);
  void readCardItem(const CardItem& item, int row);
  void applyFont(int row);
  void showCaption(int row);
  void loadPicture(const QString& path);
  // Writes the eleven lines and the picture into `path`.
  bool writeCardFile(const QString& path);
  int rowOfLabel(QObject* label) const;

  MainWindowServices& m_services;
  std::array<CardItem, kCardItemCount> m_items;  // fonts and stored fields of the lines
  QList<CardField> m_fields;
  QString m_picturePath;
  QPoint m_press;
  bool m_loading = false;  // a file is being read: the check boxes leave the labels alone
};

// Opens the designer modally without owner and frees it afterwards.
void ShowCardDesigner(MainWindowServices& services);

}  // namespace vm
