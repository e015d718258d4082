#pragma once
// The warnings of the record editor when an editor is left: a name, company
// or telephone number another record already has, and a mobile number that
// is not 11 characters long. They only warn; nothing here blocks an edit.

#include <QString>

#include <functional>

namespace vm {

// Whether a mobile field's (MobileTel, MobileTel2) trimmed text has the
// wrong length; other fields never do.
bool MobileLengthInvalid(const QString& field, const QString& text);

// The fields whose editors run the telephone check.
bool IsPhoneCheckField(const QString& field);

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
