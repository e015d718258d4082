#pragma once
// Sets the logged-in user for the length of a scope and puts back the
// previous one, with the view fragments that depend on it: the node
// statement (built with the previous user's filter) starts empty and the
// sort tail as given; both come back at the end.

#include "core/app/AppState.h"
#include "core/users/Session.h"

namespace vmtest {

class SessionScope {
 public:
  explicit SessionScope(const vm::Session& session = {}, const QString& orderBy = {})
      : m_session(vm::CurrentSession), m_viewSql(vm::CurrentViewSql), m_orderBy(vm::CurrentOrderBy) {
    vm::CurrentSession = session;
    vm::CurrentViewSql.clear();
    vm::CurrentOrderBy = orderBy;
  }
  ~SessionScope() {
    vm::CurrentSession = m_session;
    vm::CurrentViewSql = m_viewSql;
    vm::CurrentOrderBy = m_orderBy;
  }
  SessionScope(const SessionScope&) = delete;
  SessionScope& operator=(const SessionScope&) = delete;

 private:
  vm::Session m_session;
  QString m_viewSql;
  QString m_orderBy;
};

// A session for the statement builders: view level and visibility filter,
// the rest as given or empty.
inline vm::Session ViewerSession(int range, const QString& userFilter, bool isSystem = false,
                                 const QString& rightModule = {}, const QString& userId = {}) {
  vm::Session s;
  s.Range = range;
  s.UserFilter = userFilter;
  s.IsSystem = isSystem;
  s.RightModule = rightModule;
  s.UserID = userId;
  return s;
}

}  // namespace vmtest
