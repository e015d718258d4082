// The duplicate check and the region conversion over 100,000 customers on
// SQLite, each beside the plain statements that do the same work:
// - the duplicate check on ClientName beside one GROUP BY/HAVING count;
// - the region conversion beside the same UPDATEs with the regions taken
//   from a map loaded beforehand.
// The goal for each: at least half the speed of its yardstick.
#include "bench/data/BenchSize.h"
#include "bench/data/BenchTempDatabases.h"
#include "core/database/DatabaseHelpers.h"
#include "core/records/AreaConversion.h"
#include "core/view/DuplicateCheck.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "querytool/areacode/SideFile.h"
#include "tests/support/InstalledDatabase.h"

#include <QCoreApplication>
#include <QHash>
#include <QPair>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const int kCustomers = vmbench::BenchSize(100000, 300);

const QString kCityFile = QStringLiteral(VM_CITY_FILE);

struct Address {
  QString province;
  QString city;
};

// Provinces and cities as city.dat has them, and some it does not know.
QList<Address> addresses() {
  QList<Address> list;
  vm::SideFile city(kCityFile);
  city.open(QStringLiteral("any"));
  const vm::SideFileRows rows = city.select(QStringLiteral("SELECT province, city FROM code ORDER BY ID"));
  for (const QVariantList& r : rows.rows) list.append({r.value(0).toString(), r.value(1).toString()});
  // These two rows cover the cases where the conversion finds no area: a province and city pair
  // the file lacks, and an empty province beside a known city.
  list.append({QStringLiteral("无此省"), QStringLiteral("无此市")});
  list.append({QString(""), QStringLiteral("深圳市")});
  return list;
}

vm::Database& database() {
  return vm::BenchTempDatabase(vm::DbEngine::SQLite, [](vm::Database& db) {
    vmtest::InstallDatabase(db);
    const QList<Address> places = addresses();
    const QString surnames = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗");
    const QString given = QStringLiteral("伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超兰霞平刚桂");
    // All inserts run in one transaction, and any failed insert ends the process through qFatal.
    db.beginTransaction();
    QSqlQuery q(db.handle());
    q.prepare(
        QStringLiteral("INSERT INTO CLIENTINFO(ClientID,ClientName,ClientSName,RangeEdit,IsPublic,IsSelect,"
                       "COProvince,COCity,HomeProvince,HomeCity) VALUES(?,?,'',0,0,0,?,?,?,?)"));
    for (int i = 0; i < kCustomers; ++i) {
      // About two thirds of the names occur more than once.
      const int n = (i * 7919) % 60000;
      const QString name = QString(surnames[n % surnames.size()]) + given[(n / surnames.size()) % given.size()] +
                           given[(n / 13) % given.size()] + QString::number(n / 600);
      // The office address cycles through the list in order, while the home address steps by 31,
      // so most rows get a different pair for each.
      const Address& co = places[i % places.size()];
      const Address& home = places[(i * 31) % places.size()];
      q.addBindValue(vm::NewGuidText());
      q.addBindValue(name);
      q.addBindValue(co.province);
      q.addBindValue(co.city);
      q.addBindValue(home.province);
      q.addBindValue(home.city);
      if (!q.exec()) qFatal("fill failed");
    }
    db.commit();
  }).db();
}

void DuplicateCheckName(benchmark::State& state) {
  vm::Database& db = database();
  int count = 0;
  // count is overwritten on every iteration, so the counter reports the last run's count, which
  // can be compared with the GROUP BY yardstick's.
  for (auto _ : state) count = vm::CheckDuplicates(db, QStringLiteral("ClientName"), QString()).count;
  state.counters["marked"] = count;
}

void GroupByHavingCount(benchmark::State& state) {
  vm::Database& db = database();
  int count = 0;
  for (auto _ : state)
    count = vm::QueryScalar(db, QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE ClientName IN (SELECT "
                                               "ClientName FROM CLIENTINFO WHERE ClientName <> '' GROUP BY "
                                               "ClientName HAVING count(*) > 1)"))
                .toInt();
  state.counters["marked"] = count;
}

// Every row gets '中国' in both country fields. This is the state the conversion reads and
// overwrites, so each timed round starts from the same table.
void countriesBack(vm::Database& db) {
  db.execute(QStringLiteral("UPDATE CLIENTINFO SET COCountry = '中国', HomeCountry = '中国'"));
}

void AreaConversion(benchmark::State& state) {
  vm::Database& db = database();
  vm::SideFile city(kCityFile);
  city.open(QStringLiteral("any"));
  vm::AreaOutcome out;
  for (auto _ : state) {
    // The reset runs with the clock paused, so only the conversion is measured.
    state.PauseTiming();
    countriesBack(db);
    state.ResumeTiming();
    out = vm::ConvertCountryToArea(db, city);
    // out keeps the last iteration's result, and its filled and cleared counts become the
    // counters.
    if (!out.ok()) qFatal("conversion failed: %s", qPrintable(out.error));
  }
  state.counters["filled"] = out.filled;
  state.counters["cleared"] = out.cleared;
}

void AreaPlainUpdatesFromAMap(benchmark::State& state) {
  vm::Database& db = database();
  vm::SideFile city(kCityFile);
  city.open(QStringLiteral("any"));
  // The map is built before timing. For a province and city pair that occurs more than once in the
  // file, only the first area by ID is kept.
  QHash<QPair<QString, QString>, QString> areas;
  for (const QVariantList& r : city.select(QStringLiteral("SELECT province, city, area FROM code ORDER BY ID")).rows) {
    const QPair<QString, QString> key(r.value(0).toString(), r.value(1).toString());
    if (!areas.contains(key)) areas.insert(key, r.value(2).toString());
  }
  for (auto _ : state) {
    state.PauseTiming();
    countriesBack(db);
    state.ResumeTiming();
    struct Row {
      QString id, coProvince, coCity, homeProvince, homeCity;
    };
    QList<Row> rows;
    {
      QSqlQuery read(db.handle());
      read.exec(
          QStringLiteral("SELECT ClientID, COProvince, COCity, HomeProvince, HomeCity FROM CLIENTINFO "
                         "WHERE COCountry = '中国' OR HomeCountry = '中国'"));
      while (read.next())
        rows.append({read.value(0).toString(), read.value(1).toString(), read.value(2).toString(),
                     read.value(3).toString(), read.value(4).toString()});
    }
    db.beginTransaction();
    // Each row is written by two prepared updates keyed by ClientID, one for the office field and
    // one for the home field.
    QSqlQuery co(db.handle()), home(db.handle());
    co.prepare(QStringLiteral("UPDATE CLIENTINFO SET COCountry = ? WHERE ClientID = ?"));
    home.prepare(QStringLiteral("UPDATE CLIENTINFO SET HomeCountry = ? WHERE ClientID = ?"));
    const auto write = [&areas](QSqlQuery& q, const QString& id, const QString& province, const QString& cityName) {
      // An empty province or city leaves the field empty without a lookup.
      QString value = QStringLiteral("");
      if (!province.isEmpty() && !cityName.isEmpty()) {
        // A pair the file does not know empties the field, as the conversion does.
        value = areas.value({province, cityName});
      }
      q.addBindValue(value);
      q.addBindValue(id);
      if (!q.exec()) qFatal("update failed");
    };
    for (const Row& r : rows) {
      write(co, r.id, r.coProvince, r.coCity);
      write(home, r.id, r.homeProvince, r.homeCity);
    }
    db.commit();
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // The first call builds and fills the database before any benchmark is registered or run.
  database();
  // Each benchmark runs exactly three timed iterations and reports in milliseconds.
  for (const auto& [name, fn] : std::initializer_list<std::pair<const char*, void (*)(benchmark::State&)>>{
           {"SQLite/DuplicateCheckName", DuplicateCheckName},
           {"SQLite/GroupByHavingCount", GroupByHavingCount},
           {"SQLite/AreaConversion", AreaConversion},
           {"SQLite/AreaPlainUpdatesFromAMap", AreaPlainUpdatesFromAMap},
       })
    benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Iterations(3);
  // Initialize comes after registration, so command-line options such as a filter apply to the
  // four benchmarks registered above.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
