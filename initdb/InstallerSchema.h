#pragma once
// The tables the database installer leaves for the program: CLIENTINFO,
// CLIENTMAIN, CONTACT, CLASS, CLASSRECORD, VIEWCFG (one row per customer
// field) and XLOG.

#include "platform/Database.h"

#include <QList>
#include <QString>

namespace vm {

struct ClientFieldDef {
  const char* name;
  const char* caption;
  const char* type;  // SQL Server column type
  int inputClass;    // 1 text, 2 drop-down, 3 date, 4 memo
  bool internal;     // bookkeeping: not offered in lists, export, import, card
};

// Every CLIENTINFO column, in table order.
const QList<ClientFieldDef>& ClientFields();

// Creates the missing tables and, when VIEWCFG has no customer rows, the
// field settings, after the engine objects the tables need (see
// Database::ensureEngineObjects). Safe to run again. Throws DbError.
void InstallTables(Database& conn);

}  // namespace vm
