#include "tests/support/TestDatabase.h"

#include "platform/database/Query.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QRandomGenerator>

#include <algorithm>

namespace vmtest {

namespace {
bool inCi() { return qEnvironmentVariable("CI") == QLatin1String("true"); }
}  // namespace

bool SqliteOnlyRun() { return !inCi() && qEnvironmentVariable("VOMARK_TEST_SQLITE_ONLY") == QLatin1String("1"); }

std::vector<vm::DbEngine> TestEngines() {
  std::vector<vm::DbEngine> engines{vm::DbEngine::SQLite};
  if (!SqliteOnlyRun()) engines.push_back(vm::DbEngine::PostgreSQL);
  return engines;
}

std::vector<vm::DbEngine> TestEnginesAmong(std::initializer_list<vm::DbEngine> wanted) {
  std::vector<vm::DbEngine> out;
  for (vm::DbEngine e : TestEngines())
    if (std::find(wanted.begin(), wanted.end(), e) != wanted.end()) out.push_back(e);
  return out;
}

bool RequirePostgres(const QString& name, vm::ConnectionSettings* out) {
  return !SqliteOnlyRun() && PostgresSettings(name, out);
}

std::string EngineName(const ::testing::TestParamInfo<vm::DbEngine>& info) {
  switch (info.param) {
    case vm::DbEngine::SQLite:
      return "SQLite";
    case vm::DbEngine::PostgreSQL:
      return "PostgreSQL";
    case vm::DbEngine::SqlServer:
      return "SqlServer";
  }
  return "Unknown";
}

bool PostgresSettings(const QString& name, vm::ConnectionSettings* out) {
  const QString spec = qEnvironmentVariable("VOMARK_TEST_PG");
  if (spec.isEmpty()) return false;
  vm::ConnectionSettings s;
  s.engine = vm::DbEngine::PostgreSQL;
  s.server = QStringLiteral("127.0.0.1");
  s.user = QStringLiteral("postgres");
  for (const QString& part : spec.split(';', Qt::SkipEmptyParts)) {
    const QString key = part.section('=', 0, 0).trimmed();
    const QString value = part.section('=', 1).trimmed();
    if (key == QLatin1String("host"))
      s.server = value;
    else if (key == QLatin1String("port"))
      s.port = value.toInt();
    else if (key == QLatin1String("user"))
      s.user = value;
    else if (key == QLatin1String("password"))
      s.password = value;
  }
  s.database = name;
  *out = s;
  return true;
}

TempDatabase::TempDatabase(vm::DbEngine engine, bool engineObjects) {
  if (engine == vm::DbEngine::SQLite) {
    m_settings.engine = vm::DbEngine::SQLite;
    m_settings.database = m_dir.filePath(QStringLiteral("test.db"));
    m_db = vm::Database::open(m_settings, &m_error);
    return;
  }
  static QAtomicInteger<int> counter;
  // The process id alone is not enough: a test process that was killed
  // leaves its databases behind, and a later one may get the same id.
  static const QString run = QString::number(QRandomGenerator::global()->generate(), 36);
  m_pgName = QStringLiteral("vmt_%1_%2_%3").arg(QCoreApplication::applicationPid()).arg(run).arg(++counter);
  vm::ConnectionSettings admin;
  if (!PostgresSettings(QStringLiteral("postgres"), &admin)) {
    m_error = QStringLiteral(
        "VOMARK_TEST_PG is not set: PostgreSQL is required "
        "(VOMARK_TEST_SQLITE_ONLY=1 declares a run on SQLite alone)");
    m_pgName.clear();
    return;
  }
  {
    auto a = vm::Database::open(admin, &m_error);
    if (!a) {
      m_pgName.clear();
      return;
    }
    try {
      a->execute(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(m_pgName));
    } catch (const vm::DbError& e) {
      m_error = e.message();
      m_pgName.clear();
      return;
    }
  }
  m_settings = admin;
  m_settings.database = m_pgName;
  m_db = vm::Database::open(m_settings, &m_error);
  if (m_db && engineObjects) {
    try {
      m_db->ensureEngineObjects();
    } catch (const vm::DbError& e) {
      m_error = e.message();
      m_db.reset();
    }
  }
}

TempDatabase::~TempDatabase() {
  m_db.reset();
  if (m_pgName.isEmpty()) return;
  vm::ConnectionSettings admin;
  if (!PostgresSettings(QStringLiteral("postgres"), &admin)) return;
  if (auto a = vm::Database::open(admin)) {
    try {
      a->execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_pgName));
    } catch (const vm::DbError&) {
    }
  }
}

void EngineTest::SetUp() {
  m_temp = std::make_unique<TempDatabase>(GetParam());
  ASSERT_TRUE(m_temp->ok()) << m_temp->error().toStdString();
}

void EngineTest::TearDown() { m_temp.reset(); }

namespace {
int TerminateSessions(vm::Database& from, const QString& alsoWhere) {
  // The function runs only on the rows the inner query keeps: never on the
  // session that asks, nor on the server's own workers (an autovacuum
  // worker in the database is the superuser's: ending it is refused).
  vm::Query ended(from);
  ended.open(QStringLiteral("SELECT count(*) FROM (SELECT pg_terminate_backend(pid) AS gone FROM pg_stat_activity "
                            "WHERE datname = current_database() AND pid <> pg_backend_pid() "
                            "AND backend_type = 'client backend' AND usename = current_user%1) s WHERE gone")
                 .arg(alsoWhere));
  return ended.next() ? ended.value(0).toInt() : 0;
}
}  // namespace

int TerminateOtherSessions(vm::Database& from) { return TerminateSessions(from, QString()); }

int TerminateSessionsWaitingOnALock(vm::Database& from) {
  return TerminateSessions(from, QStringLiteral(" AND wait_event_type = 'Lock'"));
}

}  // namespace vmtest
