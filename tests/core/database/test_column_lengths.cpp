// The declared length of text columns, read from the statements that
// create the tables: sized texts give their size, unbounded texts and other
// types give none, names compare without regard to case.
#include "core/database/ColumnLengths.h"
#include "core/database/InstalledTables.h"

#include <gtest/gtest.h>

using namespace vm;

namespace {

TEST(ColumnLengths, DeclaredLengthsOfTheTables) {
  const struct {
    const char* table;
    const char* column;
    int length;
  } cases[] = {
      {"CLIENTINFO", "ClientName", 50},   {"clientinfo", "CLIENTNAME", 50}, {"CLIENTINFO", "ClientSex", 10},
      {"CLIENTINFO", "COAddress", 255},   {"CLIENTINFO", "AutoID", 100},    {"CLIENTINFO", "Remark", 0},
      {"CLIENTINFO", "Birthday", 0},      {"CLIENTINFO", "TextColor", 0},   {"CLIENTINFO", "NoSuchField", 0},
      {"CONTACT", "NextTaskMatter", 255}, {"CONTACT", "ContactContent", 0}, {"CLASS", "Caption", 100},
      {"Employee", "Email", 150},         {"Employee", "Remark", 0},        {"Dept", "DeptName", 50},
      {"DBVER", "VerNumber", 10},         {"DICT", "Content", 50},          {"ATTACHMENT", "ExName", 20},
      {"ATTACHMENT", "ID", 0},            {"NOSUCHTABLE", "Name", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.table) + "." + c.column);
    EXPECT_EQ(DeclaredTextLength(QString::fromLatin1(c.table), QString::fromLatin1(c.column)), c.length);
  }
}

// Every sized customer field has its length: none is missed by the reading.
TEST(ColumnLengths, EverySizedCustomerFieldHasItsLength) {
  for (const ClientFieldDef& f : ClientFields()) {
    SCOPED_TRACE(f.name);
    const bool sized = QString::fromLatin1(f.type).contains(QLatin1String("varchar"));
    EXPECT_EQ(DeclaredTextLength(QStringLiteral("CLIENTINFO"), QString::fromLatin1(f.name)) > 0, sized);
  }
}

}  // namespace
