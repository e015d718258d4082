#include "core/import/ImportDuplicateLookup.h"

#include "core/groups/GroupWrite.h"
#include "core/import/ImportMapping.h"
#include "core/import/ImportTable.h"
#include "core/users/Session.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "platform/database/RowInserter.h"
#include "platform/database/SqliteRows.h"
#include "platform/sql/SqlText.h"

#include <QSqlError>
#include <QSqlQuery>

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
QString PhoneFolded(const QString& text) {
  // Most numbers are digits and signs: nothing to fold, nothing allocated.
  bool plain = true;
  for (QChar c : text) plain = plain && c.unicode() < 128 && !(c.unicode() >= 'A' && c.unicode() <= 'Z');
  return plain ? text : text.toLower().toCaseFolded();
}

// The rows ahead whose phone pieces are sought in one read of the stored
// numbers (memory grows with them: a few dozen bytes a piece).
constexpr int kPhoneRowsAhead = 200000;
// Transactions a server's read of changed numbers names as seen at most.
constexpr qsizetype kSeenTransactions = 20000;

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
  reset();
  // A new step: what others wrote since the last one is looked for.
  m_near.verify = true;
}

QString DuplicateLookup::embeddedChanges() {
  // Commits of other connections, and rows written by this one.
  return QueryScalar(m_conn, QStringLiteral("SELECT data_version || ':' || total_changes() FROM pragma_data_version"))
      .toString();
}

void DuplicateLookup::settled() {
  if (m_near.read && m_conn.engine() == DbEngine::SQLite) m_near.since = embeddedChanges();
}

void DuplicateLookup::reset() {
  m_first = m_end = 0;
  std::fill(std::begin(m_kindUsed), std::end(m_kindUsed), false);
  m_found.clear();
  m_records.clear();
  m_recordOfKey.clear();
  m_lastItemOf.clear();
  m_keys.clear();
  m_keysIndexed = false;
  for (auto& texts : m_lastItemOfText) texts.clear();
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

QString DuplicateLookup::pairsStatement(const QString& keyTable, const QString& columns) const {
  // One join per kind of key, each by the comparison the row-by-row lookup
  // made: the columns and keys are of the same type, so they compare alike.
  QStringList parts;
  for (int kind = 0; kind < KeyPhone; ++kind) {
    if (!m_kindUsed[kind]) continue;
    QStringList terms;
    for (const QString& column : ColumnsOf(kind)) terms << QStringLiteral("(C.%1 = K.KeyText)").arg(column);
    const QString visible = VisibleRecordsCondition(m_session);
    if (m_conn.engine() == DbEngine::PostgreSQL) {
      // Each key looked up through the column's index: among many stored
      // customers of the same name the server expects each key to find
      // dozens and walks the whole index, or sorts the table, to join a
      // step's keys (seconds a step at a million customers). A lateral
      // subquery kept apart by OFFSET 0 is joined a key at a time.
      parts << QStringLiteral("SELECT K.Item, %5 FROM %1 K CROSS JOIN LATERAL (SELECT C.ClientID FROM CLIENTINFO C "
                              "WHERE (%2) AND (%4) OFFSET 0) C WHERE (K.KeyKind = %3)")
                   .arg(keyTable, terms.join(QStringLiteral(" OR ")))
                   .arg(kind)
                   .arg(visible, columns);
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
  reset();
  m_first = first;
  m_end = std::max(first, end);
  m_found.resize(size_t(m_end - m_first));

  QList<Key>& keys = m_keys;
  for (int i = m_first; i < m_end; ++i) keys += keysOf(records[i], i);
  for (const Key& k : keys) m_kindUsed[k.kind] = true;
  if (keys.isEmpty()) return;
  // SQLite: whether anything was written since the run's last step, before
  // this lookup writes its own tables.
  if (m_near.verify && m_near.read && m_conn.engine() == DbEngine::SQLite)
    m_near.stale = embeddedChanges() != m_near.since;


  const QString keyTable = m_conn.ensureSessionTable(
      QStringLiteral("VMIMPORTKEY"),
      QStringLiteral("[Item] [int] NOT NULL,[KeyKind] [int] NOT NULL,[KeyText] [nvarchar] (4000) NULL"));
  m_conn.execute(QStringLiteral("DELETE FROM %1").arg(keyTable));
  // The phone pieces go with the pairs their pass finds (findNearPhones).
  QList<QVariantList> keyRows;
  keyRows.reserve(keys.size());
  for (const Key& k : keys)
    if (k.kind != KeyPhone)
      keyRows.append({k.item, static_cast<int>(k.kind), k.text.isNull() ? QVariant() : QVariant(SqlSafeText(k.text))});
  FillTable(m_conn, keyTable,
            {QStringLiteral("Item"), QStringLiteral("KeyKind"), QStringLiteral("KeyText")}, keyRows);
  if (m_kindUsed[KeyPhone]) findNearPhones(records);

  // The pairs (row, stored record) with the records' values. A server's
  // records are locked first, lowest key first, so two runs writing the
  // same records wait for each other, and read under the lock.
  chooseColumns();
  const bool lockFirst = m_conn.engine() != DbEngine::SQLite;
  QStringList selected;
  for (const QString& c : lockFirst ? QStringList{QStringLiteral("ClientID")} : m_read)
    selected << QStringLiteral("C.") + c;
  std::vector<QStringList> keysFound(m_found.size());
  QStringList allKeys;
  const QString pairs = pairsStatement(keyTable, selected.join(QLatin1Char(',')));
  if (!pairs.isEmpty()) {
    Query q(m_conn);
    q.open(pairs);
    while (q.next()) {
      const int item = q.value(0).toInt();
      if (item < m_first || item >= m_end) continue;
      const QString key = lockFirst ? q.value(1).toString() : m_records[size_t(keep(q, 1))].key;
      keysFound[size_t(item - m_first)] << key;
      if (lockFirst) allKeys << key;
    }
  }
  if (m_kindUsed[KeyPhone]) {
    // The records whose numbers hold a piece of the row, of the pairs the
    // pass over them found: the engine's LIKE decides, as the row-by-row
    // lookup did. Their keys only: most were read with the other rules'
    // pairs; the rest are read below. The joins in this order (SQLite
    // keeps the order of a CROSS JOIN): a record is compared only once it
    // is one of a row's pairs.
    QStringList terms;
    for (const QString& column : ColumnsOf(KeyPhone))
      terms << QStringLiteral("(C.%1 LIKE N.KeyText ESCAPE '!')").arg(column);
    const QString visible = VisibleRecordsCondition(m_session);
    QStringList unread;
    const auto pair = [&](const QVariant& itemValue, const QVariant& keyValue) {
      const int item = itemValue.toInt();
      if (item < m_first || item >= m_end) return;
      const QString key = keyValue.toString();
      keysFound[size_t(item - m_first)] << key;
      if (lockFirst)
        allKeys << key;
      else if (!m_recordOfKey.contains(key))
        unread << key;
    };
    if (m_conn.engine() == DbEngine::PostgreSQL) {
      // The pairs as arrays: the engine takes them for a few rows and
      // finds each record by its key.
      if (!m_nearItems.isEmpty()) {
        QSqlQuery q(m_conn.handle());
        q.setForwardOnly(true);
        m_conn.run(q,
                   QStringLiteral("SELECT N.Item, C.ClientID FROM unnest(CAST(? AS int[]), CAST(? AS citext[]), "
                                  "CAST(? AS citext[])) AS N (Item, ClientID, KeyText) "
                                  "JOIN CLIENTINFO C ON (C.ClientID = N.ClientID) WHERE (%1) AND (%2)")
                       .arg(terms.join(QStringLiteral(" OR ")), m_conn.translate(visible)),
                   QVariantList{PostgresTextArray(m_nearItems), PostgresTextArray(m_nearKeys),
                                PostgresTextArray(m_nearTexts)});
        while (q.next()) pair(q.value(0), q.value(1));
        if (q.lastError().isValid()) throw DbError(m_conn.failureMessage(q.lastError()), QString());
      }
    } else {
      // SQLite reads the records' values with their pairs, as the other
      // rules' pairs do: records found by their numbers alone need no read
      // of their own.
      Query q(m_conn);
      q.open(QStringLiteral("SELECT N.Item, %4 FROM %1 N CROSS JOIN CLIENTINFO C "
                            "WHERE (%5) AND (%2) AND (%3)")
                 .arg(m_nearTable, terms.join(QStringLiteral(" OR ")), visible,
                      lockFirst ? QStringLiteral("C.ClientID") : selected.join(QLatin1Char(',')),
                      lockFirst ? QStringLiteral("C.ClientID = N.ClientID") : QStringLiteral("C._rowid_ = N.RowNo")));
      while (q.next())
        pair(q.value(0), lockFirst ? q.value(1) : QVariant(m_records[size_t(keep(q, 1))].key));
    }
    if (!unread.isEmpty()) readStored(DistinctKeys(unread), false);
  }
  if (lockFirst) {
    allKeys = DistinctKeys(allKeys);
    std::sort(allKeys.begin(), allKeys.end());
    readStored(allKeys, true);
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

void DuplicateLookup::seekPieces(const QList<ImportRecord>& records, int first, int end) {
  m_near.records = &records;
  m_near.first = first;
  m_near.end = end;
  m_near.pieces = SubstringSearch();
  m_near.rowOf.clear();
  m_near.textOf.clear();
  m_near.piecesOf.clear();
  m_near.since.clear();
  m_near.seen.clear();
  m_near.read = false;
  for (int i = first; i < end; ++i)
    for (const Key& k : keysOf(records[i], i)) {
      if (k.kind != KeyPhone) continue;
      m_near.pieces.add(PhoneFolded(PieceOf(k.text)));
      m_near.rowOf.push_back(i);
      m_near.textOf.push_back(SqlSafeText(k.text));
    }
}

void DuplicateLookup::seekInUtf8(QByteArrayView number) {
  // Nearly every number is ASCII: folded into a buffer kept for the next,
  // as PhoneFolded folds it (only A-Z change), with no string made.
  bool ascii = true;
  for (const char c : number) ascii = ascii && static_cast<unsigned char>(c) < 128;
  if (!ascii) {
    m_near.pieces.findAllIn(PhoneFolded(QString::fromUtf8(number)), &m_hits);
    return;
  }
  m_folded.resize(size_t(number.size()));
  for (qsizetype i = 0; i < number.size(); ++i) {
    const char c = number[i];
    m_folded[size_t(i)] = char16_t(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  m_near.pieces.findAllIn(QStringView(m_folded.data(), number.size()), &m_hits);
}

bool DuplicateLookup::notePhones(const QString& key, const QStringList& numbers, int index) {
  m_hits.clear();
  for (const QString& number : numbers)
    if (!number.isEmpty()) m_near.pieces.findAllIn(PhoneFolded(number), &m_hits);
  return noteHits(key, index);
}

bool DuplicateLookup::noteHits(const QString& key, int index) {
  if (m_hits.empty()) return false;
  bool later = false;
  std::vector<int>& pieces = m_near.piecesOf[key];
  for (int piece : m_hits) {
    const int row = m_near.rowOf[size_t(piece)];
    later = later || (row > index && row < m_end);
    const auto at = std::lower_bound(pieces.begin(), pieces.end(), piece);
    if (at == pieces.end() || *at != piece) pieces.insert(at, piece);
  }
  return later;
}

void DuplicateLookup::readPhones(bool changedOnly) {
  // What the next read needs to know what changed, taken before this one.
  QString since;
  QString changed;
  const bool server = m_conn.engine() == DbEngine::PostgreSQL;
  quint32 oldest = 0;
  if (m_conn.engine() == DbEngine::SQLite) {
    since = embeddedChanges();
  } else if (server) {
    // Rows another transaction commits after this read carry a transaction
    // number at least the oldest one running now. Skipped: those of
    // transactions whose rows this read or one before saw (they were
    // committed then, every row of theirs visible), and the run's own
    // (it tells of what it writes). Else a workstation idle in a
    // transaction would have each read return all written since it began.
    since = QueryScalar(m_conn, QStringLiteral("SELECT txid_snapshot_xmin(txid_current_snapshot()) % 4294967296"))
                .toString();
    oldest = since.toUInt();
    m_near.seen.insert(QueryScalar(m_conn, QStringLiteral("SELECT txid_current() % 4294967296")).toUInt());
    if (changedOnly) {
      QStringList seen;
      for (quint32 xid : std::as_const(m_near.seen)) seen << QStringLiteral("CAST('%1' AS xid)").arg(xid);
      changed = QStringLiteral("(age(xmin) <= age(CAST('%1' AS xid))) AND NOT (xmin IN (%2))")
                    .arg(m_near.since, seen.join(QLatin1Char(',')));
    }
  }
  // xid a at least b, transaction numbers wrapping around as the server's do.
  const auto notBefore = [](quint32 a, quint32 b) { return qint32(a - b) >= 0; };
  const QStringList& phones = ColumnsOf(KeyPhone);
  // Every record's numbers, visible to the user or not: the statement
  // that decides among the pairs found tests the visibility, and an owners'
  // filter tested on every row here costs more than the numbers' reading.
  const QString columns = QStringLiteral("ClientID,") + phones.join(QLatin1Char(','));
  if (m_conn.engine() == DbEngine::SQLite) {
    // Records by their row number: their pairs are then found without a
    // look into the key's index.
    SqliteRows rows(m_conn.handle(),
                    QStringLiteral("SELECT _rowid_,%1 FROM CLIENTINFO").arg(phones.join(QLatin1Char(','))));
    while (rows.next()) {
      m_hits.clear();
      for (int c = 1; c <= phones.size(); ++c) seekInUtf8(rows.text(c));
      if (!m_hits.empty()) noteHits(QString::fromUtf8(rows.text(0)));
    }
    // A read cut short would leave records out of the pairs.
    if (!rows.error().isEmpty()) throw DbError(rows.error(), QString());
    m_near.since = since;
    m_near.read = true;
    m_near.verify = false;
    return;
  }
  Query q(m_conn);
  q.open(QStringLiteral("SELECT %1%2 FROM CLIENTINFO%3")
             .arg(columns, server ? QStringLiteral(",CAST(xmin AS text)") : QString(),
                  changed.isEmpty() ? QString() : QStringLiteral(" WHERE ") + changed));
  QStringList numbers;
  const int xminColumn = static_cast<int>(phones.size()) + 1;
  while (q.next()) {
    numbers.clear();
    for (int c = 1; c <= phones.size(); ++c) numbers << q.value(c).toString();
    notePhones(q.value(0).toString(), numbers);
    if (server) {
      const quint32 xid = q.value(xminColumn).toUInt();
      if (notBefore(xid, oldest)) m_near.seen.insert(xid);
    }
  }
  if (server) {
    // Older ones are left out by the transaction number already; a list
    // grown too long is given up (the reads then return more rows).
    m_near.seen.removeIf([&](quint32 xid) { return !notBefore(xid, oldest); });
    if (m_near.seen.size() > kSeenTransactions) m_near.seen.clear();
  }
  m_near.since = since;
  m_near.read = true;
  m_near.verify = false;
}

void DuplicateLookup::findNearPhones(const QList<ImportRecord>& records) {
  // Every piece of many rows sought in every visible record's numbers in
  // one pass over them: joined by LIKE alone, the engine compares each
  // piece with each record (no index serves a text found anywhere inside
  // another).
  if (m_near.records != &records || m_first < m_near.first || m_end > m_near.end) {
    seekPieces(records, m_first, std::min<int>(records.size(), std::max(m_end, m_first + kPhoneRowsAhead)));
    readPhones(false);
  } else if (m_conn.engine() == DbEngine::PostgreSQL) {
    readPhones(true);
  } else if (m_conn.engine() != DbEngine::SQLite || (m_near.verify && m_near.stale)) {
    // SQLite: another connection committed, or this one wrote rows the run
    // did not tell of, since the last step: everything is read again.
    // Within a step the run alone writes, and tells of each write.
    m_near.piecesOf.clear();
    readPhones(false);
  }
  m_near.verify = false;
  // Each pair with the piece, as the LIKE pattern the engine is given: a
  // server takes them as three arrays bound to the statement (a table of
  // them costs a fill and its statistics each lookup), the embedded engine
  // as a table of the connection's.
  QList<QVariantList> near;
  m_nearItems.clear();
  m_nearKeys.clear();
  m_nearTexts.clear();
  const bool server = m_conn.engine() == DbEngine::PostgreSQL;
  const bool embedded = m_conn.engine() == DbEngine::SQLite;
  for (auto it = m_near.piecesOf.cbegin(); it != m_near.piecesOf.cend(); ++it)
    for (int piece : it.value()) {
      const int row = m_near.rowOf[size_t(piece)];
      if (row < m_first || row >= m_end) continue;
      if (server) {
        m_nearItems << QString::number(row);
        m_nearKeys << it.key();
        m_nearTexts << m_near.textOf[size_t(piece)];
      } else if (embedded) {
        near.append({row, it.key().toLongLong(), m_near.textOf[size_t(piece)]});
      } else {
        near.append({row, it.key(), m_near.textOf[size_t(piece)]});
      }
    }
  if (server) return;
  // SQLite's records by row number, the others' by key.
  m_nearTable = embedded ? m_conn.ensureSessionTable(QStringLiteral("VMIMPORTPHONEROW"),
                                                     QStringLiteral("[Item] [int] NOT NULL,[RowNo] [int] NOT NULL,"
                                                                    "[KeyText] [nvarchar] (4000) NULL"))
                         : m_conn.ensureSessionTable(QStringLiteral("VMIMPORTPHONE"),
                                                     QStringLiteral("[Item] [int] NOT NULL,[ClientID] [nvarchar] (50) "
                                                                    "NOT NULL,[KeyText] [nvarchar] (4000) NULL"));
  m_conn.execute(QStringLiteral("DELETE FROM %1").arg(m_nearTable));
  FillTable(m_conn, m_nearTable,
            {QStringLiteral("Item"), embedded ? QStringLiteral("RowNo") : QStringLiteral("ClientID"),
             QStringLiteral("KeyText")},
            near);
}

void DuplicateLookup::readStored(const QStringList& keys, bool lock) {
  // PostgreSQL locks and reads in one statement: the rows are locked in the
  // order sorted, and each is given as it is once locked, if still visible.
  const bool lockWhileReading = lock && m_conn.engine() == DbEngine::PostgreSQL;
  for (const QStringList& chunk : KeyChunks(keys)) {
    if (lock && !lockWhileReading)
      m_conn.lockRowsInKeyOrder(QStringLiteral("CLIENTINFO"), QStringLiteral("ClientID"),
                                QStringLiteral("ClientID IN (%1)").arg(Placeholders(chunk.size())), KeyParams(chunk));
    // Still visible to the user now that it is locked.
    QVariantList params = KeyParams(chunk);
    const QString visible = VisibleRecordsCondition(m_session);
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
  // Its new numbers are noted for the lookups to come whether or not this
  // range compares numbers: the rows ahead may. A record that changed its
  // visibility may match rows it did not before as well.
  bool phoneLater = false;
  if (((changedKinds & (1 << KeyPhone)) != 0 || visibility) && m_near.records != nullptr) {
    QStringList numbers;
    for (const QString& field : ColumnsOf(KeyPhone)) {
      const int c = column(field);
      if (c >= 0) numbers << SqlSafeText(s.values[c].toString());
    }
    // SQLite's records are known to the search by their row number.
    const QString noted = m_rowIdColumn >= 0 ? s.values[m_rowIdColumn].toString() : s.key;
    phoneLater = notePhones(noted, numbers, index) && m_kindUsed[KeyPhone];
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
  if (phoneLater || m_lastItemOf[size_t(record)] > index || mayMatchLater(index, record, kinds)) m_end = index + 1;
}

void DuplicateLookup::indexKeys() {
  if (m_keysIndexed) return;
  m_keysIndexed = true;
  for (const Key& k : m_keys)
    if (k.kind != KeyPhone) m_lastItemOfText[k.kind][Folded(k.text)] = k.item;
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
  // Phones: noted in written().
  return false;
}

}  // namespace vm
