// The one base table a dataset writes: its columns, read once, and its key.
#include "platform/database/DatasetShared.h"

namespace vm {

const QStringList& Dataset::tableColumns(const QString& table) const {
  auto columns = m_tableColumns.find(table.toLower());
  if (columns == m_tableColumns.end()) {
    Query q(*m_db);
    q.open(QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(table));
    columns = m_tableColumns.insert(table.toLower(), q.columnNames());
  }
  return *columns;
}

QStringList Dataset::tablePrimaryKey(const QString& table) const {
  auto known = m_tablePrimaryKeys.constFind(table.toLower());
  if (known == m_tablePrimaryKeys.cend()) {
    QSqlIndex primary;
    m_db->serverCall([&] {
      primary = m_db->handle().primaryIndex(table);
      if (primary.isEmpty()) primary = m_db->handle().primaryIndex(table.toLower());  // PostgreSQL folds names
    });
    QStringList names;
    for (int i = 0; i < primary.count(); ++i) names << primary.fieldName(i);
    known = m_tablePrimaryKeys.insert(table.toLower(), names);
  }
  return *known;
}

void Dataset::resolveBaseTable() const {
  if (m_baseResolved) return;
  const bool explicitTable = !m_uniqueTable.isEmpty();
  if (!explicitTable && m_plainTableSql != m_sql) {
    // Reopenings of the same statement skip the pattern match.
    m_plainTable = singleTableOf(m_sql);
    m_plainTableSql = m_sql;
  }
  const QString table = explicitTable ? m_uniqueTable : m_plainTable;
  m_baseTable.clear();
  m_keyFields.clear();
  m_baseField.assign(m_fields.size(), false);
  m_keyColumns.clear();
  m_baseResolved = true;
  if (table.isEmpty() || !m_db) return;

  const QStringList* columns = nullptr;
  try {
    columns = &tableColumns(table);
  } catch (const DbError&) {
    if (explicitTable) {
      m_baseResolved = false;
      throw;
    }
    return;  // not a table we can write to: the dataset stays read-only
  }
  // Each base column is the first field of that name (a joined table's
  // column of the same name comes later in "T.*, Other.Col" views).
  for (const QString& column : *columns) {
    const int i = fieldIndex(column);
    if (i >= 0) m_baseField[i] = true;
  }

  const QStringList keys = m_requestedKeys.isEmpty() ? tablePrimaryKey(table) : m_requestedKeys;
  std::vector<int> keyColumns;
  for (const QString& key : keys) {
    const int i = fieldIndex(key);
    if (i < 0 || !m_baseField[i]) {
      keyColumns.clear();
      break;
    }
    keyColumns.push_back(i);
  }
  m_baseTable = table;
  m_keyFields = keys;
  m_keyColumns = keyColumns;
}

bool Dataset::canModify() const {
  if (!isOpen()) return false;
  try {
    resolveBaseTable();
  } catch (const DbError&) {
    return false;
  }
  return !m_baseTable.isEmpty() && !m_keyColumns.empty();
}

void Dataset::requireModifiable() const {
  requireOpen();
  resolveBaseTable();  // throws the engine's error for a unique table that does not exist
  if (m_baseTable.isEmpty()) fail(QStringLiteral("Dataset cannot be modified: it has no unique table"), m_sql);
  if (m_keyColumns.empty())
    fail(QStringLiteral("Dataset cannot be modified: the key of %1 is not in the result").arg(m_baseTable), m_sql);
}

bool Dataset::isBaseField(int column) const {
  if (!isOpen() || column < 0 || column >= fieldCount()) return false;
  try {
    resolveBaseTable();
  } catch (const DbError&) {
    return false;
  }
  return column < static_cast<int>(m_baseField.size()) && m_baseField[column];
}

QVariantList Dataset::keyValues(int row) const {
  if (m_windowed) return {m_keys[row]};
  return keyValuesOfWhole(m_rows[row]);
}

QVariantList Dataset::keyValuesOfWhole(const Row& row) const {
  QVariantList out;
  for (int c : m_keyColumns) out << row[c];
  return out;
}

QString Dataset::keyCondition() const {
  QStringList terms;
  for (int c : m_keyColumns) terms << QStringLiteral("%1 = ?").arg(m_fields[c]);
  return terms.join(QStringLiteral(" AND "));
}

}  // namespace vm
