#include "platform/database/Database.h"

#include "platform/files/PrivateFile.h"

#include "platform/database/CancelHandle.h"
#include "platform/database/LiveDatabaseFiles.h"
#include "platform/database/ServerLink.h"
#include "platform/database/ServerWait.h"
#include "platform/database/SqliteCheckpoints.h"
#include "platform/database/SqliteFileLocks.h"
#include "platform/database/SqliteLockWaits.h"
#include "platform/sql/EngineFunctions.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QThread>
#include <algorithm>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>
#include <exception>
#include <iterator>
#include <mutex>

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

// Seconds a log-in made again before a statement may take: the window
// waits for it, so a server that does not answer is given up on soon (the
// data module's background probe waits longer).
constexpr int kInlineReopenTimeout = 2;
// A lost connection tries to log in again before a statement at most this
// often; in between statements fail at once.
constexpr qint64 kInlineReopenIntervalMs = 5000;

std::mutex linkCheckMutex;
LinkCheck linkCheck;

QString connectOptions(const ConnectionSettings& settings, int timeoutSeconds) {
  QStringList options;
  switch (settings.engine) {
    case DbEngine::SQLite:
      options << QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kSqliteBusyTimeoutMs);
      break;
    case DbEngine::PostgreSQL: {
      options << QStringLiteral("connect_timeout=%1").arg(timeoutSeconds);
      options << QString::fromLatin1(kPostgresSessionOptions);
      const LinkCheck check = ServerLinkCheck();
      options << QStringLiteral("keepalives=1") << QStringLiteral("keepalives_idle=%1").arg(check.idleSeconds)
              << QStringLiteral("keepalives_interval=%1").arg(check.intervalSeconds)
              << QStringLiteral("keepalives_count=%1").arg(check.count)
              << QStringLiteral("tcp_user_timeout=%1").arg(check.userTimeoutMs);
      break;
    }
    case DbEngine::SqlServer:
      break;
  }
  return options.join(';');
}

// SQLSTATE classes of a session that is gone: 08 (connection exception)
// and 57P (the server ended the session, is shutting down or starting).
bool isSessionCode(const QString& code) {
  return code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("57P"));
}

sqlite3_stmt* sqliteStatement(const QSqlQuery& q) {
  const QVariant h = q.result() ? q.result()->handle() : QVariant();
  if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3_stmt*") != 0) return nullptr;
  return *static_cast<sqlite3_stmt* const*>(h.constData());
}

// Names the server a connection talks to: connections to one server share
// its silence (ServerLink.h).
QString serverName(const ConnectionSettings& s) {
  return QStringLiteral("%1:%2/%3").arg(s.server).arg(s.port).arg(s.database);
}

std::mutex lostListenerMutex;
Database::LostListener lostListener;

const QString& connectingText() {
  static const QString text = QStringLiteral("正在连接数据库服务器…（Esc 停止）");
  return text;
}

}  // namespace


LinkCheck ServerLinkCheck() {
  std::lock_guard lock(linkCheckMutex);
  return linkCheck;
}

void SetServerLinkCheck(const LinkCheck& check) {
  std::lock_guard lock(linkCheckMutex);
  linkCheck = check;
}

ServerBusy::ServerBusy() : DbError(QStringLiteral("数据库连接正忙：正在等待数据库服务器回答上一个操作。"), QString()) {}

void Database::SetLostListener(LostListener listener) {
  std::lock_guard lock(lostListenerMutex);
  lostListener = std::move(listener);
}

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

DbError::DbError(const QString& message, const QString& sql, const QString& code)
    : std::runtime_error(message.toStdString()), m_message(message), m_sql(sql), m_code(code) {}

bool DbError::isConflict(DbEngine engine) const {
  switch (engine) {
    case DbEngine::SQLite: {
      // SQLITE_BUSY (5) and SQLITE_LOCKED (6), with their extended codes.
      bool ok = false;
      const int code = m_code.toInt(&ok);
      return ok && ((code & 0xff) == 5 || (code & 0xff) == 6);
    }
    case DbEngine::PostgreSQL:
      // deadlock_detected, serialization_failure, lock_not_available
      return m_code == QLatin1String("40P01") || m_code == QLatin1String("40001") || m_code == QLatin1String("55P03");
    case DbEngine::SqlServer:
      // chosen as deadlock victim, lock request time-out
      return m_code == QLatin1String("1205") || m_code == QLatin1String("1222");
  }
  return false;
}

Database::Database(const ConnectionSettings& settings, const QString& name) : m_settings(settings), m_name(name) {
  if (settings.engine == DbEngine::PostgreSQL) m_link = std::make_shared<ServerLink>(serverName(settings));
}

Database::~Database() {
  // The statements kept prepared go before the connection they belong to;
  // freeing one is a statement too.
  try {
    serverCall([this] { m_kept.clear(); });
  } catch (const DbError&) {
    m_kept.clear();
  }
  closeHandle();
  m_handle = QSqlDatabase();
  QSqlDatabase::removeDatabase(m_name);
  if (m_liveFile) UnregisterLiveDatabaseFile(m_settings.database);
}

bool Database::openHandle(QSqlDatabase& db, const std::shared_ptr<ServerLink>& link) {
  bool opened = false;
  // A log-in to a server waits for it like a statement (at most the
  // connect time-out): on the window's thread it runs beside the window.
  if (link)
    WaitForServer({[&] { opened = db.open(); }, link, connectingText()});
  else
    opened = db.open();
  if (opened && link) link->attach(db.driver());
  return opened;
}

void Database::closeHandle() {
  if (m_link) m_link->detach();
  if (m_handle.isOpen()) m_handle.close();
}

Database::Lent::Lent(Database& db) : m_db(db), m_was(db.m_lent.exchange(true)) {}

Database::Lent::~Lent() { m_db.m_lent = m_was; }

std::unique_ptr<Database> Database::open(const ConnectionSettings& settings, QString* error) {
  const QString name = nextConnectionName();
  std::unique_ptr<Database> result(new Database(settings, name));
  QSqlDatabase db = QSqlDatabase::addDatabase(driverFor(settings.engine), name);
  result->m_handle = db;
  switch (settings.engine) {
    case DbEngine::SQLite:
      InstallSqliteFileLocks();
      // SQLite gives a new file 0644, and its -wal and -shm files the
      // database's own mode: customer data is made owner-only here. The
      // descriptor closed meanwhile is of a file no connection has open
      // yet, so no SQLite lock of the process goes with it.
      if (!settings.database.isEmpty() && settings.database != QLatin1String(":memory:") &&
          !settings.database.startsWith(QLatin1String("file:")))
        CreatePrivateFile(settings.database);
      db.setDatabaseName(settings.database);
      break;
    case DbEngine::PostgreSQL:
      db.setHostName(settings.server);
      if (settings.port > 0) db.setPort(settings.port);
      db.setDatabaseName(settings.database);
      if (!settings.osLogin) {
        db.setUserName(settings.user);
        db.setPassword(settings.password);
      }
      break;
    case DbEngine::SqlServer:
      db.setDatabaseName(odbcConnectionText(settings));
      break;
  }
  db.setConnectOptions(connectOptions(settings, connectTimeout(settings)));
  if (!openHandle(result->m_handle, result->m_link)) {
    if (error) *error = result->m_handle.lastError().text();
    return nullptr;
  }
  if (settings.engine == DbEngine::SQLite) {
    RegisterLiveDatabaseFile(settings.database);
    result->m_liveFile = true;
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

bool Database::copiesShareData() const {
  if (m_settings.engine != DbEngine::SQLite) return true;
  const QString file = m_settings.database;
  return !file.isEmpty() && !file.startsWith(QLatin1Char(':'));
}

QString LostConnectionMessage(const QString& serverWords) {
  const QString words = serverWords.trimmed();
  return QStringLiteral(
             "与数据库服务器的连接中断了，这次操作没有完成。服务器恢复后程序会自动重新连接，"
             "届时再做一次即可。\r\n\r\n服务器的原话：%1")
      .arg(words.isEmpty() ? QStringLiteral("（没有给出原因）") : words);
}

bool Database::sessionGone(const QSqlError& error) {
  if (m_settings.engine == DbEngine::SQLite) return false;  // a file, no session to lose
  if (m_link && m_link->givenUp()) return true;
  if (!m_handle.isOpen()) return true;
  const QString code = error.nativeErrorCode();
  if (isSessionCode(code)) return true;
  // PostgreSQL gives every error of a statement its code; none means the
  // client library gave up on the connection, or the driver refused the
  // statement: does the session still answer?
  if (m_settings.engine == DbEngine::PostgreSQL && !code.isEmpty()) return false;
  QSqlQuery probe(m_handle);
  if (exec(probe, QStringLiteral("SELECT 1"))) return false;
  const QString again = probe.lastError().nativeErrorCode();
  // A transaction the failure aborted refuses the probe, but answers.
  return again.isEmpty() || isSessionCode(again);
}

void Database::markLost(const QString& serverWords) {
  m_lostWords = serverWords;
  if (m_lost) return;
  m_lost = true;
  m_lastReopen = QDateTime::currentMSecsSinceEpoch();
  if (m_stateHandler) m_stateHandler(true, serverWords);
  LostListener listener;
  {
    std::lock_guard lock(lostListenerMutex);
    listener = lostListener;
  }
  if (listener) listener(*this);
}

QString Database::failureMessage(const QSqlError& error) {
  QString words = error.text().trimmed();
  // Given up for no answer: the reason is the program's, not the server's.
  if (m_link && m_link->givenUp()) words = m_link->givenUpWords();
  if (m_lost || sessionGone(error)) {
    markLost(words.isEmpty() ? m_lostWords : words);
    return LostConnectionMessage(m_lostWords);
  }
  // query_canceled after the user's stop.
  if (m_stopped && error.nativeErrorCode() == QLatin1String("57014")) return QString::fromUtf8(kStoppedMessage);
  return words.isEmpty() ? QStringLiteral("数据库没有说明失败的原因。") : words;
}

bool Database::reopen(QString* error) {
  m_lastReopen = QDateTime::currentMSecsSinceEpoch();
  // Let go while the old session is still the one they name: freed on the
  // new one, their names would fail there and could abort its transaction.
  serverCall([this] { m_kept.clear(); });
  ++m_session;
  QString why;
  closeHandle();
  if (!openHandle(m_handle, m_link)) why = m_handle.lastError().text().trimmed();
  if (why.isEmpty()) {
    const bool wasLost = m_lost;
    m_lost = false;  // the session's own statements run now
    try {
      prepareSession();
      // A transaction under way went with the old session: what is left of
      // it must not run on the new one as statements of their own.
      m_transactionLost = m_inTransaction;
      m_lostWords.clear();
      if (wasLost && m_stateHandler) m_stateHandler(false, QString());
      return true;
    } catch (const DbError& e) {
      m_lost = wasLost;
      why = e.message();
      closeHandle();
    }
  }
  if (why.isEmpty()) why = QStringLiteral("无法连接数据库服务器。");
  if (error) *error = why;
  markLost(why);
  m_lostWords = why;
  return false;
}

void Database::ensureOpen() {
  if (m_lost && QDateTime::currentMSecsSinceEpoch() - m_lastReopen >= kInlineReopenIntervalMs) {
    const QString options = m_handle.connectOptions();
    m_handle.setConnectOptions(connectOptions(m_settings, std::min(kInlineReopenTimeout, connectTimeout(m_settings))));
    reopen();
    m_handle.setConnectOptions(options);
  }
  if (m_transactionLost)
    throw DbError(LostConnectionMessage(QStringLiteral("连接中断时进行中的事务已被服务器撤销。")), QString());
  if (m_lost) throw DbError(LostConnectionMessage(m_lostWords), QString());
}

QSqlDatabase Database::handle() const { return m_handle; }

bool Database::busyForThisThread() const {
  return m_lent && QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void Database::refuseWhileLent() const {
  // The window's thread started this while the connection works for a
  // call it waits for (or for a job beside it): nothing may run on it now.
  if (busyForThisThread()) throw ServerBusy();
}

bool Database::serverCall(const std::function<void()>& call) const {
  m_stopped = false;
  refuseWhileLent();
  const bool waiter = m_link && ServerWaiterApplies();
  if (!m_link) {
    call();
    return false;
  }
  if (ServerWatch* watch = CurrentServerWatch()) watch->add(m_link);
  m_link->setUnbounded(CurrentServerWaitUnbounded());
  if (!waiter) {
    call();
    return false;
  }
  // Beside the window: the call runs on another thread, and whatever it
  // throws is thrown here.
  std::exception_ptr thrown;
  {
    const Lent lent(const_cast<Database&>(*this));
    m_stopped = WaitForServer({[&] {
                                 try {
                                   call();
                                 } catch (...) {
                                   thrown = std::current_exception();
                                 }
                               },
                               m_link, CurrentServerWaitText()});
  }
  if (thrown) std::rethrow_exception(thrown);
  return m_stopped;
}

namespace {

// Qt's driver stops at an answer's last result and leaves the server's
// closing message unread until the query object runs again or is freed: the
// client library, and the watch over the link, then see a statement still
// under way on a connection that waits for nothing, and a kept statement
// (a row lookup, a list's read) would be given up at the answer limit. The
// closing message is taken here once it has come, never waited for.
void takeAnswerEnd(const QSqlDriver* driver) {
  PGconn* conn = PostgresConnectionOf(driver);
  if (!conn || PQtransactionStatus(conn) != PQTRANS_ACTIVE) return;
  PQconsumeInput(conn);
  while (!PQisBusy(conn)) {
    PGresult* result = PQgetResult(conn);
    if (!result) break;
    PQclear(result);
  }
}

}  // namespace

bool Database::exec(QSqlQuery& query, const QString& text) const {
  bool ok = false;
  serverCall([&] { ok = query.exec(text); });
  if (ok && !query.isSelect()) takeAnswerEnd(m_handle.driver());
  return ok;
}

bool Database::exec(QSqlQuery& query) const {
  bool ok = false;
  serverCall([&] { ok = query.exec(); });
  if (ok && !query.isSelect()) takeAnswerEnd(m_handle.driver());
  return ok;
}

bool Database::prepare(QSqlQuery& query, const QString& text) const {
  bool ok = false;
  serverCall([&] { ok = query.prepare(text); });
  return ok;
}

bool Database::next(QSqlQuery& query) const {
  refuseWhileLent();
  const bool more = nextRow(query);
  if (!more && m_link && !query.lastError().isValid()) takeAnswerEnd(m_handle.driver());
  return more;
}

bool Database::nextRow(QSqlQuery& query) const {
  // A scrollable result is all here; a forward one on a server comes row
  // by row, and a row the client library holds already needs no wait.
  if (!m_link || !query.isForwardOnly() || !ServerWaiterApplies()) {
    if (m_link)
      if (ServerWatch* watch = CurrentServerWatch()) watch->add(m_link);
    return query.next();
  }
  if (PGconn* conn = PostgresConnectionOf(m_handle.driver())) {
    PQconsumeInput(conn);
    if (!PQisBusy(conn)) return query.next();
  }
  bool more = false;
  serverCall([&] { more = query.next(); });
  return more;
}

void Database::prepareSession() {
  switch (m_settings.engine) {
    case DbEngine::SQLite:
      WaitForSqliteLocks(SqliteConnectionOf(m_handle.driver()));
      CheckpointBeside(SqliteConnectionOf(m_handle.driver()));
      execute(QStringLiteral("PRAGMA journal_mode=WAL"));
      execute(QStringLiteral("PRAGMA synchronous=NORMAL"));
      RegisterSqliteFunctions(handle());
      break;
    case DbEngine::PostgreSQL: {
      // Refuse a session where quoting would not hold (see
      // kPostgresSessionOptions): a server or pooler may drop start-up options.
      QSqlQuery q(handle());
      const QString show = QStringLiteral("SHOW standard_conforming_strings");
      if (!exec(q, show)) throw DbError(q.lastError().text(), show);
      if (!q.next() || q.value(0).toString() != QLatin1String("on"))
        throw DbError(QStringLiteral("无法为 PostgreSQL 连接开启 standard_conforming_strings，"
                                     "为避免数据被错误解释，不使用此连接。"),
                      show);
      // A grid wants its first rows at once. Over a large table the planner
      // compiles the whole plan first (20-40 ms at a million customers for
      // a screen of 40 rows read in under a millisecond), which pays off
      // only for long analytic statements. A server older than JIT (before
      // 11) refuses the setting: nothing to turn off there.
      exec(q, QStringLiteral("SET jit = off"));
      break;
    }
    case DbEngine::SqlServer:
      break;
  }
}

QString Database::translate(const QString& sql) const {
  // Every statement is translated first: the cache below belongs to the
  // thread the connection works for.
  refuseWhileLent();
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
  run(q, text, params);
  m_rowsAffected = q.numRowsAffected();
}

namespace {

bool execTranslated(QSqlQuery& query, const QString& text, const QVariantList& params, DbEngine engine) {
  if (params.isEmpty()) return query.exec(text);
  if (!query.prepare(text)) return false;
  for (const QVariant& v : ToEngineParams(params, engine)) query.addBindValue(v);
  return query.exec();
}

}  // namespace

void RunTranslated(QSqlQuery& query, const QString& text, const QVariantList& params, DbEngine engine) {
  if (!execTranslated(query, text, params, engine))
    throw DbError(query.lastError().text(), text, query.lastError().nativeErrorCode());
}

void Database::run(QSqlQuery& query, const QString& text, const QVariantList& params) {
  ensureOpen();
  bool ok = false;
  serverCall([&] { ok = execTranslated(query, text, params, m_settings.engine); });
  if (!ok) throw DbError(failureMessage(query.lastError()), text, query.lastError().nativeErrorCode());
}

Database::KeptStatement Database::takeKept(const QString& sql) {
  for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
    if (it->sql != sql) continue;
    KeptStatement kept = std::move(*it);
    m_kept.erase(it);
    return kept;
  }
  ensureOpen();
  KeptStatement kept{sql, std::make_unique<QSqlQuery>(handle()), m_session};
  kept.query->setForwardOnly(true);
  const QString text = translate(sql);
  if (!prepare(*kept.query, text)) throw DbError(failureMessage(kept.query->lastError()), text);
  return kept;
}

void Database::giveBackKept(KeptStatement statement) {
  if (!statement.query || statement.session != m_session) return;
  statement.query->finish();  // SQLite: no read stays open between runs
  m_kept.insert(m_kept.begin(), std::move(statement));
  if (static_cast<int>(m_kept.size()) <= kKeptStatements) return;
  // Letting one go is a statement on a server: it waits as statements do.
  // While the connection is busy for another call it stays a while longer.
  try {
    serverCall([this] { m_kept.pop_back(); });
  } catch (const DbError&) {
  }
}

QVariant Database::firstValue(const QString& sql, const QVariantList& params) {
  QSqlQuery q(handle());
  q.setForwardOnly(true);
  run(q, translate(sql), params);
  return next(q) ? q.value(0) : QVariant();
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
  bool installed = false;
  serverCall([&] { installed = InstallPostgresFunctions(handle(), &error); });
  if (!installed) throw DbError(error, QStringLiteral("CREATE EXTENSION citext / CREATE FUNCTION"));
}

QStringList Database::tableNames() const {
  QStringList names;
  serverCall([&] { names = handle().tables(QSql::Tables); });
  return names;
}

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
  if (!exec(q, sql)) throw DbError(failureMessage(q.lastError()), sql);
  QStringList names;
  while (next(q)) names << q.value(0).toString();
  return names;
}

void Database::beginTransaction() {
  ensureOpen();
  if (m_settings.engine == DbEngine::SQLite) {
    // A transaction that reads first and writes later cannot take the write
    // lock once another connection holds it: SQLite fails it at once instead
    // of waiting the busy time-out. Starting as a writer waits its turn.
    QSqlQuery q(handle());
    if (!exec(q, QStringLiteral("BEGIN IMMEDIATE")))
      throw DbError(failureMessage(q.lastError()), QStringLiteral("BEGIN IMMEDIATE"), q.lastError().nativeErrorCode());
    m_inTransaction = true;
    return;
  }
  bool begun = false;
  serverCall([&] { begun = m_handle.transaction(); });
  if (!begun)
    throw DbError(failureMessage(m_handle.lastError()), QStringLiteral("BEGIN"),
                  m_handle.lastError().nativeErrorCode());
  m_inTransaction = true;
}
void Database::commit() {
  ensureOpen();
  bool committed = false;
  serverCall([&] { committed = m_handle.commit(); });
  if (!committed)
    throw DbError(failureMessage(m_handle.lastError()), QStringLiteral("COMMIT"),
                  m_handle.lastError().nativeErrorCode());
  m_inTransaction = false;
}
void Database::rollback() {
  m_inTransaction = false;
  m_transactionLost = false;
  // Undoing runs from destructors: a connection busy for another call is
  // left as it is (its session's transaction ends with the session).
  try {
    serverCall([this] { m_handle.rollback(); });
  } catch (const DbError&) {
  }
}

QString Database::ensureSessionTable(const QString& name, const QString& columns) {
  if (m_settings.engine == DbEngine::SqlServer) {
    const QString local = QLatin1Char('#') + name;
    execute(QStringLiteral("IF OBJECT_ID('tempdb..%1') IS NULL CREATE TABLE %1 (%2)").arg(local, columns));
    return local;
  }
  // The column types as the program's tables get them, so keys compare
  // (and use the indexes) as the stored ones do.
  QString text = translate(QStringLiteral("CREATE TABLE %1 (%2)").arg(name, columns));
  static const QRegularExpression create(QStringLiteral("^\\s*CREATE\\s+TABLE\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
  text.replace(create, QStringLiteral("CREATE TEMPORARY TABLE IF NOT EXISTS"));
  QSqlQuery q(handle());
  serverCall([&] { RunTranslated(q, text, {}, m_settings.engine); });
  return name;
}

void Database::lockRowsInKeyOrder(const QString& table, const QString& key, const QString& condition,
                                  const QVariantList& params) {
  QString sql;
  switch (m_settings.engine) {
    case DbEngine::SQLite:
      rowsLocked(table);  // the transaction holds the whole database
      return;
    case DbEngine::PostgreSQL:
      // Counted on the server: the keys need not travel.
      sql = QStringLiteral("SELECT count(*) FROM (SELECT %2 FROM %1 WHERE %3 ORDER BY %2 FOR UPDATE) L")
                .arg(table, key, condition);
      break;
    case DbEngine::SqlServer:
      sql = QStringLiteral("SELECT %2 FROM %1 WITH (UPDLOCK, ROWLOCK) WHERE %3 ORDER BY %2").arg(table, key, condition);
      break;
  }
  QSqlQuery q(handle());
  q.setForwardOnly(true);
  const QString text = translate(sql);
  serverCall([&] {
    RunTranslated(q, text, params, m_settings.engine);
    while (q.next()) {
    }
  });
  rowsLocked(table);
}

}  // namespace vm
