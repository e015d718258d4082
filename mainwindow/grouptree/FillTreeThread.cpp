#include "mainwindow/grouptree/FillTreeThread.h"

namespace vm {

FillTreeThread::FillTreeThread(FillTreeParams params, int generation, QObject* parent)
    : QThread(parent), m_params(std::move(params)), m_generation(generation) {
  qRegisterMetaType<vm::PreparedTree>();
}

void FillTreeThread::run() {
  PreparedTree tree;
  {
    QString error;
    std::unique_ptr<Database> conn = Database::open(m_params.connection, &error);
    if (!conn) {
      tree.error = LostConnectionMessage(error);  // the server does not answer now
    } else {
      tree = ReadGroupTree(*conn, m_params, [this] { return isInterruptionRequested(); });
    }
  }  // the connection closes on this thread, which made it
  emit treeRead(m_generation, tree);
}

}  // namespace vm
