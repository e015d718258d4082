#include "platform/Database.h"

#include "platform/EngineFunctions.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

namespace vm {

namespace {

QString nextConnectionName() {
  static QAtomicInteger<quint64> counter;
  return QStringLiteral("vm-db-%1").arg(++counter);
}

QString driverFor(DbEngine engine) {
  switch (engine) {
    case DbEngine::SQLite: return QStringLiteral("QSQLITE");
    case DbEngine::PostgreSQL: return QStringLiteral("QPSQL");
    case DbEngine::SqlServer: return QStringLiteral("QODBC");
  }
  return {};
}

// ODBC connection text for SQL Server through FreeTDS.
QString odbcConnectionText(const ConnectionSettings& s) {
  QString text = QStringLiteral("DRIVER={FreeTDS};SERVER=%1;DATABASE=%2;").arg(s.server, s.database);
  if (s.port > 0) text += QStringLiteral("PORT=%1;").arg(s.port);
  if (s.osLogin) text += QStringLiteral("Trusted_Connection=Yes;");
  else text += QStringLiteral("UID=%1;PWD={%2};").arg(s.user, QString(s.password).replace('}', QStringLiteral("}}")));
  if (s.connectTimeoutSeconds > 0) text += QStringLiteral("LoginTimeout=%1;").arg(s.connectTimeoutSeconds);
  return text;
}

}  // namespace

QVariantList ToEngineParams(const QVariantList& params, DbEngine engine) {
  if (engine == DbEngine::SqlServer) return params;
  QVariantList out;
  out.reserve(params.size());
  for (const QVariant& v : params) {
    switch (v.typeId()) {
      case QMetaType::QDateTime: out << (v.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(SqlDateTimeText(v.toDateTime()))); break;
      case QMetaType::QDate: out << (v.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(SqlDateText(v.toDate()))); break;
      case QMetaType::Bool: out << QVariant(v.toBool() ? 1 : 0); break;
      default: out << v;
    }
  }
  return out;
}

DbError::DbError(const QString& message, const QString& sql)
    : std::runtime_error(message.toStdString()), m_message(message), m_sql(sql) {}

Database::Database(const ConnectionSettings& settings, const QString& name) : m_settings(settings), m_name(name) {}

Database::~Database() {
  {
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (db.isOpen()) db.close();
  }
  QSqlDatabase::removeDatabase(m_name);
}

std::unique_ptr<Database> Database::open(const ConnectionSettings& settings, QString* error) {
  const QString name = nextConnectionName();
  std::unique_ptr<Database> result(new Database(settings, name));
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(driverFor(settings.engine), name);
    QStringList options;
    switch (settings.engine) {
      case DbEngine::SQLite:
        db.setDatabaseName(settings.database);
        options << QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000");
        break;
      case DbEngine::PostgreSQL:
        db.setHostName(settings.server);
        if (settings.port > 0) db.setPort(settings.port);
        db.setDatabaseName(settings.database);
        if (!settings.osLogin) {
          db.setUserName(settings.user);
          db.setPassword(settings.password);
        }
        if (settings.connectTimeoutSeconds > 0) options << QStringLiteral("connect_timeout=%1").arg(settings.connectTimeoutSeconds);
        break;
      case DbEngine::SqlServer:
        db.setDatabaseName(odbcConnectionText(settings));
        break;
    }
    db.setConnectOptions(options.join(';'));
    if (!db.open()) {
      if (error) *error = db.lastError().text();
      return nullptr;
    }
  }
  try {
    result->prepareSession();
  } catch (const DbError& e) {
    if (error) *error = e.message();
    return nullptr;
  }
  return result;
}

std::unique_ptr<Database> Database::clone(QString* error) const { return open(m_settings, error); }

QSqlDatabase Database::handle() const { return QSqlDatabase::database(m_name, false); }

void Database::prepareSession() {
  switch (m_settings.engine) {
    case DbEngine::SQLite:
      execute(QStringLiteral("PRAGMA journal_mode=WAL"));
      execute(QStringLiteral("PRAGMA synchronous=NORMAL"));
      RegisterSqliteFunctions(handle());
      break;
    case DbEngine::PostgreSQL:
      execute(QStringLiteral("SET client_min_messages TO warning"));
      EnsurePostgresFunctions(*this);
      break;
    case DbEngine::SqlServer: break;
  }
}

QString Database::translate(const QString& sql) const { return TranslateSql(sql, m_settings.engine); }

void Database::execute(const QString& sql, const QVariantList& params) {
  m_rowsAffected = 0;
  const QString text = translate(sql);
  if (text.trimmed().isEmpty()) return;
  QSqlQuery q(handle());
  RunTranslated(q, text, params, m_settings.engine);
  m_rowsAffected = q.numRowsAffected();
}

void RunTranslated(QSqlQuery& query, const QString& text, const QVariantList& params, DbEngine engine) {
  bool ok;
  if (params.isEmpty()) {
    ok = query.exec(text);
  } else {
    ok = query.prepare(text);
    if (ok) {
      for (const QVariant& v : ToEngineParams(params, engine)) query.addBindValue(v);
      ok = query.exec();
    }
  }
  if (!ok) throw DbError(query.lastError().text(), text);
}

QStringList Database::tableNames() const { return handle().tables(QSql::Tables); }

bool Database::hasTable(const QString& name) const {
  return tableNames().contains(name, Qt::CaseInsensitive);
}

void Database::beginTransaction() {
  if (m_settings.engine == DbEngine::SQLite) {
    // A transaction that reads first and writes later cannot take the write
    // lock once another connection holds it: SQLite fails it at once instead
    // of waiting the busy time-out. Starting as a writer waits its turn.
    QSqlQuery q(handle());
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) throw DbError(q.lastError().text(), QStringLiteral("BEGIN IMMEDIATE"));
    return;
  }
  if (!handle().transaction()) throw DbError(handle().lastError().text(), QStringLiteral("BEGIN"));
}
void Database::commit() {
  if (!handle().commit()) throw DbError(handle().lastError().text(), QStringLiteral("COMMIT"));
}
void Database::rollback() { handle().rollback(); }

QString SqlDateTimeText(const QDateTime& value) { return value.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); }
QString SqlDateText(const QDate& value) { return value.toString(QStringLiteral("yyyy-MM-dd")); }

}  // namespace vm
