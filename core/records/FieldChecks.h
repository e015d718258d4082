#pragma once
// The warnings of the record editor when an editor is left: a name, company
// or telephone number another record already has, and a mobile number that
// is not 11 characters long. They only warn; nothing here blocks an edit.

#include <QString>

#include <functional>

namespace vm {

class Database;
struct Session;

// Whether a mobile field's (MobileTel, MobileTel2) trimmed text has the
// wrong length; other fields never do.
bool MobileLengthInvalid(const QString& field, const QString& text);

// The fields whose editors run the telephone check.
bool IsPhoneCheckField(const QString& field);

// Whether another record the user may read (Visibility.h) holds `value` in
// `field` (ClientName, COName), or holds `number` in one of its telephone
// fields; exceptClientId is the record being edited (empty for a new one).
// A record the user may not see is neither named nor counted. Throw DbError.
bool ClientValueTaken(Database& conn, const Session& session, const QString& field, const QString& value,
                      const QString& exceptClientId);
bool ClientNumberTaken(Database& conn, const Session& session, const QString& number, const QString& exceptClientId);

// Splits a telephone text at "," from the left and asks `taken` about each
// trimmed, non-empty piece in turn; returns the first piece it accepts, or
// an empty text. So at most one duplicate is reported, the first one.
QString FirstTakenNumber(const QString& text, const std::function<bool(const QString&)>& taken);

// The warning texts.
QString MobileInvalidText();                       // "非有效手机号码"
QString NumberTakenText(const QString& number);    // "提示: 当前号码 … 在数据库中已存在!"
QString NameTakenBoxText(const QString& name);     // box form, two "!"
QString NameTakenStatusText(const QString& name);  // status-pane form
QString CompanyTakenText();                        // " 提示: 当前单位名称在数据库中已存在!"

}  // namespace vm
