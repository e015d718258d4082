/*
 * Builds the view-level dialog: a label with the current level and a spin box for the new one.
 * showEvent loads FCurrentLevel into both each time the dialog is shown, so the opener sets it
 * before exec.
 */
#include "dialogs/records/ViewLevelDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vm {

ViewLevelDialog::ViewLevelDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("查看权限修改"));
  lbl1 = new QLabel(QStringLiteral("当前查看权限为："), this);
  lblRange = new QLabel(this);
  lbl2 = new QLabel(QStringLiteral("修改为："), this);
  seRange = new QSpinBox(this);
  seRange->setRange(0, 99);
  seRange->setSingleStep(5);
  btn1 = new QPushButton(QStringLiteral("确认"), this);
  btn2 = new QPushButton(QStringLiteral("取消"), this);
  btn1->setDefault(true);
  connect(btn1, &QPushButton::clicked, this, &QDialog::accept);
  connect(btn2, &QPushButton::clicked, this, &QDialog::reject);

  auto* grid = new QGridLayout;
  grid->addWidget(lbl1, 0, 0);
  grid->addWidget(lblRange, 0, 1);
  grid->addWidget(lbl2, 1, 0);
  grid->addWidget(seRange, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btn1);
  buttons->addWidget(btn2);
  auto* main = new QVBoxLayout(this);
  main->addLayout(grid);
  main->addLayout(buttons);
}

void ViewLevelDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The label shows the level exactly as given, while the spin box keeps it within 0 to 99. For
  // example, a level of -5 shows "-5" in the label, and the spin box starts at 0.
  lblRange->setText(QString::number(FCurrentLevel));
  seRange->setValue(FCurrentLevel);  // a level above 99 starts at 99
}

}  // namespace vm
