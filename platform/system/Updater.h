#pragma once
// The separate updater program: started from the program folder, and known
// to run when its local server answers (it keeps one open while it works).

#include <QString>

namespace vm {

extern const QString UpdaterProgram;  // "vomarkUpdate.exe", found as FindProgram finds it

// The updater's local server name, "vomarkUpdate". Tests set a name of
// their own so parallel runs do not see each other.
QString UpdaterServerName();
void SetUpdaterServerName(const QString& name);

bool UpdaterIsRunning();

enum class UpdaterStart { Started, AlreadyRunning, Missing };
// Starts the updater unless it already runs; Missing when the program is not
// in the program folder or cannot be started.
UpdaterStart StartUpdater();

}  // namespace vm
