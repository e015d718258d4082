#include "platform/Database.h"

#include "platform/EngineFunctions.h"

#include <QAtomicInteger>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <sqlite3.h>

namespace vm {

namespace {

QString nextConnectionName() {
  static QAtomicInteger<quint64> counter;
  return QStringLiteral("vm-db-%1").arg(++counter);
}

QString driverFor(DbEngine engine) {
  switch (engine) {
    case DbEngine::SQLite:
      return QStringLiteral("QSQLITE");
    case DbEngine::PostgreSQL:
      return QStringLiteral("QPSQL");
    case DbEngine::SqlServer:
      return QStringLiteral("QODBC");
  }
  return {};
}

// Every connection attempt has a time-out, so a server that never answers
// cannot hang the caller; none given means 10 seconds.
int connectTimeout(const ConnectionSettings& s) { return s.connectTimeoutSeconds > 0 ? s.connectTimeoutSeconds : 10; }

// ODBC connection text for SQL Server through FreeTDS.
QString odbcConnectionText(const ConnectionSettings& s) {
  QString text = QStringLiteral("DRIVER={FreeTDS};SERVER=%1;DATABASE=%2;").arg(s.server, s.database);
  if (s.port > 0) text += QStringLiteral("PORT=%1;").arg(s.port);
  if (s.osLogin)
    text += QStringLiteral("Trusted_Connection=Yes;");
  else
    text += QStringLiteral("UID=%1;PWD={%2};").arg(s.user, QString(s.password).replace('}', QStringLiteral("}}")));
  text += QStringLiteral("LoginTimeout=%1;").arg(connectTimeout(s));
  return text;
}

// The session settings every PostgreSQL connection runs with, given at
// start-up so they hold before the first statement: Qt's driver decides at
// connect time whether bound texts need their backslashes doubled, and a
// later SET would leave it deciding for the old setting.
// standard_conforming_strings on: a backslash is an ordinary character in
// '...', so the doubled quotes of SqlQuote are the only escape (a legacy
// server default of off would let "\'" end a literal early).
constexpr char kPostgresSessionOptions[] = "options='-c standard_conforming_strings=on -c client_min_messages=warning'";

sqlite3_stmt* sqliteStatement(const QSqlQuery& q) {
  const QVariant h = q.result() ? q.result()->handle() : QVariant();
  if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3_stmt*") != 0) return nullptr;
  return *static_cast<sqlite3_stmt* const*>(h.constData());
}

}  // namespace

QVariantList ToEngineParams(const QVariantList& params, DbEngine engine) {
  QVariantList out;
  out.reserve(params.size());
  for (const QVariant& v : params) {
    if (v.typeId() == QMetaType::QString) {
      out << (v.isNull() ? v : QVariant(SqlSafeText(v.toString())));
      continue;
    }
    if (engine == DbEngine::SqlServer) {
      out << v;
      continue;
    }
    switch (v.typeId()) {
      case QMetaType::QDateTime:
        out << (v.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(SqlDateTimeText(v.toDateTime())));
        break;
      case QMetaType::QDate:
        out << (v.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(SqlDateText(v.toDate())));
        break;
      case QMetaType::Bool:
        out << QVariant(v.toBool() ? 1 : 0);
        break;
      default:
        out << v;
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
        options << QStringLiteral("connect_timeout=%1").arg(connectTimeout(settings));
        options << QString::fromLatin1(kPostgresSessionOptions);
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
    case DbEngine::PostgreSQL: {
      // Refuse a session where quoting would not hold (see
      // kPostgresSessionOptions): a server or pooler may drop start-up options.
      QSqlQuery q(handle());
      const QString show = QStringLiteral("SHOW standard_conforming_strings");
      if (!q.exec(show)) throw DbError(q.lastError().text(), show);
      if (!q.next() || q.value(0).toString() != QLatin1String("on"))
        throw DbError(QStringLiteral("无法为 PostgreSQL 连接开启 standard_conforming_strings，"
                                     "为避免数据被错误解释，不使用此连接。"),
                      show);
      // A grid wants its first rows at once. Over a large table the planner
      // compiles the whole plan first (20-40 ms at a million customers for
      // a screen of 40 rows read in under a millisecond), which pays off
      // only for long analytic statements. A server older than JIT (before
      // 11) refuses the setting: nothing to turn off there.
      q.exec(QStringLiteral("SET jit = off"));
      break;
    }
    case DbEngine::SqlServer:
      break;
  }
}

QString Database::translate(const QString& sql) const {
  for (const Translated& t : m_translated)
    if (!t.sql.isNull() && t.sql == sql) return t.text;
  Translated& slot = m_translated[m_nextTranslated++ % m_translated.size()];
  slot.text = TranslateSql(sql, m_settings.engine);
  slot.sql = sql;
  return slot.text;
}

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

QVariant Database::firstValue(const QString& sql, const QVariantList& params) {
  QSqlQuery q(handle());
  q.setForwardOnly(true);
  RunTranslated(q, translate(sql), params, m_settings.engine);
  return q.next() ? q.value(0) : QVariant();
}

QVariant Database::insertReturningKey(const QString& sql, const QVariantList& params, const QString& keyColumn) {
  switch (m_settings.engine) {
    case DbEngine::SQLite:
      execute(sql, params);
      return firstValue(QStringLiteral("SELECT last_insert_rowid()"));
    case DbEngine::PostgreSQL:
      return firstValue(sql + QStringLiteral(" RETURNING ") + keyColumn, params);
    case DbEngine::SqlServer:
      return firstValue(QStringLiteral("SET NOCOUNT ON; ") + sql + QStringLiteral("; SELECT SCOPE_IDENTITY()"), params);
  }
  return {};
}

Database::ResultReading Database::resultReading() const {
  switch (m_settings.engine) {
    case DbEngine::SQLite:
      return ResultReading::Streamed;
    case DbEngine::PostgreSQL:
      return ResultReading::Buffered;
    case DbEngine::SqlServer:
      return ResultReading::ReadAtOnce;
  }
  return ResultReading::Streamed;
}

int Database::countRows(const QString& sql) {
  if (m_settings.engine != DbEngine::SQLite) return -1;
  QString inner = translate(sql).trimmed();
  while (inner.endsWith(';')) inner.chop(1);
  QSqlQuery count(handle());
  if (!count.exec(QStringLiteral("SELECT count(*) FROM (%1) vm_count").arg(inner)) || !count.next()) return -1;
  return count.value(0).toInt();
}

// The declared type of the column tells SQLite's dates; its integers are
// given as int, as the other engines give integer and flag columns.
Database::ColumnKind Database::SqliteColumnKind(const QString& declaredType) {
  const QString decl = declaredType.toUpper();
  if (decl.contains(QLatin1String("DATETIME")) || decl.contains(QLatin1String("TIMESTAMP")))
    return ColumnKind::DateTimeText;
  if (decl == QLatin1String("DATE")) return ColumnKind::DateText;
  if (decl == QLatin1String("INTEGER") || decl == QLatin1String("INT")) return ColumnKind::Integer;
  return ColumnKind::Plain;
}

std::vector<Database::ColumnKind> Database::columnKinds(const QSqlQuery& result) const {
  const QSqlRecord record = result.record();
  const int n = record.count();
  std::vector<ColumnKind> kinds(n, ColumnKind::Plain);
  sqlite3_stmt* stmt = m_settings.engine == DbEngine::SQLite ? sqliteStatement(result) : nullptr;
  for (int i = 0; i < n; ++i) {
    if (stmt) kinds[i] = SqliteColumnKind(QString::fromUtf8(sqlite3_column_decltype(stmt, i)));
    if (record.field(i).metaType().id() == QMetaType::Bool) kinds[i] = ColumnKind::Integer;  // SQL Server's bit flags
  }
  return kinds;
}

void Database::ensureEngineObjects() {
  if (m_settings.engine != DbEngine::PostgreSQL) return;  // SQLite's are registered at open
  QString error;
  if (!InstallPostgresFunctions(handle(), &error))
    throw DbError(error, QStringLiteral("CREATE EXTENSION citext / CREATE FUNCTION"));
}

QStringList Database::tableNames() const { return handle().tables(QSql::Tables); }

bool Database::hasTable(const QString& name) const { return tableNames().contains(name, Qt::CaseInsensitive); }

QStringList Database::indexNames() {
  QString sql;
  switch (m_settings.engine) {
    case DbEngine::SQLite:
      sql = QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'");
      break;
    case DbEngine::PostgreSQL:
      sql = QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = current_schema()");
      break;
    case DbEngine::SqlServer:
      sql = QStringLiteral("SELECT name FROM sys.indexes WHERE name IS NOT NULL");
      break;
  }
  QSqlQuery q(handle());
  q.setForwardOnly(true);
  if (!q.exec(sql)) throw DbError(q.lastError().text(), sql);
  QStringList names;
  while (q.next()) names << q.value(0).toString();
  return names;
}

void Database::beginTransaction() {
  if (m_settings.engine == DbEngine::SQLite) {
    // A transaction that reads first and writes later cannot take the write
    // lock once another connection holds it: SQLite fails it at once instead
    // of waiting the busy time-out. Starting as a writer waits its turn.
    QSqlQuery q(handle());
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
      throw DbError(q.lastError().text(), QStringLiteral("BEGIN IMMEDIATE"));
  } else if (!handle().transaction()) {
    throw DbError(handle().lastError().text(), QStringLiteral("BEGIN"));
  }
  m_inTransaction = true;
}
void Database::commit() {
  if (!handle().commit()) throw DbError(handle().lastError().text(), QStringLiteral("COMMIT"));
  m_inTransaction = false;
}
void Database::rollback() {
  handle().rollback();
  m_inTransaction = false;
}

}  // namespace vm
