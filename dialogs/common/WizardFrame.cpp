/*
 * Implements the wizard frame: the constructor lays out the white header, the page stack and a
 * button bar whose Back and Next only call ShowPage. addPage keeps each page's title and
 * description in lists indexed like the stack, and startWizard fixes the page count and shows page
 * 0. ShowPage is the one route between pages: it asks CanLeavePage, then updates the stack, the
 * header, ChangePage and the buttons in that order. setRunning switches the bar into and out of a
 * run, and the free helpers build pieces that the wizards' first and last pages share.
 */
#include "dialogs/common/WizardFrame.h"

#include "dialogs/common/PaintGradient.h"

#include "platform/ui/MessageBox.h"

#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vm {

WizardGradient::WizardGradient(QWidget* parent) : QWidget(parent) {
  setFixedHeight(10);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void WizardGradient::paintEvent(QPaintEvent*) {
  QPainter p(this);
  PaintGradient(p, 1, 0xFFFFFF, ToColor, rect());
}

WizardFrame::WizardFrame(QWidget* parent) : QDialog(parent) {
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  pnlHeader = new QWidget(this);
  pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
  pnlHeader->setAutoFillBackground(true);
  QPalette white = pnlHeader->palette();
  white.setColor(QPalette::Window, Qt::white);
  pnlHeader->setPalette(white);
  Label1 = new QLabel(pnlHeader);
  Label1->setObjectName(QStringLiteral("Label1"));
  QFont bold = Label1->font();
  bold.setBold(true);
  Label1->setFont(bold);
  Label2 = new QLabel(pnlHeader);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setWordWrap(true);
  Label3 = new QLabel(pnlHeader);
  Label3->setObjectName(QStringLiteral("Label3"));
  Label3->setAlignment(Qt::AlignRight | Qt::AlignTop);
  PaintBox1 = new WizardGradient(pnlHeader);
  PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
  auto* titleRow = new QHBoxLayout;
  titleRow->addWidget(Label1, 1);
  titleRow->addWidget(Label3);
  auto* header = new QVBoxLayout(pnlHeader);
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(4);
  auto* texts = new QVBoxLayout;
  texts->setContentsMargins(16, 10, 12, 2);
  texts->setSpacing(6);
  texts->addLayout(titleRow);
  auto* descRow = new QHBoxLayout;
  descRow->setContentsMargins(16, 0, 0, 0);
  descRow->addWidget(Label2);
  texts->addLayout(descRow);
  header->addLayout(texts);
  header->addWidget(PaintBox1);

  Notebook1 = new QStackedWidget(this);
  Notebook1->setObjectName(QStringLiteral("Notebook1"));

  Bevel1 = new QFrame(this);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  Bevel1->setFrameShape(QFrame::HLine);
  Bevel1->setFrameShadow(QFrame::Sunken);
  btnBack = new QPushButton(QStringLiteral("上一步(&B)"), this);
  btnBack->setObjectName(QStringLiteral("btnBack"));
  btnNext = new QPushButton(QStringLiteral("下一步(&N)"), this);
  btnNext->setObjectName(QStringLiteral("btnNext"));
  btnExit = new QPushButton(QStringLiteral("关闭(&C)"), this);
  btnExit->setObjectName(QStringLiteral("btnExit"));
  btnExit->setDefault(true);
  btnHelp = new QPushButton(QStringLiteral("帮助(&H)"), this);
  btnHelp->setObjectName(QStringLiteral("btnHelp"));
  // Only btnExit keeps autoDefault, so a focused Back, Next or Help never takes over as default,
  // and Enter presses Close (or the stop button during a run).
  for (QPushButton* b : {btnBack, btnNext, btnExit, btnHelp}) b->setAutoDefault(false);
  btnExit->setAutoDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(12, 8, 12, 10);
  buttons->addStretch();
  buttons->addWidget(btnBack);
  buttons->addWidget(btnNext);
  buttons->addSpacing(12);
  buttons->addWidget(btnExit);
  buttons->addWidget(btnHelp);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(pnlHeader);
  auto* pages = new QVBoxLayout;
  pages->setContentsMargins(12, 10, 12, 6);
  pages->addWidget(Notebook1, 1);
  outer->addLayout(pages, 1);
  outer->addWidget(Bevel1);
  outer->addLayout(buttons);

  connect(btnNext, &QPushButton::clicked, this, [this] {
    // Next and Back move exactly one page and stay inside 0..FPageCount-1; ShowPage checks the
    // range again anyway.
    if (FPageIndex + 1 < FPageCount) ShowPage(FPageIndex + 1);
  });
  connect(btnBack, &QPushButton::clicked, this, [this] {
    if (FPageIndex > 0) ShowPage(FPageIndex - 1);
  });
  connect(btnExit, &QPushButton::clicked, this, [this] { btnExitClick(); });
  connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });
}

int WizardFrame::addPage(QWidget* page, const QString& title, const QString& description) {
  m_titles << title;
  m_descriptions << description;
  // The stack's index lines up with the positions in m_titles and m_descriptions only while every
  // page is added through this method.
  return Notebook1->addWidget(page);
}

void WizardFrame::startWizard() {
  // The count is fixed here, so a page added after startWizard is out of ShowPage's range.
  FPageCount = Notebook1->count();
  FPageIndex = 0;
  // FPageIndex is already 0, so CanLeavePage and ChangePage receive (0, 0), which derived wizards
  // treat as their start.
  ShowPage(0);
}

void WizardFrame::ShowPage(int Index) {
  if (Index < 0 || Index >= FPageCount) return;
  if (!CanLeavePage(FPageIndex, Index)) return;
  // ChangePage runs with FPageIndex already on the new page and the header written. UpdateButtons
  // runs after it, so Back and Next end up set by position whatever ChangePage did to them.
  const int old = FPageIndex;
  FPageIndex = Index;
  Notebook1->setCurrentIndex(Index);
  ShowPageHeader(Index);
  ChangePage(old, Index);
  UpdateButtons();
}

void WizardFrame::ShowPageHeader(int Index) {
  Label1->setText(m_titles.value(Index));
  Label2->setText(m_descriptions.value(Index));
  Label3->setText(QStringLiteral("第%1步/共%2步").arg(Index + 1).arg(FPageCount));
}

void WizardFrame::UpdateButtons() {
  btnBack->setEnabled(FPageIndex > 0);
  // On the last page Next is off; with FPageCount 0 both buttons are disabled.
  btnNext->setEnabled(FPageIndex < FPageCount - 1);
}

bool WizardFrame::CanLeavePage(int, int) { return true; }
void WizardFrame::ChangePage(int, int) {}
void WizardFrame::btnExitClick() { close(); }
void WizardFrame::btnHelpClick() {}

void WizardFrame::reject() {
  // During a run, Escape goes to btnExitClick instead of rejecting, so an override can ask before
  // stopping.
  if (m_running) {
    btnExitClick();
    return;
  }
  QDialog::reject();
}

void WizardFrame::setRunning(bool on, const QString& exitText) {
  m_running = on;
  btnExit->setProperty("tag", on ? 1 : 0);
  btnExit->setText(exitText);
  btnBack->setEnabled(!on);
  btnNext->setEnabled(false);
  // A new run starts with no pending stop. Turning running off leaves the flag as it is, so the
  // caller can still see that a stop was asked.
  if (on) FStopRequested = false;
}

void WizardFrame::showFailure(const QString& message) {
  ShowMessageBox(message, QStringLiteral("系统提示"), QMessageBox::Warning, QMessageBox::Ok, this);
}

QString WizardLines(QString text) {
  // CRLF is replaced first so it becomes one newline rather than two, then every lone CR. Example:
  // a\r\nb\rc becomes the three lines a, b, c.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

QGroupBox* WizardNoteBox(QLabel* note, QWidget* parent) {
  auto* box = new QGroupBox(QStringLiteral(" 说明 "), parent);
  auto* l = new QVBoxLayout(box);
  note->setWordWrap(true);
  note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  l->addWidget(note);
  return box;
}

WizardKindPage WizardFrame::addKindPage(const QString& title, const QString& description,
                                         std::function<void()> chosen) {
  auto* page = new QWidget;
  auto* list = new QListWidget(page);
  list->setObjectName(QStringLiteral("ListBoxFile"));
  auto* note = new QLabel(page);
  note->setObjectName(QStringLiteral("LabelRead"));
  auto* l = new QVBoxLayout(page);
  l->addWidget(list, 1);
  l->addWidget(WizardNoteBox(note, page), 1);
  // The callback is moved into the lambda and the row number is dropped, so chosen reads the list
  // itself.
  connect(list, &QListWidget::currentRowChanged, this, [chosen = std::move(chosen)] { chosen(); });
  addPage(page, title, description);
  return {list, note};
}

WizardRunPage MakeWizardRunPage(const QString& buttonText, const QString& buttonName) {
  auto* page = new QWidget;
  auto* finish = new QLabel(page);
  finish->setObjectName(QStringLiteral("LabelFinish"));
  finish->setWordWrap(true);
  auto* gauge = new QProgressBar(page);
  gauge->setObjectName(QStringLiteral("GaugeF"));
  gauge->setValue(0);
  auto* button = new QPushButton(buttonText, page);
  button->setObjectName(buttonName);
  button->hide();
  auto* l = new QVBoxLayout(page);
  l->addStretch();
  l->addWidget(finish);
  l->addWidget(gauge);
  l->addWidget(button, 0, Qt::AlignLeft);
  // Stretch 1 above and 2 below places the text and gauge about a third of the way down the page.
  l->addStretch(2);
  // The page has no parent until it is added to the stack, which then owns it.
  return {page, finish, gauge, button};
}

}  // namespace vm
