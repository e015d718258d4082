/*
 * Builds the SQL conditions that limit customer records and groups by the session's view level and
 * visibility filter. The record conditions all start from RecordLevelCondition and differ only in
 * how the filter and IsPublic join it.
 */
#include "core/rights/Visibility.h"

#include "core/users/Session.h"

namespace vm {

namespace {

// A filter made only of blanks counts as none.
bool hasFilter(const Session& session) { return !session.UserFilter.trimmed().isEmpty(); }

}  // namespace

QString RecordLevelCondition(int level, const QString& prefix) {
  // Level 3 with prefix "CI." gives "(CI.RangeEdit < 3)": a record shows only below the level, not
  // at it.
  return QStringLiteral("(%1RangeEdit < %2)").arg(prefix).arg(level);
}

QString VisibleRecordCondition(const Session& session, const QString& prefix) {
  const QString level = RecordLevelCondition(session.Range, prefix);
  if (!hasFilter(session)) return level;
  return level + QStringLiteral(" and (") + session.UserFilter + QLatin1Char(')');
}

QString VisiblePublicCondition(const Session& session, const QString& prefix) {
  return RecordLevelCondition(session.Range, prefix) + QStringLiteral(" and (%1IsPublic <> 0)").arg(prefix);
}

QString VisibleOwnOrPublicCondition(const Session& session, const QString& prefix) {
  const QString level = RecordLevelCondition(session.Range, prefix);
  if (!hasFilter(session)) return level;
  // The filter is wrapped in its own brackets, so any "or" inside it stays inside the owner test.
  return level + QStringLiteral(" and ((") + session.UserFilter + QStringLiteral(") or (%1IsPublic <> 0))").arg(prefix);
}

QString ReadableRecordCondition(const Session& session, const QString& prefix) {
  // Administrators get no condition at all, not even the level.
  if (session.IsSystem) return {};
  return QLatin1Char('(') + VisibleOwnOrPublicCondition(session, prefix) + QLatin1Char(')');
}

QString AndReadable(const QString& condition, const Session& session, const QString& prefix) {
  const QString readable = ReadableRecordCondition(session, prefix);
  if (readable.isEmpty()) return condition;
  if (condition.isEmpty()) return readable;
  return condition + QStringLiteral(" and ") + readable;
}

QString GroupLevelCondition(int level, const QString& prefix) {
  return QStringLiteral("(%1RangeRefer < %2)").arg(prefix).arg(level);
}

QString VisibleGroupCondition(const Session& session, const QString& prefix) {
  return GroupLevelCondition(session.Range, prefix);
}

}  // namespace vm
