/*
 * Shows a one-off modal dialog that embeds a QFontDialog as a plain child widget above a colour
 * row. It writes the font and colour back into the caller's CardFontChoice only when OK is
 * pressed. When ChooseCardFontHook is set, no dialog appears and the hook's return value stands
 * for OK or Cancel.
 */
#include "dialogs/options/CardFontDialog.h"

#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vm {

// A default-constructed std::function is empty, so the real dialog is shown until something
// assigns the hook.
std::function<bool(CardFontChoice*)> ChooseCardFontHook;

namespace {

void paintSwatch(QLabel* swatch, const QColor& color) {
  swatch->setStyleSheet(QStringLiteral("background:%1;border:1px solid gray;").arg(color.name()));
}

}  // namespace

bool ChooseCardFont(QWidget* parent, CardFontChoice* choice) {
  if (ChooseCardFontHook) return ChooseCardFontHook(choice);
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("CardFontDialog"));
  dialog.setWindowTitle(QStringLiteral("字体"));
  // The font dialog's own widgets, without its buttons, above a colour row.
  auto* fonts = new QFontDialog(choice->font, &dialog);
  fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
  // Qt::Widget turns the font dialog from a top-level window into a child that the layout can
  // place.
  fonts->setWindowFlags(Qt::Widget);
  auto* colorLabel = new QLabel(QStringLiteral("颜色:"), &dialog);
  auto* swatch = new QLabel(&dialog);
  swatch->setFixedSize(40, 18);
  // A local copy that only the picker changes, so Cancel leaves choice->color as it was.
  QColor color = choice->color;
  paintSwatch(swatch, color);
  auto* pick = new QPushButton(QStringLiteral("选择颜色..."), &dialog);
  // The lambda captures locals by reference and can only run inside dialog.exec(), while those
  // locals still exist.
  QObject::connect(pick, &QPushButton::clicked, &dialog, [&] {
    const QColor c = QColorDialog::getColor(color, &dialog, QStringLiteral("颜色"));
    // QColorDialog::getColor returns an invalid colour when its own dialog is cancelled, and that
    // keeps the previous colour.
    if (c.isValid()) {
      color = c;
      paintSwatch(swatch, color);
    }
  });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addWidget(colorLabel);
  row->addWidget(swatch);
  row->addWidget(pick);
  row->addStretch(1);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(fonts);
  layout->addLayout(row);
  layout->addWidget(buttons);
  // Every widget is parented to the stack dialog, so all of them are freed when the function
  // returns on either path.
  if (dialog.exec() != QDialog::Accepted) return false;
  choice->font = fonts->currentFont();
  choice->color = color;
  return true;
}

}  // namespace vm
