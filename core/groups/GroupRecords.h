#pragma once
// Records and their groups: the CLASSRECORD links and the records' group
// texts (CLIENTINFO.ClassView). Members change as sets, in IN lists of at
// most 500 keys, inside the command's one transaction (GroupWrite.h).

#include "core/groups/GroupWrite.h"
#include "core/users/SessionMarks.h"

#include <QString>
#include <QStringList>

namespace vm {

class Database;

// Each record leaves all its groups, joins groupId and gets the group's
// caption as its group text, all records or none. Refused when the group
// is gone. progress follows the records.
bool AddRecordsToGroup(Database& conn, const QStringList& clientIds, int groupId, QString* error = nullptr,
                       const ProgressFn& progress = {});

// Exactly one CLASSRECORD row for the pair afterwards; a single one is left
// as it is. Throws DbError.
void LinkRecordToClass(Database& conn, int classId, const QString& clientId);

// Puts every record of this session's last import (SessionMarks.h) into the
// group (keeping its other groups), with the group's caption as its only
// group text when the group has one. progress(done, total) follows the
// records. Returns false, as the import wizard expects; throws DbError, and
// then nothing is kept.
bool AssignSelectedToClass(Database& conn, int classId, const ProgressFn& progress = {});

// Inside a group command: each record of the session's mark set gets
// exactly one link to classId (other groups kept). Throws DbError.
void LinkMarkedRecords(GroupWrite& w, int classId, MarkSet set);

// A group text with every whole name equal to oldCaption replaced by
// newCaption ("A/B" -> "C/B"); other names stay, even when they contain the
// old caption ("AB" stays "AB"). An empty text becomes newCaption.
QString RenameInClassView(const QString& classView, const QString& oldCaption, const QString& newCaption);

// RenameInClassView on the group text of every member of groupId, as part
// of a rename. Throws DbError.
void RenameGroupInMemberTexts(GroupWrite& w, int groupId, const QString& oldCaption, const QString& newCaption,
                              const ProgressFn& progress = {});

}  // namespace vm
