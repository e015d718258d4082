#pragma once
// Brings a database to the current schema ("1.6"): creates the tables the
// program owns, seeds a new installation, adds and widens columns.

#include <QString>
#include <QStringList>

namespace vm {

class Database;

extern const QString CurrentDbVersion;  // "1.6"

// True when the version text is 1.6 or later ("." is the decimal point
// whatever the locale; an unreadable text counts as 0).
bool IsCurrentDbVersion(const QString& version);

// Creates what is missing and seeds a new installation, all in one
// transaction, after the engine objects the statements need (see
// Database::ensureEngineObjects). Returns the version found ("0" when none).
// Throws DbError.
QString CreateMissingTables(Database& conn);
// Adds columns and field settings of older versions, then records "1.6";
// on every call, creates the view's indexes that are missing (ViewIndexes.h).
void UpgradeDatabase(Database& conn, const QString& version);

// The statements that create the program's own tables (DBVER, DICT,
// ATTACHMENT, Dept, Employee and the rights tables), SQL Server dialect.
QStringList OwnedTableDdl();

void ResetRightCategories(Database& conn);
void AddDefaultViewConfig(Database& conn);
bool AddColumn(Database& conn, const QString& table, const QString& column, const QString& typeText, bool fill,
               int fillValue);
bool AlterColumn(Database& conn, const QString& table, const QString& column, const QString& typeText,
                 const QString& nullText, int size);
bool AddViewCfgRow(Database& conn, const QString& table, const QString& field, const QString& caption,
                   const QString& insertText);
bool AddViewCfgRowFor(Database& conn, const QString& table, const QString& field, const QString& caption,
                      const QString& insertText, int isModify, int isDisplay);

struct RightCategoryDef {
  int id;
  const char* caption;
};
// The 18 permission categories, in the order they are written.
extern const RightCategoryDef RightCategories[18];

}  // namespace vm
