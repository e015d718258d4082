#include "core/export/ExportRecords.h"

#include "core/groups/GroupTree.h"
#include "core/rights/Visibility.h"
#include "core/view/CustomerQuery.h"
#include "platform/database/Query.h"
#include "platform/database/SqliteRows.h"

#include <QDateTime>
#include <QSet>

namespace vm {

namespace {

int digits(QStringView t, qsizetype at, qsizetype n) {
  int v = 0;
  for (qsizetype i = at; i < at + n; ++i) {
    const char16_t c = t[i].unicode();
    if (c < u'0' || c > u'9') return -1;
    v = v * 10 + (c - u'0');
  }
  return v;
}

// SQLite keeps dates as text: "yyyy-MM-dd", with " hh:mm:ss[.zzz]" or
// "Thh:mm:ss[.zzz]" (read digit by digit: a large export reads many);
// anything else is kept as the database holds it.
QVariant dateFromText(const QVariant& raw, bool dateOnly) {
  if (raw.isNull() || raw.typeId() != QMetaType::QString) return raw;
  const QString text = raw.toString();
  const QStringView t = QStringView(text).trimmed();
  if (t.isEmpty()) return QVariant();
  if (t.size() < 10 || t[4] != u'-' || t[7] != u'-') return raw;
  const QDate date(digits(t, 0, 4), digits(t, 5, 2), digits(t, 8, 2));
  if (!date.isValid()) return raw;
  QTime time(0, 0);
  if (t.size() > 10) {
    if (t.size() < 19 || (t[10] != u' ' && t[10] != u'T') || t[13] != u':' || t[16] != u':') return raw;
    int ms = 0;
    if (t.size() > 19) {
      if (t[19] != u'.' || t.size() > 23) return raw;
      const QStringView frac = t.mid(20);
      ms = digits(frac, 0, frac.size());
      for (qsizetype i = frac.size(); i < 3; ++i) ms *= 10;
      if (ms < 0) return raw;
    }
    time = QTime(digits(t, 11, 2), digits(t, 14, 2), digits(t, 17, 2), ms);
    if (!time.isValid()) return raw;
  }
  if (dateOnly) return date;
  // The wall-clock time as stored; a local time would consult the time zone
  // for every value.
  return QDateTime(date, time, Qt::UTC);
}

QString inPlaceholders(qsizetype n) {
  QStringList marks;
  marks.reserve(n);
  for (qsizetype i = 0; i < n; ++i) marks << QStringLiteral("?");
  return marks.join(QLatin1Char(','));
}

// "(CLASSID IN (1,2)) OR (CLASSID IN (...))", at most kKeysPerList a list.
QString groupCondition(const QList<int>& ids) {
  QStringList lists;
  for (qsizetype i = 0; i < ids.size(); i += ExportRecords::kKeysPerList) {
    QStringList keys;
    for (qsizetype j = i; j < ids.size() && j < i + ExportRecords::kKeysPerList; ++j) keys << QString::number(ids[j]);
    lists << QStringLiteral("(CLASSID IN (%1))").arg(keys.join(QLatin1Char(',')));
  }
  return lists.join(QStringLiteral(" OR "));
}

}  // namespace

ExportRecords::ExportRecords(Database& conn, ExportSelection selection, QStringList fields)
    : m_conn(conn), m_sel(std::move(selection)), m_fields(std::move(fields)) {}

ExportRecords::~ExportRecords() = default;

QString ExportRecords::VisibleRecordsSql(Database& conn, const Session& session) {
  CatalogRow all;
  all.IsSystem = 1;
  all.Kind = KindAllRecords;
  return BuildClientQuery(conn, all, session);
}

void ExportRecords::open() {
  m_open = false;
  m_total = 0;
  m_position = 0;
  closeRows();
  m_current.clear();
  m_read.clear();
  QString sql;
  switch (m_sel.scope) {
    case ExportScope::All:
      sql = VisibleRecordsSql(m_conn, m_sel.session) + m_sel.orderBy;
      break;
    case ExportScope::View:
      // No node opened: the grid is empty.
      if (m_sel.viewSql.trimmed().isEmpty()) return;
      sql = m_sel.viewSql + m_sel.orderBy;
      break;
    case ExportScope::Groups: {
      if (m_sel.groupIds.isEmpty()) return;
      QList<int> ids = m_sel.groupIds;
      std::sort(ids.begin(), ids.end());
      ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
      // Each record once, however many of the checked groups hold it.
      sql = QStringLiteral("SELECT * FROM (") + VisibleRecordsSql(m_conn, m_sel.session) +
            QStringLiteral(") V WHERE V.ClientID IN (SELECT CID FROM CLASSRECORD WHERE ") + groupCondition(ids) +
            QStringLiteral(")") + m_sel.orderBy;
      break;
    }
    case ExportScope::Selected: {
      m_visibleSql = VisibleRecordsSql(m_conn, m_sel.session);
      m_ids.clear();
      QSet<QString> seen;
      for (const QString& id : m_sel.selectedIds)
        if (!id.isEmpty() && !seen.contains(id)) {
          seen.insert(id);
          m_ids << id;
        }
      m_total = static_cast<int>(m_ids.size());
      m_nextChunk = 0;
      m_chunkIds.clear();
      m_chunkRows.clear();
      m_inChunk = 0;
      m_open = true;
      return;
    }
  }
  // All records: counted on CLIENTINFO alone, the owner join as an IN list
  // (Employee.ID and Dept.DeptID are keys, so the count is the join's),
  // which costs a fraction of walking the join once more.
  const QString countSql =
      m_sel.scope == ExportScope::All
          ? QStringLiteral(
                "SELECT COUNT(*) FROM CLIENTINFO AS CI WHERE (%1 and (CI.UserID IN "
                "(SELECT Employee.ID FROM Employee,Dept WHERE Employee.DeptID = Dept.DeptID)))")
                .arg(VisibleRecordCondition(m_sel.session, QStringLiteral("CI.")))
          : QStringLiteral("SELECT COUNT(*) FROM (") + SplitOrderBy(sql) + QStringLiteral(") vm_count");
  m_total = QueryScalar(m_conn, countSql).toInt();
  openQuery(sql, m_fields);
  m_open = true;
}

void ExportRecords::openQuery(const QString& sql, const QStringList& fields, const QVariantList& params) {
  closeRows();
  std::vector<Database::ColumnKind> kinds;
  QStringList names;
  if (m_conn.engine() == DbEngine::SQLite && params.isEmpty()) {
    // Stepped by the engine's own calls: only the exported columns are
    // converted, not every column of the customer records.
    m_rows = std::make_unique<SqliteRows>(m_conn.handle(), m_conn.translate(sql));
    for (int c = 0; c < m_rows->columnCount(); ++c) {
      names << m_rows->columnName(c);
      kinds.push_back(Database::SqliteColumnKind(m_rows->declaredType(c)));
    }
  } else {
    m_query = std::make_unique<Query>(m_conn);
    m_query->open(sql, params);
    kinds = m_query->columnKinds();
    names = m_query->columnNames();
  }
  m_columns.clear();
  m_kinds.clear();
  for (const QString& f : fields) {
    int c = -1;
    for (int i = 0; i < names.size() && c < 0; ++i)
      if (names[i].compare(f, Qt::CaseInsensitive) == 0) c = i;
    if (c < 0) throw DbError(QStringLiteral("没有字段 %1").arg(f), sql);
    m_columns.push_back(c);
    m_kinds.push_back(static_cast<int>(kinds[c]));
  }
}

bool ExportRecords::fetch() {
  if (m_rows) {
    if (m_rows->next()) return true;
    const QString error = m_rows->error();
    if (!error.isEmpty()) throw DbError(error, QString());
    return false;
  }
  return m_query && m_query->next();
}

void ExportRecords::closeRows() {
  m_rows.reset();
  m_query.reset();
}

QVariant ExportRecords::readValue(size_t i) const {
  const QVariant raw = m_rows ? m_rows->value(m_columns[i]) : m_query->value(m_columns[i]);
  switch (static_cast<Database::ColumnKind>(m_kinds[i])) {
    case Database::ColumnKind::DateText:
      return dateFromText(raw, true);
    case Database::ColumnKind::DateTimeText:
      return dateFromText(raw, false);
    case Database::ColumnKind::Integer:
      return raw.isNull() ? QVariant() : QVariant(raw.toLongLong());
    case Database::ColumnKind::Plain:
      break;
  }
  return raw.isNull() ? QVariant() : raw;
}

QVariantList ExportRecords::readRow() const {
  QVariantList row;
  row.reserve(static_cast<qsizetype>(m_columns.size()));
  for (size_t i = 0; i < m_columns.size(); ++i) row << readValue(i);
  return row;
}

QVariant ExportRecords::value(int field) const {
  if (field < 0 || field >= m_current.size()) return {};
  if (!m_read.empty() && !m_read[field]) {
    m_current[field] = readValue(field);
    m_read[field] = true;
  }
  return m_current[field];
}

bool ExportRecords::engineText(int field, QByteArrayView* utf8) const {
  // The selection's rows are read ahead, a list at a time.
  if (m_sel.scope == ExportScope::Selected || field < 0 || field >= static_cast<int>(m_columns.size())) return false;
  if (m_query) return m_query->engineText(m_columns[field], utf8);
  if (!m_rows) return false;
  switch (static_cast<Database::ColumnKind>(m_kinds[field])) {
    case Database::ColumnKind::Plain:
      return m_rows->plainText(m_columns[field], utf8);
    case Database::ColumnKind::Integer:
      return m_rows->plainText(m_columns[field], utf8, true);
    default:  // dates are read as dates, whatever form the file holds them in
      return false;
  }
}

bool ExportRecords::next() {
  if (!m_open) return false;
  if (m_sel.scope == ExportScope::Selected) return nextSelected();
  if (!fetch()) {
    closeRows();
    m_open = false;
    m_read.clear();  // nothing left to read them from
    return false;
  }
  if (m_onDemand) {
    m_current.fill(QVariant(), static_cast<qsizetype>(m_columns.size()));
    m_read.assign(m_columns.size(), false);
  } else {
    m_current = readRow();
  }
  ++m_position;
  return true;
}

// The selection is read in lists of kKeysPerList IDs: first as the
// "所有记录" node shows them, then the rest through the grid's statement
// (a public record, a record found in another node). Rows come back in
// selection order; an ID neither shows is skipped.
void ExportRecords::loadChunk() {
  m_chunkIds = m_ids.mid(m_nextChunk, kKeysPerList);
  m_nextChunk += static_cast<int>(m_chunkIds.size());
  m_inChunk = 0;
  m_chunkRows.clear();
  auto read = [this](const QString& base, const QStringList& ids) {
    if (ids.isEmpty() || base.trimmed().isEmpty()) return;
    QVariantList params;
    for (const QString& id : ids) params << id;
    openQuery(QStringLiteral("SELECT * FROM (") + base + QStringLiteral(") V WHERE V.ClientID IN (") +
                  inPlaceholders(ids.size()) + QStringLiteral(")"),
              QStringList{QStringLiteral("ClientID")} + m_fields, params);
    while (fetch()) {
      QVariantList row = readRow();
      const QString id = row.takeFirst().toString();
      if (!m_chunkRows.contains(id)) m_chunkRows.insert(id, row);
    }
    closeRows();
  };
  read(m_visibleSql, m_chunkIds);
  QStringList missing;
  for (const QString& id : m_chunkIds)
    if (!m_chunkRows.contains(id)) missing << id;
  if (m_sel.viewSql != m_visibleSql) read(m_sel.viewSql, missing);
}

bool ExportRecords::nextSelected() {
  for (;;) {
    if (m_inChunk >= m_chunkIds.size()) {
      if (m_nextChunk >= m_ids.size()) {
        m_open = false;
        return false;
      }
      loadChunk();
      continue;
    }
    const QString id = m_chunkIds[m_inChunk++];
    ++m_position;
    auto found = m_chunkRows.constFind(id);
    if (found == m_chunkRows.constEnd()) continue;
    m_current = *found;
    return true;
  }
}

bool ClientTableEmpty(Database& conn) {
  return !QueryScalar(conn, QStringLiteral("SELECT TOP 1 ClientID FROM CLIENTINFO")).isValid();
}

}  // namespace vm
