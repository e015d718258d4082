/*
 * Opens a clone of the shared connection only when copiesShareData() is true; otherwise db()
 * returns the shared connection. A failed clone throws, with the lost-connection message when the
 * shared connection is lost or the clone gives no error words.
 */
#include "platform/database/ReadConnection.h"

#include "platform/database/Database.h"

namespace vm {

ReadConnection::ReadConnection(Database& shared) : m_shared(shared) {
  if (!shared.copiesShareData()) return;
  QString error;
  m_own = shared.clone(&error);
  if (!m_own)
    throw DbError(shared.isLost() || error.isEmpty() ? LostConnectionMessage(error)
                                                     : QStringLiteral("无法为读取数据再连接一次数据库：%1").arg(error),
                  QString());
}

ReadConnection::~ReadConnection() = default;

}  // namespace vm
