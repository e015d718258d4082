#pragma once
// The small helpers every part of the program uses to talk to the database.
// ExecSql and ExecSqlWithMessage report failures only through their result;
// the others let DbError pass to the caller. Text values are quoted with
// SqlQuote, so a value can never change what a statement does.

#include <QString>

namespace vm {

class Database;

bool ExecSql(Database& conn, const QString& sql);
bool ExecSqlWithMessage(Database& conn, const QString& sql, QString& msg);
// One line of the operation log, stamped with the server's clock.
void WriteOperationLog(const QString& remark);

bool ValueExists(Database& conn, const QString& table, const QString& field, const QString& value,
                 const QString& exceptField = {}, const QString& exceptValue = {});
bool IntValueExists(Database& conn, const QString& table, const QString& field, int n);
bool KeyValueExists(Database& conn, const QString& table, const QString& field, const QString& value,
                    bool isNumber, const QString& exceptId = {});
bool HasDuplicatePair(Database& conn, const QString& table, const QString& intField, int n,
                      const QString& strField, const QString& s);
bool HasDuplicateValue(Database& conn, const QString& table, const QString& field, const QString& s);
bool PhoneNumberExists(Database& conn, const QString& table, const QString& number,
                       const QString& exceptClientId = {});
bool UserIdInUse(Database& conn, const QString& userId, const QString& table);
int CountRows(Database& conn, const QString& table);
int CountClientRecords(Database& conn);

// UPDATE table SET field = valueText on every row; valueText is SQL as
// written (a text value arrives with its quotes). Returns true.
bool UpdateAllRows(Database& conn, const QString& table, const QString& field, const QString& valueText);

// A new GUID: 36 upper-case hex digits and dashes, no braces.
QString NewGuidText();

// True when the rights group holds the category. A refusal shows
// "您无权进行此操作。" when showMessage is set.
bool CheckRight(const QString& rightModuleId, int categoryId, bool showMessage);
QString GetRightModuleName(Database& conn, const QString& moduleId);

}  // namespace vm
