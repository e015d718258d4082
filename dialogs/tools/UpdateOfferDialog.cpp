/*
 * Builds and runs the update notice. The constructor lays out a heading, a drawn picture beside a
 * read-only memo, a hint and a button row, then registers the window in Fupgrade. FormShow centres
 * the window on the primary screen and fills the memo from FVersion, FBuild and FUpNotes through
 * UpgradeMemoLines, so those fields must be set before the window is shown. The buttons start the
 * updater, open the update page, show help or close the notice. The check box writes the
 * update-check option straight into ProgramOptions.
 */
#include "dialogs/tools/UpdateOfferDialog.h"

#include "core/app/ConfigFile.h"
#include "core/app/ProgramOptions.h"
#include "platform/system/Shell.h"
#include "platform/system/Updater.h"
#include "platform/ui/HelpTopic.h"
#include "platform/ui/MessageBox.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace vm {

// Besides the explicit clear in FormDestroy, a QPointer also goes null by itself when the dialog
// object is deleted.
QPointer<UpdateOfferDialog> Fupgrade;

namespace {

// An arrow pointing up out of a box: the picture beside the notes.
QPixmap UpgradePicture() {
  QPixmap pm(48, 48);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x2e, 0x7d, 0x32));
  // The box fills the lower part, y 26 to 44. The arrow's shaft, x 18 to 30, runs down to y 34, so
  // it overlaps the top of the box by 8 pixels.
  p.drawRoundedRect(QRectF(4, 26, 40, 18), 4, 4);
  p.setBrush(QColor(0x1f, 0x5f, 0xa8));
  const QPointF arrow[] = {{24, 2}, {40, 20}, {30, 20}, {30, 34}, {18, 34}, {18, 20}, {8, 20}};
  p.drawPolygon(arrow, 7);
  return pm;
}

}  // namespace

QStringList UpgradeMemoLines(const QString& version, const QString& build, const QString& notes) {
  auto part = [&version](int i) { return i < version.size() ? QString(version.at(i)) : QString(); };
  const QString first = QStringLiteral("Ver %1.%2.%3.%4 Build %5").arg(part(0), part(1), part(2), part(3), build);
  QStringList lines{first, QString(first.size() + 10, QLatin1Char('-'))};
  if (!notes.isEmpty()) lines += notes.split(QStringLiteral("\\n"));
  return lines;
}

UpdateOfferDialog::UpdateOfferDialog(QWidget* parent) : BaseForm(parent) {
  setWindowTitle(QStringLiteral("更新提示"));
  // Maximize and close are offered, but no minimize button.
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  // The starting size is also the smallest, so the window can only grow.
  setMinimumSize(523, 458);
  resize(523, 458);

  auto* layout = new QVBoxLayout(this);
  auto* heading = new QLabel(QStringLiteral("更新提示:"), this);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  layout->addWidget(heading);

  auto* middle = new QHBoxLayout;
  auto* picture = new QLabel(this);
  picture->setPixmap(UpgradePicture());
  picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  picture->setFixedWidth(64);
  middle->addWidget(picture);
  Memo = new QPlainTextEdit(this);
  Memo->setReadOnly(true);
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QPalette pal = Memo->palette();
  // The memo takes the tool-tip colours, so the notes read like a tip.
  pal.setColor(QPalette::Base, pal.color(QPalette::ToolTipBase));
  pal.setColor(QPalette::Text, pal.color(QPalette::ToolTipText));
  Memo->setPalette(pal);
  middle->addWidget(Memo, 1);
  layout->addLayout(middle, 1);

  auto* hint = new QLabel(
      QStringLiteral("提示：您可以通过点击立即更新来进行更新软件，也可以通过访问更新页面去主页上下载最新版本进行更新。"), this);
  hint->setWordWrap(true);
  layout->addWidget(hint);

  auto* buttons = new QHBoxLayout;
  chkNohit = new QCheckBox(QStringLiteral("以后不再提示"), this);
  buttons->addWidget(chkNohit);
  buttons->addStretch(1);
  btndownload = new QPushButton(QStringLiteral("立即更新(D)"), this);
  Button1 = new QPushButton(QStringLiteral("访问更新页面(W)"), this);
  btnHelp = new QPushButton(QStringLiteral("帮助(&H)"), this);
  btnCancal = new QPushButton(QStringLiteral("关闭(&C)"), this);
  btnCancal->setDefault(true);
  // Only the close button is left auto-default, so Enter presses close rather than whichever other
  // button has the focus.
  for (QPushButton* b : {btndownload, Button1, btnHelp, btnCancal}) {
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  btnCancal->setAutoDefault(true);
  layout->addLayout(buttons);

  // The clicked signal comes from the user's click, not from setChecked, so only the user's own
  // ticking changes the option.
  connect(chkNohit, &QCheckBox::clicked, this, &UpdateOfferDialog::chkNohitClick);
  connect(btndownload, &QPushButton::clicked, this, &UpdateOfferDialog::btndownloadClick);
  connect(Button1, &QPushButton::clicked, this, &UpdateOfferDialog::Button1Click);
  connect(btnHelp, &QPushButton::clicked, this, &UpdateOfferDialog::btnHelpClick);
  connect(btnCancal, &QPushButton::clicked, this, &QWidget::close);

  Fupgrade = this;
}

void UpdateOfferDialog::FormShow() {
  BaseForm::FormShow();
  // No owner to sit on: the notice comes up in the middle of the screen.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  // The memo is rebuilt on every showing from whatever the fields hold at that moment.
  Memo->setPlainText(UpgradeMemoLines(FVersion, FBuild, FUpNotes).join(QLatin1Char('\n')));
}

void UpdateOfferDialog::FormDestroy() {
  BaseForm::FormDestroy();
  // Fupgrade is cleared only when it still points here, so a notice registered later is not lost.
  if (Fupgrade == this) Fupgrade = nullptr;
}

// Ticked means no more update notices; the main window stores the option
// with the others when it closes.
void UpdateOfferDialog::chkNohitClick() { ProgramOptions.IsCheckUpdate = !chkNohit->isChecked(); }

void UpdateOfferDialog::btndownloadClick() {
  // Only a missing updater is reported; the notice closes whatever StartUpdater returned.
  if (StartUpdater() == UpdaterStart::Missing)
    ShowMessageBox(QStringLiteral("升级程序文件不存在！"), QStringLiteral("提示"), QMessageBox::Warning);
  close();
}

void UpdateOfferDialog::Button1Click() {
  // The address came from the server: only a web page is opened.
  OpenWebAddress(FUpURL.isEmpty() ? MakerWebSite : FUpURL);
}

void UpdateOfferDialog::btnHelpClick() { ShowHelpTopic(QStringLiteral("Upgrade"), this); }

}  // namespace vm
