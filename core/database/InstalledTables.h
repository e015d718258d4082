#pragma once
// The tables the database installer leaves for the program: CLIENTINFO,
// CLIENTMAIN, CONTACT, CLASS, CLASSRECORD, VIEWCFG (one row per customer
// field) and XLOG. The installer creates them from these definitions; the
// editors read the declared text lengths from them (ColumnLengths.h).

#include <QList>

#include <span>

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

struct InstalledTable {
  const char* name;
  const char* ddl;  // SQL Server dialect
};
// The installed tables other than CLIENTINFO, in the order they are created.
const std::span<const InstalledTable> InstalledTableDdl();

}  // namespace vm
