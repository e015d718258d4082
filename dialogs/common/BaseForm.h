#pragma once
// The base of the small administration windows and dialogs: one look (light
// grey background, Tahoma) and free-on-close. Openers keep a QPointer, so a
// modal window they free themselves after exec() is destroyed once.
//
// Descendants hook the four window events by overriding them and calling
// the base version first:
//   FormShow        each showing
//   FormCloseQuery  asked before a close; false keeps the window open
//   FormClose       the close went through; sets how (hide or free)
//   FormDestroy     the window is about to be freed
// A close by the title bar (closeEvent) and a modal ending (accept, reject,
// done) run the same sequence, once per showing. A modal window is freed
// only after exec() has returned, so its opener can still read its boxes.

#include <QDialog>

namespace vm {

class BaseForm : public QDialog {
  Q_OBJECT
 public:
  explicit BaseForm(QWidget* parent = nullptr);
  ~BaseForm() override;

  // Background colour 15790320 ($00F0F0F0).
  static QColor BackgroundColor();

  enum class CloseAction { Hide, Free };

  int exec() override;
  void done(int result) override;

 protected:
  virtual void FormShow() {}
  virtual bool FormCloseQuery() { return true; }
  // The base frees the window.
  virtual void FormClose(CloseAction& action) { action = CloseAction::Free; }
  virtual void FormDestroy() {}

  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // The close sequence; false when FormCloseQuery refused.
  bool runClose();
  bool m_closeRan = false;
  bool m_destroyRan = false;
  bool m_inExec = false;
  bool m_freeWanted = false;
};

}  // namespace vm
