#include "platform/system/Updater.h"

#include "platform/system/Shell.h"

#include <QLocalSocket>

namespace vm {

const QString UpdaterProgram = QStringLiteral("vomarkUpdate.exe");

namespace {
QString g_serverName = QStringLiteral("vomarkUpdate");
}

QString UpdaterServerName() { return g_serverName; }
void SetUpdaterServerName(const QString& name) { g_serverName = name; }

bool UpdaterIsRunning() {
  QLocalSocket socket;
  socket.connectToServer(g_serverName);
  // A local server accepts at once; a short wait only covers a busy machine.
  const bool answered = socket.waitForConnected(300);
  socket.abort();
  return answered;
}

UpdaterStart StartUpdater() {
  if (UpdaterIsRunning()) return UpdaterStart::AlreadyRunning;
  return StartProgram(UpdaterProgram) ? UpdaterStart::Started : UpdaterStart::Missing;
}

}  // namespace vm
