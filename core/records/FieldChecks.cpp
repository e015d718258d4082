/*
 * Helpers for field entry: the mobile length rule, duplicate checks limited to the customers the
 * session may read, a search through comma-separated numbers, and the message texts.
 */
#include "core/records/FieldChecks.h"

#include "core/database/DatabaseHelpers.h"
#include "core/rights/Visibility.h"

namespace vm {

// Only MobileTel and MobileTel2 are checked, ignoring case, and anything but exactly 11 characters
// fails. Empty text therefore fails too, and every other field always passes.
bool MobileLengthInvalid(const QString& field, const QString& text) {
  const bool mobile = field.compare(QLatin1String("MobileTel"), Qt::CaseInsensitive) == 0 ||
                      field.compare(QLatin1String("MobileTel2"), Qt::CaseInsensitive) == 0;
  return mobile && text.length() != 11;
}

namespace {

// The customers the user may read, as a table for the count helpers: an
// administrator's warnings look at the whole table, as before.
QString visibleClients(const Session& session) {
  // An empty readable condition means the whole table. Otherwise the check runs over a derived
  // table aliased VC.
  const QString readable = ReadableRecordCondition(session);
  if (readable.isEmpty()) return QStringLiteral("CLIENTINFO");
  return QStringLiteral("(SELECT * FROM CLIENTINFO WHERE %1) VC").arg(readable);
}

}  // namespace

// The record named by exceptClientId is matched through the ClientID column and passed on to be
// left out of the check.
bool ClientValueTaken(Database& conn, const Session& session, const QString& field, const QString& value,
                      const QString& exceptClientId) {
  return ValueExists(conn, visibleClients(session), field, value, QStringLiteral("ClientID"), exceptClientId);
}

bool ClientNumberTaken(Database& conn, const Session& session, const QString& number, const QString& exceptClientId) {
  return PhoneNumberExists(conn, visibleClients(session), number, exceptClientId);
}

// Seven fields, compared ignoring case.
bool IsPhoneCheckField(const QString& field) {
  static const char* const kFields[] = {"MobileTel", "MobileTel2", "COTel", "COFax", "MoveTel", "HomeTel", "HomeFax"};
  for (const char* f : kFields)
    if (field.compare(QLatin1String(f), Qt::CaseInsensitive) == 0) return true;
  return false;
}

// Each comma-separated piece is trimmed, empty pieces are skipped, and the first piece that
// `taken` accepts is returned. Empty text comes back when no piece is accepted. For "a, b ,c" with
// only c taken, it tests a, then b, then the remainder c, and returns "c".
QString FirstTakenNumber(const QString& text, const std::function<bool(const QString&)>& taken) {
  QString rest = text.trimmed();
  while (rest.contains(QLatin1Char(','))) {
    const int comma = static_cast<int>(rest.indexOf(QLatin1Char(',')));
    const QString piece = rest.left(comma).trimmed();
    if (!piece.isEmpty() && taken(piece)) return piece;
    rest = rest.mid(comma + 1).trimmed();
  }
  if (!rest.isEmpty() && taken(rest)) return rest;
  return {};
}

QString MobileInvalidText() { return QStringLiteral("非有效手机号码"); }

QString NumberTakenText(const QString& number) {
  return QStringLiteral("提示: 当前号码 %1 在数据库中已存在!").arg(number);
}

// The box text ends with two exclamation marks, and the status text below starts with a space.
QString NameTakenBoxText(const QString& name) {
  return QStringLiteral("提示: 当前 ") + name + QStringLiteral(" 在数据库中已存在!!");
}

QString NameTakenStatusText(const QString& name) {
  return QStringLiteral(" 提示: 当前 ") + name + QStringLiteral(" 在数据库中已存在!");
}

QString CompanyTakenText() { return QStringLiteral(" 提示: 当前单位名称在数据库中已存在!"); }

}  // namespace vm
