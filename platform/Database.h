#pragma once
// The database layer: one connection to SQLite, PostgreSQL or SQL Server.
// Statements are written in the SQL Server dialect and pass through
// TranslateSql on their way to the engine, so nothing above this layer knows
// which engine runs.

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <stdexcept>

namespace vm {

enum class DbEngine { SQLite, PostgreSQL, SqlServer };

struct ConnectionSettings {
  DbEngine engine = DbEngine::SQLite;
  QString server;    // host name or address (PostgreSQL, SQL Server)
  int port = 0;      // 0: the engine's default
  QString database;  // SQLite: the file; others: the database name
  QString user;
  QString password;
  bool osLogin = false;            // log in as the operating-system user
  int connectTimeoutSeconds = 10;  // 0: the driver's default
};

// A failed statement. what() is the engine's message (UTF-8).
class DbError : public std::runtime_error {
 public:
  DbError(const QString& message, const QString& sql);
  QString message() const { return m_message; }
  QString sql() const { return m_sql; }

 private:
  QString m_message;
  QString m_sql;
};

class Database {
 public:
  // Opens a connection for the calling thread. Returns null and sets *error
  // when the engine cannot be reached.
  static std::unique_ptr<Database> open(const ConnectionSettings& settings, QString* error = nullptr);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // A new connection with the same settings. Call it on the thread that will
  // use the copy (a Qt connection belongs to the thread that made it).
  std::unique_ptr<Database> clone(QString* error = nullptr) const;

  DbEngine engine() const { return m_settings.engine; }
  const ConnectionSettings& settings() const { return m_settings; }
  QSqlDatabase handle() const;
  QString connectionName() const { return m_name; }

  // Runs one statement. Throws DbError on failure. A statement that has no
  // meaning on this engine (see TranslateSql) succeeds without running.
  void execute(const QString& sql, const QVariantList& params = {});
  // Rows changed by the last execute().
  int rowsAffected() const { return m_rowsAffected; }

  // User tables of the database, as the engine spells them.
  QStringList tableNames() const;
  bool hasTable(const QString& name) const;  // case-insensitive

  void beginTransaction();
  void commit();
  void rollback();

  QString translate(const QString& sql) const;

 private:
  Database(const ConnectionSettings& settings, const QString& name);
  void prepareSession();

  ConnectionSettings m_settings;
  QString m_name;
  int m_rowsAffected = 0;
};

// A value for a text literal of a composed statement: single quotes doubled,
// so no value can end the literal early. The caller writes the quotes around
// it, as the statement patterns do ('%s').
QString SqlQuote(const QString& value);

// The SQL Server statement turned into the given engine's dialect. Returns
// an empty text for a statement the engine need not run (SQLite cannot
// change a column's type and does not need to).
QString TranslateSql(const QString& sql, DbEngine engine);

// Parameters as the engine stores them (SQLite keeps dates as text and
// flags as integers).
QVariantList ToEngineParams(const QVariantList& params, DbEngine engine);

// Runs an already translated statement on `query`, binding `params` to its
// '?' marks. Throws DbError.
void RunTranslated(QSqlQuery& query, const QString& text, const QVariantList& params, DbEngine engine);

// Text form of dates and times for statements and the SQLite store.
QString SqlDateTimeText(const QDateTime& value);
QString SqlDateText(const QDate& value);

}  // namespace vm
