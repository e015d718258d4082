// Field values of the current row, read and set.
#include "platform/database/DatasetShared.h"

namespace vm {

QVariant Dataset::value(int column) const {
  requireCurrent();
  if (column < 0 || column >= fieldCount()) fail(QStringLiteral("Field index %1 out of range").arg(column), m_sql);
  return cell(m_current, column);
}

QVariant Dataset::value(const QString& field) const { return value(requireField(field)); }

QString Dataset::text(const QString& field) const { return value(field).toString(); }

QVariant Dataset::valueAt(int row, int column) const {
  if (row < 0 || row >= static_cast<int>(m_rows.size()) || column < 0 || column >= fieldCount()) return {};
  return cell(row, column);
}

// A cell converted on its first read and kept so: building a local date and
// time costs more than reading the row.
QVariant Dataset::cell(int row, int column) const {
  const QVariant& raw = rawCell(row, column);
  if (m_kinds[column] == FieldKind::Plain) return raw;
  QVariant v = convert(column, raw);
  if (v.typeId() != raw.typeId()) const_cast<QVariant&>(raw) = v;
  return v;
}

QString Dataset::displayTextAt(int row, int column) const {
  if (row < 0 || row >= static_cast<int>(m_rows.size()) || column < 0 || column >= fieldCount()) return {};
  const QVariant& raw = rawCell(row, column);
  if (m_kinds[column] == FieldKind::DateTimeText && isText(raw)) {
    // "yyyy-MM-dd[ hh:mm:ss[.zzz]]" shows without building the date.
    const QString t = raw.toString();
    const bool date = t.size() >= 10 && t[4] == '-' && t[7] == '-';
    if (date && t.size() == 10) return t;
    if (date && t.size() >= 19 && (t[10] == ' ' || t[10] == 'T') && t[13] == ':' && t[16] == ':') {
      if (QStringView(t).mid(11, 8) == u"00:00:00") return t.left(10);
      return t.left(10) + QLatin1Char(' ') + t.mid(11, 8);
    }
  }
  return FieldDisplayText(cell(row, column));
}

void Dataset::setValue(const QString& field, const QVariant& value) { setValue(requireField(field), value); }

void Dataset::setValue(int column, const QVariant& value) {
  if (m_state != State::Edit && m_state != State::Insert)
    fail(QStringLiteral("Dataset not in edit or insert mode"), m_sql);
  if (column < 0 || column >= fieldCount()) fail(QStringLiteral("Field index %1 out of range").arg(column), m_sql);
  const QVariant v = coerce(column, value);
  wholeCurrent()[column] = v;
  if (m_windowed && slotOf(column) >= 0) {
    makeResident(m_current);
    m_rows[m_current][slotOf(column)] = v;
  }
  m_changed[column] = true;
  m_modified = true;
  emit dataChanged(m_current);
}

}  // namespace vm
