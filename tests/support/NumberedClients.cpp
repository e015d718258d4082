#include "tests/support/NumberedClients.h"

#include "platform/database/Database.h"
#include "platform/database/Transaction.h"

namespace vmtest {

void CreateNumberedClients(vm::Database& db, const NumberedClients& spec) {
  const bool born = !spec.shuffled;
  db.execute(QStringLiteral("CREATE TABLE CLIENTINFO ([ClientID] [nvarchar] (40) NOT NULL PRIMARY KEY, "
                            "[ClientName] [nvarchar] (50) NULL, [UserID] [nvarchar] (40) NULL, [Remark] [ntext] NULL%1)")
                 .arg(born ? QStringLiteral(", [Birthday] [datetime] NULL") : QString()));
  db.execute(QStringLiteral("CREATE INDEX IX_CLIENTINFO_ClientName ON CLIENTINFO (ClientName)"));
  db.execute(QStringLiteral("CREATE TABLE Employee ([ID] [nvarchar] (40) NOT NULL PRIMARY KEY, [Name] [nvarchar] (50))"));
  db.execute(QStringLiteral("INSERT INTO Employee(ID,Name) VALUES('E1','王五')"));
  const QString insert =
      born ? QStringLiteral("INSERT INTO CLIENTINFO(ClientID,ClientName,UserID,Remark,Birthday) "
                            "VALUES(?,?,'E1',?,'1980-05-06')")
           : QStringLiteral("INSERT INTO CLIENTINFO(ClientID,ClientName,UserID,Remark) VALUES(?,?,'E1',?)");
  vm::Transaction tx(db);
  for (int n = 0; n < spec.rows; ++n) {
    const int i = spec.shuffled ? (n * 7919) % spec.rows : n;
    db.execute(insert, {spec.idOf(i), spec.nameOf(i), spec.remark.arg(i)});
  }
  tx.commit();
}

}  // namespace vmtest
