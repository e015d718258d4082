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

class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace vm {

// The strip along the header's bottom edge: white to $DCCDC7, top to bottom.
class TWizardGradient : public QWidget {
  Q_OBJECT
 public:
  explicit TWizardGradient(QWidget* parent = nullptr);
  static constexpr int ToColor = 14470599;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class TWizardFrame : public QDialog {
  Q_OBJECT
 public:
  explicit TWizardFrame(QWidget* parent = nullptr);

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
  TWizardGradient* PaintBox1;
  QStackedWidget* Notebook1;
  QFrame* Bevel1;
  QPushButton* btnBack;
  QPushButton* btnNext;
  QPushButton* btnExit;
  QPushButton* btnHelp;

 protected:
  // Adds a page with its header texts; returns its index.
  int addPage(QWidget* page, const QString& title, const QString& description);
  void ShowPageHeader(int Index);
  // Shows the first page (ChangePage(0, 0) does the wizard's start).
  void startWizard();

  virtual bool CanLeavePage(int FromPage, int ToPage);
  virtual void ChangePage(int FromPage, int ToPage);
  virtual void btnExitClick();
  virtual void btnHelpClick();

 private:
  QStringList m_titles;
  QStringList m_descriptions;
};

}  // namespace vm
