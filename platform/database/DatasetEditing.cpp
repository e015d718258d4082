// Inserting, editing, posting, cancelling and deleting rows of the base table.
#include "platform/database/DatasetShared.h"

namespace vm {

void Dataset::edit() {
  requireOpen();
  // A second edit() while editing or inserting does nothing, so m_original keeps the values from
  // before the first change and post compares against those.
  if (m_state == State::Edit || m_state == State::Insert) return;
  requireCurrent();
  requireModifiable();
  requireRowsBehind();
  // A record shown while its whole read failed holds empty fields for what
  // the grid does not keep: read again, and no edit on what was not read
  // (its save would take those empties for what is stored).
  if (m_windowed && m_wholeRow == m_current && !m_wholeFailure.isEmpty()) forgetWhole();
  // The whole record is kept, not only the grid's slots: postUpdate checks against it and its key,
  // and cancel restores from it.
  m_original = wholeCurrent();
  if (m_windowed && !m_wholeFailure.isEmpty()) {
    // The message is copied before forgetWhole, so the thrown error still carries it; the state
    // stays as it was, so nothing is left half in Edit.
    const QString failure = m_wholeFailure;
    forgetWhole();
    throw DbError(failure, m_lookupSql);
  }
  // One flag per field; postUpdate and postInsert write only the fields flagged here.
  m_changed.assign(fieldCount(), false);
  m_modified = false;
  setState(State::Edit);
}

void Dataset::insert() {
  requireOpen();
  checkBrowseMode();
  requireModifiable();
  requireRowsBehind();
  // The new row goes in at the current index and pushes the current record down, or at 0 when
  // there is no current record.
  beginRecord(m_current < 0 ? 0 : m_current);
}

void Dataset::append() {
  requireOpen();
  checkBrowseMode();
  requireModifiable();
  requireRowsBehind();
  // Every remaining row is read first so the new row lands after the true last one: with 50 of
  // 1000 rows read, it goes in at 1000, not 50.
  fetchAll();
  beginRecord(static_cast<int>(m_rows.size()));
}

void Dataset::beginRecord(int position) {
  Row row;
  row.reserve(fieldCount());
  // Each field starts as a null of its column's type, so it is empty but typed.
  for (int c = 0; c < fieldCount(); ++c) row.append(QVariant(QMetaType(m_types[c])));
  emit rowsAboutToBeInserted(position, position);
  forgetWhole();
  // In a windowed dataset the full new record lives in m_whole at this position, and the grid row
  // keeps only the fields that have a slot. Its key stays null until the post, and it counts as
  // resident.
  if (m_windowed) {
    m_whole = row;
    m_wholeRow = position;
    Row kept;
    for (int c = 0; c < fieldCount(); ++c)
      if (slotOf(c) >= 0) kept.append(row[c]);
    row = std::move(kept);
    m_keys.insert(position, QVariant());
    ++m_resident;
  }
  m_rows.insert(m_rows.begin() + position, std::move(row));
  emit rowsInserted(position, position);
  m_original.clear();
  m_changed.assign(fieldCount(), false);
  m_modified = false;
  // For example, with current 3 and an insert at 3, the old record is now at 4.
  if (m_current >= position) m_current = -2;  // the row under the old index moved down
  setState(State::Insert);
  setCurrent(position, false, false);
}

void Dataset::removeRow(int row) {
  emit rowsAboutToBeRemoved(row, row);
  forgetWhole();
  if (m_windowed) {
    // An empty Row is one whose values are not held, so only a held row lowers the resident count.
    if (!m_rows[row].isEmpty()) --m_resident;
    // The rows still to come are read again from the start for a move to
    // the end: a record taken out here stays out.
    if (m_sourceActive && !m_keys[row].isNull()) m_removedKeys.insert(m_keys[row].toString());
    // The keys are erased with the rows so that both stay aligned by index.
    m_keys.erase(row);
  }
  m_rows.erase(m_rows.begin() + row);
  emit rowsRemoved(row, row);
}

// A Deleted conflict carries no field names; a Changed conflict lists the fields that differ in
// its message and keeps them in m_fields.
RecordConflict::RecordConflict(Kind kind, const QStringList& fields, const QString& sql)
    : DbError(kind == Kind::Deleted
                  ? QStringLiteral("要保存的记录已不存在，它可能已被其他用户删除。请刷新后再修改。")
                  : QStringLiteral("要保存的记录已被其他用户修改（%1）。").arg(fields.join(QStringLiteral("、"))),
              sql),
      m_kind(kind),
      m_fields(fields) {}

// This post checks for concurrent changes and fails with RecordConflict when it finds any.
bool Dataset::post() { return postPending(false); }

// This post skips that check: it overwrites, and it inserts the record again if it was deleted
// meanwhile.
bool Dataset::postAnyway() { return postPending(true); }

bool Dataset::postPending(bool anyway) {
  if (m_state != State::Edit && m_state != State::Insert) return true;
  // The hook can veto the post: false is returned and the dataset stays in Edit or Insert with its
  // changes.
  if (m_beforePost && !m_beforePost()) return false;
  emit beforePost();
  requireModifiable();
  settleSource();
  // If the write throws, the state and m_original are left as they were, so the user can change
  // the record and post again, post anyway, or cancel.
  if (m_state == State::Insert)
    postInsert();
  else
    postUpdate(anyway);
  m_original.clear();
  m_changed.clear();
  m_modified = false;
  setState(State::Browse);
  emit dataChanged(m_current);
  emit afterPost();
  return true;
}

// Both values are first converted to the column's type. Null and empty text count as equal, text
// compares as strings, and a date compares as a date-time, so a QDate equals a QDateTime at
// midnight of that day.
bool Dataset::sameStored(int column, const QVariant& a, const QVariant& b) const {
  const QVariant x = convert(column, a);
  const QVariant y = convert(column, b);
  const auto blank = [](const QVariant& v) { return v.isNull() || (isText(v) && v.toString().isEmpty()); };
  if (blank(x) || blank(y)) return blank(x) && blank(y);
  if (isText(x) || isText(y)) return x.toString() == y.toString();
  const auto isDate = [](const QVariant& v) {
    return v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate;
  };
  if (isDate(x) || isDate(y)) return x.toDateTime() == y.toDateTime();
  return QVariant::compare(x, y) == QPartialOrdering::Equivalent;
}

// The stored row is looked up by the key values held in m_original, so a key changed in this edit
// still finds the row. gone is set when no row matches, and the result names the fields whose
// stored value differs from the original.
QStringList Dataset::changedMeanwhile(const std::vector<int>& columns, bool* gone) const {
  QStringList names;
  for (int c : columns) names << m_fields[c];
  QString sql = QStringLiteral("SELECT %1 FROM %2").arg(names.join(QStringLiteral(", ")), m_baseTable);
  // The row stays locked until the write: nobody changes it in between
  // (SQLite's transaction holds the write lock from its start).
  if (m_db->engine() == DbEngine::SqlServer) sql += QStringLiteral(" WITH (UPDLOCK, ROWLOCK)");
  sql += QStringLiteral(" WHERE ") + keyCondition();
  // On PostgreSQL the row lock comes from FOR UPDATE at the end of the statement.
  if (m_db->engine() == DbEngine::PostgreSQL) sql += QStringLiteral(" FOR UPDATE");
  QSqlQuery q(m_db->handle());
  q.setForwardOnly(true);
  const QString text = m_db->translate(sql);
  const QVariantList params = keyValuesOfWhole(m_original);
  m_db->serverCall([&] {
    RunTranslated(q, text, params, m_db->engine());
    *gone = !q.next();
  });
  QStringList changed;
  if (*gone) return changed;
  for (int i = 0; i < static_cast<int>(columns.size()); ++i)
    if (!sameStored(columns[i], q.value(i), m_original[columns[i]])) changed << m_fields[columns[i]];
  return changed;
}

void Dataset::postUpdate(bool anyway) {
  const Row& row = wholeCurrent();
  // Only what this user changed is written; a field set to the value it
  // already had leaves whatever another user saved there meanwhile.
  std::vector<int> columns;
  for (int c = 0; c < fieldCount(); ++c)
    if (m_changed[c] && m_baseField[c] && !sameStored(c, row[c], m_original[c])) columns.push_back(c);
  // When nothing really changed, no statement runs and no transaction is opened.
  if (columns.empty()) return;
  QStringList sets;
  QVariantList params;
  for (int c : columns) {
    sets << QStringLiteral("%1 = ?").arg(m_fields[c]);
    params << row[c];
  }
  const QString sql =
      QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(m_baseTable, sets.join(QStringLiteral(", ")), keyCondition());
  // The WHERE clause uses the original key, so an edited key still updates the row that was read.
  params << keyValuesOfWhole(m_original);
  // The check and the write in one transaction: the caller's, or one of
  // their own.
  std::optional<Transaction> tx;
  if (!m_db->inTransaction()) tx.emplace(*m_db);
  if (!anyway) {
    bool gone = false;
    const QStringList changed = changedMeanwhile(columns, &gone);
    if (gone) throw RecordConflict(RecordConflict::Kind::Deleted, {}, sql);
    if (!changed.isEmpty()) throw RecordConflict(RecordConflict::Kind::Changed, changed, sql);
    m_db->rowsLocked(m_baseTable);
  }
  m_db->execute(sql, params);
  // No row was updated. With the check on, the row vanished after it was read, so this is a
  // Deleted conflict; with postAnyway, the record is written back whole.
  if (m_db->rowsAffected() == 0) {
    if (!anyway) throw RecordConflict(RecordConflict::Kind::Deleted, {}, sql);
    insertWholeRow();
  }
  if (tx) tx->commit();
}

// Every base-table field is written, changed or not, so the record comes back complete.
void Dataset::insertWholeRow() {
  const Row& row = wholeCurrent();
  QStringList columns;
  QVariantList params;
  for (int c = 0; c < fieldCount(); ++c) {
    if (!m_baseField[c]) continue;
    columns << m_fields[c];
    params << row[c];
  }
  m_db->execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(m_baseTable, columns.join(QStringLiteral(", ")),
                         QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", "))),
                params);
}

void Dataset::reloadCurrent() {
  requireOpen();
  requireRowsBehind();
  // A record not yet posted has nothing stored to reload, so it is simply discarded.
  if (m_state == State::Insert) {
    cancel();
    return;
  }
  requireCurrent();
  requireModifiable();
  settleSource();
  if (m_state == State::Edit) cancel();
  const int row = m_current;
  // The key is taken after the cancel, so it is the stored key and not an edited one.
  const QVariantList key = keyValuesOfWhole(wholeCurrent());
  std::vector<int> columns;
  QStringList names;
  for (int c = 0; c < fieldCount(); ++c)
    if (m_baseField[c]) {
      columns.push_back(c);
      names << m_fields[c];
    }
  const QString sql =
      QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(names.join(QStringLiteral(", ")), m_baseTable, keyCondition());
  QSqlQuery q(m_db->handle());
  q.setForwardOnly(true);
  const QString text = m_db->translate(sql);
  bool found = false;
  m_db->serverCall([&] {
    RunTranslated(q, text, key, m_db->engine());
    found = q.next();
  });
  if (!found) {
    m_current = -2;
    removeRow(row);
    // ensureRow reads further when it can. Otherwise the last row becomes current: removing row 9
    // of 10 makes row 8 current, and with no rows left next is -1 and no record is current.
    const int next = ensureRow(row) ? row : static_cast<int>(m_rows.size()) - 1;
    setCurrent(next, next < 0, next < 0);
    return;
  }
  Row& whole = wholeCurrent();
  // Only base-table fields are refreshed; joined or computed fields keep what they held.
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) whole[columns[i]] = q.value(i);
  if (m_windowed) {
    // The grid row may not hold values, so it is made resident before the refreshed values are
    // copied into its slots.
    makeResident(row);
    for (int c : columns)
      if (slotOf(c) >= 0) m_rows[row][slotOf(c)] = whole[c];
  }
  emit dataChanged(row);
  emit afterScroll();
}

void Dataset::postInsert() {
  Row& row = wholeCurrent();
  QStringList columns;
  QVariantList params;
  for (int c = 0; c < fieldCount(); ++c) {
    if (!m_changed[c] || !m_baseField[c]) continue;
    columns << m_fields[c];
    params << row[c];
  }
  // A single key the caller left empty is given by the server (identity);
  // text keys are set by the caller before the post.
  const int key = m_keyColumns.size() == 1 ? m_keyColumns.front() : -1;
  // Only one key column that the user neither set nor filled is left for the server to assign;
  // text keys must already be set by the caller.
  const bool serverKey = key >= 0 && !m_changed[key] && row[key].isNull();
  // When no field was set, the row is inserted with the table's defaults.
  QString sql = columns.isEmpty()
                    ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_baseTable)
                    : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(m_baseTable, columns.join(QStringLiteral(", ")),
                               QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
  if (!serverKey) {
    m_db->execute(sql, params);
  } else {
    const QVariant newKey = m_db->insertReturningKey(sql, params, m_fields[key]);
    // The key returned by the server is stored as a 64-bit integer; a null or invalid result
    // leaves the field null.
    if (newKey.isValid() && !newKey.isNull()) row[key] = QVariant(newKey.toLongLong());
  }
  if (m_windowed) {
    // The new key is recorded in the window's keys and in the row's slot, so the record can be
    // read again by key later.
    m_keys.set(m_current, row[key]);
    m_rows[m_current][slotOf(key)] = row[key];
  }
}

void Dataset::cancel() {
  if (m_state == State::Insert) {
    const int row = m_current;
    m_original.clear();
    m_changed.clear();
    m_modified = false;
    // The row after the removed one now sits at this index and becomes current, or the last row
    // does when there is none.
    m_current = -2;  // the row goes away under the index
    removeRow(row);
    setState(State::Browse);
    const int back = ensureRow(row) ? row : static_cast<int>(m_rows.size()) - 1;
    setCurrent(back, back < 0, back < 0);
    return;
  }
  if (m_state == State::Edit) {
    // Both the whole record and the grid's slots get their original values back.
    wholeCurrent() = m_original;
    if (m_windowed) {
      makeResident(m_current);
      for (int c = 0; c < fieldCount(); ++c)
        if (slotOf(c) >= 0) m_rows[m_current][slotOf(c)] = m_original[c];
    }
    m_original.clear();
    m_changed.clear();
    m_modified = false;
    setState(State::Browse);
    emit dataChanged(m_current);
  }
}

void Dataset::deleteRecord() {
  requireOpen();
  if (m_state == State::Insert) {
    cancel();
    return;
  }
  requireCurrent();
  requireModifiable();
  requireRowsBehind();
  // A pending edit is dropped first, so the DELETE uses the stored key values.
  if (m_state == State::Edit) cancel();
  settleSource();
  const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(m_baseTable, keyCondition());
  m_db->execute(sql, keyValues(m_current));
  // A row another user already deleted is gone as wished: no error.
  const int row = m_current;
  m_current = -2;
  removeRow(row);
  const int next = ensureRow(row) ? row : static_cast<int>(m_rows.size()) - 1;
  setCurrent(next, next < 0, next < 0);
}

}  // namespace vm
