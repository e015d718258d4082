#pragma once
// The tables the database installer leaves for the program: CLIENTINFO,
// CLIENTMAIN, CONTACT, CLASS, CLASSRECORD, VIEWCFG (one row per customer
// field) and XLOG.

#include "core/database/InstalledTables.h"
#include "platform/database/Database.h"

#include <QString>

namespace vm {

// Creates the missing tables and, when VIEWCFG has no customer rows, the
// field settings, after the engine objects the tables need (see
// Database::ensureEngineObjects). Safe to run again. Throws DbError.
void InstallTables(Database& conn);

}  // namespace vm
