#include "core/ImportDuplicateLookup.h"

#include "core/GroupWrite.h"
#include "core/ImportMapping.h"
#include "core/ImportTable.h"
#include "core/Session.h"
#include "platform/Database.h"
#include "platform/Query.h"
#include "platform/RowInserter.h"
#include "platform/SqlText.h"

#include <algorithm>

namespace vm {

namespace {

// The columns each kind of key is compared with.
const QStringList& ColumnsOf(int kind) {
  static const QStringList columns[] = {
      {QStringLiteral("ClientName")},
      {QStringLiteral("Email")},
      {QStringLiteral("COName")},
      {QStringLiteral("COAddress")},
      {QStringLiteral("COTel"), QStringLiteral("COFax"), QStringLiteral("MobileTel"), QStringLiteral("MobileTel2"),
       QStringLiteral("MoveTel"), QStringLiteral("HomeTel"), QStringLiteral("HomeFax")},
  };
  return columns[kind];
}

bool IsVisibilityColumn(const QString& field) {
  return field.compare(QLatin1String("RangeEdit"), Qt::CaseInsensitive) == 0 ||
         field.compare(QLatin1String("UserID"), Qt::CaseInsensitive) == 0;
}

// Texts as the engines compare them, or more alike (both ignore case).
QString Folded(const QString& text) { return text.toCaseFolded(); }

// Phone texts as either engine's LIKE compares them, or more alike: a
// piece the engine finds inside a number is found inside it here too (SQLite
// ignores the case of ASCII letters, PostgreSQL lowers the letters).
QString PhoneFolded(const QString& text) { return text.toLower().toCaseFolded(); }

// A phone key's piece as typed: without its wild cards and escapes.
QString PieceOf(const QString& keyText) {
  QString piece = keyText.mid(1, keyText.size() - 2);
  return piece.replace(QLatin1String("!%"), QLatin1String("%"))
      .replace(QLatin1String("!_"), QLatin1String("_"))
      .replace(QLatin1String("!!"), QLatin1String("!"));
}

// Rows into a temporary table of the connection's: SQLite binds and steps
// each, a server takes many a statement.
void FillTable(Database& conn, const QString& table, const QStringList& columns, const QList<QVariantList>& rows) {
  if (conn.engine() == DbEngine::SQLite) {
    RowInserter insert(conn, table, columns);
    for (const QVariantList& row : rows) {
      for (qsizetype c = 0; c < row.size(); ++c) insert.bind(static_cast<int>(c), row[c]);
      insert.insert();
    }
  } else {
    const qsizetype perStatement = 900 / columns.size();
    const QString one = QLatin1Char('(') + QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')) +
                        QLatin1Char(')');
    for (qsizetype from = 0; from < rows.size(); from += perStatement) {
      const qsizetype n = std::min<qsizetype>(perStatement, rows.size() - from);
      QVariantList params;
      params.reserve(n * columns.size());
      for (qsizetype i = from; i < from + n; ++i) params += rows[i];
      conn.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                       .arg(table, columns.join(QLatin1Char(',')), QStringList(n, one).join(QLatin1Char(','))),
                   params);
    }
  }
  // The table's size for the plan: without it the engine takes it for a
  // large one (SQLite then first reads every customer's compared columns
  // into a filter, a scan of CLIENTINFO for each step).
  conn.execute(QStringLiteral("ANALYZE %1").arg(table));
}

}  // namespace

DuplicateLookup::DuplicateLookup(Database& conn, const Session& session, const ImportTable& table,
                                 const ImportMapping& mapping, const DuplicateRules& rules, bool storedValues)
    : m_conn(conn),
      m_session(session),
      m_table(table),
      m_mapping(mapping),
      m_rules(rules),
      m_storedValues(storedValues) {}

void DuplicateLookup::clear() {
  m_first = m_end = 0;
  std::fill(std::begin(m_kindUsed), std::end(m_kindUsed), false);
  m_found.clear();
  m_records.clear();
  m_recordOfKey.clear();
  m_lastItemOf.clear();
  m_keys.clear();
  m_keysIndexed = false;
  for (auto& texts : m_lastItemOfText) texts.clear();
  m_pieces = SubstringSearch();
  m_pieceItem.clear();
}

QList<DuplicateLookup::Key> DuplicateLookup::keysOf(const ImportRecord& record, int item) const {
  QList<Key> keys;
  if (m_table.kind == ImportFileKind::CommaText) {
    keys.append({item, KeyName, record.name});
    return keys;
  }
  // A spreadsheet's duplicate is found by any ticked rule that has a
  // column; phone pieces are matched literally anywhere inside a number.
  const auto cellOf = [&](DuplicateRule rule) {
    if (!m_rules.on[rule]) return QString();
    const int c = m_mapping.columnOf(RuleField(rule));
    return c < 0 ? QString() : TrimCell(m_table.cell(c, record.row));
  };
  if (m_rules.on[RuleName]) keys.append({item, KeyName, record.name});
  for (DuplicateRule rule : {RuleTel, RuleMobile}) {
    const QString v = cellOf(rule);
    if (v.isEmpty()) continue;
    for (const QString& piece : v.split(QLatin1Char(','))) {
      if (piece.isEmpty()) continue;
      QString escaped = piece;
      escaped.replace(QLatin1String("!"), QLatin1String("!!"))
          .replace(QLatin1String("%"), QLatin1String("!%"))
          .replace(QLatin1String("_"), QLatin1String("!_"));
      keys.append({item, KeyPhone, QLatin1Char('%') + escaped + QLatin1Char('%')});
    }
  }
  const std::pair<DuplicateRule, KeyKind> texts[] = {
      {RuleEmail, KeyEmail}, {RuleCoName, KeyCoName}, {RuleCoAddress, KeyCoAddress}};
  for (const auto& [rule, kind] : texts) {
    const QString v = cellOf(rule);
    if (!v.isEmpty()) keys.append({item, kind, v});
  }
  return keys;
}

void DuplicateLookup::chooseColumns() {
  if (!m_read.isEmpty()) return;
  Query q(m_conn);
  q.open(QStringLiteral("SELECT * FROM CLIENTINFO WHERE 1 = 0"));  // the columns, not the rows
  const QStringList names = q.columnNames();
  for (const QString& name : names) m_fields.insert(name.toLower());
  const auto add = [&](const QString& field) {
    const int c = q.columnIndex(field);
    if (c < 0 || m_columns.contains(field.toLower())) return;
    m_columns.insert(field.toLower(), static_cast<int>(m_read.size()));
    m_read << names[c];
    int kinds = 0;
    for (int kind = 0; kind < KeyKinds; ++kind)
      if (ColumnsOf(kind).contains(field, Qt::CaseInsensitive)) kinds |= 1 << kind;
    m_kindsOfColumn.push_back(kinds);
    m_visibilityColumn.push_back(IsVisibilityColumn(field));
  };
  add(QStringLiteral("ClientID"));
  if (m_storedValues)
    for (const LocalField& f : m_mapping.local())
      if (f.mapped()) add(f.oldFieldName);
  // What decides a match: the columns of the ticked rules and visibility.
  const bool commaText = m_table.kind == ImportFileKind::CommaText;
  const std::pair<DuplicateRule, KeyKind> rules[] = {{RuleName, KeyName},           {RuleTel, KeyPhone},
                                                     {RuleMobile, KeyPhone},        {RuleEmail, KeyEmail},
                                                     {RuleCoName, KeyCoName},       {RuleCoAddress, KeyCoAddress}};
  for (const auto& [rule, kind] : rules)
    if ((commaText && kind == KeyName) || (!commaText && m_rules.on[rule]))
      for (const QString& c : ColumnsOf(kind)) add(c);
  add(QStringLiteral("RangeEdit"));
  add(QStringLiteral("UserID"));
  // SQLite: the row's own number too, so a write goes to the row without
  // looking its key up again.
  if (m_conn.engine() == DbEngine::SQLite) {
    m_rowIdColumn = static_cast<int>(m_read.size());
    m_read << QStringLiteral("_rowid_");
    m_kindsOfColumn.push_back(0);
    m_visibilityColumn.push_back(false);
  }
}

int DuplicateLookup::keep(const Query& q, int first) {
  const QString key = q.value(first).toString();
  const auto it = m_recordOfKey.constFind(key);
  if (it != m_recordOfKey.constEnd()) return *it;
  Stored s;
  s.key = key;
  s.values.reserve(m_read.size());
  for (int c = 0; c < m_read.size(); ++c) s.values << q.value(first + c);
  const int number = static_cast<int>(m_records.size());
  m_recordOfKey.insert(key, number);
  m_records.push_back(std::move(s));
  return number;
}

QString DuplicateLookup::pairsStatement(const QString& keyTable, const QString& columns, QVariantList* params) const {
  // One join per kind of key, each by the comparison the row-by-row lookup
  // made: the columns and keys are of the same type, so they compare alike.
  QStringList parts;
  for (int kind = 0; kind < KeyKinds; ++kind) {
    if (!m_kindUsed[kind]) continue;
    QStringList terms;
    for (const QString& column : ColumnsOf(kind))
      terms << (kind == KeyPhone ? QStringLiteral("(C.%1 LIKE K.KeyText ESCAPE '!')").arg(column)
                                 : QStringLiteral("(C.%1 = K.KeyText)").arg(column));
    const QString visible = VisibleRecordsCondition(m_session, params);
    if (kind == KeyPhone) {
      // Only the records whose numbers hold one of the row's pieces, as the
      // pass over them found; the engine's LIKE decides, as before. The
      // joins in this order (SQLite keeps the order of a CROSS JOIN): a
      // record is compared only once it is one of a row's pairs.
      parts << QStringLiteral("SELECT K.Item, %5 FROM %6 N CROSS JOIN CLIENTINFO C CROSS JOIN %1 K "
                              "WHERE (C.ClientID = N.ClientID) AND (K.Item = N.Item) AND (K.KeyKind = %3) "
                              "AND (%2) AND (%4)")
                   .arg(keyTable, terms.join(QStringLiteral(" OR ")))
                   .arg(kind)
                   .arg(visible, columns, m_nearTable);
      continue;
    }
    parts << QStringLiteral("SELECT K.Item, %5 FROM %1 K INNER JOIN CLIENTINFO C ON (%2) "
                            "WHERE (K.KeyKind = %3) AND (%4)")
                 .arg(keyTable, terms.join(QStringLiteral(" OR ")))
                 .arg(kind)
                 .arg(visible, columns);
  }
  return parts.join(QStringLiteral(" UNION ALL "));
}

void DuplicateLookup::lookUp(const QList<ImportRecord>& records, int first, int end) {
  clear();
  m_first = first;
  m_end = std::max(first, end);
  m_found.resize(size_t(m_end - m_first));

  QList<Key>& keys = m_keys;
  for (int i = m_first; i < m_end; ++i) keys += keysOf(records[i], i);
  for (const Key& k : keys) m_kindUsed[k.kind] = true;
  if (keys.isEmpty()) return;


  const QString keyTable = m_conn.ensureSessionTable(
      QStringLiteral("VMIMPORTKEY"),
      QStringLiteral("[Item] [int] NOT NULL,[KeyKind] [int] NOT NULL,[KeyText] [nvarchar] (4000) NULL"));
  m_conn.execute(QStringLiteral("DELETE FROM %1").arg(keyTable));
  QList<QVariantList> keyRows;
  keyRows.reserve(keys.size());
  for (const Key& k : keys)
    keyRows.append({k.item, static_cast<int>(k.kind), k.text.isNull() ? QVariant() : QVariant(SqlSafeText(k.text))});
  FillTable(m_conn, keyTable,
            {QStringLiteral("Item"), QStringLiteral("KeyKind"), QStringLiteral("KeyText")}, keyRows);
  if (m_kindUsed[KeyPhone]) findNearPhones();

  // The pairs (row, stored record) with the records' values. A server's
  // records are locked first, lowest key first, so two runs writing the
  // same records wait for each other, and read under the lock.
  chooseColumns();
  const bool lockFirst = m_conn.engine() != DbEngine::SQLite;
  QStringList selected;
  for (const QString& c : lockFirst ? QStringList{QStringLiteral("ClientID")} : m_read)
    selected << QStringLiteral("C.") + c;
  QVariantList params;
  const QString pairs = pairsStatement(keyTable, selected.join(QLatin1Char(',')), &params);
  std::vector<QStringList> keysFound(m_found.size());
  QStringList allKeys;
  {
    Query q(m_conn);
    q.open(pairs, params);
    while (q.next()) {
      const int item = q.value(0).toInt();
      if (item < m_first || item >= m_end) continue;
      const QString key = lockFirst ? q.value(1).toString() : m_records[size_t(keep(q, 1))].key;
      keysFound[size_t(item - m_first)] << key;
      if (lockFirst) allKeys << key;
    }
  }
  if (lockFirst) {
    allKeys = DistinctKeys(allKeys);
    std::sort(allKeys.begin(), allKeys.end());
    readStored(allKeys);
  }

  m_lastItemOf.assign(m_records.size(), -1);
  for (size_t i = 0; i < keysFound.size(); ++i) {
    QList<int>& found = m_found[i];
    for (const QString& key : keysFound[i]) {
      const int record = m_recordOfKey.value(key, -1);
      if (record >= 0 && !found.contains(record)) found << record;
    }
    std::sort(found.begin(), found.end(),
              [this](int a, int b) { return m_records[size_t(a)].key < m_records[size_t(b)].key; });
    for (int record : found) m_lastItemOf[size_t(record)] = m_first + int(i);
  }
}

void DuplicateLookup::findNearPhones() {
  // Every piece sought in every visible record's numbers in one pass over
  // them: joined by LIKE alone, the engine compares each piece with each
  // record (no index serves a text found anywhere inside another).
  SubstringSearch search;
  std::vector<int> itemOf;
  for (const Key& k : m_keys) {
    if (k.kind != KeyPhone) continue;
    search.add(PhoneFolded(PieceOf(k.text)));
    itemOf.push_back(k.item);
  }
  const QStringList& phones = ColumnsOf(KeyPhone);
  QVariantList params;
  const QString visible = VisibleRecordsCondition(m_session, &params);
  QList<QVariantList> near;
  {
    Query q(m_conn);
    q.open(QStringLiteral("SELECT ClientID,%1 FROM CLIENTINFO WHERE %2").arg(phones.join(QLatin1Char(',')), visible),
           params);
    std::vector<int> hits;
    while (q.next()) {
      hits.clear();
      for (int c = 1; c <= phones.size(); ++c) {
        const QVariant v = q.value(c);
        if (v.isNull()) continue;
        const QString text = v.toString();
        if (!text.isEmpty()) search.findAllIn(PhoneFolded(text), &hits);
      }
      if (hits.empty()) continue;
      for (int& h : hits) h = itemOf[size_t(h)];
      std::sort(hits.begin(), hits.end());
      hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
      const QVariant key = q.value(0);
      for (int item : hits) near.append({item, key});
    }
  }
  m_nearTable = m_conn.ensureSessionTable(QStringLiteral("VMIMPORTNEAR"),
                                          QStringLiteral("[Item] [int] NOT NULL,[ClientID] [nvarchar] (50) NOT NULL"));
  m_conn.execute(QStringLiteral("DELETE FROM %1").arg(m_nearTable));
  FillTable(m_conn, m_nearTable, {QStringLiteral("Item"), QStringLiteral("ClientID")}, near);
}

void DuplicateLookup::readStored(const QStringList& keys) {
  // PostgreSQL locks and reads in one statement: the rows are locked in the
  // order sorted, and each is given as it is once locked, if still visible.
  const bool lockWhileReading = m_conn.engine() == DbEngine::PostgreSQL;
  for (const QStringList& chunk : KeyChunks(keys)) {
    if (!lockWhileReading)
      m_conn.lockRowsInKeyOrder(QStringLiteral("CLIENTINFO"), QStringLiteral("ClientID"),
                                QStringLiteral("ClientID IN (%1)").arg(Placeholders(chunk.size())), KeyParams(chunk));
    // Still visible to the user now that it is locked.
    QVariantList params = KeyParams(chunk);
    const QString visible = VisibleRecordsCondition(m_session, &params);
    Query q(m_conn);
    q.open(QStringLiteral("SELECT %1 FROM CLIENTINFO WHERE (ClientID IN (%2)) AND (%3)%4")
               .arg(m_read.join(QLatin1Char(',')), Placeholders(chunk.size()), visible,
                    lockWhileReading ? QStringLiteral(" ORDER BY ClientID FOR UPDATE") : QString()),
           params);
    while (q.next()) keep(q, 0);
  }
}

void DuplicateLookup::written(int index, int record, const QList<int>& columns, const QVariantList& values) {
  Stored& s = m_records[size_t(record)];
  int changedKinds = 0;
  bool visibility = false;
  for (qsizetype i = 0; i < columns.size(); ++i) {
    const int c = columns[i];
    if (c < 0) continue;
    const QVariant& before = s.values[c];
    const bool changed = before.isNull() != values[i].isNull() || before.toString() != values[i].toString();
    s.values[c] = values[i];
    if (!changed) continue;
    visibility = visibility || m_visibilityColumn[size_t(c)];
    changedKinds |= m_kindsOfColumn[size_t(c)];
  }
  if (visibility) changedKinds = (1 << KeyKinds) - 1;
  bool kinds[KeyKinds] = {};
  bool matters = false;
  for (int kind = 0; kind < KeyKinds; ++kind) {
    kinds[kind] = (changedKinds & (1 << kind)) != 0;
    matters = matters || (kinds[kind] && m_kindUsed[kind]);
  }
  if (!matters) return;
  // A later row that found it may not any more; one that did not may now.
  if (m_lastItemOf[size_t(record)] > index || mayMatchLater(index, record, kinds)) m_end = index + 1;
}

void DuplicateLookup::indexKeys() {
  if (m_keysIndexed) return;
  m_keysIndexed = true;
  for (const Key& k : m_keys) {
    if (k.kind == KeyPhone) {
      const int pattern = m_pieces.add(Folded(PieceOf(k.text)));
      m_pieceItem.resize(size_t(pattern) + 1, -1);
      m_pieceItem[size_t(pattern)] = k.item;
    } else {
      m_lastItemOfText[k.kind][Folded(k.text)] = k.item;
    }
  }
}

bool DuplicateLookup::mayMatchLater(int index, int record, const bool kinds[KeyKinds]) {
  indexKeys();
  const Stored& s = m_records[size_t(record)];
  const auto text = [&](const QString& field) {
    const int c = column(field);
    return c < 0 ? QString() : s.values[c].toString();
  };
  for (int kind = 0; kind < KeyPhone; ++kind) {
    if (!kinds[kind] || !m_kindUsed[kind]) continue;
    const QString v = text(ColumnsOf(kind).first());
    if (m_lastItemOfText[kind].value(Folded(v), -1) > index) return true;
  }
  if (kinds[KeyPhone] && m_kindUsed[KeyPhone]) {
    QString phones;
    for (const QString& field : ColumnsOf(KeyPhone)) phones += Folded(text(field)) + QLatin1Char('\n');
    const std::vector<bool> hit = m_pieces.findIn(phones);
    for (size_t p = 0; p < hit.size() && p < m_pieceItem.size(); ++p)
      if (hit[p] && m_pieceItem[p] > index) return true;
  }
  return false;
}

}  // namespace vm
