#include "core/LoginAuth.h"

#include "core/AppState.h"
#include "core/DbHelpers.h"
#include "core/LoginPassword.h"
#include "core/PasswordScramble.h"
#include "platform/Database.h"
#include "platform/Query.h"

namespace vm {

namespace {

bool isHexDigit(QChar c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The scrambled form is pairs of hex digits; anything else is a damaged
// value, reported rather than taken for a wrong password.
void checkScrambledForm(const QString& stored) {
  for (qsizetype i = 0; i + 1 < stored.size(); i += 2)
    if (!isHexDigit(stored[i]) || !isHexDigit(stored[i + 1]))
      throw PasswordFormatError("'" + stored.mid(i, 2).toStdString() + "' is not a valid hexadecimal value");
}

}  // namespace

QString TrimBlanks(const QString& text) {
  qsizetype begin = 0, end = text.size();
  while (begin < end && text[begin] <= QChar(' ')) ++begin;
  while (end > begin && text[end - 1] <= QChar(' ')) --end;
  return text.mid(begin, end - begin);
}

bool AuthenticateLogin(Database& conn, const QString& userId, const QString& typedPassword, LoginAccount* account) {
  Query q(conn);
  q.open(QStringLiteral("select * from %1 where (%2 = '%3') and (%4 = 0)")
             .arg(QStringLiteral("RightUser"), QStringLiteral("UserID"), SqlQuote(userId), QStringLiteral("IsForbid")));
  if (!q.next()) return false;

  const QString stored = q.text(QStringLiteral("UserPassWord"));
  if (IsHashedLoginPassword(stored))
    CheckLoginHashForm(stored);
  else
    checkScrambledForm(stored);
  const QString password = TrimBlanks(typedPassword);
  bool needsRehash = false;
  if (!VerifyLoginPassword(password, stored, &needsRehash)) return false;

  LoginAccount found;
  found.userId = q.text(QStringLiteral("UserID"));
  found.rightModuleId = q.text(QStringLiteral("RightModuleID"));
  found.range = q.value(QStringLiteral("RangeRefer")).toInt();
  if (needsRehash)
    ExecSql(conn, QStringLiteral("UPDATE %1 SET %2 = '%3' WHERE (%4 = '%5')")
                      .arg(QStringLiteral("RightUser"), QStringLiteral("UserPassWord"),
                           SqlQuote(HashLoginPassword(password)), QStringLiteral("UserID"), SqlQuote(found.userId)));
  if (account) *account = found;
  return true;
}

bool IsSystemUser(Database& conn, const QString& employeeId) {
  const QVariant flag = QueryScalar(
      conn, QStringLiteral("select %1.%2 from %3,%4,%5 where ((%6.%7 = %8.%9) and (%10.%11 = %12.%13) and (%14.%15 = '%16'))")
                .arg(QStringLiteral("RightModule"), QStringLiteral("IsSystem"), QStringLiteral("Employee"),
                     QStringLiteral("RightModule"), QStringLiteral("RightUser"), QStringLiteral("RightModule"),
                     QStringLiteral("ModuleID"), QStringLiteral("RightUser"), QStringLiteral("RightModuleID"))
                .arg(QStringLiteral("RightUser"), QStringLiteral("UserID"), QStringLiteral("Employee"),
                     QStringLiteral("ID"), QStringLiteral("Employee"), QStringLiteral("ID"), SqlQuote(employeeId)));
  return flag.isValid() && !flag.isNull() && flag.toBool();
}

void ApplyLogin(Database& conn, const LoginAccount& account, const QString& shownUserName) {
  CurrentRightModule = account.rightModuleId;
  CurrentUserName = shownUserName;
  CurrentUserID = account.userId;
  CurrentRange = account.range;
  CurrentUserIsSystem = IsSystemUser(conn, CurrentUserID);
  CurrentUserFilter = BuildUserFilter(conn, CurrentRightModule, CurrentUserID, QStringLiteral("UserID"));
}

}  // namespace vm
