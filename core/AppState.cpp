#include "core/AppState.h"

#include "platform/Database.h"
#include "platform/Query.h"

namespace vm {

const QString ProductTitle = QStringLiteral("蓝栎客户管理局域网版");
QString AppFolder;
QString TempFolder;
bool DbConnected = false;
QString DbVersion;

QString CurrentUserID;
QString CurrentUserName;
QString CurrentRightModule;
int CurrentRange = 0;
bool CurrentUserIsSystem = false;
QString CurrentUserFilter;
QString CurrentOrderBy;
QString CurrentViewSql;

int ClientIdColumn = 0;
int ClassViewColumn = 0;
int TextColorColumn = 0;

QString InstallCode;
bool MainWindowShown = false;

TDM* DM = nullptr;

QString BuildUserFilter(Database& conn, const QString& rightModuleId, const QString& userId,
                        const QString& fieldName) {
  const QString term = QStringLiteral(" (%1 = '%2') or ");
  QString filter = term.arg(fieldName, SqlQuote(userId));
  Query q(conn);
  q.open(QStringLiteral("select * from %1 where ((%2 = '%3') and (%4 <> '%5'))")
             .arg(QStringLiteral("RightQuery"), QStringLiteral("ModuleID"), SqlQuote(rightModuleId),
                  QStringLiteral("UserID"), SqlQuote(userId)));
  while (q.next()) filter += term.arg(fieldName, SqlQuote(q.text(QStringLiteral("UserID"))));
  filter.chop(3);  // the last "or "
  return filter;
}

}  // namespace vm
