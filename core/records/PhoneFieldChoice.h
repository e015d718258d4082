#pragma once
// The four switchable number editors of the record editor's first page:
// each shows one of eight number fields, chosen from a menu and kept in
// Config.ini [Custom] Edit1..Edit4.
#include <QString>
#include <QStringList>

#include <optional>

namespace vm {

class Database;

// One item of the field menu (Tag 1..8).
struct PhoneFieldItem {
  const char* field;     // CLIENTINFO column
  const char* fallback;  // caption when VIEWCFG has none
};
// The eight items in menu order.
const PhoneFieldItem* PhoneFieldItems();
inline constexpr int kPhoneFieldCount = 8;

// The field editor `editor` (1..4) shows by default: MobileTel, COTel,
// COFax, MoveTel.
QString DefaultPhoneField(int editor);
// The configured field when it names one of the eight (any case, given back
// as the menu spells it); else the editor's default.
QString ChosenPhoneField(int editor, const QString& configured);

// The captions of the eight items: the padded DisplayName of the field's
// VIEWCFG row when there is exactly one, else the fallback. Throws DbError.
QStringList PhoneMenuCaptions(Database& conn);
// The padded DisplayName of the VIEWCFG row of a field; nothing when there
// is none. Throws DbError.
std::optional<QString> PhoneFieldCaption(Database& conn, const QString& field);

// "Name(DeptName)" of the employee with this ID, empty when there is none.
// Throws DbError.
QString GetOwnerDisplayName(Database& conn, const QString& employeeId);

}  // namespace vm
