// The current row and the dataset's state: moving, and telling the windows.
#include "platform/database/DatasetShared.h"

namespace vm {

// Emits only on a real change.
void Dataset::setState(State state) {
  if (state == m_state) return;
  m_state = state;
  emit stateChanged(state);
}

void Dataset::setCurrent(int row, bool bof, bool eof) {
  const bool moved = row != m_current;
  m_current = row;
  m_bof = bof;
  m_eof = eof;
  // currentRowChanged fires only when the row index differs, while afterScroll fires on every
  // call, even when only bof or eof changed.
  if (moved) emit currentRowChanged(row);
  emit afterScroll();
}

// Leaves Edit or Insert before any move: an unmodified record is cancelled, a modified one posted,
// and a failed post goes to fail before the move proceeds.
void Dataset::checkBrowseMode() {
  if (m_state != State::Edit && m_state != State::Insert) return;
  if (!m_modified) {
    cancel();
    return;
  }
  if (!post()) fail(QStringLiteral("The pending record was not saved"), m_sql);
}

void Dataset::first() {
  requireOpen();
  checkBrowseMode();
  if (ensureRow(0))
    setCurrent(0, true, false);
  else
    setCurrent(-1, true, true);
}

void Dataset::last() {
  requireOpen();
  checkBrowseMode();
  // The whole result is read so that the true last row is known.
  fetchAll();
  if (m_rows.empty())
    setCurrent(-1, true, true);
  else
    setCurrent(static_cast<int>(m_rows.size()) - 1, false, true);
}

void Dataset::next() {
  requireOpen();
  checkBrowseMode();
  // At the last row, current stays put and only eof is set, with no signal.
  if (m_current >= 0 && ensureRow(m_current + 1))
    setCurrent(m_current + 1, false, false);
  else
    m_eof = true;
}

void Dataset::prior() {
  requireOpen();
  checkBrowseMode();
  // At row 0, or with no current row, only bof is set.
  if (m_current > 0)
    setCurrent(m_current - 1, false, false);
  else
    m_bof = true;
}

bool Dataset::moveTo(int row) {
  requireOpen();
  // Staying on the current row neither posts nor signals.
  if (row == m_current && row >= 0) return true;
  if (isInGap(row) && !waitForRowsBehind()) return false;
  // Checked before checkBrowseMode, so a row that does not exist leaves pending edits untouched.
  if (row < 0 || !ensureRow(row)) return false;
  checkBrowseMode();
  if (!ensureRow(row)) return false;  // a cancelled insertion may have removed it
  setCurrent(row, false, false);
  return true;
}

bool Dataset::matches(int row, const std::vector<int>& columns, const QVariantList& values) const {
  for (size_t i = 0; i < columns.size(); ++i) {
    // A windowed row is looked at by its key alone where that is enough.
    const bool byKey = m_windowed && columns[i] == m_keyColumns.front();
    const QVariant& raw = byKey ? m_keys[row] : rawCell(row, columns[i]);
    if (!sameValue(convert(columns[i], raw), values.value(static_cast<int>(i)))) return false;
  }
  return true;
}

bool Dataset::locate(const QString& field, const QVariant& value) {
  return locate(QStringList{field}, QVariantList{value});
}

bool Dataset::locate(const QStringList& fields, const QVariantList& values) {
  requireOpen();
  std::vector<int> columns;
  for (const QString& f : fields) columns.push_back(requireField(f));
  checkBrowseMode();
  requireRowsBehind();
  // Rows are loaded as the scan goes until ensureRow fails; the first match becomes current, and
  // no match leaves current unchanged.
  for (int r = 0; ensureRow(r); ++r) {
    if (matches(r, columns, values)) {
      setCurrent(r, false, false);
      return true;
    }
  }
  return false;
}

}  // namespace vm
