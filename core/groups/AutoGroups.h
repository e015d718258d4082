#pragma once
// Groups made from the records' own group texts (ClassView): the first name
// of each text becomes a top group and the record joins it; records without
// a text go to "未分组记录".

#include "core/groups/GroupWrite.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace vm {

// The group records without a group text are filed under, by automatic
// groups and by an import into automatic groups alike.
inline const QString kUngroupedGroupName = QStringLiteral("未分组记录");

class Database;

// The ID of the first group with that caption (the lowest id: groups are
// numbered as they are made), compared as the engine compares texts, or 0.
// Throws DbError.
int FindGroupByCaption(Database& conn, const QString& caption);
// A new top group after all others, with its id from NextClassID; returns
// the id. Throws DbError.
int CreateTopGroup(Database& conn, const QString& caption);
// Exactly one CLASSRECORD row for the pair afterwards. Throws DbError.
void LinkRecordToGroup(Database& conn, int groupId, const QString& clientId);

// The group name a ClassView text stands for: the text before the first "/".
QString LeadingGroupName(const QString& classView);

// Runs over all records, or only those of onlyRecords (keys the asking
// session marked, given so a worker's connection can run it) when it is
// set, in one transaction. progress(done, total) follows the rows read,
// then the keys written, ending at (total, total) of the writing. Returns
// the number of groups created. Throws DbError; nothing is kept then.
int AutoAddGroups(Database& conn, const QStringList* onlyRecords, const ProgressFn& progress = {});

// Inside a group command: files records that are in no group yet under the
// group their text names (made when missing), as AutoAddGroups does. Each
// entry is (ClientID, ClassView), the key as stored. Returns the groups
// created; *filed, when given, gets how many records joined each group.
// Throws DbError.
int FileUngroupedRecords(GroupWrite& w, const QList<QPair<QString, QString>>& records,
                         QHash<int, int>* filed = nullptr);

}  // namespace vm
