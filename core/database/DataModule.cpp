#include "core/database/DataModule.h"

#include "core/app/AppState.h"
#include "core/app/TempFiles.h"
#include "core/database/DatabaseSettings.h"
#include "core/users/PasswordScramble.h"
#include "platform/files/AppPaths.h"
#include "platform/system/Prompt.h"
#include "platform/system/Shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSqlQuery>
#include <QThread>

namespace vm {

std::function<void()> OpenConnectionWizard;

namespace {

void openWizard() {
  if (OpenConnectionWizard) {
    OpenConnectionWizard();
    return;
  }
  AskUser(QStringLiteral("请在程序目录的 dbset.ini 中填写数据库连接设置后重新启动程序。"), QStringLiteral("提示"),
          PromptIcon::Information);
}

}  // namespace

void AskAboutDamagedDbSettings(const QString& path) {
  const PromptButton answer = AskUser(
      QStringLiteral("数据库配置文件 %1 已损坏（内容为空或没有数据库连接设置），无法读出要连接的数据库。\r\n\r\n"
                     "选择“是”则重新配置数据库连接，选择“否”则退出。")
          .arg(QDir::toNativeSeparators(path)),
      QStringLiteral("提示"), PromptIcon::Warning, PromptYes | PromptNo);
  if (answer == PromptYes) openWizard();
}

QStringList MissingProgramTables(const Database& conn) {
  static const char* const kInstalled[] = {"CLIENTINFO",  "CLIENTMAIN", "CONTACT", "CLASS",
                                           "CLASSRECORD", "VIEWCFG",    "XLOG"};
  QStringList missing;
  for (const char* name : kInstalled)
    if (!conn.hasTable(QString::fromLatin1(name))) missing << QString::fromLatin1(name);
  return missing;
}

void StartDatabaseInstaller() {
  if (FindProgram(QStringLiteral("Initdb.exe")).isEmpty() || !StartProgram(QStringLiteral("Initdb.exe"))) {
    AskUser(QStringLiteral("程序文件不存在！"), QStringLiteral("提示"), PromptIcon::Warning);
  }
}

DataModule::DataModule(QObject* parent) : QObject(parent) {
  const auto make = [this](const QString& sql, const QString& uniqueTable = {}, const QStringList& keys = {}) {
    auto* d = new Dataset(this);
    d->setSql(sql);
    if (!uniqueTable.isEmpty()) d->setUniqueTable(uniqueTable, keys);
    return d;
  };
  QryViewClient = make({}, QStringLiteral("CLIENTINFO"), {QStringLiteral("ClientID")});
  QryContact = make({}, QStringLiteral("CONTACT"), {QStringLiteral("ContactID")});
  QrySet = make(QStringLiteral("SELECT * FROM CFIELDNAME"));
  QryPrint = make(QStringLiteral("SELECT * FROM CLIENTINFO"));
  QryBirthdayRemind = make({});
  QryContactRemind = make({});
  QryComDayRemind = make({});
  QryDayContact = make({});
  qrycnBirthday = make({}, QStringLiteral("CLIENTINFO"), {QStringLiteral("ClientID")});
  qrylog = make({});
  qryAttach = make({});
  qryEmployee = make({}, QStringLiteral("Employee"), {QStringLiteral("ID")});
  qryRightUser = make({}, QStringLiteral("RightUser"), {QStringLiteral("UserID")});
  qryRightQuery = make({});
  qrySelect = make({});
}

DataModule::~DataModule() {
  Database::SetLostListener({});
  // The queries go before the connection they run on.
  for (Dataset* d : findChildren<Dataset*>(Qt::FindDirectChildrenOnly)) delete d;
}

void DataModule::bindQueries() {
  for (Dataset* d : findChildren<Dataset*>(Qt::FindDirectChildrenOnly)) d->setDatabase(ADOCM.get());
  watchConnection();
}

void DataModule::attach(std::unique_ptr<Database> connection) {
  ADOCM = std::move(connection);
  DbConnected = ADOCM != nullptr;
  bindQueries();
}

void DataModule::watchConnection() {
  m_probeTimer.stop();
  if (!ADOCM) return;
  m_probeTimer.setInterval(ProbeIntervalMs);
  connect(&m_probeTimer, &QTimer::timeout, this, &DataModule::probe, Qt::UniqueConnection);
  QPointer<DataModule> self(this);
  // Told on the thread that found it (work beside the window may run on
  // this connection): the data module takes it on its own thread.
  ADOCM->setStateHandler([self](bool lost, const QString& words) {
    if (!self) return;
    QMetaObject::invokeMethod(
        self.data(),
        [self, lost, words] {
          if (self) self->connectionStateChanged(lost, words);
        },
        QThread::currentThread() == self->thread() ? Qt::DirectConnection : Qt::QueuedConnection);
  });
  // Another connection of the program (a read beside the window, a count,
  // an export) found the server gone: the shared one is looked at at once,
  // so the status pane follows and the next command logs in again first.
  Database::SetLostListener([self](const Database& lost) {
    if (!self) return;
    const Database* shared = self->ADOCM.get();
    if (&lost == shared) return;
    QMetaObject::invokeMethod(
        self.data(),
        [self] {
          if (self) self->checkShared();
        },
        Qt::QueuedConnection);
  });
}

void DataModule::connectionStateChanged(bool lost, const QString& words) {
  if (lost) {
    // A session ended while the server runs (a restart already over, an
    // administrator) is logged in again at once.
    m_probeTimer.start();
    QTimer::singleShot(0, this, &DataModule::probe);
    emit connectionLost(words);
  } else {
    m_probeTimer.stop();
    emit connectionRestored();
  }
}

void DataModule::checkShared() {
  if (!ADOCM || ADOCM->isLost() || ADOCM->engine() == DbEngine::SQLite) return;
  try {
    // A statement on the shared connection: one the server ended fails at
    // once and is marked lost (the state handler tells the window); on a
    // server that stopped answering it is given up at the silent limit.
    QSqlQuery probe(ADOCM->handle());
    if (!ADOCM->exec(probe, QStringLiteral("SELECT 1"))) ADOCM->failureMessage(probe.lastError());
  } catch (const ServerBusy&) {
    // The window waits on it right now: that wait finds out; look again after.
    QTimer::singleShot(100, this, &DataModule::checkShared);
  }
}

bool DataModule::Reconnect(QString* error) {
  if (!ADOCM) return false;
  if (!ADOCM->isLost()) return true;
  return ADOCM->reopen(error);
}

void DataModule::probe() {
  if (!ConnectionLost() || m_probing) return;
  // The log-in is tried on a thread of its own, so a server that does not
  // answer holds no window; only a server that answered is logged in to
  // again here, which is quick.
  m_probing = true;
  const ConnectionSettings settings = ADOCM->settings();
  QPointer<DataModule> self(this);
  QThread* attempt = QThread::create([self, settings] {
    const bool answers = Database::open(settings) != nullptr;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, answers] {
          if (!self) return;
          self->m_probing = false;
          ++self->m_probesEnded;
          if (answers && self->ConnectionLost()) self->Reconnect();
        },
        Qt::QueuedConnection);
  });
  connect(attempt, &QThread::finished, attempt, &QObject::deleteLater);
  attempt->start();
}

void DataModule::DataModuleCreate() {
  DbConnected = true;
  AppFolder = ProgramFolder();
  QDir::setCurrent(AppFolder);
  // Copies of attachments opened for viewing live here.
  TempFolder = GetTempFolder();

  const QString settingsPath = DbSettingsPath(AppFolder);
  if (!QFileInfo::exists(settingsPath)) {
    DbConnected = false;
    const PromptButton answer = AskUser(
        QStringLiteral("没有找到数据库配置文件,如果是首次运行,请选择\r\n\r\n“是”则安装数据库。 “否”则配置数据库。"),
        QStringLiteral("提示"), PromptIcon::Question, PromptYes | PromptNo | PromptCancel);
    if (answer == PromptYes)
      StartDatabaseInstaller();
    else if (answer == PromptNo)
      openWizard();
    return;
  }

  if (DbSettingsDamaged(settingsPath)) {
    DbConnected = false;
    AskAboutDamagedDbSettings(settingsPath);
    return;
  }

  ConnectionSettings settings;
  try {
    settings = ToConnectionSettings(ReadDbSettings(settingsPath), AppFolder);
  } catch (const PasswordFormatError&) {
    DbConnected = false;
    AskUser(QStringLiteral("数据库配置文件中的密码格式不正确，请重新配置数据库连接。"), QStringLiteral("错误"),
            PromptIcon::Critical);
    return;
  }

  ADOCM.reset();
  QString error;
  const bool fileMissing = settings.engine == DbEngine::SQLite && !QFileInfo::exists(settings.database);
  if (fileMissing) {
    error = QStringLiteral("database file missing");  // never create an empty database by accident
  } else {
    ADOCM = Database::open(settings, &error);
  }
  // A database that is not this program's (or not installed yet) is left
  // untouched: start-up would otherwise add tables to it and then fail
  // with the engine's words.
  QStringList missing;
  if (ADOCM) missing = MissingProgramTables(*ADOCM);
  if (!missing.isEmpty()) ADOCM.reset();
  bindQueries();
  if (!ADOCM) {
    DbConnected = false;
    const QString choices =
        QStringLiteral("选择\"是\"则打开内部数据库配置。选择\"否\"则打开数据库文件安装向导,选择\"取消\"则退出。");
    const QString text =
        fileMissing
            ? QStringLiteral("数据库文件“%1”不存在，程序将自动退出。请检查数据库配置中的文件位置，或安装数据库文件。")
                  .arg(QDir::toNativeSeparators(settings.database))
        : missing.isEmpty()
            ? QStringLiteral("数据库连接错误，程序将自动退出。请检查您的数据库服务是否开启或检查数据库配置是否正确。")
            : QStringLiteral(
                  "数据库“%1”中没有本程序的数据表（缺少 %2），它不是本程序的数据库，或者还没有安装。"
                  "程序将自动退出。")
                  .arg(settings.engine == DbEngine::SQLite ? QDir::toNativeSeparators(settings.database)
                                                           : settings.database,
                       missing.join(QStringLiteral("、")));
    const PromptButton answer = AskUser(text + QStringLiteral("\r\n\r\n") + choices, QStringLiteral("提示"),
                                        PromptIcon::Information, PromptYes | PromptNo | PromptCancel);
    if (answer == PromptYes)
      openWizard();
    else if (answer == PromptNo)
      StartDatabaseInstaller();
  }
}

}  // namespace vm
