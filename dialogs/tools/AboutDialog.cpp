/*
 * Builds a borderless 400×260 about box from absolutely placed labels over a raised frame. It
 * shows a painted logo, a heading drawn twice for a shadow, the program's version and two link
 * labels. Clicks on the links are caught by an event filter on those two labels. The filter hands
 * them to Label7Click, which reads each label's "tag" property to open the text as it stands or as
 * a mailto: address. The global AboutBox points at the dialog from construction. FormDestroy
 * clears it only while it still points at this one.
 */
#include "dialogs/tools/AboutDialog.h"

#include "core/app/ConfigFile.h"
#include "platform/system/Shell.h"

#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#ifndef VOMARK_VERSION
// An empty default lets ProgramVersion compile when the build defines no version; the result is
// then empty when the application has none either.
#define VOMARK_VERSION ""
#endif

namespace vm {

// Being a QPointer, it also becomes null by itself if the dialog is deleted.
QPointer<AboutDialog> AboutBox;

namespace {

// Property name shared by the constructor, which sets the tags, and Label7Click, which reads them.
const char* kTagProperty = "tag";

QLabel* MakeLabel(QWidget* parent, const QString& text, const QRect& geometry, const QFont& font, const QColor& color,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(geometry);
  label->setFont(font);
  // The colour goes through the palette's WindowText role rather than a style sheet.
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
  label->setAlignment(alignment);
  return label;
}

// The logo: a blue rounded square with the product's first letter.
QPixmap Logo() {
  // A 48×48 transparent pixmap with a 2 px margin round a 44 px rounded square.
  QPixmap pm(48, 48);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0x1f, 0x5f, 0xa8));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(2, 2, 44, 44), 8, 8);
  p.setPen(Qt::white);
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(28);
  f.setBold(true);
  p.setFont(f);
  p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("V"));
  return pm;
}

}  // namespace

AboutDialog::AboutDialog(QWidget* parent) : BaseForm(parent) {
  setWindowTitle(QStringLiteral("关于"));
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  // Must come before the widgets below, whose geometry is computed from width() and height().
  setFixedSize(400, 260);

  Bevel2 = new QFrame(this);
  Bevel2->setFrameStyle(QFrame::Box | QFrame::Raised);
  Bevel2->setGeometry(0, 0, width(), height());

  auto* Shape1 = new QFrame(this);
  Shape1->setObjectName(QStringLiteral("Shape1"));
  // The selector by object name keeps the border on this frame alone.
  Shape1->setStyleSheet(QStringLiteral("QFrame#Shape1 { border: 1px solid rgb(160,160,160); }"));
  Shape1->setGeometry(12, 12, width() - 24, 150);

  Image1 = new QLabel(this);
  Image1->setPixmap(Logo());
  Image1->setGeometry(24, 24, 48, 48);

  QFont title(QStringLiteral("Tahoma"));
  title.setPixelSize(26);
  title.setBold(true);
  QFont edition(title);
  edition.setPixelSize(16);
  // The heading drawn twice: a pale copy a little off, the strong one on top.
  lbl3 = MakeLabel(this, QStringLiteral("蓝栎客户管理"), QRect(88, 24, 200, 42), title, QColor(200, 200, 200));
  lbl4 = MakeLabel(this, QStringLiteral("局域网版"), QRect(278, 34, 100, 28), edition, QColor(200, 200, 200));
  // Created after the pale copies, so these stack on top, each 2 px left of and above its shadow.
  lbl1 = MakeLabel(this, QStringLiteral("蓝栎客户管理"), QRect(86, 22, 200, 42), title, QColor(0x1f, 0x5f, 0xa8));
  lbl2 = MakeLabel(this, QStringLiteral("局域网版"), QRect(276, 32, 100, 28), edition, QColor(0xc0, 0x30, 0x30));

  const QFont normal = font();
  const QColor text(0x20, 0x20, 0x20);
  Label2 = MakeLabel(this, QStringLiteral("vomark"), QRect(200, 76, 176, 18), normal, text,
                     Qt::AlignRight | Qt::AlignVCenter);
  // A placeholder; FormShow replaces it when ProgramVersion is non-empty.
  lblVer = MakeLabel(this, QStringLiteral("1.0.0.0"), QRect(200, 96, 176, 18), normal, text,
                     Qt::AlignRight | Qt::AlignVCenter);
  Label5 = MakeLabel(this, QStringLiteral("vomark 开发团队 版权所有"), QRect(12, 130, width() - 24, 18), normal, text,
                     Qt::AlignCenter);
  Label6 = MakeLabel(this, QStringLiteral("访问我们的网站以获得更多内容:"), QRect(20, 172, 360, 18), normal, text);

  QFont link = normal;
  link.setUnderline(true);
  Label7 = MakeLabel(this, MakerWebSite, QRect(20, 192, 360, 18), link, QColor(0, 0, 0xcc));
  // Tags 1 and 2 choose the action in Label7Click.
  Label7->setProperty(kTagProperty, 1);
  Label1 = MakeLabel(this, QStringLiteral("服务:"), QRect(20, 212, 40, 18), normal, text);
  Label9 = MakeLabel(this, MakerMailAddress, QRect(60, 212, 320, 18), link, QColor(0, 0, 0xcc));
  Label9->setProperty(kTagProperty, 2);
  for (QLabel* l : {Label7, Label9}) {
    l->setCursor(Qt::PointingHandCursor);
    // The filter sits on these two labels only; other widgets never reach the click branch of
    // eventFilter.
    l->installEventFilter(this);
  }

  OKButton = new QPushButton(QStringLiteral("关闭"), this);
  OKButton->setGeometry(width() - 104, height() - 38, 88, 28);
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &AboutDialog::OKButtonClick);

  AboutBox = this;
}

QString AboutDialog::ProgramVersion() {
  const QString app = QCoreApplication::applicationVersion();
  // The application's version wins; the built-in one is used only when that is empty.
  return app.isEmpty() ? QStringLiteral(VOMARK_VERSION) : app;
}

void AboutDialog::FormShow() {
  BaseForm::FormShow();
  const QString version = ProgramVersion();
  // An empty version keeps the placeholder text.
  if (!version.isEmpty()) lblVer->setText(version);
}

void AboutDialog::FormDestroy() {
  BaseForm::FormDestroy();
  // A later dialog that replaced the global is left in place.
  if (AboutBox == this) AboutBox = nullptr;
}

void AboutDialog::Label7Click(QLabel* label) {
  const int tag = label->property(kTagProperty).toInt();
  // Any other tag, including a missing one (0), does nothing.
  if (tag == 1)
    ShellOpen(label->text());
  else if (tag == 2)
    ShellOpen(QStringLiteral("mailto:") + label->text());
}

void AboutDialog::OKButtonClick() { close(); }

void AboutDialog::keyPressEvent(QKeyEvent* event) {
  // Esc rejects at once; every other key goes to BaseForm.
  if (event->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  BaseForm::keyPressEvent(event);
}

bool AboutDialog::eventFilter(QObject* watched, QEvent* event) {
  // Acts on a left-button release, and returning true keeps the release from the label itself.
  if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    // Any other watched object falls through to BaseForm.
    if (auto* label = qobject_cast<QLabel*>(watched); label && (label == Label7 || label == Label9)) {
      Label7Click(label);
      return true;
    }
  }
  return BaseForm::eventFilter(watched, event);
}

}  // namespace vm
