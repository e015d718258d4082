#include "core/AutoGroups.h"

#include "core/DbHelpers.h"
#include "core/GroupStore.h"
#include "platform/Database.h"
#include "platform/Query.h"

#include <QPair>
#include <QVector>

namespace vm {

namespace {

const QString kUngrouped = QStringLiteral("未分组记录");

// The group of that caption, made when missing; `created` counts new ones.
int groupFor(Database& conn, const QString& caption, int& created) {
  if (const int id = FindGroupByCaption(conn, caption)) return id;
  ++created;
  return CreateTopGroup(conn, caption);
}

}  // namespace

int FindGroupByCaption(Database& conn, const QString& caption) {
  Query q(conn);
  q.open(QStringLiteral("SELECT ID FROM CLASS WHERE Caption = '") + SqlQuote(caption) + QStringLiteral("'"));
  return q.next() ? q.integer(QStringLiteral("ID")) : 0;
}

int CreateTopGroup(Database& conn, const QString& caption) {
  int largest = 0;
  int rows = 0;
  {
    Query q(conn);
    q.open(QStringLiteral("SELECT CLASS.ID FROM CLASS"));
    while (q.next()) {
      largest = std::max(largest, q.integer(QStringLiteral("ID")));
      ++rows;
    }
  }
  const int id = largest + 1;
  conn.execute(QStringLiteral("INSERT INTO CLASS(ID,PID,Caption,ClassSort,RangeRefer) VALUES(") + QString::number(id) +
               QStringLiteral(",0,'") + SqlQuote(caption) + QStringLiteral("',") + QString::number(rows + 1) +
               QStringLiteral(",0)"));
  return id;
}

void LinkRecordToGroup(Database& conn, int groupId, const QString& clientId) {
  LinkRecordToClass(conn, groupId, clientId);
}

QString LeadingGroupName(const QString& classView) {
  const qsizetype slash = classView.indexOf(QLatin1Char('/'));
  return slash < 0 ? classView : classView.left(slash);
}

int AutoAddGroups(Database& conn, bool onlySelected, const std::function<void(int, int)>& progress) {
  QVector<QPair<QString, QString>> rows;  // ClientID, ClassView
  {
    Query q(conn);
    q.open(onlySelected
               ? QStringLiteral("SELECT CLIENTINFO.ClassView,CLIENTINFO.ClientID FROM CLIENTINFO  WHERE ( IsSelect = 1 )")
               : QStringLiteral("SELECT CLIENTINFO.ClassView,CLIENTINFO.ClientID FROM CLIENTINFO"));
    while (q.next()) rows.append({q.text(QStringLiteral("ClientID")), q.text(QStringLiteral("ClassView"))});
  }
  const int total = static_cast<int>(rows.size());
  if (progress) progress(0, total);

  // One transaction: many small statements run much faster, and a failure
  // leaves no half-made set of groups behind.
  int created = 0;
  int done = 0;
  conn.beginTransaction();
  try {
    for (const auto& [clientId, classView] : rows) {
      if (!classView.isEmpty()) {
        const QString name = LeadingGroupName(classView);
        if (const int id = FindGroupByCaption(conn, name)) {
          if (!ValueExists(conn, QStringLiteral("CLASSRECORD"), QStringLiteral("CID"), clientId))
            LinkRecordToGroup(conn, id, clientId);
        } else {
          ++created;
          LinkRecordToGroup(conn, CreateTopGroup(conn, name), clientId);
        }
      } else {
        conn.execute(QStringLiteral(" DELETE FROM CLASSRECORD WHERE (CLASSRECORD.CID = '%1') ").arg(SqlQuote(clientId)));
        LinkRecordToGroup(conn, groupFor(conn, kUngrouped, created), clientId);
      }
      if (progress) progress(++done, total);
    }
    conn.commit();
  } catch (...) {
    conn.rollback();
    throw;
  }
  return created;
}

}  // namespace vm
