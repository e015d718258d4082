#pragma once
// The connection wizard: the user picks the database engine, names the
// server, the database and the login, tests them and saves them to
// dbset.ini. The new settings take effect at the next start.

#include "dialogs/common/WizardForm.h"
#include "platform/database/Database.h"

#include <QLabel>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace vm {

// A label that acts as a link.
class ClickableLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

class DatabaseSetupWizard : public WizardForm {
  Q_OBJECT
 public:
  explicit DatabaseSetupWizard(QWidget* parent = nullptr);

  DbEngine selectedEngine() const;
  void setEngine(DbEngine engine);
  int pageNumber() const { return m_page; }

  // The engine of the settings being edited (new in this port).
  QComboBox* cboxEngine;
  QLabel* img1;
  QStackedWidget* pgc1;
  QWidget* ts1;
  QWidget* ts2;
  QWidget* ts4;
  QLabel* lbl3;
  QLabel* lbl4;
  QGroupBox* grp1;
  QPlainTextEdit* mmoinfo;
  QComboBox* cboxSer;
  ClickableLabel* lbl10;
  QLineEdit* edtdbname;
  QLabel* lbl13;
  QRadioButton* rbwin;
  QRadioButton* rbsql;
  QLineEdit* edtname;
  QLineEdit* edtpass;
  QPushButton* btn4;
  QLabel* lbl9;
  QCheckBox* chkNext;
  QPushButton* btnPre;
  QPushButton* btnNext;
  QPushButton* btnclose;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  void btnNextClick();
  void btnPreClick();
  void btncloseClick();
  void lbl10Click();
  void btn4Click();
  void ShowPage(int n);
  bool SaveSettings();
  bool ShowSettings(QPlainTextEdit* memo);
  void engineChanged();

  QWidget* buildWelcomePage();
  QWidget* buildConnectionPage();
  QWidget* buildFinishPage();

  int m_page = 1;
  bool m_shown = false;
  QList<QWidget*> m_serverOnly;  // controls that mean nothing for the embedded database
};

// The wizard while it is open (its openers create it into this).
extern DatabaseSetupWizard* Fdbset;

// Creates the wizard into Fdbset, shows it modally and frees it.
void ShowConnectionWizard(QWidget* owner = nullptr);
// Makes start-up and the data module open the wizard (OpenConnectionWizard).
void RegisterConnectionWizard();

// Servers the wizard has saved before, most recent first, kept in dbset.ini
// [Servers]; the server list offers them and the local host.
QStringList RememberedServers(const QString& programFolder);
void RememberServer(const QString& programFolder, const QString& server);
QStringList ServerChoices(const QString& programFolder);

}  // namespace vm
