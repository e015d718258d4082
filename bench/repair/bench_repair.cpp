// The repair run over a large SQLite database: 100,000 customers, 200,000
// group links (1% pointing nowhere, 1% duplicated), 100,000 bookkeeping
// rows (1% orphans, 1% duplicates). The same database is copied twice: one
// copy is checked by RepairSteps as the window runs it, the other by the
// equivalent set-based statements. Prints both times, their ratio and the
// longest stretch without a look at the events (the window would not paint
// during it); exits 1 when the run is slower than 20% of the statements or
// holds the events back for 250 ms or more.
#include "bench/data/BenchSize.h"
#include "core/database/DatabaseRepair.h"
#include "core/database/Schema.h"
#include "initdb/InstallerSchema.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace vm;

namespace {

// Table sizes come from vmbench::BenchSize, given a full count and a smaller one. The link
// arithmetic in build relies on kLinks being twice kCustomers and on kGroups being 50.
const int kCustomers = vmbench::BenchSize(100000, 300);
const int kLinks = vmbench::BenchSize(200000, 600);
const int kMainRows = vmbench::BenchSize(100000, 300);
const int kContacts = vmbench::BenchSize(10000, 30);
constexpr int kGroups = 50;

// Aborts the process on any open failure, so callers never get a null database.
std::unique_ptr<Database> openFile(const QString& path) {
  ConnectionSettings s;
  s.database = path;
  QString error;
  auto db = Database::open(s, &error);
  if (!db) qFatal("cannot open %s: %s", qPrintable(path), qPrintable(error));
  return db;
}

// Fills one table in a single transaction through one positionally bound statement. The lambda
// must return exactly as many values as the SQL has placeholders. Any failed prepare or insert
// aborts the run, so a half-built data set is never timed.
void insertMany(Database& db, const QString& sql, int rows, const std::function<QVariantList(int)>& values) {
  db.beginTransaction();
  QSqlQuery q(db.handle());
  if (!q.prepare(sql)) qFatal("prepare failed: %s", qPrintable(sql));
  for (int i = 0; i < rows; ++i) {
    for (const QVariant& v : values(i)) q.addBindValue(v);
    if (!q.exec()) qFatal("insert failed: %s", qPrintable(sql));
  }
  db.commit();
}

// Zero-pads to six digits, for example 42 becomes "C000042". IDs stay distinct for every index
// below 1,000,000.
QString customer(int i) { return QStringLiteral("C%1").arg(i, 6, 10, QLatin1Char('0')); }

// Creates the schema before any insert. Customers and groups are filled before the rows that refer
// to them, so only the planned rows point nowhere.
void build(const QString& path) {
  auto db = openFile(path);
  InstallTables(*db);
  UpgradeDatabase(*db, CreateMissingTables(*db));
  insertMany(
      *db, QStringLiteral("INSERT INTO CLIENTINFO(ClientID, ClientName, ClientSName, RangeEdit) VALUES(?, ?, 'X', 0)"),
      kCustomers, [](int i) {
        return QVariantList{customer(i), QStringLiteral("客户%1").arg(i)};
      });
  insertMany(*db, QStringLiteral("INSERT INTO CLASS(ID, PID, Caption, ClassSort, RangeRefer) VALUES(?, 0, 'g', ?, 0)"),
             kGroups, [](int i) {
               return QVariantList{i + 1, i + 1};
             });
  // Every pair is different, except: each 100th link points nowhere (a
  // missing customer or a missing group, in turn) and each 100th is written
  // twice.
  insertMany(*db, QStringLiteral("INSERT INTO CLASSRECORD(CLASSID, CID) VALUES(?, ?)"), kLinks + kLinks / 100,
             [](int n) {
               // Indexes past kLinks are the duplicates: n = kLinks + k replays link k*100+50, so
               // n = kLinks + 3 repeats link 350. Because these indexes end in 50, the replayed
               // link is never one of the broken ones.
               const int i = n < kLinks ? n : (n - kLinks) * 100 + 50;
               const int c = i % kCustomers;
               // The first kCustomers links use groups 1..25 and the next kCustomers use 26..50,
               // so each customer sits in two different groups. Example: i = 100123 with 100,000
               // customers gives c = 123 and group 1 + 25 + 23 = 49.
               int group = 1 + (i / kCustomers) * 25 + c % 25;
               QString cid = customer(c);
               // At multiples of 200 the link gets a customer ID that does not exist. The other
               // hundredths, such as i = 300, keep the customer but point at group 999, which
               // CLASS never holds because it only has IDs 1..kGroups.
               if (i % 100 == 0) {
                 if (i % 200 == 0)
                   cid = QStringLiteral("GONE%1").arg(i);
                 else
                   group = 999;
               }
               return QVariantList{group, cid};
             });
  // Rows at i % 100 == 0 are orphans. Rows at i % 100 == 50 reuse the previous row's key, so row
  // 150 repeats C000149 and makes one duplicate pair.
  insertMany(*db, QStringLiteral("INSERT INTO CLIENTMAIN(CMID, Frequency) VALUES(?, ?)"), kMainRows, [](int i) {
    QString cmid = customer(i);
    if (i % 100 == 0) cmid = QStringLiteral("GONE%1").arg(i);
    if (i % 100 == 50) cmid = customer(i - 1);
    return QVariantList{cmid, i};
  });
  // Every 100th contact refers to "GONE" and the rest spread over customers by i*7. The
  // attachments below break every 100th row the same way.
  insertMany(*db, QStringLiteral("INSERT INTO CONTACT(ContactID, ClientID) VALUES(?, ?)"), kContacts, [](int i) {
    return QVariantList{QStringLiteral("K%1").arg(i),
                        i % 100 == 0 ? QStringLiteral("GONE") : customer(i * 7 % kCustomers)};
  });
  insertMany(*db, QStringLiteral("INSERT INTO ATTACHMENT(ClientID, Title) VALUES(?, 't')"), kContacts / 10,
             [](int i) { return QVariantList{i % 100 == 0 ? QStringLiteral("GONE") : customer(i)}; });
}

// The window's view of a run: where it would let events through.
class TimingObserver : public RepairObserver {
 public:
  void log(const QString&) override {}
  void progressStarted(int) override {}
  void progressed(int) override {}
  // The repair run polls this wherever the window would let events through, and each poll closes
  // one gap.
  bool stopRequested() override {
    lookedAt();
    return false;
  }
  // last starts at 0, so the first gap is measured from clock.start().
  void lookedAt() {
    const qint64 now = clock.nsecsElapsed();
    longestGap = std::max(longestGap, now - last);
    last = now;
  }
  QElapsedTimer clock;
  qint64 last = 0;
  qint64 longestGap = 0;
};

// The table name is spliced into the SQL text, so only fixed names from this file are passed.
int rows(Database& db, const char* table) {
  return QueryScalar(db, QStringLiteral("SELECT count(*) FROM %1").arg(QString::fromLatin1(table))).toInt();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const QString source = dir.filePath(QStringLiteral("source.db"));
  QElapsedTimer total;
  total.start();
  build(source);
  std::printf("data set built in %.1f s\n", total.elapsed() / 1000.0);
  const QString setCopy = dir.filePath(QStringLiteral("set.db"));
  const QString runCopy = dir.filePath(QStringLiteral("run.db"));
  // Both copies come from the same file, so the two sides start from identical rows.
  QFile::copy(source, setCopy);
  QFile::copy(source, runCopy);
  // A copy to look at with other tools.
  if (qEnvironmentVariableIsSet("VM_BENCH_KEEP")) QFile::copy(source, qEnvironmentVariable("VM_BENCH_KEEP"));

  // The same deletions and updates as whole statements.
  auto setDb = openFile(setCopy);
  // %1 is replaced with the referring column, for example CLASSRECORD.CID.
  const QString missing = QStringLiteral("NOT EXISTS (SELECT 1 FROM CLIENTINFO c WHERE c.ClientID = COALESCE(%1, ''))");
  // Orphans are deleted before duplicates, and each duplicate pair keeps its lowest rowid. In
  // SQLite the unary plus on d.CLASSID keeps that column's index out of the lookup.
  const QStringList statements = {
      QStringLiteral("DELETE FROM CLASSRECORD WHERE %1 OR NOT EXISTS (SELECT 1 FROM CLASS g WHERE g.ID = "
                     "COALESCE(CLASSRECORD.CLASSID, 0))")
          .arg(missing.arg(QStringLiteral("CLASSRECORD.CID"))),
      QStringLiteral("DELETE FROM CLASSRECORD WHERE EXISTS (SELECT 1 FROM CLASSRECORD d WHERE +d.CLASSID = "
                     "CLASSRECORD.CLASSID AND d.CID = CLASSRECORD.CID AND d.rowid > CLASSRECORD.rowid)"),
      QStringLiteral("DELETE FROM CONTACT WHERE %1").arg(missing.arg(QStringLiteral("CONTACT.ClientID"))),
      QStringLiteral("DELETE FROM ATTACHMENT WHERE %1").arg(missing.arg(QStringLiteral("ATTACHMENT.ClientID"))),
      QStringLiteral("DELETE FROM CLIENTMAIN WHERE %1").arg(missing.arg(QStringLiteral("CLIENTMAIN.CMID"))),
      QStringLiteral("DELETE FROM CLIENTMAIN WHERE EXISTS (SELECT 1 FROM CLIENTMAIN d WHERE d.CMID = CLIENTMAIN.CMID "
                     "AND d.rowid > CLIENTMAIN.rowid)"),
      QStringLiteral("UPDATE CLIENTINFO SET RangeEdit = 0 WHERE RangeEdit IS NULL"),
      QStringLiteral("UPDATE CLASS SET RangeRefer = 0 WHERE RangeRefer IS NULL"),
  };
  QElapsedTimer t;
  t.start();
  for (const QString& sql : statements) {
    QElapsedTimer one;
    one.start();
    setDb->execute(sql);
    std::printf("%8.1f ms  %s\n", one.nsecsElapsed() / 1e6, qPrintable(sql.left(70)));
  }
  const qint64 setNs = t.nsecsElapsed();

  auto runDb = openFile(runCopy);
  TimingObserver observer;
  RepairSteps steps(*runDb, observer);
  // The clock starts just before run so that only the repair is measured.
  observer.clock.start();
  const RepairSteps::Outcome outcome = steps.run(RepairOptions());
  // This closes the gap between the last poll and the end of the run, which would otherwise go
  // uncounted.
  observer.lookedAt();
  const qint64 runNs = observer.clock.nsecsElapsed();

  // A match needs a Finished outcome and equal row counts in all four tables.
  bool same = outcome == RepairSteps::Outcome::Finished;
  for (const char* table : {"CLASSRECORD", "CLIENTMAIN", "CONTACT", "ATTACHMENT"}) {
    const int a = rows(*setDb, table), b = rows(*runDb, table);
    std::printf("%-12s rows left: statements %d, repair run %d\n", table, a, b);
    same = same && a == b;
  }
  // The ratio is the statements' time over the run's time. For example, 200 ms against 800 ms
  // gives 0.25, which meets the 0.2 goal.
  const double ratio = double(setNs) / double(runNs);
  std::printf("set-based statements: %.1f ms\n", setNs / 1e6);
  std::printf("repair run:           %.1f ms (%.0f%% of the statements' speed; goal >= 20%%)\n", runNs / 1e6,
              ratio * 100);
  std::printf("longest time without events: %.1f ms (goal < 250 ms)\n", observer.longestGap / 1e6);
  // The exit code is 1 when the results differ, the run is too slow or a gap reaches 250 ms.
  const bool ok = same && ratio >= 0.2 && observer.longestGap < 250'000'000;
  std::printf("%s\n", ok ? "PASS" : "FAIL");
  return ok ? 0 : 1;
}
