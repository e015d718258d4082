#pragma once
// The database layer: one connection to SQLite, PostgreSQL or SQL Server.
// Statements are written in the SQL Server dialect and pass through
// TranslateSql on their way to the engine, so nothing above this layer knows
// which engine runs.
//
// Engine helpers (EngineFunctions) sit below this layer and never call back
// into it. Statement text helpers live in SqlText.h; it is included here so
// the many users of SqlQuote need no second include.

#include "platform/sql/SqlText.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vm {

class ServerLink;

struct ConnectionSettings {
  DbEngine engine = DbEngine::SQLite;
  QString server;    // host name or address (PostgreSQL, SQL Server)
  int port = 0;      // 0: the engine's default
  QString database;  // SQLite: the file; others: the database name
  QString user;
  QString password;
  bool osLogin = false;            // log in as the operating-system user
  int connectTimeoutSeconds = 10;  // 0 or less: 10 seconds
};

// How a server connection notices a dead link (PostgreSQL): TCP keepalives
// on an idle socket, and a limit on data sent and not acknowledged. A
// dropped port or a vanished server then ends in an error within seconds
// instead of TCP's minutes of back-off.
struct LinkCheck {
  int idleSeconds = 5;        // before the first keepalive
  int intervalSeconds = 2;    // between keepalives
  int count = 3;              // unanswered keepalives that end the link
  int userTimeoutMs = 10000;  // data sent and not acknowledged
};
LinkCheck ServerLinkCheck();
void SetServerLinkCheck(const LinkCheck& check);  // tests

// The message of a statement the user stopped.
inline constexpr char kStoppedMessage[] = "查询已停止";

// A failed statement. what() is the engine's message (UTF-8); code() the
// engine's own error code where it gave one (SQLSTATE on PostgreSQL, the
// result code on SQLite, the error number on SQL Server).
class DbError : public std::runtime_error {
 public:
  DbError(const QString& message, const QString& sql, const QString& code = {});
  QString message() const { return m_message; }
  QString sql() const { return m_sql; }
  QString code() const { return m_code; }
  // The engine gave the statement up because of other connections: a
  // deadlock, a busy or locked database, a lock wait that timed out. The
  // whole transaction is undone then and may be tried again.
  bool isConflict(DbEngine engine) const;

 private:
  QString m_message;
  QString m_sql;
  QString m_code;
};

// A statement the window's thread started while its connection was busy
// with one the window waits for (platform/database/ServerWait.h): a timer or a
// queued call that came meanwhile. Nothing was run; the last-resort
// handler lets it pass silently.
class ServerBusy : public DbError {
 public:
  ServerBusy();
};

class Database {
 public:
  // How values of a result column come from the engine: SQLite keeps dates
  // as text and gives its integers as 64-bit numbers; SQL Server's flags
  // come as booleans. Plain values are used as they are.
  enum class ColumnKind { Plain, DateText, DateTimeText, Integer };

  // How an open result is read on this engine.
  enum class ResultReading {
    // Rows come as they are read and the statement stays pending on the
    // connection until read to its end (SQLite).
    Streamed,
    // The whole result reaches the client at once; nothing stays pending
    // (PostgreSQL, with a scrollable query).
    Buffered,
    // A pending statement blocks every other one on the connection: read it
    // all at once (SQL Server without multiple active result sets).
    ReadAtOnce,
  };

  // Opens a connection for the calling thread. Returns null and sets *error
  // when the engine cannot be reached or the session cannot be set up
  // safely. Opening creates nothing in the database: see ensureEngineObjects.
  static std::unique_ptr<Database> open(const ConnectionSettings& settings, QString* error = nullptr);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // A new connection with the same settings. Call it on the thread that will
  // use the copy (a Qt connection belongs to the thread that made it).
  std::unique_ptr<Database> clone(QString* error = nullptr) const;

  // Whether another connection with the same settings sees this one's
  // data: not for a private in-memory SQLite database.
  bool copiesShareData() const;

  DbEngine engine() const { return m_settings.engine; }
  const ConnectionSettings& settings() const { return m_settings; }
  // The Qt connection, usable from the one thread that works on this
  // connection at the moment (see serverCall).
  QSqlDatabase handle() const;
  QString connectionName() const { return m_name; }

  // Runs `call`, a call into the engine on this connection that may wait
  // for the server, the way the calling thread waits for servers
  // (platform/database/ServerWait.h): on the window's thread beside its loop,
  // elsewhere in place, and on SQLite always in place. Returns true when
  // the user stopped it. On the window's thread while the connection is
  // busy with a call the window waits for, throws ServerBusy and runs
  // nothing.
  bool serverCall(const std::function<void()>& call) const;
  // QSqlQuery's calls through serverCall. A failure is read from the
  // query (failureMessage); a stopped statement fails as the engine's
  // cancel makes it fail.
  bool exec(QSqlQuery& query, const QString& text) const;
  bool exec(QSqlQuery& query) const;
  bool prepare(QSqlQuery& query, const QString& text) const;
  // The next row: in place where the engine has it already, else as any
  // other call that waits for the server.
  bool next(QSqlQuery& query) const;
  // Whether a statement started here now would meet ServerBusy: the
  // connection works for another thread on this (the window's) thread's
  // behalf.
  bool busyForThisThread() const;
  // The link the connection's calls are watched on (null for SQLite).
  std::shared_ptr<ServerLink> link() const { return m_link; }

  // While it lives, the connection works for another thread (a job run
  // beside the window on the window's connection): statements the
  // window's thread starts on it meanwhile fail with ServerBusy.
  class Lent {
   public:
    explicit Lent(Database& db);
    ~Lent();
    Lent(const Lent&) = delete;
    Lent& operator=(const Lent&) = delete;

   private:
    Database& m_db;
    bool m_was;
  };

  // Runs one statement. Throws DbError on failure. A statement that has no
  // meaning on this engine (see TranslateSql) succeeds without running.
  void execute(const QString& sql, const QVariantList& params = {});
  // Rows changed by the last execute().
  int rowsAffected() const { return m_rowsAffected; }

  // Runs an INSERT that leaves the key to the server (identity column
  // keyColumn) and returns the new key, or an invalid QVariant when the
  // engine gave none. Throws DbError.
  QVariant insertReturningKey(const QString& sql, const QVariantList& params, const QString& keyColumn);

  ResultReading resultReading() const;
  // The rows a SELECT returns, counted by the engine where that is cheaper
  // than reading them (SQLite, whose rows come one by one); -1 elsewhere or
  // when the count fails. `sql` is in the program's dialect.
  int countRows(const QString& sql);
  // The kind of each column of `result`, a statement run on this connection.
  std::vector<ColumnKind> columnKinds(const QSqlQuery& result) const;
  // The kind of an SQLite column from its declared type.
  static ColumnKind SqliteColumnKind(const QString& declaredType);

  // Creates what the program's statements need from the engine in this
  // database, where missing: on PostgreSQL the citext extension and the
  // helper functions (year, month, day, len, getdate); a function of the
  // same name the program did not create is left alone. Only for the
  // program's own database: the installer and the schema step call it,
  // outside a transaction. Throws DbError.
  void ensureEngineObjects();

  // User tables of the database, as the engine spells them.
  QStringList tableNames() const;
  bool hasTable(const QString& name) const;  // case-insensitive
  // Index names of the connection's own schema (on PostgreSQL index names
  // are per schema), as the engine spells them. Throws DbError.
  QStringList indexNames();

  void beginTransaction();
  void commit();
  void rollback();
  // Whether a transaction begun by beginTransaction() is open.
  bool inTransaction() const { return m_inTransaction; }

  // A table this connection alone sees, gone with the connection (a
  // temporary table), created when missing. `columns` is the column list in
  // the program's dialect. Returns the name statements use for it. Inside
  // a transaction that is undone, a table it created goes too: call it in
  // every transaction that uses the table. Throws DbError.
  QString ensureSessionTable(const QString& name, const QString& columns);

  // Takes the write locks of the rows of `table` that `condition` selects,
  // lowest `key` first, so commands that touch the same rows wait for each
  // other instead of deadlocking. Needs a transaction. An engine whose
  // writer holds the whole database (SQLite) needs nothing. Throws DbError.
  void lockRowsInKeyOrder(const QString& table, const QString& key, const QString& condition,
                          const QVariantList& params = {});

  // Told on this connection's thread each time it has taken row locks inside
  // a transaction (lockRowsInKeyOrder, a save's check of its row), before it
  // writes under them, with the table's name. The program sets none: tests
  // hold a workstation there to show another one waiting for it.
  using RowsLockedHook = std::function<void(const QString& table)>;
  void setRowsLockedHook(RowsLockedHook hook) { m_rowsLockedHook = std::move(hook); }
  void rowsLocked(const QString& table) const {
    if (m_rowsLockedHook) m_rowsLockedHook(table);
  }

  QString translate(const QString& sql) const;

  // Runs an already translated statement on `query` (a query of this
  // connection), as RunTranslated does, with failures described by
  // failureMessage. Throws DbError.
  void run(QSqlQuery& query, const QString& text, const QVariantList& params = {});

  // The message of a statement that failed on this connection with
  // `error`; never empty. When the connection itself is gone (the server
  // ended the session or went away) the connection is marked lost, the
  // state handler is told, and the message says so in Chinese with the
  // server's words as detail.
  QString failureMessage(const QSqlError& error);
  // Lost: a statement found the session gone. The next statement logs in
  // again first (at most every few seconds while the server stays away)
  // and fails at once while that does not succeed.
  bool isLost() const { return m_lost; }
  // Logs in again under the same connection name, so every dataset and
  // query bound to this object carries on. False with *error when the
  // server does not answer; the connection then stays lost. A transaction
  // under way is gone with the old session: statements and its commit fail
  // until it is rolled back.
  bool reopen(QString* error = nullptr);
  // Told on the thread that found it lost (with the server's words) and
  // on the thread that opened it again (lost false).
  using StateHandler = std::function<void(bool lost, const QString& serverWords)>;
  void setStateHandler(StateHandler handler) { m_stateHandler = std::move(handler); }
  // Told, on the thread that found it, whenever any connection of the
  // process is found lost: the other connections to that server may be
  // gone too. One for the process (the data module's).
  using LostListener = std::function<void(const Database& lost)>;
  static void SetLostListener(LostListener listener);

  // Statements kept prepared on this connection for reads run again and
  // again with new values (KeptQuery). takeKept hands out the one kept for
  // `sql` (in the program's dialect), or prepares it; giveBackKept keeps it
  // for the next run, the least recently used few beyond kKeptStatements
  // let go. Kept statements go with the session: logging in again drops
  // them. Throws DbError when the engine refuses the statement.
  struct KeptStatement {
    QString sql;
    std::unique_ptr<QSqlQuery> query;
    int session = 0;  // the log-in it was prepared on
  };
  KeptStatement takeKept(const QString& sql);
  void giveBackKept(KeptStatement statement);
  static constexpr int kKeptStatements = 16;

 private:
  bool nextRow(QSqlQuery& query) const;
  Database(const ConnectionSettings& settings, const QString& name);
  void prepareSession();
  QVariant firstValue(const QString& sql, const QVariantList& params = {});
  bool sessionGone(const QSqlError& error);
  void markLost(const QString& serverWords);
  // Before a statement: a lost connection logs in again or fails at once.
  void ensureOpen();
  void refuseWhileLent() const;

  // Opens the Qt connection `db` through serverCall's waiting.
  static bool openHandle(QSqlDatabase& db, const std::shared_ptr<ServerLink>& link);
  void closeHandle();

  ConnectionSettings m_settings;
  QString m_name;
  QSqlDatabase m_handle;
  std::shared_ptr<ServerLink> m_link;
  mutable std::atomic<bool> m_lent{false};
  mutable std::atomic<bool> m_stopped{false};  // the user stopped the last call
  bool m_liveFile = false;                     // an SQLite file registered in LiveDatabaseFiles
  int m_rowsAffected = 0;
  // The last statements translated: a grid reopens the same few.
  struct Translated {
    QString sql, text;
  };
  mutable std::array<Translated, 8> m_translated;
  mutable size_t m_nextTranslated = 0;
  bool m_lost = false;
  bool m_inTransaction = false;    // between beginTransaction and commit or rollback
  bool m_transactionLost = false;  // logged in again inside a transaction: it is gone
  QString m_lostWords;             // the server's words when the connection was lost
  qint64 m_lastReopen = 0;         // ms since epoch of the last attempt to log in again
  StateHandler m_stateHandler;
  RowsLockedHook m_rowsLockedHook;
  std::vector<KeptStatement> m_kept;  // the most recently used first
  int m_session = 0;                  // counts log-ins
};

// The message shown for a connection that is gone, with the server's words.
QString LostConnectionMessage(const QString& serverWords);

// Parameters as the engine stores them (SQLite keeps dates as text and
// flags as integers); texts are made valid (SqlSafeText).
QVariantList ToEngineParams(const QVariantList& params, DbEngine engine);

// Runs an already translated statement on `query`, binding `params` to its
// '?' marks. Throws DbError.
void RunTranslated(QSqlQuery& query, const QString& text, const QVariantList& params, DbEngine engine);

}  // namespace vm
