#include "mainwindow/editor/CardPage.h"

#include "dialogs/common/PaintGradient.h"
#include "dialogs/options/CardSettingsDialog.h"
#include "platform/files/IniFile.h"
#include "platform/ui/FieldBinder.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vm {

namespace {

constexpr QSize kCardSize(445, 225);

}  // namespace

CardPage::CardPage(FieldBinder* binder, QWidget* parent) : QWidget(parent), m_binder(binder) {
  setObjectName(QStringLiteral("TabSheetCard"));
  // The layouts place their lines in pixels of a 445 × 225 card.
  // A low editor area scrolls the card rather than cutting its last lines.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* area = new QScrollArea(this);
  area->setObjectName(QStringLiteral("PnlCardB"));
  area->setFrameShape(QFrame::NoFrame);
  area->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  layout->addWidget(area);
  PnlCard = new QWidget;
  PnlCard->setObjectName(QStringLiteral("PnlCard"));
  PnlCard->setFixedSize(kCardSize);
  area->setWidget(PnlCard);
  ImageCard = new QLabel(PnlCard);
  ImageCard->setObjectName(QStringLiteral("ImageCard"));
  ImageCard->setGeometry(QRect(QPoint(0, 0), kCardSize));
  ImageCard->setScaledContents(true);
  for (int i = 0; i < kCardItemCount; ++i) {
    const QString n = QString::number(i + 1);
    Lview[i] = new QLabel(PnlCard);
    Lview[i]->setObjectName(QStringLiteral("Lview") + n);
    cxDBLabel[i] = new QLabel(PnlCard);
    cxDBLabel[i]->setObjectName(QStringLiteral("cxDBLabel") + n);
  }
  pmRcard = new QMenu(this);
  pmRcard->setObjectName(QStringLiteral("pmRcard"));
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (!pmRcard->isEmpty()) pmRcard->popup(mapToGlobal(at));
  });
}

void CardPage::LoadCardLayout(const QString& cardStyle) {
  QString path;
  const bool usable = ResolveCardFile(cardStyle, &path);
  const IniFile ini(usable ? path : QString());
  const auto& defaults = CardPageDefaults();
  for (int i = 0; i < kCardItemCount; ++i) {
    const QString section = CardItemSection(i);
    const QString field =
        usable ? ini.readString(section, QStringLiteral("FieldName"), defaults[i].fieldName) : defaults[i].fieldName;
    if (field.isEmpty()) {
      m_binder->unbind(cxDBLabel[i]);
      cxDBLabel[i]->clear();
    } else {
      m_binder->bind(cxDBLabel[i], field);
    }
    Lview[i]->setText(usable ? ini.readString(section, QStringLiteral("Head"), defaults[i].head) : defaults[i].head);
  }
  for (int i = 0; i < kCardItemCount; ++i)
    ApplyCardItem(CardItemSection(i), ini, defaults[i].x, defaults[i].y, cxDBLabel[i], Lview[i]);
  const QString picture = CardImagePath(usable ? ReadCardImage(ini, DefaultCardImageAlt()) : DefaultCardImageAlt());
  if (picture.isEmpty()) return;  // the picture shown before stays
  const QImage image = QImageReader(picture).read();
  ImageCard->setVisible(!image.isNull());
  if (!image.isNull()) ImageCard->setPixmap(QPixmap::fromImage(image));
}

void CardPage::ApplyCardItem(const QString& section, const IniFile& ini, int x, int y, QLabel* dataLabel,
                             QLabel* headLabel) {
  CardItem defaults = DesignerCardDefault();
  defaults.x = x;
  defaults.y = y;
  CardItem item = ini.fileName().isEmpty() ? defaults : ReadCardItem(ini, section, defaults);
  item.head = headLabel->text();
  ApplyCardItem(item, dataLabel, headLabel);
}

void CardPage::ApplyCardItem(const CardItem& item, QLabel* dataLabel, QLabel* headLabel) {
  dataLabel->setVisible(item.enabled);
  headLabel->setVisible(item.enabled);
  const QFont font = CardSettingsDialog::CardItemFont(item);
  QPalette pal = headLabel->palette();
  pal.setColor(QPalette::WindowText, ColorFromTColor(item.color));
  for (QLabel* l : {headLabel, dataLabel}) {
    l->setFont(font);
    l->setPalette(pal);
    l->adjustSize();
  }
  headLabel->move(item.x, item.y);
  int dataLeft = item.x;
  if (!headLabel->text().isEmpty())
    dataLeft += headLabel->fontMetrics().horizontalAdvance(headLabel->text());
  else
    headLabel->hide();
  dataLabel->move(dataLeft, item.y - 2);
}

}  // namespace vm
