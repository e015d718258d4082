// Exporting 100,000 contact records to a workbook, as the contact page's
// export does it, beside reading the same rows with the engine's own query
// and writing the same cells with libxlsxwriter directly. The goal: the
// export within twice the yardstick, on each engine.
//
// Also the attachment list of a customer with 100 files of 5 MB: opening
// the page's list within 1.5 times the same SELECT without the bytes (the
// list never reads the bytes; the yardstick reads each value once, as a
// list showing them must; what remains is the dataset's own work).
#include "bench/data/BenchSize.h"
#include "core/database/DatabaseHelpers.h"
#include "core/records/AttachmentStore.h"
#include "core/records/ContactStore.h"
#include "core/users/Session.h"
#include "platform/database/Database.h"
#include "platform/database/Dataset.h"
#include "tests/support/InstalledDatabase.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <memory>

namespace {

const int kContacts = vmbench::BenchSize(100000, 300);
const int kCustomers = vmbench::BenchSize(1000, 30);
const int kAttachments = vmbench::BenchSize(100, 3);
const int kAttachmentBytes = vmbench::BenchSize(5 * 1024 * 1024, 64 * 1024);

struct Engine {
  std::unique_ptr<vmtest::TempDatabase> temp;
  QString attachmentClient;
};

// Both statements are prepared once and bound again for every row in one transaction. Contact i
// goes to customer i % kCustomers: with 1000 customers, contact 1001 lands on customer 1. The
// attachments go in after the commit, all on the first customer, each kAttachmentBytes of 'x'.
void fill(vm::Database& db, Engine& e) {
  db.beginTransaction();
  QSqlQuery info(db.handle()), contact(db.handle());
  info.prepare(
      QStringLiteral("INSERT INTO CLIENTINFO(ClientID,ClientName,RangeEdit,IsPublic,UserID) "
                     "VALUES(?,?,0,1,'U1')"));
  contact.prepare(
      QStringLiteral("INSERT INTO CONTACT(ContactID,ClientID,InputDate,ContactBeginTime,ContactType,ContactMode,"
                     "ContactAddress,ContactContent,ContactCourse,NextContactDate,NextTaskMatter,Remark) "
                     "VALUES(?,?,?,?,?,?,?,?,?,?,?,?)"));
  QStringList clients;
  for (int i = 0; i < kCustomers; ++i) {
    const QString id = vm::NewGuidText();
    clients << id;
    info.addBindValue(id);
    info.addBindValue(QStringLiteral("客户%1").arg(i));
    if (!info.exec()) qFatal("fill failed");
  }
  const QString when = QStringLiteral("2024-05-01 10:30:00");
  // Both the modulo here and clients.front() below need kCustomers to be at least one.
  for (int i = 0; i < kContacts; ++i) {
    const QVariantList values = {vm::NewGuidText(),
                                 clients[i % kCustomers],
                                 when,
                                 when,
                                 QStringLiteral("销售促进"),
                                 QStringLiteral("电话"),
                                 QStringLiteral("杭州市西湖区"),
                                 QStringLiteral("第%1次联系\r\n谈了价格和交货期").arg(i),
                                 QStringLiteral("继续联系"),
                                 when,
                                 QStringLiteral("发送合同"),
                                 QStringLiteral("备注\r\n第二行")};
    // The twelve values pass through ToEngineParams for this connection's engine, then bind in
    // order to the twelve placeholders.
    for (const QVariant& v : vm::ToEngineParams(values, db.engine())) contact.addBindValue(v);
    if (!contact.exec()) qFatal("fill failed: %s", qPrintable(contact.lastError().text()));
  }
  e.attachmentClient = clients.front();
  db.commit();
  const QByteArray bytes(kAttachmentBytes, 'x');
  for (int i = 0; i < kAttachments; ++i)
    vm::InsertAttachment(db, {e.attachmentClient, QStringLiteral("文件%1").arg(i), QStringLiteral(".bin"), {}, {}},
                         bytes);
}

// Dropped before the application object goes, with the connections.
Engine engines[2];

// Slot 0 holds SQLite and slot 1 any other engine. The first call for an engine makes, installs
// and fills its database. The benchmarks call this before their timed loops, so the filling is
// never timed.
Engine& engine(vm::DbEngine kind) {
  Engine& e = engines[kind == vm::DbEngine::SQLite ? 0 : 1];
  if (!e.temp) {
    e.temp = std::make_unique<vmtest::TempDatabase>(kind);
    if (!e.temp->ok()) qFatal("no database: %s", qPrintable(e.temp->error()));
    vmtest::InstallDatabase(e.temp->db());
    fill(e.temp->db(), e);
  }
  return e;
}

// The session's filter names U1, the UserID every filled customer carries.
vm::Session viewer() {
  vm::Session s;
  s.UserID = QStringLiteral("U1");
  s.Range = 10;
  s.UserFilter = QStringLiteral(" (UserID = 'U1') ");
  return s;
}

// Each iteration writes a.xlsx again in the same temporary folder. It stops the program unless
// exactly kContacts rows were exported.
void ContactExport(benchmark::State& state, vm::DbEngine kind) {
  vm::Database& db = engine(kind).temp->db();
  QTemporaryDir dir;
  const QString sql = vm::ContactExportSql(vm::ContactExportMode::All, {}, {}, viewer());
  for (auto _ : state) {
    const vm::ContactExportOutcome out = vm::ExportContactRecords(db, sql, dir.filePath(QStringLiteral("a.xlsx")));
    if (!out.ok() || out.rows != kContacts) qFatal("export failed: %s", qPrintable(out.error));
  }
  state.counters["records"] = kContacts;
}

// The yardstick: the engine's query and libxlsxwriter, same rows and cells.
void RawReadAndWrite(benchmark::State& state, vm::DbEngine kind) {
  vm::Database& db = engine(kind).temp->db();
  QTemporaryDir dir;
  // The export's own SQL, put through db.translate, so the yardstick reads the same rows.
  const QString sql = db.translate(vm::ContactExportSql(vm::ContactExportMode::All, {}, {}, viewer()));
  const QList<vm::ContactExportColumn>& columns = vm::ContactExportColumns();
  for (auto _ : state) {
    lxw_workbook_options options = {};
    // In constant-memory mode each row is written out as it comes and rows must go in ascending
    // order: here the header is row 0, then 1, 2 and on.
    options.constant_memory = LXW_TRUE;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("b.xlsx")));
    lxw_workbook* book = workbook_new_opt(path.constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "sheet1");
    lxw_format* text = workbook_add_format(book);
    // "@" is the text number format, so every cell is written as text, the header included.
    format_set_num_format(text, "@");
    for (int c = 0; c < columns.size(); ++c) worksheet_write_string(sheet, 0, c, columns[c].caption, text);
    QSqlQuery q(db.handle());
    q.setForwardOnly(true);
    if (!q.exec(sql)) qFatal("select failed");
    std::vector<int> index;
    // Columns are found once by field name: index[c] is the result column that feeds columns[c].
    for (const vm::ContactExportColumn& c : columns) index.push_back(q.record().indexOf(QLatin1String(c.field)));
    lxw_row_t row = 0;
    while (q.next()) {
      ++row;
      for (int c = 0; c < columns.size(); ++c) {
        const QByteArray cell = q.value(index[c]).toString().toUtf8();
        // Empty values leave the cell blank instead of writing an empty string.
        if (!cell.isEmpty()) worksheet_write_string(sheet, row, c, cell.constData(), text);
      }
    }
    // row counts only data rows, so after the last one it must equal kContacts.
    if (workbook_close(book) != LXW_NO_ERROR || row != kContacts) qFatal("write failed");
  }
  state.counters["records"] = kContacts;
}

// The dataset is closed and opened again on every iteration, so its query runs each time. It must
// list exactly kAttachments files.
void AttachmentList(benchmark::State& state, vm::DbEngine kind) {
  Engine& e = engine(kind);
  vm::Dataset list;
  list.setDatabase(&e.temp->db());
  list.setSql(vm::AttachmentListSql(e.attachmentClient));
  for (auto _ : state) {
    list.close();
    list.open();
    if (list.recordCount() != kAttachments) qFatal("list failed");
  }
}

void PlainSelectWithoutBytes(benchmark::State& state, vm::DbEngine kind) {
  Engine& e = engine(kind);
  // The loop below reads exactly these eight columns by position.
  const QString sql = e.temp->db().translate(QStringLiteral(
      "SELECT ID,ClientID,Title,ExName,Remark,CreateDate,FileSize,RangeRefer FROM ATTACHMENT WHERE ClientID = ?"));
  for (auto _ : state) {
    QSqlQuery q(e.temp->db().handle());
    q.setForwardOnly(true);
    q.prepare(sql);
    q.addBindValue(e.attachmentClient);
    if (!q.exec()) qFatal("select failed");
    // A list shows its values: each is read once, as the list's rows are.
    int rows = 0;
    qint64 sink = 0;
    while (q.next()) {
      ++rows;
      // Counting the non-null values makes every value be fetched. The later sink < 0 test keeps
      // the sum in use.
      for (int c = 0; c < 8; ++c) sink += q.value(c).isNull() ? 0 : 1;
    }
    if (rows != kAttachments || sink < 0) qFatal("select failed");
  }
}

void add(const char* engineName, vm::DbEngine kind) {
  // Each benchmark is named engine/name, for example SQLite/ContactExport. It reports in
  // milliseconds and runs a fixed number of iterations instead of letting the library choose.
  const auto reg = [&](const char* name, void (*fn)(benchmark::State&, vm::DbEngine), int iterations) {
    benchmark::RegisterBenchmark((QByteArray(engineName) + '/' + name).constData(), fn, kind)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations);
  };
  // The exports run 3 times; the attachment list and its yardstick run 20.
  reg("ContactExport", ContactExport, 3);
  reg("RawReadAndWrite", RawReadAndWrite, 3);
  reg("AttachmentList", AttachmentList, 20);
  reg("PlainSelectWithoutBytes", PlainSelectWithoutBytes, 20);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  add("SQLite", vm::DbEngine::SQLite);
  // PostgreSQL benchmarks are registered only when VOMARK_TEST_PG is set.
  if (!qEnvironmentVariableIsEmpty("VOMARK_TEST_PG")) add("PostgreSQL", vm::DbEngine::PostgreSQL);
  // Called after registration, so any command-line filter applies to the names registered above.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The databases are dropped here, while app still exists, as the comment on engines requires.
  for (Engine& e : engines) e.temp.reset();
  return 0;
}
