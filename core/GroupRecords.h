#pragma once
// Database work of the group commands that goes beyond the group store:
// records joining a group, group texts (ClassView) following a rename, view
// levels, deleting every group. No widgets here; the group tree panel calls
// these and reports progress.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace vm {

class Database;

using ProgressFn = std::function<void(int done, int total)>;

// Each record leaves all its groups, joins groupId and gets the caption as
// its group text. Statement failures are swallowed per record.
void AddRecordsToGroup(Database& conn, const QStringList& clientIds, int groupId, const QString& caption,
                       const ProgressFn& progress = {});

// A group text with every whole name equal to oldCaption replaced by
// newCaption ("A/B" -> "C/B"); other names stay, even when they contain the
// old caption ("AB" stays "AB"). An empty text becomes newCaption.
QString RenameInClassView(const QString& classView, const QString& oldCaption, const QString& newCaption);

// RenameInClassView on the group text of every member of groupId. Throws
// DbError when the members cannot be read.
void RenameGroupInMemberTexts(Database& conn, int groupId, const QString& oldCaption, const QString& newCaption,
                              const ProgressFn& progress = {});

// The stored view level of a group; -1 when the group is not there.
int GroupRangeRefer(Database& conn, int groupId);
bool SetGroupRangeRefer(Database& conn, int groupId, int level);
// RangeEdit := level for the group's own records (not its sub-groups').
void SetGroupRecordsRange(Database& conn, int groupId, int level);

// Empties CLASS and CLASSRECORD; the records' group texts stay.
bool DeleteAllGroups(Database& conn);

// ClassSort 1, 2, ... for the groups in the given order (siblings after a
// drop placed one among them). Throws DbError; all or nothing.
void WriteSiblingOrder(Database& conn, const QList<int>& groupIds);

}  // namespace vm
