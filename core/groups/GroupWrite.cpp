#include "core/groups/GroupWrite.h"

#include "platform/database/Database.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"

#include <QSet>

namespace vm {

namespace {

constexpr qsizetype kMaxKeysPerList = 500;

GroupWriteHook& writeHook() {
  static GroupWriteHook hook;
  return hook;
}

// Every command first takes the write lock of one row, the group with the
// lowest id: a second command waits there until the first is done, and then
// reads what the first left. The same statement serves every engine (SQLite
// is single-writer anyway, its write transactions start as writers). One
// row, always the same, cannot deadlock the way locking many rows can. When
// that group was deleted while the command waited, the next lowest one is
// taken; an empty table has nothing to wait on (see the retry of an add).
void claimGroupTable(GroupWrite& w) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    w.execute(QStringLiteral("UPDATE CLASS SET PID = PID WHERE ID = (SELECT min(ID) FROM CLASS)"));
    if (w.rowsAffected() > 0) return;
    if (QueryScalar(w.conn(), QStringLiteral("SELECT min(ID) FROM CLASS")).isNull()) return;
  }
}

}  // namespace

const QString kGroupGoneMessage = QStringLiteral("该分组已不存在，可能已被其他用户删除。请刷新分组后再试。");
const QString kParentGoneMessage = QStringLiteral("上级分组已不存在，可能已被其他用户删除。请刷新分组后再试。");
const QString kGroupCycleMessage = QStringLiteral("不能把分组移动到它自己或它的子分组下面。");

GroupRefusal::GroupRefusal(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}

void GroupWrite::execute(const QString& sql, const QVariantList& params) {
  ++m_statements;
  if (writeHook()) writeHook()(m_statements);
  m_conn.execute(sql, params);
}

int GroupWrite::rowsAffected() const { return m_conn.rowsAffected(); }

void WriteGroups(Database& conn, const std::function<void(GroupWrite&)>& work) {
  Transaction tx(conn);
  GroupWrite w(conn);
  claimGroupTable(w);
  work(w);
  tx.commit();
}

bool WriteGroups(Database& conn, const std::function<void(GroupWrite&)>& work, QString* error) {
  try {
    WriteGroups(conn, work);
    return true;
  } catch (const GroupRefusal& e) {
    if (error) *error = e.message();
  } catch (const DbError& e) {
    if (error) *error = e.message();
  }
  return false;
}

QList<QStringList> KeyChunks(const QStringList& keys) {
  QList<QStringList> chunks;
  for (qsizetype i = 0; i < keys.size(); i += kMaxKeysPerList) chunks << keys.mid(i, kMaxKeysPerList);
  return chunks;
}

QString Placeholders(qsizetype count) {
  QString marks;
  marks.reserve(count * 2);
  for (qsizetype i = 0; i < count; ++i) marks += i ? QStringLiteral(",?") : QStringLiteral("?");
  return marks;
}

QVariantList KeyParams(const QStringList& keys) {
  QVariantList params;
  params.reserve(keys.size());
  for (const QString& key : keys) params << key;
  return params;
}

QStringList DistinctKeys(const QStringList& keys) {
  QStringList out;
  QSet<QString> seen;
  // Sized at once: growing the set step by step rehashes a million keys
  // over and over (0.65 s against 0.4 s here).
  out.reserve(keys.size());
  seen.reserve(keys.size());
  for (const QString& key : keys)
    if (!key.isEmpty() && !seen.contains(key)) {
      seen.insert(key);
      out << key;
    }
  return out;
}

void SetGroupWriteHook(GroupWriteHook hook) { writeHook() = std::move(hook); }

}  // namespace vm
