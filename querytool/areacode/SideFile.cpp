#include "querytool/areacode/SideFile.h"

#include "platform/database/LiveDatabaseFiles.h"
#include "platform/database/SqliteFileLocks.h"
#include "platform/files/AppPaths.h"
#include "platform/files/IniFile.h"

#include <QAtomicInteger>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

namespace vm {

namespace {

QString folderOrDefault(const QString& programFolder) {
  return programFolder.isEmpty() ? ProgramFolder() : programFolder;
}

// Unique per object; the thread is part of the name because a Qt connection
// belongs to the thread that made it.
QString newConnectionName() {
  static QAtomicInteger<quint64> counter;
  return QStringLiteral("vm_sidefile_%1_%2")
      .arg(reinterpret_cast<quintptr>(QThread::currentThread()), 0, 16)
      .arg(counter.fetchAndAddRelaxed(1));
}

}  // namespace

QString SideFileRelativePath(SideFileKind kind) {
  return kind == SideFileKind::City ? QStringLiteral("dat/city.dat") : QStringLiteral("dat/mob.dat");
}

QString SideFilePath(SideFileKind kind, const QString& programFolder) {
  return JoinPath(folderOrDefault(programFolder), SideFileRelativePath(kind));
}

bool SideFileExists(SideFileKind kind, const QString& programFolder) {
  return QFileInfo(SideFilePath(kind, programFolder)).isFile();
}

QString SideFilePassword(const QString& programFolder) {
  const IniFile config(JoinPath(folderOrDefault(programFolder), QStringLiteral("Config.ini")));
  return config.readString(QStringLiteral("SideFiles"), QStringLiteral("Password"),
                           QString::fromLatin1(kDefaultSideFilePassword));
}

int SideFileRows::column(const QString& name) const {
  for (int i = 0; i < columns.size(); ++i)
    if (columns[i].compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

QVariant SideFileRows::value(int row, const QString& name) const {
  const int c = column(name);
  if (c < 0 || row < 0 || row >= rows.size()) return {};
  return rows[row].value(c);
}

SideFile::SideFile(const QString& path) : m_path(path) {}

SideFile::~SideFile() { close(); }

void SideFile::open(const QString& password) {
  close();
  if (!QFileInfo(m_path).isFile()) {
    throw DbError(QStringLiteral("找不到文件“%1”。").arg(QDir::toNativeSeparators(m_path)), QString());
  }
  m_connectionName = newConnectionName();
  InstallSqliteFileLocks();
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(m_path);
    // Read-only: no journal, no write lock, nothing that could keep another
    // program from the file. The busy time-out covers a writer's commit.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
      const QString message = db.lastError().text();
      db = QSqlDatabase();
      QSqlDatabase::removeDatabase(m_connectionName);
      m_connectionName.clear();
      throw DbError(message, QString());
    }
  }
  RegisterLiveDatabaseFile(m_path);
  m_open = true;
  try {
    checkPassword(password);
  } catch (...) {  // any failure of the check leaves the file closed, then goes on to the caller
    close();
    throw;
  }
}

void SideFile::close() {
  if (m_connectionName.isEmpty()) return;
  {
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (db.isValid()) db.close();
  }
  QSqlDatabase::removeDatabase(m_connectionName);
  m_connectionName.clear();
  m_open = false;
  UnregisterLiveDatabaseFile(m_path);
}

// A locked file holds a salted SHA-256 of its password; the first read also
// tells a file that is not a database at all.
void SideFile::checkPassword(const QString& password) const {
  const SideFileRows lock =
      select(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'sidefile_lock'"));
  if (lock.rows.isEmpty()) return;
  const SideFileRows stored = select(QStringLiteral("SELECT salt, hash FROM sidefile_lock"));
  const QString salt = stored.value(0, QStringLiteral("salt")).toString();
  const QByteArray expected = stored.value(0, QStringLiteral("hash")).toString().toLatin1().toLower();
  const QByteArray actual = QCryptographicHash::hash((salt + password).toUtf8(), QCryptographicHash::Sha256).toHex();
  if (stored.rows.isEmpty() || actual != expected) {
    throw DbError(QStringLiteral("不是有效的密码。"), QString());
  }
}

SideFileRows SideFile::select(const QString& sql, const QVariantList& params) const {
  if (!m_open) throw DbError(QStringLiteral("数据库文件没有打开。"), sql);
  QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
  query.setForwardOnly(true);
  bool ok = query.prepare(sql);
  if (ok) {
    for (const QVariant& value : params) query.addBindValue(value);
    ok = query.exec();
  }
  if (!ok) throw DbError(query.lastError().text(), sql);
  SideFileRows result;
  const QSqlRecord record = query.record();
  for (int i = 0; i < record.count(); ++i) result.columns << record.fieldName(i);
  while (query.next()) {
    QVariantList row;
    row.reserve(result.columns.size());
    for (int i = 0; i < result.columns.size(); ++i) row << query.value(i);
    result.rows << row;
  }
  if (query.lastError().isValid()) throw DbError(query.lastError().text(), sql);
  query.finish();  // ends the read so no lock outlives the call
  return result;
}

}  // namespace vm
