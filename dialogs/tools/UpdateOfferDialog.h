#pragma once
// "更新提示": tells the user a newer version exists, with its version, build
// and release notes, and offers the updater or the update page. Opened
// modally by the update check, which fills the four fields first; it frees
// itself when closed.

#include "dialogs/common/BaseForm.h"

#include <QPointer>
#include <QStringList>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace vm {

// The memo's lines: "Ver a.b.c.d Build <build>" from the version's first
// four characters (a missing one leaves its place empty), a line of "-" ten
// longer, then the notes cut at every backslash-n pair (an empty last piece
// included; empty notes add nothing).
QStringList UpgradeMemoLines(const QString& version, const QString& build, const QString& notes);

class UpdateOfferDialog : public BaseForm {
  Q_OBJECT
 public:
  explicit UpdateOfferDialog(QWidget* parent = nullptr);

  QString FUpNotes;
  QString FVersion;
  QString FBuild;
  QString FUpURL;

  QPlainTextEdit* Memo;
  QCheckBox* chkNohit;
  QPushButton* btndownload;
  QPushButton* Button1;
  QPushButton* btnHelp;
  QPushButton* btnCancal;

  void chkNohitClick();
  void btndownloadClick();
  void Button1Click();
  void btnHelpClick();

 protected:
  void FormShow() override;
  void FormDestroy() override;
};

// The open notice, if any (cleared when it is freed).
extern QPointer<UpdateOfferDialog> Fupgrade;

}  // namespace vm
