#pragma once
// Who sees which customer records and groups: the one place the view level
// and the query rights enter a statement that reads customers or groups.
// Every listing, search, count, scope, tree and look-up by key takes its
// condition from here, so no path can show what another path hides.
//
// A record shows when its RangeEdit is below the user's view level and its
// owner passes the visibility filter (the user's own records and those of
// the owners the rights group may see); the public node shows the public
// records within the level, whoever owns them. A group shows when its
// RangeRefer is below the view level (its sub-groups go with it: the
// readers of the tree walk down from the visible top groups).
//
// The conditions are SQL text, since the statements built from them are
// handed on as text (CurrentViewSql, the print query); the level is a
// number and the filter was quoted when it was built (BuildUserFilter).
// The filter names the owner column unqualified (UserID): a statement using
// it joins no second table with a column of that name.
//
// `prefix` qualifies the record's or group's columns ("CI." or empty).

#include <QString>

namespace vm {

struct Session;

// "(<prefix>RangeEdit < level)": records below a view level, whoever owns
// them (administrators' "all records" commands).
QString RecordLevelCondition(int level, const QString& prefix = {});

// The rule of the lists: "(<prefix>RangeEdit < level) and (filter)". An
// empty filter (nobody logged in: tools and tests) adds no owner condition.
QString VisibleRecordCondition(const Session& session, const QString& prefix = {});

// The public records within the level, whoever owns them.
QString VisiblePublicCondition(const Session& session, const QString& prefix = {});

// Within the level, the records of the filter's owners and the public ones
// (reminders and contact records, which follow the records of both nodes).
QString VisibleOwnOrPublicCondition(const Session& session, const QString& prefix = {});

// A record asked for by its key (details, the selection's names and
// numbers): an administrator may read any record, since his commands list
// the whole table; anyone else reads what the lists show him. Empty for an
// administrator (no condition).
QString ReadableRecordCondition(const Session& session, const QString& prefix = {});
// The same, joined to a further condition with " and " (or that condition
// alone when there is nothing to add).
QString AndReadable(const QString& condition, const Session& session, const QString& prefix = {});

// "(<prefix>RangeRefer < level)": groups below a view level.
QString GroupLevelCondition(int level, const QString& prefix = {});
// The groups the user sees.
QString VisibleGroupCondition(const Session& session, const QString& prefix = {});

}  // namespace vm
