#pragma once
// One group command is one write transaction. Several workstations change
// the groups of one database, so every command first claims the group
// table (a lock all group commands wait on): the commands of different
// connections take turns, and each one reads the groups as the previous one
// left them (a parent that is gone, a move that would close a cycle, the
// largest id in use). Readers (the tree fill, the customer view) are not
// held up.
//
// Error rule of the group store: a command returns false and puts the
// message (the engine's, or why it was refused) into *error; nothing of it
// is kept then. Routines that return data throw DbError instead.

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <stdexcept>

namespace vm {

class Database;

// Progress of a long command: done of total steps.
using ProgressFn = std::function<void(int done, int total)>;

// A group command refused for a reason found inside its transaction.
class GroupRefusal : public std::runtime_error {
 public:
  explicit GroupRefusal(const QString& message);
  QString message() const { return m_message; }

 private:
  QString m_message;
};

// Messages of the refusals.
extern const QString kGroupGoneMessage;   // the group itself was deleted meanwhile
extern const QString kParentGoneMessage;  // the group a new one goes into was deleted
extern const QString kGroupCycleMessage;  // a group below itself

// The writing statements of one command.
class GroupWrite {
 public:
  explicit GroupWrite(Database& conn) : m_conn(conn) {}
  Database& conn() const { return m_conn; }
  // Runs one statement; throws DbError.
  void execute(const QString& sql, const QVariantList& params = {});
  int rowsAffected() const;

 private:
  Database& m_conn;
  int m_statements = 0;
};

// Runs work in one write transaction that holds the group table. When
// anything fails, all of it is undone and the failure (DbError or
// GroupRefusal) passes on.
void WriteGroups(Database& conn, const std::function<void(GroupWrite&)>& work);
// The same with the failure as false and its message in *error.
bool WriteGroups(Database& conn, const std::function<void(GroupWrite&)>& work, QString* error);

// Keys for IN lists of at most 500 (longer lists and OR chains are refused
// by some engines), and the "?,?,…" for one such list.
QList<QStringList> KeyChunks(const QStringList& keys);
QString Placeholders(qsizetype count);
// The keys as bound values of such a list.
QVariantList KeyParams(const QStringList& keys);
// Each non-empty key once, in the order given.
QStringList DistinctKeys(const QStringList& keys);

// Test seam: called before each writing statement of a group command with
// its number in the command (1 is the claim of the table). A test throws
// DbError from it to fail a command halfway. Set it only while no other
// thread runs group commands.
using GroupWriteHook = std::function<void(int statement)>;
void SetGroupWriteHook(GroupWriteHook hook);

}  // namespace vm
