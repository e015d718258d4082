// Setting a dataset up: its database, statement, base table and fields.
#include "platform/database/DatasetShared.h"

namespace vm {

Dataset::Dataset(QObject* parent) : QObject(parent) {
  m_idleFetch.setSingleShot(true);
  m_idleFetch.setInterval(0);
  connect(&m_idleFetch, &QTimer::timeout, this, &Dataset::idleFetch);
}

Dataset::~Dataset() {
  if (m_behind) {
    m_behind->interrupt();
    if (m_behind->thread.joinable()) m_behind->thread.join();
  }
}

void Dataset::setDatabase(Database* db) {
  if (db == m_db) return;
  close();
  m_db = db;
  m_reader.reset();
  m_tableColumns.clear();
  m_tablePrimaryKeys.clear();
  m_shape = Shape();  // worked out on the other database
  m_baseResolved = false;
}

void Dataset::setSql(const QString& sql) {
  if (isOpen()) close();
  m_sql = sql;
}

void Dataset::setUniqueTable(const QString& table, const QStringList& keyFields) {
  m_uniqueTable = table;
  m_requestedKeys = keyFields;
  m_baseResolved = false;
}

QStringList Dataset::keyFields() const {
  if (isOpen()) {
    try {
      resolveBaseTable();
      return m_keyFields;
    } catch (const DbError&) {
    }
  }
  return m_requestedKeys;
}

int Dataset::fieldIndex(const QString& name) const { return m_fieldLookup.value(name.toCaseFolded(), -1); }

// Names are looked up for every cell a window binds and every column a
// base table has: by hash, not by a walk over a wide table's fields.
void Dataset::setFields(QStringList names) {
  m_fields = std::move(names);
  m_fieldLookup.clear();
  m_fieldLookup.reserve(m_fields.size());
  for (int i = 0; i < m_fields.size(); ++i) {
    const QString name = m_fields[i].toCaseFolded();
    if (!m_fieldLookup.contains(name)) m_fieldLookup.insert(name, i);  // a later field of that name is not found by it
  }
}

}  // namespace vm
