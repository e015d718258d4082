#pragma once
// Which column of an imported file fills which customer field. The wizard's
// two lists show this state; every change goes through here.

#include <QList>
#include <QString>

namespace vm {

class Database;
struct ImportTable;

// A column of the file: its trimmed header text and its column number.
struct ExternalField {
  QString caption;
  int column = 0;
  bool operator==(const ExternalField&) const = default;
};

// A customer field that may be imported, and the column mapped onto it.
struct LocalField {
  QString displayName;
  QString oldFieldName;  // the CLIENTINFO column it fills
  QString mappedCaption;
  int mappedColumn = -1;  // -1: not mapped
  bool mapped() const { return mappedColumn >= 0; }
  bool operator==(const LocalField&) const = default;
};

// The fields offered for import (VIEWCFG rows with IsLoad = 0, in their
// view order). Throws DbError.
QList<LocalField> LoadImportFields(Database& conn);

// One external field per header cell that is not blank, in column order.
QList<ExternalField> HeaderFields(const ImportTable& table);

class ImportMapping {
 public:
  // Starts unmapped with these lists.
  void reset(const QList<ExternalField>& external, const QList<LocalField>& local);

  const QList<ExternalField>& external() const { return m_external; }
  const QList<LocalField>& local() const { return m_local; }

  // Maps each local field onto the first external field whose trimmed
  // caption equals its trimmed display name exactly.
  void autoMap();
  // Maps an external field onto a local one; a field mapped before goes
  // back to the end of the external list. False for an invalid index.
  bool map(int externalIndex, int localIndex);
  // Gives a local field's column back to the end of the external list.
  // False when it was not mapped.
  bool unmap(int localIndex);
  // Unmaps every local field.
  void clear();

  // The column mapped onto a CLIENTINFO field, or -1.
  int columnOf(const QString& oldFieldName) const;

 private:
  QList<ExternalField> m_external;
  QList<LocalField> m_local;
};

}  // namespace vm
