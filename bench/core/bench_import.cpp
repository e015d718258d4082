// The import run of 100,000 rows (read from .xlsx and from .csv before the
// clock starts) beside the same rows written by the engine's own interface:
// one INSERT prepared once and run per row (sqlite3_bind_* / sqlite3_step,
// PQexecPrepared), the same columns and values, into the same table with
// its indexes, in one transaction; the runs into
// groups beside the same insert that also writes each row's group link
// (a second prepared insert into CLASSRECORD). And the duplicate
// check of 10,000 rows against 100,000 stored ones beside reading the
// columns it needs. And a run in which nine in ten rows update a stored
// customer found by name beside the same writes the engine's best way: the
// new rows through the prepared insert, the duplicates' values into a
// temporary table and one UPDATE ... FROM it, in one transaction (goal: at
// most twice its time); with --phones the run also finds each row by its
// office phone inside the stored numbers, and is compared besides with the
// same writes finding each row by name or by office phone through an index
// on the stored office phones (goal: at most twice its time); with
// --phone-only the updating rows carry new names, so each is found by its
// number alone. On SQLite and, with VOMARK_TEST_PG set, PostgreSQL.
//
// --stored-db FILE / --stored-pgdb NAME: the runs write into a copy of
// bench_view_million's data (1,000,000 customers of 20 owners) beside its
// customers, as a user who sees every owner's; only the benchmark's own
// records (and groups) are removed between rounds. Every run and yardstick
// starts on vacuumed tables. Give it a copy: it
// writes. Each import run prints its peak RSS and the RSS at its start.
//
//   bench_import [--rows 100000] [--updates [--phones | --phone-only]] [--rounds n] [--engine sqlite|postgresql]
//                [--stored-db FILE] [--stored-pgdb NAME]
//
// Goals: the run at least half the speed of the engine's insert, the run
// updating duplicates at least half the speed of the engine's writes; the
// duplicate check within three times the read. Wall clock throughout: the
// server's work is no CPU time of this process.
#include "bench/data/BenchDatabase.h"
#include "bench/data/BenchTempDatabases.h"
#include "bench/data/CustomerGenerator.h"
#include "bench/data/ImportRows.h"
#include "bench/data/RawSql.h"
#include "bench/data/WallRatios.h"
#include "core/import/ImportDuplicates.h"
#include "core/import/ImportMapping.h"
#include "core/import/ImportRun.h"
#include "core/import/ImportTable.h"
#include "platform/database/Query.h"
#include "platform/files/SpreadsheetWriter.h"
#include "platform/sql/SqlText.h"
#include "platform/system/Clock.h"
#include "platform/text/Gbk.h"
#include "tests/support/InstalledDatabase.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlDriver>
#include <QTemporaryDir>
#include <QUuid>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace vm;

namespace {

constexpr int kRuns = 5;  // rounds on SQLite; a server's run takes ten times as long
constexpr int kServerRuns = 3;
constexpr int kImported = 10000;
const QStringList& kHeader = ImportBenchHeader();
const QStringList kColumns = {QStringLiteral("ClientName"), QStringLiteral("MobileTel"), QStringLiteral("COTel"),
                              QStringLiteral("Email"),      QStringLiteral("COName"),    QStringLiteral("COAddress"),
                              QStringLiteral("ClassView"),  QStringLiteral("Remark"),    QStringLiteral("Birthday")};
const QString kUser = QStringLiteral("U-BENCH");

// Set by --stored-db / --stored-pgdb: the database holds others' customers
// (a million of them) the runs leave alone and the user sees.
struct Stored {
  bool large = false;
  QString filter;    // the user's visibility filter there
  int lastClass = 0;  // the database's own groups end here
};
Stored g_stored;

// The process's resident memory in MB: now, and its peak since the last
// ResetPeakRss().
double RssMb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::string(field).size())) / 1024.0;
  return -1;
}
void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Peak RSS of a run and the RSS at its start, per run name.
QMap<QString, std::vector<std::pair<double, double>>>& RunMemory() {
  static QMap<QString, std::vector<std::pair<double, double>>> memory;
  return memory;
}

// Times (and memory) of a run: the peak is taken from the timer's making.
class MeasuredRun {
 public:
  explicit MeasuredRun(const QString& name) : m_name(name) {
    ResetPeakRss();
    m_start = RssMb("VmRSS:");
    m_timer.emplace(name);
  }
  ~MeasuredRun() {
    m_timer.reset();
    const double peak = RssMb("VmHWM:");
    RunMemory()[m_name].push_back({peak, m_start});
  }

 private:
  QString m_name;
  double m_start = 0;
  std::optional<WallTimer> m_timer;
};

struct Files {
  QTemporaryDir dir;
  QString xlsx, csv;
};

void WriteFiles(Files& f, int rows) {
  f.xlsx = f.dir.filePath(QStringLiteral("in.xlsx"));
  SpreadsheetWriter w;
  if (!w.open(f.xlsx)) qFatal("cannot write the workbook");
  w.writeRow(QVariantList(kHeader.begin(), kHeader.end()), true);
  QByteArray csv = ToGbk(kHeader.join(QLatin1Char(',')) + QStringLiteral("\r\n"));
  for (int i = 0; i < rows; ++i) {
    const QStringList r = ImportBenchRow(i);
    w.writeRow(QVariantList(r.begin(), r.end()));
    csv += ToGbk(r.join(QLatin1Char(',')) + QStringLiteral("\r\n"));
  }
  if (!w.close()) qFatal("cannot write the workbook");
  f.csv = f.dir.filePath(QStringLiteral("in.csv"));
  QFile file(f.csv);
  if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size()) qFatal("cannot write the text file");
}

Session BenchSession() {
  Session s;
  s.UserID = kUser;
  s.Range = 5;
  s.UserFilter = g_stored.large ? g_stored.filter : QStringLiteral(" (UserID = '%1') ").arg(kUser);
  return s;
}

void Empty(Database& db) {
  if (g_stored.large) {
    // The benchmark's own records, their links and the groups runs made.
    db.execute(QStringLiteral("DELETE FROM CLASSRECORD WHERE CID IN (SELECT ClientID FROM CLIENTINFO WHERE UserID = ?)"),
               {kUser});
    db.execute(QStringLiteral("DELETE FROM CLASSRECORD WHERE CLASSID > ?"), {g_stored.lastClass});
    db.execute(QStringLiteral("DELETE FROM CLASS WHERE ID > ?"), {g_stored.lastClass});
    db.execute(QStringLiteral("DELETE FROM CLIENTINFO WHERE UserID = ?"), {kUser});
  } else {
    db.execute(QStringLiteral("DELETE FROM CLASSRECORD"));
    db.execute(QStringLiteral("DELETE FROM CLASS"));
    db.execute(QStringLiteral("DELETE FROM CLIENTINFO"));
  }
  // Every run starts from the same tables: the server keeps the rows the
  // runs before deleted, and later runs would read past them in every index
  // (the last run of a round found its duplicates among four runs' dead rows).
  if (db.engine() == DbEngine::PostgreSQL) RawExec(db, QStringLiteral("VACUUM ANALYZE CLIENTINFO, CLASSRECORD, CLASS"));
}

ImportPlan Plan(Database& db, const ImportTable& table, ImportGroupTarget group) {
  ImportPlan plan;
  plan.table = table;
  plan.mapping.reset(HeaderFields(plan.table), LoadImportFields(db));
  plan.mapping.autoMap();
  for (const QString& c : kColumns)
    if (plan.mapping.columnOf(c) < 0) qFatal("the column of %s is not mapped", qPrintable(c));
  for (int r = 1; r < plan.table.rowCount(); ++r) plan.newRows << r;
  plan.group = group;
  return plan;
}

void RunImport(Database& db, const ImportTable& table, ImportGroupTarget group, const QString& name) {
  const int rows = table.recordCount();
  Empty(db);
  if (group.kind == ImportGroupTarget::Kind::Group)
    db.execute(QStringLiteral("INSERT INTO CLASS (ID, PID, Caption, ClassSort, RangeRefer) VALUES (?, 0, ?, 1, 0)"),
               {group.classId, QStringLiteral("导入组")});
  ImportRun importRun(db, BenchSession(), Plan(db, table, group));
  {
    MeasuredRun t(name);
    while (importRun.step()) {
    }
  }
  if (importRun.failed() || importRun.added() != rows) qFatal("import failed: %s", qPrintable(importRun.errorString()));
}

// The rows as the run writes them, as UTF-8 texts in the statement's column
// order (an empty entry: NULL). Keys are made beforehand: the yardstick
// does the engine's work only.
struct EngineRows {
  QStringList columns;
  std::vector<std::vector<std::string>> values;
  std::vector<std::vector<bool>> nulls;
};

EngineRows YardstickRows(int rows) {
  EngineRows out;
  out.columns = QStringList{QStringLiteral("ClientID"), QStringLiteral("InputDate"), QStringLiteral("IsSelect"),
                            QStringLiteral("RangeEdit"), QStringLiteral("IsPublic"), QStringLiteral("UserID")} +
                kColumns;
  const std::string today = SqlDateText(Clock::currentDate()).toStdString();
  for (int i = 0; i < rows; ++i) {
    std::vector<std::string> v = {QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString(),
                                  today,
                                  "1",
                                  "0",
                                  "0",
                                  kUser.toStdString()};
    for (const QString& cell : ImportBenchRow(i)) v.push_back(cell.toStdString());
    out.values.push_back(std::move(v));
  }
  return out;
}

template <typename Handle>
Handle* EngineHandle(Database& db) {
  return *static_cast<Handle* const*>(db.handle().driver()->handle().constData());
}

// The group link of each row the yardsticks write when `linkClass` is not
// 0: what an import into a group writes besides the row.
const char* const kLinkSql = "INSERT INTO CLASSRECORD (CLASSID, CID) VALUES (%1, %2)";

void SqliteYardstick(Database& db, const EngineRows& rows, int perTransaction, const QString& name, int linkClass = 0) {
  sqlite3* h = EngineHandle<sqlite3>(db);
  const std::string sql = QStringLiteral("INSERT INTO CLIENTINFO (%1) VALUES (%2)")
                              .arg(rows.columns.join(QLatin1Char(',')),
                                   QStringList(rows.columns.size(), QStringLiteral("?")).join(QLatin1Char(',')))
                              .toStdString();
  const std::string linkSql = QString::fromLatin1(kLinkSql).arg(QStringLiteral("?"), QStringLiteral("?")).toStdString();
  Empty(db);
  WallTimer t(name);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_stmt* link = nullptr;
  if (sqlite3_prepare_v2(h, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK ||
      (linkClass && sqlite3_prepare_v2(h, linkSql.c_str(), -1, &link, nullptr) != SQLITE_OK))
    qFatal("%s", sqlite3_errmsg(h));
  if (link) sqlite3_bind_int(link, 1, linkClass);
  sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  int inTransaction = 0;
  for (const auto& row : rows.values) {
    for (size_t c = 0; c < row.size(); ++c)
      sqlite3_bind_text(stmt, int(c) + 1, row[c].data(), int(row[c].size()), SQLITE_STATIC);
    if (sqlite3_step(stmt) != SQLITE_DONE) qFatal("insert: %s", sqlite3_errmsg(h));
    sqlite3_reset(stmt);
    if (link) {
      sqlite3_bind_text(link, 2, row[0].data(), int(row[0].size()), SQLITE_STATIC);
      if (sqlite3_step(link) != SQLITE_DONE) qFatal("link: %s", sqlite3_errmsg(h));
      sqlite3_reset(link);
    }
    if (++inTransaction == perTransaction) {
      sqlite3_exec(h, "COMMIT; BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
      inTransaction = 0;
    }
  }
  if (sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) qFatal("%s", sqlite3_errmsg(h));
  sqlite3_finalize(stmt);
  sqlite3_finalize(link);
}

void PostgresYardstick(Database& db, const EngineRows& rows, int perTransaction, const QString& name, int linkClass = 0) {
  PGconn* pg = EngineHandle<PGconn>(db);
  QStringList marks;
  for (int i = 1; i <= rows.columns.size(); ++i) marks << QStringLiteral("$%1").arg(i);
  const std::string sql = QStringLiteral("INSERT INTO CLIENTINFO (%1) VALUES (%2)")
                              .arg(rows.columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))
                              .toStdString();
  const auto exec = [pg](const char* text) { PQclear(PQexec(pg, text)); };
  Empty(db);
  WallTimer t(name);
  const auto prepare = [pg](const char* statement, const std::string& text) {
    PGresult* prepared = PQprepare(pg, statement, text.c_str(), 0, nullptr);
    if (PQresultStatus(prepared) != PGRES_COMMAND_OK) qFatal("prepare: %s", PQresultErrorMessage(prepared));
    PQclear(prepared);
  };
  prepare("bench_rows", sql);
  if (linkClass) prepare("bench_links", QString::fromLatin1(kLinkSql).arg(linkClass).arg(QLatin1String("$1")).toStdString());
  exec("BEGIN");
  int inTransaction = 0;
  std::vector<const char*> values(rows.columns.size());
  for (const auto& row : rows.values) {
    for (size_t c = 0; c < row.size(); ++c) values[c] = row[c].c_str();
    PGresult* r = PQexecPrepared(pg, "bench_rows", int(values.size()), values.data(), nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) qFatal("insert: %s", PQresultErrorMessage(r));
    PQclear(r);
    if (linkClass) {
      r = PQexecPrepared(pg, "bench_links", 1, values.data(), nullptr, nullptr, 0);
      if (PQresultStatus(r) != PGRES_COMMAND_OK) qFatal("link: %s", PQresultErrorMessage(r));
      PQclear(r);
    }
    if (++inTransaction == perTransaction) {
      exec("COMMIT");
      exec("BEGIN");
      inTransaction = 0;
    }
  }
  exec("COMMIT");
  exec("DEALLOCATE ALL");
}

void DuplicateCheck(Database& db, int stored, const QString& label) {
  Empty(db);
  {
    ImportTable table;
    table.kind = ImportFileKind::Spreadsheet;
    table.rows << kHeader;
    for (int i = 0; i < stored; ++i) table.rows << ImportBenchRow(i);
    table.columnCount = static_cast<int>(kHeader.size());
    ImportRun run(db, BenchSession(), Plan(db, table, ImportGroupTarget::none()));
    while (run.step()) {
    }
  }
  // Every tenth imported row repeats a stored one, the others are new.
  ImportTable table;
  table.kind = ImportFileKind::Spreadsheet;
  table.rows << kHeader;
  for (int i = 0; i < kImported; ++i) table.rows << ImportBenchRow(i % 10 == 0 ? i * 7 % stored : stored + i);
  table.columnCount = static_cast<int>(kHeader.size());
  ImportMapping mapping;
  mapping.reset(HeaderFields(table), LoadImportFields(db));
  mapping.autoMap();
  // Company names and addresses repeat across the generated rows; the
  // rules that tell the rows apart are ticked.
  DuplicateRules rules;
  for (DuplicateRule r : {RuleName, RuleTel, RuleMobile, RuleEmail}) rules.on[r] = true;
  const Session session = BenchSession();
  for (int run = 0; run < kRuns; ++run) {
    WallTimer t(QStringLiteral("duplicate check, ") + label);
    DuplicateResult result;
    if (!CheckDuplicates(db, session, table, mapping, rules, &result)) qFatal("no name");
    if (result.duplicates.size() != kImported / 10) qFatal("wrong duplicates: %d", int(result.duplicates.size()));
  }
  for (int run = 0; run < kRuns; ++run) {
    WallTimer t(QStringLiteral("reading the columns, ") + label);
    Query q(db);
    q.open(QStringLiteral("SELECT ClientName,COTel,Email,MobileTel,COName,COAddress,COFax,HomeTel,HomeFax,MobileTel2,"
                          "MoveTel FROM CLIENTINFO WHERE (RangeEdit < ?) AND (UserID = ?)"),
           {session.Range, session.UserID});
    qsizetype chars = 0;
    while (q.next())
      for (int c = 0; c < 11; ++c) chars += q.value(c).toString().size();
    if (chars == 0) qFatal("nothing read");
  }
}

// A file of `rows` rows of which nine in ten repeat a stored customer by
// name, with a new mobile number, e-mail address and remark, and the tenth
// is new; the stored customers are rows 0 .. rows - 1 of ImportBenchRow.
// `phoneOnly`: the repeating rows carry a new name as well, so only their
// office phone finds the customer.
ImportTable UpdatingTable(int rows, bool phoneOnly) {
  ImportTable table;
  table.kind = ImportFileKind::Spreadsheet;
  table.rows << kHeader;
  for (int i = 0; i < rows; ++i) {
    if (i % 10 == 9) {
      table.rows << ImportBenchRow(rows + i);
      continue;
    }
    QStringList r = ImportBenchRow(i);
    r[1] = QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0'));
    r[3] = QStringLiteral("new%1@example.com").arg(i);
    r[7] = QStringLiteral("更新 %1").arg(i);
    if (phoneOnly) r[0] = QStringLiteral("改名客户%1").arg(i);
    table.rows << r;
  }
  table.columnCount = static_cast<int>(kHeader.size());
  return table;
}

// The stored customers the duplicates update, written anew before each
// measured round so every round finds the same table.
void StoreForUpdates(Database& db, const EngineRows& stored, int perTransaction) {
  if (db.engine() == DbEngine::SQLite)
    SqliteYardstick(db, stored, perTransaction, QStringLiteral("(storing)"));
  else
    PostgresYardstick(db, stored, perTransaction, QStringLiteral("(storing)"));
  // A million others' customers keep the statistics they have.
  if (!g_stored.large)
    db.execute(db.engine() == DbEngine::SQLite ? QStringLiteral("ANALYZE") : QStringLiteral("ANALYZE CLIENTINFO"));
}

void RunUpdatingImport(Database& db, const ImportTable& table, const QString& name, bool phones) {
  ImportPlan plan = Plan(db, table, ImportGroupTarget::none());
  plan.newRows.clear();
  for (int r = 1; r < table.rowCount(); ++r) {
    if ((r - 1) % 10 == 9)
      plan.newRows << r;
    else
      plan.duplicates << ImportRecord{r, table.rows[r][0]};
  }
  plan.mode = DuplicateMode::Update;
  plan.mayUpdate = true;
  // --phones: the office phone rule ticked too; each row's number is found
  // inside its stored customer's.
  plan.rules.on[RuleTel] = phones;
  const int updates = static_cast<int>(plan.duplicates.size());
  const int adds = static_cast<int>(plan.newRows.size());
  const size_t heapBefore = mallinfo2().uordblks;
  ImportRun run(db, BenchSession(), std::move(plan));
  {
    MeasuredRun t(name);
    while (run.step()) {
    }
  }
  // What the run still holds at its end: the numbers' search and the
  // records it found, beside the file's rows (held before it began).
  std::printf("%s: the run holds %.0f MB at its end\n", qPrintable(name),
              (double(mallinfo2().uordblks) - double(heapBefore)) / 1048576.0);
  if (run.failed() || run.updated() != updates || run.added() != adds)
    qFatal("updating import: %d updated, %d added: %s", run.updated(), run.added(), qPrintable(run.errorString()));
}

// The same writes the engine's best way, in one transaction: the new rows
// through the prepared insert, the duplicates' values through it into a
// temporary table, then one UPDATE ... FROM that table joined by name among
// the user's records. `phones`: joined by name or by office phone, through
// an index on the stored office phones (made before, by the caller): a
// piece found anywhere inside a number has no index, and each row's number
// is its customer's whole number, so an equal number finds the same
// records the run's search does, the fastest way any engine can.
void UpdateYardstick(Database& db, const ImportTable& table, const QString& name, bool phones = false) {
  const QStringList& updated = kColumns;  // the import writes the name too, as it is
  // By phone, each row is numbered: the pairs (record, row) the joins find
  // are merged on those two alone.
  const QStringList filled = (phones ? QStringList{QStringLiteral("Line")} : QStringList()) + kColumns;
  QStringList marks, sets;
  for (int i = 1; i <= filled.size(); ++i) marks << QStringLiteral("$%1").arg(i);
  for (const QString& c : updated) sets << QStringLiteral("%1 = T.%1").arg(c);
  const bool lite = db.engine() == DbEngine::SQLite;
  const std::string createTemp =
      QStringLiteral("CREATE TEMP TABLE bench_updates (%1)")
          .arg([&] {
            // The types of CLIENTINFO's columns.
            QStringList typed;
            if (phones) typed << (lite ? QStringLiteral("Line INTEGER PRIMARY KEY") : QStringLiteral("Line integer"));
            for (const QString& c : kColumns)
              typed << c + (lite                                           ? QStringLiteral(" TEXT COLLATE NOCASE")
                            : c == QStringLiteral("Birthday") ? QStringLiteral(" timestamp")
                                                              : QStringLiteral(" citext"));
            return typed.join(QLatin1Char(','));
          }())
          .toStdString();
  const std::string fillTemp = QStringLiteral("INSERT INTO bench_updates (%1) VALUES (%2)")
                                   .arg(filled.join(QLatin1Char(',')), lite ? QStringList(filled.size(), QStringLiteral("?")).join(QLatin1Char(','))
                                                                              : marks.join(QLatin1Char(',')))
                                   .toStdString();
  // By phone too: one join per way of finding a record, each through its
  // index, their pairs merged (an OR between the two the engines can only
  // run as a scan of the customers for each row).
  const QString visible = QStringLiteral("(C.RangeEdit < 5) AND (%1)").arg(BenchSession().UserFilter);
  const std::string setUpdate =
      (phones ? QStringLiteral("UPDATE CLIENTINFO SET %1 FROM (SELECT C.ClientID AS Found, T.Line FROM bench_updates T "
                               "JOIN CLIENTINFO C ON C.ClientName = T.ClientName WHERE %2 UNION "
                               "SELECT C.ClientID AS Found, T.Line FROM bench_updates T "
                               "JOIN CLIENTINFO C ON C.COTel = T.COTel WHERE %2) P "
                               "JOIN bench_updates T ON T.Line = P.Line WHERE CLIENTINFO.ClientID = P.Found")
                    .arg(sets.join(QLatin1Char(',')), visible)
              : QStringLiteral("UPDATE CLIENTINFO SET %1 FROM bench_updates T WHERE CLIENTINFO.ClientName = T.ClientName "
                               "AND (CLIENTINFO.RangeEdit < 5) AND (%2)")
                    .arg(sets.join(QLatin1Char(',')), BenchSession().UserFilter))
          .toStdString();
  QStringList insertColumns = {QStringLiteral("ClientID"), QStringLiteral("InputDate"), QStringLiteral("IsSelect"),
                               QStringLiteral("RangeEdit"), QStringLiteral("IsPublic"), QStringLiteral("UserID")};
  insertColumns += kColumns;
  QStringList insertMarks;
  for (int i = 1; i <= insertColumns.size(); ++i) insertMarks << (lite ? QStringLiteral("?") : QStringLiteral("$%1").arg(i));
  const std::string insertNew = QStringLiteral("INSERT INTO CLIENTINFO (%1) VALUES (%2)")
                                    .arg(insertColumns.join(QLatin1Char(',')), insertMarks.join(QLatin1Char(',')))
                                    .toStdString();
  // The cells as UTF-8 and the keys of the new rows, made before the clock.
  std::vector<std::vector<std::string>> duplicates, fresh;
  const std::string today = SqlDateText(Clock::currentDate()).toStdString();
  for (int r = 1; r < table.rowCount(); ++r) {
    std::vector<std::string> cells;
    for (const QString& cell : table.rows[r]) cells.push_back(cell.toStdString());
    if ((r - 1) % 10 == 9) {
      std::vector<std::string> row = {QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString(),
                                      today, "1", "0", "0", kUser.toStdString()};
      row.insert(row.end(), cells.begin(), cells.end());
      fresh.push_back(std::move(row));
    } else {
      if (phones) cells.insert(cells.begin(), std::to_string(r));
      duplicates.push_back(std::move(cells));
    }
  }
  if (lite) {
    sqlite3* h = EngineHandle<sqlite3>(db);
    const auto exec = [h](const std::string& sql) {
      if (sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) qFatal("%s", sqlite3_errmsg(h));
    };
    const auto insertAll = [h](const std::string& sql, const std::vector<std::vector<std::string>>& rows) {
      sqlite3_stmt* stmt = nullptr;
      if (sqlite3_prepare_v2(h, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) qFatal("%s", sqlite3_errmsg(h));
      for (const auto& row : rows) {
        for (size_t c = 0; c < row.size(); ++c)
          sqlite3_bind_text(stmt, int(c) + 1, row[c].data(), int(row[c].size()), SQLITE_STATIC);
        if (sqlite3_step(stmt) != SQLITE_DONE) qFatal("insert: %s", sqlite3_errmsg(h));
        sqlite3_reset(stmt);
      }
      sqlite3_finalize(stmt);
    };
    WallTimer t(name);
    exec("BEGIN IMMEDIATE");
    insertAll(insertNew, fresh);
    exec(createTemp);
    insertAll(fillTemp, duplicates);
    exec(setUpdate);
    if (sqlite3_changes(h) != int(duplicates.size())) qFatal("the set update wrote %d rows", sqlite3_changes(h));
    exec("DROP TABLE bench_updates");
    exec("COMMIT");
    return;
  }
  PGconn* pg = EngineHandle<PGconn>(db);
  const auto exec = [pg](const std::string& sql) {
    PGresult* r = PQexec(pg, sql.c_str());
    if (PQresultStatus(r) != PGRES_COMMAND_OK) qFatal("%s: %s", sql.c_str(), PQresultErrorMessage(r));
    const int changed = atoi(PQcmdTuples(r));
    PQclear(r);
    return changed;
  };
  const auto insertAll = [pg](const char* statement, const std::string& sql,
                              const std::vector<std::vector<std::string>>& rows) {
    PGresult* prepared = PQprepare(pg, statement, sql.c_str(), 0, nullptr);
    if (PQresultStatus(prepared) != PGRES_COMMAND_OK) qFatal("prepare: %s", PQresultErrorMessage(prepared));
    PQclear(prepared);
    std::vector<const char*> values;
    for (const auto& row : rows) {
      values.clear();
      for (const std::string& v : row) values.push_back(v.c_str());
      PGresult* r = PQexecPrepared(pg, statement, int(values.size()), values.data(), nullptr, nullptr, 0);
      if (PQresultStatus(r) != PGRES_COMMAND_OK) qFatal("insert: %s", PQresultErrorMessage(r));
      PQclear(r);
    }
    PQclear(PQexec(pg, (std::string("DEALLOCATE ") + statement).c_str()));
  };
  WallTimer t(name);
  exec("BEGIN");
  insertAll("bench_new", insertNew, fresh);
  exec(createTemp);
  insertAll("bench_fill", fillTemp, duplicates);
  exec("ANALYZE bench_updates");
  if (exec(setUpdate) != int(duplicates.size())) qFatal("the set update wrote too few rows");
  exec("DROP TABLE bench_updates");
  exec("COMMIT");
}

QString EngineLabel(DbEngine e) { return e == DbEngine::SQLite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL"); }

// The speed of `measured` as a share of `yardstick`'s (the goal: at least
// `goal`).
void PrintSpeedShare(const QString& measured, const QString& yardstick, int rows, double goal) {
  const double m = MedianWallMs(measured), y = MedianWallMs(yardstick);
  if (m <= 0 || y <= 0) return;
  std::printf("%-44s %8.0f rows/s | %-44s %8.0f rows/s | %3.0f%% (goal >= %.0f%%: %s)\n", qPrintable(measured),
              rows / m * 1000, qPrintable(yardstick), rows / y * 1000, y / m * 100, goal * 100,
              y / m >= goal ? "met" : "not met");
  std::fflush(stdout);
}

// Each figure of `name`: its median, range and runs; and the runs' memory.
void PrintRuns(const QString& name) {
  std::vector<double> v = WallTimes().value(name);
  if (v.empty()) return;
  std::sort(v.begin(), v.end());
  QStringList runs;
  for (double ms : WallTimes().value(name)) runs << QString::number(ms / 1000, 'f', 2);
  std::printf("%-56s median %8.2f s, range %.2f-%.2f s (runs %s)", qPrintable(name), v[v.size() / 2] / 1000,
              v.front() / 1000, v.back() / 1000, qPrintable(runs.join(QStringLiteral(", "))));
  const auto memory = RunMemory().value(name);
  if (!memory.empty()) {
    // The process's peak over its runs, and its size when that run began
    // (memory freed before is used again without growing the process).
    double peak = 0, start = 0;
    for (const auto& [p, s] : memory)
      if (p > peak) {
        peak = p;
        start = s;
      }
    std::printf("; peak RSS %.0f MB (%.0f MB at the run's start)", peak, start);
  }
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int rows = 100000;
  const QStringList args = app.arguments();
  if (const qsizetype i = args.indexOf(QStringLiteral("--rows")); i > 0 && i + 1 < args.size())
    rows = args[i + 1].toInt();
  // --updates: only the run updating duplicates and its yardstick.
  const bool updatesOnly = args.contains(QStringLiteral("--updates"));
  // --rounds n: rounds of each measurement (a million rows on a server
  // takes minutes a round); --engine sqlite|postgresql: that engine alone.
  int rounds = 0;
  if (const qsizetype i = args.indexOf(QStringLiteral("--rounds")); i > 0 && i + 1 < args.size())
    rounds = args[i + 1].toInt();
  const bool phoneOnly = args.contains(QStringLiteral("--phone-only"));
  const bool phones = phoneOnly || args.contains(QStringLiteral("--phones"));
  QString storedFile, storedPg;
  if (const qsizetype i = args.indexOf(QStringLiteral("--stored-db")); i > 0 && i + 1 < args.size())
    storedFile = args[i + 1];
  if (const qsizetype i = args.indexOf(QStringLiteral("--stored-pgdb")); i > 0 && i + 1 < args.size())
    storedPg = args[i + 1];
  QString only;
  if (const qsizetype i = args.indexOf(QStringLiteral("--engine")); i > 0 && i + 1 < args.size())
    only = args[i + 1].toLower();
  Files files;
  ImportTable xlsx, csv;
  if (!updatesOnly) {
    WriteFiles(files, rows);
    QString error;
    if (!ReadImportFile(files.xlsx, ImportFileKind::Spreadsheet, &xlsx, &error) ||
        !ReadImportFile(files.csv, ImportFileKind::CommaText, &csv, &error))
      qFatal("%s", qPrintable(error));
  }
  const EngineRows yardstickRows = YardstickRows(rows);
  std::unique_ptr<Database> storedDb;

  // PostgreSQL where VOMARK_TEST_PG names a server.
  std::vector<DbEngine> engines{DbEngine::SQLite};
  if (!qEnvironmentVariableIsEmpty("VOMARK_TEST_PG")) engines.push_back(DbEngine::PostgreSQL);
  for (DbEngine engine : engines) {
    if (!only.isEmpty() && EngineLabel(engine).toLower() != only) continue;
    const int engineRounds = rounds > 0 ? rounds : engine == DbEngine::SQLite ? kRuns : kServerRuns;
    const QString stored = engine == DbEngine::SQLite ? storedFile : storedPg;
    g_stored = Stored();
    if (!stored.isEmpty()) {
      QString error;
      storedDb = Database::open(BenchSettings(engine, stored, stored), &error);
      if (!storedDb) qFatal("cannot open %s: %s", qPrintable(stored), qPrintable(error));
      g_stored.large = true;
      g_stored.filter = OwnerFilter(CustomerSpec()) + QStringLiteral("or (UserID = '%1') ").arg(kUser);
      g_stored.lastClass = QueryScalar(*storedDb, QStringLiteral("SELECT MAX(ID) FROM CLASS")).toInt();
      std::printf("%s: %d customers stored besides\n", qPrintable(stored),
                  QueryScalar(*storedDb, QStringLiteral("SELECT COUNT(*) FROM CLIENTINFO WHERE UserID <> ?"), {kUser})
                      .toInt());
    }
    Database& db = g_stored.large ? *storedDb
                                  : BenchTempDatabase(engine, [](Database& d) { vmtest::InstallDatabase(d); }).db();
    const QString label = EngineLabel(engine) + (g_stored.large ? QStringLiteral(" 1M") : QString());
    const int perTransaction = ImportRun::RowsPerTransaction(engine);
    const QString yardstick = QStringLiteral("engine's prepared insert, ") + label;
    const QString linkedYardstick = QStringLiteral("engine's prepared insert, + links, ") + label;
    // In rounds, so the machine's other work falls on all of them alike.
    for (int run = 0; !updatesOnly && run < engineRounds; ++run) {
      // The yardsticks write all their rows in one transaction: the engine's
      // fastest, whatever steps the run takes to show progress and stop.
      if (engine == DbEngine::SQLite) {
        SqliteYardstick(db, yardstickRows, rows, yardstick);
        SqliteYardstick(db, yardstickRows, rows, linkedYardstick, g_stored.lastClass + 1);
      } else {
        PostgresYardstick(db, yardstickRows, rows, yardstick);
        PostgresYardstick(db, yardstickRows, rows, linkedYardstick, g_stored.lastClass + 1);
      }
      RunImport(db, xlsx, ImportGroupTarget::none(), QStringLiteral("import run .xlsx, ") + label);
      RunImport(db, csv, ImportGroupTarget::none(), QStringLiteral("import run .csv, ") + label);
      RunImport(db, xlsx, ImportGroupTarget::automatic(), QStringLiteral("import run .xlsx, groups, ") + label);
      RunImport(db, xlsx, ImportGroupTarget::group(g_stored.lastClass + 1),
                QStringLiteral("import run .xlsx, one group, ") + label);
    }
    for (const QString& name : {yardstick, linkedYardstick, QStringLiteral("import run .xlsx, ") + label,
                                QStringLiteral("import run .csv, ") + label, QStringLiteral("import run .xlsx, groups, ") + label,
                                QStringLiteral("import run .xlsx, one group, ") + label})
      PrintRuns(name);
    PrintSpeedShare(QStringLiteral("import run .xlsx, ") + label, yardstick, rows, 0.5);
    PrintSpeedShare(QStringLiteral("import run .csv, ") + label, yardstick, rows, 0.5);
    // Into groups the run writes a link beside each row: so does its yardstick.
    PrintSpeedShare(QStringLiteral("import run .xlsx, groups, ") + label, linkedYardstick, rows, 0.5);
    PrintSpeedShare(QStringLiteral("import run .xlsx, one group, ") + label, linkedYardstick, rows, 0.5);
    if (!updatesOnly && !g_stored.large) DuplicateCheck(db, rows, label);
    PrintWallRatio(QStringLiteral("duplicate check, ") + label, QStringLiteral("reading the columns, ") + label, 3.0);

    // Nine in ten rows updating their stored customer, in rounds.
    const ImportTable updating = UpdatingTable(rows, phoneOnly);
    const QString updatingRun = QStringLiteral("import run, 90% duplicates updated, ") +
                                (phoneOnly ? QStringLiteral("by phone only, ")
                                 : phones  ? QStringLiteral("phones, ")
                                           : QString()) +
                                label;
    const QString updatingYardstick = QStringLiteral("engine's insert + set UPDATE, ") + label;
    for (int run = 0; run < engineRounds; ++run) {
      // By phone only the rows' names find nothing: that yardstick is the
      // one by name or phone below.
      if (!phoneOnly) {
        StoreForUpdates(db, yardstickRows, perTransaction);
        UpdateYardstick(db, updating, updatingYardstick);
      }
      StoreForUpdates(db, yardstickRows, perTransaction);
      RunUpdatingImport(db, updating, updatingRun, phones);
    }
    // --phones: the same writes with the rows found by name or office phone,
    // the stored office phones indexed for it (the run has no such index:
    // no index finds a piece inside a number).
    const QString phoneYardstick = QStringLiteral("engine's insert + set UPDATE by name or phone, ") + label;
    for (int run = 0; phones && run < engineRounds; ++run) {
      StoreForUpdates(db, yardstickRows, perTransaction);
      db.execute(QStringLiteral("CREATE INDEX bench_cotel ON CLIENTINFO (COTel)"));
      db.execute(db.engine() == DbEngine::PostgreSQL ? QStringLiteral("ANALYZE CLIENTINFO")
                 : g_stored.large                    ? QStringLiteral("ANALYZE bench_cotel")
                                                     : QStringLiteral("ANALYZE"));
      UpdateYardstick(db, updating, phoneYardstick, true);
      db.execute(QStringLiteral("DROP INDEX bench_cotel"));
    }
    for (const QString& name : {updatingYardstick, updatingRun, phoneYardstick}) PrintRuns(name);
    PrintWallRatio(updatingRun, updatingYardstick, 2.0);
    PrintSpeedShare(updatingRun, updatingYardstick, rows, 0.5);
    if (phones) PrintWallRatio(updatingRun, phoneYardstick, 2.0);
    Empty(db);
  }
  storedDb.reset();
  return 0;
}
