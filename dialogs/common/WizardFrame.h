#pragma once
// The frame of the step-by-step wizards (import, export): a white header
// with the page's title, description and "第%d步/共%d步" over a gradient
// strip, the pages in a stack, and the button bar "上一步(&B)",
// "下一步(&N)", "关闭(&C)" (the default button), "帮助(&H)".
//
// A wizard adds its pages with their header texts and overrides
// CanLeavePage and ChangePage, which do the work of each step.

#include <QDialog>
#include <QStringList>

#include <atomic>

#include <functional>

class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace vm {

// The form's texts break lines with "\r" alone too; labels need "\n".
QString WizardLines(QString text);

// The " 说明 " box around a page's note.
QGroupBox* WizardNoteBox(QLabel* note, QWidget* parent);

// The first page of a wizard: the kinds of file in a list (ListBoxFile)
// over the chosen kind's note (LabelRead).
struct WizardKindPage {
  QListWidget* list;
  QLabel* note;
};

// The last page: the run's text (LabelFinish) and gauge (GaugeF), and a
// button below them, hidden until a run has ended.
struct WizardRunPage {
  QWidget* page;
  QLabel* finish;
  QProgressBar* gauge;
  QPushButton* button;
};
WizardRunPage MakeWizardRunPage(const QString& buttonText, const QString& buttonName);

// The strip along the header's bottom edge: white to $DCCDC7, top to bottom.
class WizardGradient : public QWidget {
  Q_OBJECT
 public:
  explicit WizardGradient(QWidget* parent = nullptr);
  static constexpr int ToColor = 14470599;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class WizardFrame : public QDialog {
  Q_OBJECT
 public:
  explicit WizardFrame(QWidget* parent = nullptr);

  // Shows page Index: nothing when it does not exist or CanLeavePage
  // refuses; else the page, its header, ChangePage(old, Index) and the
  // buttons.
  void ShowPage(int Index);
  void UpdateButtons();
  int FPageIndex = 0;
  int FPageCount = 0;

  QWidget* pnlHeader;
  QLabel* Label1;  // page title
  QLabel* Label2;  // page description
  QLabel* Label3;  // "第%d步/共%d步"
  WizardGradient* PaintBox1;
  QStackedWidget* Notebook1;
  QFrame* Bevel1;
  QPushButton* btnBack;
  QPushButton* btnNext;
  QPushButton* btnExit;
  QPushButton* btnHelp;

  // Read by work running beside the window.
  std::atomic<bool> FStopRequested{false};
  // Whether a run is going on (btnExit's tag 1).
  bool running() const { return m_running; }

 protected:
  // Adds a page with its header texts; returns its index.
  int addPage(QWidget* page, const QString& title, const QString& description);
  // Adds the first page; `chosen` runs whenever the list's row changes.
  WizardKindPage addKindPage(const QString& title, const QString& description, std::function<void()> chosen);
  void ShowPageHeader(int Index);
  // Shows the first page (ChangePage(0, 0) does the wizard's start).
  void startWizard();

  virtual bool CanLeavePage(int FromPage, int ToPage);
  virtual void ChangePage(int FromPage, int ToPage);
  virtual void btnExitClick();
  virtual void btnHelpClick();
  // Escape while a run goes on asks like the stop button.
  void reject() override;

  // The buttons while a run goes on (stop, under `exitText`) or after it
  // (`exitText` closes, 上一步 goes back).
  void setRunning(bool on, const QString& exitText);
  void showFailure(const QString& message);

 private:
  bool m_running = false;
  QStringList m_titles;
  QStringList m_descriptions;
};

}  // namespace vm
