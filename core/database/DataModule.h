#pragma once
// The data module: the one connection to the shared database (ADOCM) that
// every window uses, made when the program starts and kept for the run.

#include "platform/database/Database.h"
#include "platform/database/Dataset.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace vm {

class DataModule : public QObject {
  Q_OBJECT
 public:
  explicit DataModule(QObject* parent = nullptr);
  ~DataModule() override;

  // Fixes the process-wide folders, reads dbset.ini and connects. Results go
  // to DbConnected and ADOCM; on failure the user was asked what to do.
  void DataModuleCreate();

  // A data module around a connection made elsewhere (tools and tests).
  void attach(std::unique_ptr<Database> connection);

  // The shared connection is lost: a statement found its session gone
  // (the server restarted, the network dropped). Each statement then tries
  // to log in again (Database), and a probe looks for the server in the
  // background every ProbeIntervalMs and logs in again once it answers.
  bool ConnectionLost() const { return ADOCM && ADOCM->isLost(); }
  // Logs in again at once (the user asked, or the probe found the server).
  bool Reconnect(QString* error = nullptr);
  static constexpr int ProbeIntervalMs = 3000;
  // Background log-in attempts that have come back, found or not.
  int probesEnded() const { return m_probesEnded; }

  std::unique_ptr<Database> ADOCM;

  // The shared queries windows bind to. Edits through a joined query are
  // written to its one base table (its "Unique Table").
  Dataset* QryViewClient;      // customer grid and record editor -> CLIENTINFO
  Dataset* QryContact;         // contact records of the focused customer -> CONTACT
  Dataset* QrySet;             // field settings
  Dataset* QryPrint;           // the print query
  Dataset* QryBirthdayRemind;  // reminder window lists
  Dataset* QryContactRemind;
  Dataset* QryComDayRemind;
  Dataset* QryDayContact;
  Dataset* qrycnBirthday;  // -> CLIENTINFO
  Dataset* qrylog;         // operation-log viewer
  Dataset* qryAttach;      // attachments of the focused customer
  Dataset* qryEmployee;    // -> Employee
  Dataset* qryRightUser;   // -> RightUser
  Dataset* qryRightQuery;
  Dataset* qrySelect;  // the SMS window's list of all records

 signals:
  // On the GUI thread, as soon as a statement found the connection gone:
  // the server's words.
  void connectionLost(const QString& serverWords);
  void connectionRestored();

 private:
  void bindQueries();
  void watchConnection();
  void connectionStateChanged(bool lost, const QString& words);
  // Whether the shared connection still has its session.
  void checkShared();
  void probe();

  QTimer m_probeTimer;
  bool m_probing = false;  // a background log-in attempt is under way
  int m_probesEnded = 0;
};

// Opens the connection wizard modally. Set by the wizard's unit; until then
// the user is told to edit dbset.ini.
extern std::function<void()> OpenConnectionWizard;

// Starts the database installer from the program folder through the shell,
// or says "程序文件不存在！".
void StartDatabaseInstaller();

// dbset.ini is there but holds no settings (DbSettingsDamaged): says so and
// offers the connection wizard. A new database is not offered: the file
// named one, which may well hold the customers.
void AskAboutDamagedDbSettings(const QString& path);

// The tables the installer leaves that a database of this program always
// has; the names of those `conn` lacks.
QStringList MissingProgramTables(const Database& conn);

}  // namespace vm
