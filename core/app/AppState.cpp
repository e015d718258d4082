#include "core/app/AppState.h"

namespace vm {

const QString ProductTitle = QStringLiteral("蓝栎客户管理局域网版");
QString AppFolder;
QString TempFolder;
bool DbConnected = false;
QString DbVersion;

QString CurrentOrderBy;
QString CurrentViewSql;

int ClientIdColumn = 0;
int ClassViewColumn = 0;
int TextColorColumn = 0;

QString InstallCode;
bool MainWindowShown = false;

DataModule* DM = nullptr;

}  // namespace vm
