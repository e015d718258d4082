/*
 * Shows the current record of a dataset as text lines split across two read-only, non-wrapping
 * memos. refresh checks the activity callback and the dataset state, then FillDetailMemos loads
 * the detail field list through the data module's connection. It builds the lines with DetailLines
 * and passes each one, numbered from 1, to AddDetailLine, which picks the memo. An event filter on
 * Pdetail relays its resizes to PdetailResize, which splits the width between the two memos.
 */
#include "mainwindow/editor/DetailsPage.h"

#include "core/app/AppState.h"
#include "core/database/DataModule.h"
#include "core/fields/CardFields.h"
#include "platform/database/Database.h"
#include "platform/database/Dataset.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace vm {

namespace {

constexpr int kLeftLines = 19;
constexpr int kScrollFrom = 39;

}  // namespace

DetailsPage::DetailsPage(Dataset* dataset, std::function<bool()> isActive, QWidget* parent)
    : QWidget(parent), m_dataset(dataset), m_isActive(std::move(isActive)) {
  setObjectName(QStringLiteral("TabSheetDetail"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Pdetail = new QWidget(this);
  Pdetail->setObjectName(QStringLiteral("Pdetail"));
  layout->addWidget(Pdetail);
  Memo1 = new QPlainTextEdit(Pdetail);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo2 = new QPlainTextEdit(Pdetail);
  Memo2->setObjectName(QStringLiteral("Memo2"));
  // Both memos start without scroll bars. Only Memo2 gets a vertical bar, once enough lines
  // arrive.
  for (QPlainTextEdit* m : {Memo1, Memo2}) {
    m->setReadOnly(true);
    m->setFrameShape(QFrame::NoFrame);
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  // Pdetail has no resize handler of its own, so its Resize events are caught in eventFilter.
  Pdetail->installEventFilter(this);
}

bool DetailsPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Pdetail && event->type() == QEvent::Resize) PdetailResize();
  return QWidget::eventFilter(watched, event);
}

void DetailsPage::PdetailResize() {
  // The left memo gets half the width minus 20. For a width of 600, Memo1 is 280 wide and Memo2
  // takes the other 320. For a width of 30, w is -5 and is clamped to 0, so Memo2 gets all 30.
  const int w = Pdetail->width() / 2 - 20;
  Memo1->setGeometry(0, 0, qMax(0, w), Pdetail->height());
  Memo2->setGeometry(Memo1->width(), 0, qMax(0, Pdetail->width() - Memo1->width()), Pdetail->height());
}

void DetailsPage::refresh() {
  // A missing callback counts as active, so the page always fills.
  if (m_isActive && !m_isActive()) return;
  // With no dataset, a closed dataset or no current row, the memos are emptied rather than left
  // showing the previous record.
  if (!m_dataset || !m_dataset->isOpen() || m_dataset->currentRow() < 0) {
    Memo1->clear();
    Memo2->clear();
    return;
  }
  FillDetailMemos(Memo1, Memo2, m_dataset->text(QStringLiteral("ClientID")), m_dataset);
}

void DetailsPage::AddDetailLine(int n, QPlainTextEdit* memo1, QPlainTextEdit* memo2, const QString& line) {
  if (n <= kLeftLines) {
    memo1->appendPlainText(line);
  } else {
    memo2->appendPlainText(line);
    if (n >= kScrollFrom) memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  }
}

void DetailsPage::FillDetailMemos(QPlainTextEdit* memo1, QPlainTextEdit* memo2, const QString& /*clientId*/,
                                  Dataset* dataset) {
  // Repainting is held off for the whole fill and turned back on at the end, so the memos do not
  // redraw after every appended line.
  memo1->setUpdatesEnabled(false);
  memo2->setUpdatesEnabled(false);
  memo1->clear();
  memo2->clear();
  // Resets the scroll bar that a longer previous record may have switched on.
  memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QList<CardField> fields;
  // Without the data module or its connection, the field list stays empty.
  if (DM && DM->ADOCM) {
    try {
      fields = LoadDetailFields(*DM->ADOCM);
    } catch (const DbError& e) {
      // The error line is appended outside AddDetailLine's numbering, so Memo1 can then hold 20
      // lines.
      memo1->appendPlainText(e.message());  // the page says why it is empty
    }
  }
  // A field missing from the dataset yields a null QVariant instead of failing.
  const auto value = [dataset](const QString& f) { return dataset->hasField(f) ? dataset->value(f) : QVariant(); };
  // A picture has no text to list.
  const auto text = [dataset](const QString& f) {
    if (!dataset->hasField(f) || dataset->value(f).typeId() == QMetaType::QByteArray) return QString();
    return dataset->text(f);
  };
  const QStringList lines = DetailLines(fields, value, text);
  // i + 1 makes the numbering 1-based, as AddDetailLine's thresholds expect.
  for (int i = 0; i < lines.size(); ++i) AddDetailLine(i + 1, memo1, memo2, lines[i]);
  // Puts the cursor at the start so each memo shows its first line.
  memo1->moveCursor(QTextCursor::Start);
  memo2->moveCursor(QTextCursor::Start);
  memo1->setUpdatesEnabled(true);
  memo2->setUpdatesEnabled(true);
}

}  // namespace vm
