/*
 * Converts the old country text in CLIENTINFO's company and home country fields into area names
 * taken from the side file. Every record whose COCountry or HomeCountry holds kOldCountryText is
 * read into memory before anything is written. Each such field is then cleared when its address
 * lacks a province or city; otherwise it is set to the area that LookupArea finds. Areas caches
 * each province and city pair so the side file is asked once per pair. Records are written in
 * transactions of kFillRowsPerTransaction, with counts and progress reported after each commit.
 */
#include "core/records/AreaConversion.h"

#include "core/database/RepeatedStatement.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"
#include "querytool/areacode/SideFile.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QVariant>

#include <algorithm>

namespace vm {

const QString kOldCountryText = QStringLiteral("中国");

// Rows are ordered by ID and only the first is used. No matching row gives nullopt, while a
// matching row with an empty area gives an empty text.
std::optional<QString> LookupArea(const SideFile& city, const QString& province, const QString& cityName) {
  const SideFileRows rows = city.select(
      QStringLiteral("SELECT area FROM code WHERE (province = ?) AND (city = ?) ORDER BY ID"), {province, cityName});
  if (rows.rows.isEmpty()) return std::nullopt;
  return rows.rows.first().value(0).toString();
}

namespace {

struct Address {
  QString province;
  QString city;
  QString country;
};

struct Row {
  QString clientId;
  Address company;
  Address home;
};

enum class Change { None, Filled, Cleared };

class Areas {
 public:
  explicit Areas(const SideFile& city) : m_city(city) {}
  // A miss (nullopt) is cached too, so a pair the file lacks is not looked up again. For example,
  // a thousand records sharing one province and city cost a single select.
  std::optional<QString> of(const QString& province, const QString& cityName) {
    const QPair<QString, QString> key(province, cityName);
    auto it = m_known.constFind(key);
    if (it == m_known.cend()) it = m_known.insert(key, LookupArea(m_city, province, cityName));
    return *it;
  }

 private:
  const SideFile& m_city;
  // Keyed by the exact province and city texts; spellings that differ in case or spacing are
  // separate entries.
  QHash<QPair<QString, QString>, std::optional<QString>> m_known;
};

// The new text of one address's country field, if it changes.
Change convert(const Address& a, Areas& areas, QString* newText) {
  // Only a field holding exactly the old text changes; every other value, including an already
  // converted one, is left alone.
  if (a.country != kOldCountryText) return Change::None;
  // One missing part is enough to clear the field, even when the other part is present.
  if (a.city.isEmpty() || a.province.isEmpty()) {
    newText->clear();
    return Change::Cleared;
  }
  // The lookup's result stands, also when the pair is not in the file (empty).
  *newText = areas.of(a.province, a.city).value_or(QString());
  return Change::Filled;
}

}  // namespace

AreaOutcome ConvertCountryToArea(Database& conn, const SideFile& city,
                                 const std::function<void(int done, int total)>& progress) {
  AreaOutcome out;
  try {
    // The whole list is gathered before the first update, so the batches below work from a fixed
    // set of records.
    QList<Row> rows;
    Query q(conn);
    q.open(QStringLiteral("SELECT ClientID, COProvince, COCity, COCountry, HomeProvince, HomeCity, HomeCountry "
                          "FROM CLIENTINFO WHERE (COCountry = ?) OR (HomeCountry = ?)"),
           {kOldCountryText, kOldCountryText});
    while (q.next())
      rows.append({q.value(0).toString(),
                   {q.value(1).toString(), q.value(2).toString(), q.value(3).toString()},
                   {q.value(4).toString(), q.value(5).toString(), q.value(6).toString()}});
    Areas areas(city);
    const auto total = static_cast<int>(rows.size());
    // With 250 records and a batch size of 100, the batches are 0–100, 100–200 and 200–250.
    // Progress is reported as (100,250), (200,250) and (250,250).
    for (int start = 0; start < total; start += kFillRowsPerTransaction) {
      const int end = std::min(start + kFillRowsPerTransaction, total);
      int filled = 0;
      int cleared = 0;
      Transaction tx(conn);
      // An empty text is written as '' (a null QString would bind NULL).
      RepeatedStatement setCompany(conn, QStringLiteral("UPDATE CLIENTINFO SET COCountry = ? WHERE ClientID = ?"));
      RepeatedStatement clearCompany(conn, QStringLiteral("UPDATE CLIENTINFO SET COCountry = '' WHERE ClientID = ?"));
      RepeatedStatement setHome(conn, QStringLiteral("UPDATE CLIENTINFO SET HomeCountry = ? WHERE ClientID = ?"));
      RepeatedStatement clearHome(conn, QStringLiteral("UPDATE CLIENTINFO SET HomeCountry = '' WHERE ClientID = ?"));
      for (int i = start; i < end; ++i) {
        const Row& r = rows[i];
        const struct {
          const Address& address;
          RepeatedStatement& set;
          RepeatedStatement& clear;
        } fields[] = {{r.company, setCompany, clearCompany}, {r.home, setHome, clearHome}};
        for (const auto& f : fields) {
          QString text;
          const Change change = convert(f.address, areas, &text);
          if (change == Change::None) continue;
          // A filled field whose lookup came back empty also goes through the clear statement, but
          // it is still counted as filled.
          if (text.isEmpty())
            f.clear.run({r.clientId});
          else
            f.set.run({text, r.clientId});
          (change == Change::Filled ? filled : cleared) += 1;
        }
      }
      tx.commit();
      // The counts are added only after the commit, so the outcome never counts rows from a batch
      // that failed.
      out.filled += filled;
      out.cleared += cleared;
      if (progress) progress(end, total);
    }
  } catch (const DbError& e) {
    // Counts from batches committed before the error stay in the outcome.
    out.error = e.message();
  }
  return out;
}

}  // namespace vm
