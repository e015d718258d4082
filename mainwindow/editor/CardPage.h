#pragma once
// The record editor's page "名片模式": the record drawn as a business card,
// up to eleven lines (a head label and a data label each) placed by the
// card layout file of Cards/ on the layout's background picture.

#include "core/fields/CardLayout.h"

#include <QWidget>

#include <array>

class QLabel;
class QMenu;

namespace vm {

class FieldBinder;
class IniFile;

class CardPage : public QWidget {
  Q_OBJECT
 public:
  // The data labels are bound to the fields of `binder`'s dataset.
  explicit CardPage(FieldBinder* binder, QWidget* parent = nullptr);

  // Reads Cards/ + `cardStyle` (a missing file, or a name that leaves
  // Cards/, reads as the defaults) and places the card.
  void LoadCardLayout(const QString& cardStyle);
  // Places line `section` of `ini`: the head label at X/Y (defaults x, y) in
  // the line's font, the data label after the head text, 2 px higher.
  static void ApplyCardItem(const QString& section, const IniFile& ini, int x, int y, QLabel* dataLabel,
                            QLabel* headLabel);
  static void ApplyCardItem(const CardItem& item, QLabel* dataLabel, QLabel* headLabel);

  QWidget* PnlCard;
  QLabel* ImageCard;
  std::array<QLabel*, kCardItemCount> Lview{};
  std::array<QLabel*, kCardItemCount> cxDBLabel{};
  // The card's pop-up menu; the main window puts "高级设置" on it.
  QMenu* pmRcard;

 private:
  FieldBinder* m_binder;
};

}  // namespace vm
