/*
 * Builds the two sides of a column mapping: customer fields from VIEWCFG and file columns from the
 * header row. ImportMapping then moves columns between them: map takes an entry out of the
 * external list, and unmap or a displacing map puts it back at the end.
 */
#include "core/import/ImportMapping.h"

#include "core/import/ImportTable.h"
#include "platform/database/Query.h"

namespace vm {

QList<LocalField> LoadImportFields(Database& conn) {
  QList<LocalField> fields;
  Query q(conn);
  // 登记日期 is offered whatever its flag: a file exported by this program
  // carries it, and a record imported without it would start today.
  q.open(QStringLiteral("SELECT OldFieldName,DisplayName FROM VIEWCFG WHERE (IsLoad = 0) OR "
                        "((TableName = 'CLIENTINFO') AND (OldFieldName = 'InputDate')) ORDER BY ViewSort"));
  while (q.next()) {
    LocalField f;
    f.displayName = q.text(QStringLiteral("DisplayName"));
    f.oldFieldName = q.text(QStringLiteral("OldFieldName"));
    fields.append(f);
  }
  return fields;
}

QList<ExternalField> HeaderFields(const ImportTable& table) {
  QList<ExternalField> fields;
  // For comma-separated files column 0 is never offered. Kept column numbers are the file's own,
  // so a blank header leaves a gap.
  const int first = table.kind == ImportFileKind::CommaText ? 1 : 0;
  for (int c = first; c < table.columnCount; ++c) {
    const QString caption = TrimCell(table.cell(c, 0));
    if (!caption.isEmpty()) fields.append({caption, c});
  }
  return fields;
}

void ImportMapping::reset(const QList<ExternalField>& external, const QList<LocalField>& local) {
  m_external = external;
  m_local = local;
  for (LocalField& f : m_local) {
    f.mappedCaption.clear();
    f.mappedColumn = -1;
  }
}

// map removes the matched external entry, so two local fields with the same display name cannot
// take one column. Example: with one column "电话", only the first such field gets it.
void ImportMapping::autoMap() {
  for (int l = 0; l < m_local.size(); ++l) {
    const QString name = TrimCell(m_local[l].displayName);
    for (int e = 0; e < m_external.size(); ++e) {
      if (TrimCell(m_external[e].caption) == name) {
        map(e, l);
        break;
      }
    }
  }
}

bool ImportMapping::map(int externalIndex, int localIndex) {
  if (externalIndex < 0 || externalIndex >= m_external.size() || localIndex < 0 || localIndex >= m_local.size())
    return false;
  // Taken before the displaced column is appended, so the index still points at the chosen entry.
  const ExternalField taken = m_external.takeAt(externalIndex);
  LocalField& target = m_local[localIndex];
  if (target.mapped()) m_external.append({target.mappedCaption, target.mappedColumn});
  target.mappedCaption = taken.caption;
  target.mappedColumn = taken.column;
  return true;
}

bool ImportMapping::unmap(int localIndex) {
  if (localIndex < 0 || localIndex >= m_local.size() || !m_local[localIndex].mapped()) return false;
  LocalField& f = m_local[localIndex];
  m_external.append({f.mappedCaption, f.mappedColumn});
  f.mappedCaption.clear();
  f.mappedColumn = -1;
  return true;
}

void ImportMapping::clear() {
  // Unmapped fields make unmap return false and are skipped; columns return in local-field order.
  for (int l = 0; l < m_local.size(); ++l) unmap(l);
}

// Case-insensitive; the first mapped field with that name wins.
int ImportMapping::columnOf(const QString& oldFieldName) const {
  for (const LocalField& f : m_local)
    if (f.mapped() && f.oldFieldName.compare(oldFieldName, Qt::CaseInsensitive) == 0) return f.mappedColumn;
  return -1;
}

}  // namespace vm
