// The editable query on every engine: a joined customer view that writes only
// its base table, keys given by the caller or by the server, cancel, delete,
// refresh, values that need care, and errors that leave it usable.
#include "platform/database/Dataset.h"
#include "platform/database/Query.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QUuid>

using vm::Dataset;
using vm::DbError;
using vm::QueryScalar;

namespace {

// Exercises the editable query against one fixture that runs on each engine. SetUp builds three
// joined tables and four clients; openView points a dataset at the joined statement below and
// names CLIENTINFO as the only table it writes. Each test then drives the dataset and checks the
// table directly through QueryScalar on the same connection, to see what a post, delete or cancel
// really wrote. m_ids maps each client's name to its generated key, so tests can find rows by key.
// The statement joins each client to its employee and department and sorts by name, so Alice, Bob,
// Carol and Dave are rows 0 to 3.
const char* kViewSql =
    "select CI.*,Employee.Name,Dept.DeptName from CLIENTINFO AS CI,Employee,Dept "
    "where ((CI.UserID = Employee.ID) and (Employee.DeptID = Dept.DeptID)) ORDER BY CI.ClientName";

// Upper-case key text without braces; one test locates a lower-cased copy of such a key to show
// that locate matches regardless of case.
QString newGuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

// Run once per engine by VM_INSTANTIATE_ENGINE_TEST below; db() is the connection the EngineTest
// base opens for that engine.
class DatasetTest : public vmtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // After a fatal failure in the base SetUp, the tables are not created.
    if (HasFatalFailure()) return;
    db().execute(QStringLiteral(
        "CREATE TABLE CLIENTINFO ([ClientID] [nvarchar] (40) NOT NULL PRIMARY KEY, [ClientName] [nvarchar] (50) NULL,"
        "[UserID] [nvarchar] (40) NULL, [IsPublic] [bit] NULL, [InputDate] [smalldatetime] NULL,"
        "[Birthday] [datetime] NULL, [Remark] [ntext] NULL, [RangeEdit] [int] NULL, )"));
    db().execute(
        QStringLiteral("CREATE TABLE Employee ([ID] [nvarchar] (40) NOT NULL PRIMARY KEY, [Name] [nvarchar] (50) NULL,"
                       "[DeptID] [nvarchar] (40) NULL)"));
    db().execute(QStringLiteral(
        "CREATE TABLE Dept ([DeptID] [nvarchar] (40) NOT NULL PRIMARY KEY, [DeptName] [nvarchar] (50) NULL)"));
    // One department and one employee, and each client gets UserID E1, so the inner join yields
    // exactly one row per client.
    db().execute(QStringLiteral("INSERT INTO Dept(DeptID,DeptName) VALUES('D1','销售部')"));
    db().execute(QStringLiteral("INSERT INTO Employee(ID,Name,DeptID) VALUES('E1','王五','D1')"));
    // Inserted in name order, so the sorted view puts them at rows 0 to 3.
    for (const char* name : {"Alice", "Bob", "Carol", "Dave"}) addClient(QString::fromLatin1(name));
  }

  // Inserts straight through the connection rather than through a dataset, with a fresh key, and
  // stores that key under the name; the same name a second time replaces the stored key.
  QString addClient(const QString& name) {
    const QString id = newGuid();
    db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID,ClientName,UserID,IsPublic,RangeEdit) "
                                "VALUES(?,?,'E1',0,0)"),
                 {id, name});
    m_ids[name] = id;
    return id;
  }

  // ClientID is given as the key of the unique table, so posts go to CLIENTINFO alone; the
  // Employee and Dept columns are shown but never written.
  void openView(Dataset& ds) {
    ds.setDatabase(&db());
    ds.setSql(QString::fromLatin1(kViewSql));
    ds.setUniqueTable(QStringLiteral("CLIENTINFO"), {QStringLiteral("ClientID")});
    ds.open();
  }

  // Reads what is stored on the same connection, not the dataset's rows, so it shows what a post
  // actually wrote.
  QVariant scalar(const QString& sql, const QVariantList& params = {}) { return QueryScalar(db(), sql, params); }
  int clientCount() { return scalar(QStringLiteral("SELECT count(*) FROM CLIENTINFO")).toInt(); }
  QString clientName(const QString& id) {
    return scalar(QStringLiteral("SELECT ClientName FROM CLIENTINFO WHERE ClientID = ?"), {id}).toString();
  }

  // Client name to its ClientID, filled by addClient.
  QHash<QString, QString> m_ids;
};

TEST_P(DatasetTest, OpensAJoinedViewWithFieldsByNameInAnyCase) {
  Dataset ds;
  openView(ds);
  EXPECT_EQ(ds.state(), Dataset::State::Browse);
  EXPECT_EQ(ds.recordCount(), 4);
  // Field lookup ignores case: lower, upper and declared case all resolve to one index.
  EXPECT_GE(ds.fieldIndex(QStringLiteral("clientname")), 0);
  EXPECT_EQ(ds.fieldIndex(QStringLiteral("CLIENTNAME")), ds.fieldIndex(QStringLiteral("ClientName")));
  EXPECT_EQ(ds.fieldIndex(QStringLiteral("NoSuchField")), -1);
  EXPECT_EQ(ds.currentRow(), 0);
  EXPECT_EQ(ds.text(QStringLiteral("ClientName")), QStringLiteral("Alice"));
  // A bare joined column name, Employee.Name, resolves without its table prefix.
  EXPECT_EQ(ds.text(QStringLiteral("name")), QStringLiteral("王五"));
  EXPECT_EQ(ds.text(QStringLiteral("DeptName")), QStringLiteral("销售部"));
  // An unknown name makes value() throw, while fieldIndex returns -1.
  EXPECT_THROW(ds.value(QStringLiteral("NoSuchField")), DbError);
}

TEST_P(DatasetTest, NavigationSetsBofAndEofAsALoopExpects) {
  Dataset ds;
  openView(ds);
  QStringList names;
  ds.first();
  // first() on a non-empty set sets bof, and a while(!eof) loop still reads row 0 first.
  EXPECT_TRUE(ds.bof());
  while (!ds.eof()) {
    names << ds.text(QStringLiteral("ClientName"));
    ds.next();
  }
  EXPECT_EQ(names, (QStringList{"Alice", "Bob", "Carol", "Dave"}));
  // Stepping past the last row sets eof but leaves currentRow on row 3, not 4.
  EXPECT_EQ(ds.currentRow(), 3);
  names.clear();
  ds.last();
  while (!ds.bof()) {
    names << ds.text(QStringLiteral("ClientName"));
    ds.prior();
  }
  EXPECT_EQ(names, (QStringList{"Dave", "Carol", "Bob", "Alice"}));
  EXPECT_TRUE(ds.moveTo(2));
  EXPECT_EQ(ds.text(QStringLiteral("ClientName")), QStringLiteral("Carol"));
  // Row 4 is outside rows 0 to 3, so moveTo returns false and the position stays at 2.
  EXPECT_FALSE(ds.moveTo(4));
  EXPECT_EQ(ds.currentRow(), 2);
  // Bob's upper-case key is found from its lower-case copy.
  EXPECT_TRUE(ds.locate(QStringLiteral("CLIENTID"), m_ids["Bob"].toLower()));
  EXPECT_EQ(ds.currentRow(), 1);
  // A failed locate keeps the current row.
  EXPECT_FALSE(ds.locate(QStringLiteral("ClientName"), QStringLiteral("Zed")));
  EXPECT_EQ(ds.currentRow(), 1);
}

TEST_P(DatasetTest, EmptyResultHasNoCurrentRecord) {
  Dataset ds;
  ds.setDatabase(&db());
  ds.setSql(QStringLiteral("SELECT * FROM CLIENTINFO WHERE ClientName = 'nobody'"));
  ds.open();
  EXPECT_EQ(ds.recordCount(), 0);
  EXPECT_TRUE(ds.bof());
  EXPECT_TRUE(ds.eof());
  // With no rows, bof and eof are both true and there is no current row, so value and edit both
  // throw.
  EXPECT_EQ(ds.currentRow(), -1);
  EXPECT_THROW(ds.value(QStringLiteral("ClientName")), DbError);
  EXPECT_THROW(ds.edit(), DbError);
}

TEST_P(DatasetTest, EditWritesOnlyChangedColumnsOfTheBaseTable) {
  Dataset ds;
  openView(ds);
  ASSERT_TRUE(ds.locate(QStringLiteral("ClientName"), QStringLiteral("Bob")));
  // Another user changes a column we do not touch; our post must keep it.
  db().execute(QStringLiteral("UPDATE CLIENTINFO SET Remark = 'theirs' WHERE ClientID = ?"), {m_ids["Bob"]});
  ds.edit();
  EXPECT_EQ(ds.state(), Dataset::State::Edit);
  ds.setValue(QStringLiteral("ClientName"), QStringLiteral("Robert"));
  // Values set on joined columns are accepted while editing, but the post writes none of them to
  // Employee or Dept.
  ds.setValue(QStringLiteral("Name"), QStringLiteral("joined column"));
  ds.setValue(QStringLiteral("DeptName"), QStringLiteral("joined too"));
  EXPECT_TRUE(ds.isModified());
  // Only the changed base column, ClientName, goes into the update, which is why Remark keeps the
  // other user's value.
  EXPECT_TRUE(ds.post());
  EXPECT_EQ(ds.state(), Dataset::State::Browse);
  EXPECT_EQ(clientName(m_ids["Bob"]), QStringLiteral("Robert"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT Remark FROM CLIENTINFO WHERE ClientID = ?"), {m_ids["Bob"]}).toString(),
            QStringLiteral("theirs"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT Name FROM Employee WHERE ID = 'E1'")).toString(), QStringLiteral("王五"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT DeptName FROM Dept")).toString(), QStringLiteral("销售部"));
  // isBaseField tells which columns belong to the unique table and so take part in a post.
  EXPECT_TRUE(ds.isBaseField(ds.fieldIndex(QStringLiteral("ClientName"))));
  EXPECT_FALSE(ds.isBaseField(ds.fieldIndex(QStringLiteral("Name"))));
}

TEST_P(DatasetTest, InsertWithAGuidKeyShowsAtOnceAndIsWrittenByPost) {
  Dataset ds;
  openView(ds);
  // insert() puts the new record at the current position, row 1, pushing Bob down; rowsInserted
  // reports that index.
  ds.moveTo(1);
  QSignalSpy inserted(&ds, &Dataset::rowsInserted);
  ds.insert();
  EXPECT_EQ(ds.state(), Dataset::State::Insert);
  EXPECT_EQ(ds.currentRow(), 1);
  ASSERT_EQ(inserted.count(), 1);
  EXPECT_EQ(inserted.at(0).at(0).toInt(), 1);
  // The unposted record counts as a loaded row: 4 fetched plus 1 new gives 5.
  EXPECT_EQ(ds.loadedRowCount(), 5);
  EXPECT_TRUE(ds.value(QStringLiteral("ClientName")).isNull());
  const QString id = newGuid();
  ds.setValue(QStringLiteral("ClientID"), id);
  ds.setValue(QStringLiteral("ClientName"), QStringLiteral("Eve"));
  ds.setValue(QStringLiteral("UserID"), QStringLiteral("E1"));
  ds.setValue(QStringLiteral("Name"), QStringLiteral("shown only"));
  // Nothing is written before post: the table still holds 4 clients.
  EXPECT_EQ(clientCount(), 4);
  ASSERT_TRUE(ds.post());
  EXPECT_EQ(clientCount(), 5);
  EXPECT_EQ(clientName(id), QStringLiteral("Eve"));
  // After the post the record stays at row 1, where it was inserted, rather than moving to its
  // sorted place.
  EXPECT_EQ(ds.currentRow(), 1);
  EXPECT_EQ(ds.text(QStringLiteral("ClientID")), id);
  // Columns never set stay NULL rather than empty texts.
  EXPECT_TRUE(scalar(QStringLiteral("SELECT Remark FROM CLIENTINFO WHERE ClientID = ?"), {id}).isNull());
}

TEST_P(DatasetTest, InsertReadsBackTheServerGivenIdentity) {
  db().execute(QStringLiteral(
      "CREATE TABLE DICT ([ID] [int] IDENTITY (1, 1) NOT NULL PRIMARY KEY, [DictName] [nvarchar] (50) NULL)"));
  db().execute(QStringLiteral("INSERT INTO DICT(DictName) VALUES('first')"));
  Dataset ds;
  ds.setDatabase(&db());
  ds.setSql(QStringLiteral("SELECT * FROM DICT ORDER BY ID"));  // one table: written without a unique table
  ds.open();
  // With no unique table set, the key comes from the table's primary key.
  EXPECT_EQ(ds.keyFields().join(',').toLower(), QStringLiteral("id"));  // its primary key
  for (const QString& name : {QStringLiteral("second"), QStringLiteral("third")}) {
    // append adds the record at the end; after post, the ID field holds the value the server
    // generated, checked against the table by that ID.
    ds.append();
    ds.setValue(QStringLiteral("DictName"), name);
    ASSERT_TRUE(ds.post());
    const QVariant id = ds.value(QStringLiteral("ID"));
    ASSERT_FALSE(id.isNull());
    EXPECT_EQ(scalar(QStringLiteral("SELECT DictName FROM DICT WHERE ID = ?"), {id}).toString(), name);
  }
  // The record posted last is current and holds the largest identity.
  EXPECT_EQ(ds.value(QStringLiteral("ID")).toInt(), scalar(QStringLiteral("SELECT max(ID) FROM DICT")).toInt());
  // The identity read back is the key of later edits and deletes.
  ds.edit();
  ds.setValue(QStringLiteral("DictName"), QStringLiteral("third, changed"));
  ASSERT_TRUE(ds.post());
  EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM DICT WHERE DictName = 'third, changed'")).toInt(), 1);
  // Deleting by the read-back identity takes the 3 rows down to 2.
  ds.deleteRecord();
  EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM DICT")).toInt(), 2);
}

TEST_P(DatasetTest, CancelRestoresAnEditAndDropsAnInsertion) {
  Dataset ds;
  openView(ds);
  ds.moveTo(2);
  ds.edit();
  ds.setValue(QStringLiteral("ClientName"), QStringLiteral("changed"));
  EXPECT_EQ(ds.text(QStringLiteral("ClientName")), QStringLiteral("changed"));
  // cancel on an edit puts back the values read when the edit began, and writes nothing to the
  // table.
  ds.cancel();
  EXPECT_EQ(ds.state(), Dataset::State::Browse);
  EXPECT_EQ(ds.text(QStringLiteral("ClientName")), QStringLiteral("Carol"));
  EXPECT_EQ(clientName(m_ids["Carol"]), QStringLiteral("Carol"));

  QSignalSpy removed(&ds, &Dataset::rowsRemoved);
  ds.insert();
  ds.setValue(QStringLiteral("ClientName"), QStringLiteral("never"));
  // cancel on an insertion removes its row, with one rowsRemoved, and returns to the record that
  // was current before, Carol at row 2.
  ds.cancel();
  EXPECT_EQ(removed.count(), 1);
  EXPECT_EQ(ds.recordCount(), 4);
  EXPECT_EQ(ds.currentRow(), 2);
  EXPECT_EQ(ds.text(QStringLiteral("ClientName")), QStringLiteral("Carol"));
  EXPECT_EQ(clientCount(), 4);

  // An untouched new record disappears when the user moves away.
  ds.append();
  ds.first();
  EXPECT_EQ(ds.recordCount(), 4);
  EXPECT_EQ(ds.state(), Dataset::State::Browse);
}

TEST_P(DatasetTest, MovingAwayPostsPendingChanges) {
  Dataset ds;
  openView(ds);
  ds.edit();
  ds.setValue(QStringLiteral("ClientName"), QStringLiteral("Alicia"));
  // next() posts first and moves only afterwards; a failing post stops the move, as the
  // duplicate-key case below shows.
  ds.next();
  EXPECT_EQ(ds.state(), Dataset::State::Browse);
  EXPECT_EQ(ds.currentRow(), 1);
  EXPECT_EQ(clientName(m_ids["Alice"]), QStringLiteral("Alicia"));
}

TEST_P(DatasetTest, DeleteRemovesTheRowByItsKey) {
  Dataset ds;
  openView(ds);
  ds.moveTo(1);
  // Deleting row 1, Bob, by its ClientID moves Carol up, and she becomes current at row 1.
  ds.deleteRecord();
  EXPECT_EQ(clientCount(), 3);
  EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE ClientID = ?"), {m_ids["Bob"]}).toInt(), 0);
  EXPECT_EQ(ds.recordCount(), 3);
  EXPECT_EQ(ds.currentRow(), 1);
  EXPECT_EQ(ds.text(QStringLiteral("ClientName")), QStringLiteral("Carol"));
  ds.last();
  // After the first delete Dave is last, at row 2; deleting him leaves the new last row, Carol at
  // 1, current.
  ds.deleteRecord();
  EXPECT_EQ(ds.currentRow(), 1);
  EXPECT_EQ(ds.text(QStringLiteral("ClientName")), QStringLiteral("Carol"));
  // Deleting through the view never touches the joined Employee table.
  EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Employee")).toInt(), 1);
}

TEST_P(DatasetTest, TextsWithQuotesAndChineseRoundTrip) {
  // Single and doubled quotes, a statement fragment, a placeholder character and a CR LF break:
  // each must reach the table unchanged, once by an update and once as the name of a new record.
  const QStringList values{QStringLiteral("O'Neil"), QStringLiteral("张'三"),
                           QStringLiteral("a''b"),   QStringLiteral("x'); DELETE FROM CLIENTINFO; --"),
                           QStringLiteral("?"),      QStringLiteral("line1\r\nline2")};
  Dataset ds;
  openView(ds);
  for (const QString& v : values) {
    ASSERT_TRUE(ds.locate(QStringLiteral("ClientID"), m_ids["Alice"]));
    ds.edit();
    ds.setValue(QStringLiteral("Remark"), v);
    ASSERT_TRUE(ds.post());
    EXPECT_EQ(scalar(QStringLiteral("SELECT Remark FROM CLIENTINFO WHERE ClientID = ?"), {m_ids["Alice"]}).toString(),
              v);
    ds.append();
    const QString id = newGuid();
    ds.setValue(QStringLiteral("ClientID"), id);
    ds.setValue(QStringLiteral("ClientName"), v);
    ds.setValue(QStringLiteral("UserID"), QStringLiteral("E1"));
    ASSERT_TRUE(ds.post());
    EXPECT_EQ(clientName(id), v);
  }
  // Each value also made one new client: 4 + 6 = 10.
  EXPECT_EQ(clientCount(), 4 + values.size());
  ds.refresh();
  // After refresh the rows come from the database, so finding the quoted name shows it was stored
  // and read back intact.
  EXPECT_TRUE(ds.locate(QStringLiteral("ClientName"), QStringLiteral("张'三")));
}

TEST_P(DatasetTest, DatesAndFlagsRoundTripWithTheirTypes) {
  Dataset ds;
  openView(ds);
  // A leap day with seconds shows that both the date and the full time survive.
  const QDateTime birthday(QDate(1980, 2, 29), QTime(8, 30, 15));
  ds.edit();
  ds.setValue(QStringLiteral("InputDate"), QDate(2024, 12, 31));
  ds.setValue(QStringLiteral("Birthday"), birthday);
  ds.setValue(QStringLiteral("IsPublic"), true);
  ASSERT_TRUE(ds.post());
  ds.moveTo(1);
  ds.edit();
  ds.setValue(QStringLiteral("InputDate"), QStringLiteral("2001-05-06"));  // the editors' text form
  // An empty string for a date column is stored as NULL, as the read-back below shows.
  ds.setValue(QStringLiteral("Birthday"), QString());
  ASSERT_TRUE(ds.post());

  // Rereads from the table, so the checks below see stored values, not the edited buffer.
  ds.refresh();
  ds.first();
  // The date-only column comes back as a QDateTime, and the bit column as Int 1 although true was
  // set.
  EXPECT_EQ(ds.value(QStringLiteral("InputDate")).typeId(), QMetaType::QDateTime);
  EXPECT_EQ(ds.value(QStringLiteral("InputDate")).toDate(), QDate(2024, 12, 31));
  EXPECT_EQ(ds.value(QStringLiteral("Birthday")).toDateTime(), birthday);
  EXPECT_EQ(ds.value(QStringLiteral("IsPublic")).typeId(), QMetaType::Int);
  EXPECT_EQ(ds.value(QStringLiteral("IsPublic")).toInt(), 1);
  // FieldDisplayText shows InputDate with no time part and Birthday with its seconds; a NULL shows
  // as empty text.
  EXPECT_EQ(vm::FieldDisplayText(ds.value(QStringLiteral("InputDate"))), QStringLiteral("2024-12-31"));
  EXPECT_EQ(vm::FieldDisplayText(ds.value(QStringLiteral("Birthday"))), QStringLiteral("1980-02-29 08:30:15"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM CLIENTINFO WHERE IsPublic = 1")).toInt(), 1);
  EXPECT_EQ(scalar(QStringLiteral("SELECT year(Birthday) FROM CLIENTINFO WHERE IsPublic = 1")).toInt(), 1980);
  ds.next();
  EXPECT_EQ(ds.value(QStringLiteral("InputDate")).toDate(), QDate(2001, 5, 6));
  EXPECT_TRUE(ds.value(QStringLiteral("Birthday")).isNull());
  EXPECT_EQ(vm::FieldDisplayText(ds.value(QStringLiteral("Birthday"))), QString());
}

TEST_P(DatasetTest, RefreshShowsNewRowsAndKeepsTheCurrentRecord) {
  Dataset ds;
  openView(ds);
  ASSERT_TRUE(ds.locate(QStringLiteral("ClientName"), QStringLiteral("Carol")));
  addClient(QStringLiteral("Aaron"));  // sorts before Carol
  ds.refresh();
  EXPECT_EQ(ds.recordCount(), 5);
  EXPECT_EQ(ds.text(QStringLiteral("ClientName")), QStringLiteral("Carol"));
  // Refresh finds the current record again by its key: Aaron sorts first, so Carol moves from row
  // 2 to 3.
  EXPECT_EQ(ds.currentRow(), 3);
  // When the record is gone, the position is kept.
  db().execute(QStringLiteral("DELETE FROM CLIENTINFO WHERE ClientID = ?"), {m_ids["Carol"]});
  ds.refresh();
  // Carol's position 3 is kept and now holds Dave: Aaron, Alice, Bob, Dave.
  EXPECT_EQ(ds.currentRow(), 3);
  EXPECT_EQ(ds.text(QStringLiteral("ClientName")), QStringLiteral("Dave"));
}

TEST_P(DatasetTest, ErrorsSurfaceAndLeaveTheDatasetUsable) {
  Dataset ds;
  ds.setDatabase(&db());
  ds.setSql(QStringLiteral("SELECT * FROM NoSuchTable"));
  // A failed open throws and leaves the dataset closed and Inactive, so openView can open it
  // again.
  EXPECT_THROW(ds.open(), DbError);
  EXPECT_FALSE(ds.isOpen());
  EXPECT_EQ(ds.state(), Dataset::State::Inactive);

  openView(ds);
  EXPECT_THROW(ds.setValue(QStringLiteral("ClientName"), QStringLiteral("x")), DbError);  // browsing

  // A duplicate key: the post fails, the new record and its values stay.
  ds.insert();
  ds.setValue(QStringLiteral("ClientID"), m_ids["Dave"]);
  ds.setValue(QStringLiteral("ClientName"), QStringLiteral("dup"));
  // Dave's key is reused, so the engine's duplicate-key error comes through as a DbError.
  EXPECT_THROW(ds.post(), DbError);
  EXPECT_EQ(ds.state(), Dataset::State::Insert);
  EXPECT_EQ(ds.text(QStringLiteral("ClientName")), QStringLiteral("dup"));
  EXPECT_THROW(ds.next(), DbError);  // moving away tries the post again
  EXPECT_EQ(ds.state(), Dataset::State::Insert);
  // With a fresh key the same pending insertion posts: 4 + 1 = 5 clients.
  ds.setValue(QStringLiteral("ClientID"), newGuid());
  EXPECT_TRUE(ds.post());
  EXPECT_EQ(clientCount(), 5);

  // A record another user deleted cannot be updated.
  ASSERT_TRUE(ds.locate(QStringLiteral("ClientName"), QStringLiteral("Bob")));
  db().execute(QStringLiteral("DELETE FROM CLIENTINFO WHERE ClientID = ?"), {m_ids["Bob"]});
  // edit() succeeds on the vanished record; only the post, whose update finds no row, reports it.
  ds.edit();
  ds.setValue(QStringLiteral("ClientName"), QStringLiteral("Bobby"));
  try {
    ds.post();
    ADD_FAILURE() << "a post to a deleted record reported success";
  } catch (const DbError& e) {
    // The message begins with the dataset's own text for this case.
    EXPECT_TRUE(e.message().startsWith(QStringLiteral("要保存的记录已不存在"))) << e.message().toStdString();
  }
  // The edit stays pending after the failure; cancel then restores Bob as he was read.
  EXPECT_EQ(ds.state(), Dataset::State::Edit);
  ds.cancel();
  EXPECT_EQ(ds.text(QStringLiteral("ClientName")), QStringLiteral("Bob"));

  // A unique table that does not exist.
  Dataset bad;
  bad.setDatabase(&db());
  bad.setSql(QString::fromLatin1(kViewSql));
  // No key columns and no such table: the dataset opens for browsing but cannot write.
  bad.setUniqueTable(QStringLiteral("NOSUCH"));
  bad.open();
  EXPECT_FALSE(bad.canModify());
  EXPECT_THROW(bad.edit(), DbError);
  // The refused edit leaves the state at Browse.
  EXPECT_EQ(bad.state(), Dataset::State::Browse);
}

TEST_P(DatasetTest, ResultsWithoutAWritableTableAreReadOnly) {
  Dataset ds;
  ds.setDatabase(&db());
  // A grouped row stands for no single table row, so nothing is writable; all clients have UserID
  // E1, giving one group.
  ds.setSql(QStringLiteral("SELECT UserID, count(*) AS n FROM CLIENTINFO GROUP BY UserID"));
  ds.open();
  EXPECT_FALSE(ds.canModify());
  EXPECT_THROW(ds.edit(), DbError);
  EXPECT_THROW(ds.insert(), DbError);
  EXPECT_THROW(ds.deleteRecord(), DbError);
  EXPECT_EQ(ds.recordCount(), 1);
}

TEST_P(DatasetTest, BeforePostHookCanRefuse) {
  Dataset ds;
  openView(ds);
  bool allow = false;
  // Consulted on each post; false makes post return false, writing nothing and keeping the Edit
  // state.
  ds.setBeforePost([&] { return allow; });
  ds.edit();
  ds.setValue(QStringLiteral("ClientName"), QStringLiteral("refused"));
  EXPECT_FALSE(ds.post());
  EXPECT_EQ(ds.state(), Dataset::State::Edit);
  EXPECT_EQ(clientName(m_ids["Alice"]), QStringLiteral("Alice"));
  // Once the hook allows it, the same pending edit posts.
  allow = true;
  EXPECT_TRUE(ds.post());
  EXPECT_EQ(clientName(m_ids["Alice"]), QStringLiteral("refused"));
}

TEST_P(DatasetTest, SignalsFollowTheRecordLife) {
  Dataset ds;
  ds.setDatabase(&db());
  ds.setSql(QString::fromLatin1(kViewSql));
  // No key columns given, so the key is taken from CLIENTINFO's primary key.
  ds.setUniqueTable(QStringLiteral("CLIENTINFO"));
  QSignalSpy opened(&ds, &Dataset::afterOpen);
  QSignalSpy states(&ds, &Dataset::stateChanged);
  QSignalSpy scrolled(&ds, &Dataset::afterScroll);
  QSignalSpy rows(&ds, &Dataset::currentRowChanged);
  QSignalSpy posted(&ds, &Dataset::afterPost);
  QSignalSpy changed(&ds, &Dataset::dataChanged);
  ds.open();
  EXPECT_EQ(opened.count(), 1);
  // open() emits afterOpen once, one afterScroll and one currentRowChanged for row 0.
  EXPECT_EQ(scrolled.count(), 1);
  ASSERT_EQ(rows.count(), 1);
  EXPECT_EQ(rows.at(0).at(0).toInt(), 0);
  ds.next();
  ds.edit();
  ds.setValue(QStringLiteral("ClientName"), QStringLiteral("x"));
  EXPECT_EQ(changed.count(), 1);
  // dataChanged carries the edited row, 1, since next() moved there from 0.
  EXPECT_EQ(changed.at(0).at(0).toInt(), 1);
  ds.post();
  EXPECT_EQ(posted.count(), 1);
  QList<Dataset::State> seen;
  for (const auto& s : states) seen << s.at(0).value<Dataset::State>();
  // Browse on open, Edit, then Browse after the post; next() and setValue change no state.
  EXPECT_EQ(seen, (QList<Dataset::State>{Dataset::State::Browse, Dataset::State::Edit, Dataset::State::Browse}));
  EXPECT_EQ(ds.keyFields().join(',').toLower(), QStringLiteral("clientid"));  // the table's primary key
  ds.close();
  EXPECT_EQ(ds.state(), Dataset::State::Inactive);
  EXPECT_EQ(states.last().at(0).value<Dataset::State>(), Dataset::State::Inactive);
}

// A grid moving to another statement: one reset, never an empty closed
// dataset in between; what is pending is dropped as close() drops it; a
// failing statement leaves the dataset closed as a failing open() does.
TEST_P(DatasetTest, OpenSqlReplacesTheRowsInOneReset) {
  Dataset ds;
  openView(ds);
  ds.edit();
  ds.setValue(QStringLiteral("ClientName"), QStringLiteral("never saved"));
  QSignalSpy resets(&ds, &Dataset::resetDone);
  QSignalSpy closes(&ds, &Dataset::afterClose);
  QSignalSpy opens(&ds, &Dataset::afterOpen);
  // The same name twice: names resolve to the first field of that name.
  ds.openSql(QStringLiteral("select CI.ClientID, CI.ClientName, Employee.Name AS CLIENTNAME, CI.UserID "
                            "from CLIENTINFO AS CI,Employee where (CI.UserID = Employee.ID) and "
                            "(CI.ClientName = 'Bob')"));
  // The pending edit was dropped, not posted: Alice's stored name is unchanged.
  EXPECT_EQ(clientName(m_ids[QStringLiteral("Alice")]), QStringLiteral("Alice"));
  EXPECT_EQ(ds.state(), Dataset::State::Browse);
  EXPECT_EQ(ds.recordCount(), 1);
  // Index 1 is CI.ClientName, the earlier of the two, so value() gives Bob and not the employee's
  // name.
  EXPECT_EQ(ds.fieldIndex(QStringLiteral("clientname")), 1);
  EXPECT_EQ(ds.fieldIndex(QStringLiteral("USERID")), 3);
  // Fields of the previous statement are gone.
  EXPECT_EQ(ds.fieldIndex(QStringLiteral("Remark")), -1);
  EXPECT_EQ(ds.value(QStringLiteral("ClientName")).toString(), QStringLiteral("Bob"));
  EXPECT_EQ(opens.count(), 1);
  // The pending edit went with a close; the new rows came in one reset more.
  EXPECT_EQ(closes.count(), 1);
  EXPECT_EQ(resets.count(), 2);

  // Back on the same statement without an edit: one reset, no close.
  resets.clear();
  closes.clear();
  ds.openSql(QString::fromLatin1(kViewSql));
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(closes.count(), 0);
  EXPECT_EQ(ds.recordCount(), 4);
  // The base table is found again for the new statement: edits still save.
  ds.edit();
  ds.setValue(QStringLiteral("ClientName"), QStringLiteral("Alicia"));
  ASSERT_TRUE(ds.post());
  EXPECT_EQ(clientName(m_ids[QStringLiteral("Alice")]), QStringLiteral("Alicia"));

  closes.clear();
  // A failing statement closes the dataset once and leaves it with no fields.
  EXPECT_THROW(ds.openSql(QStringLiteral("select * from NoSuchTable")), DbError);
  EXPECT_EQ(ds.state(), Dataset::State::Inactive);
  EXPECT_EQ(closes.count(), 1);
  EXPECT_EQ(ds.fieldIndex(QStringLiteral("ClientName")), -1);
}

TEST_P(DatasetTest, LargeResultsLoadAsNeededAndCompleteWhenIdle) {
  db().execute(QStringLiteral("CREATE TABLE BIG ([ID] [int] NOT NULL PRIMARY KEY, [Txt] [nvarchar] (20) NULL)"));
  db().beginTransaction();
  for (int i = 0; i < 3000; ++i)
    db().execute(QStringLiteral("INSERT INTO BIG(ID,Txt) VALUES(?,?)"), {i, QString::number(i)});
  db().commit();
  Dataset ds;
  ds.setDatabase(&db());
  ds.setSql(QStringLiteral("SELECT * FROM BIG ORDER BY ID"));
  ds.open();
  EXPECT_EQ(ds.recordCount(), 3000);  // counted without reading every row
  // Only part of the rows is fetched on open; locate and last fetch further as needed.
  EXPECT_LT(ds.loadedRowCount(), 3000);
  EXPECT_TRUE(ds.canFetchMore());
  // Row 2500 is reached by locating its ID, and the record count stays 3000 throughout.
  ASSERT_TRUE(ds.locate(QStringLiteral("ID"), 2500));
  EXPECT_EQ(ds.currentRow(), 2500);
  EXPECT_EQ(ds.recordCount(), 3000);
  ds.last();
  EXPECT_EQ(ds.value(QStringLiteral("Txt")).toString(), QStringLiteral("2999"));

  Dataset idle;
  idle.setDatabase(&db());
  idle.setSql(QStringLiteral("SELECT * FROM BIG ORDER BY ID"));
  idle.open();
  QSignalSpy inserted(&idle, &Dataset::rowsInserted);
  // Up to 100 turns of the event loop give the idle loading a chance to run, stopping early once
  // everything is read.
  for (int i = 0; i < 100 && idle.canFetchMore(); ++i) QCoreApplication::processEvents();
  if (engine() == vm::DbEngine::SQLite) {
    // A statement left pending would hold the table: the rest is read while idle.
    EXPECT_FALSE(idle.canFetchMore());
    EXPECT_EQ(idle.loadedRowCount(), 3000);
    EXPECT_GT(inserted.count(), 0);
    // The drop comes only after all rows are read, so no pending read still holds the table.
    db().execute(QStringLiteral("DROP TABLE BIG"));
  }
  // The count is 3000 on every engine, whether or not the idle reading finished.
  EXPECT_EQ(idle.recordCount(), 3000);
}

// Runs each DatasetTest case once per engine.
VM_INSTANTIATE_ENGINE_TEST(DatasetTest);

// The same statement on another database is worked out afresh there: its
// table may have another key.
TEST(DatasetOnAnotherDatabase, FindsTheKeyOfTheNewDatabase) {
  // Two SQLite databases with a table T of the same name but different keys: ID in the first, Name
  // in the second.
  vmtest::TempDatabase first(vm::DbEngine::SQLite), second(vm::DbEngine::SQLite);
  ASSERT_TRUE(first.ok() && second.ok());
  first.db().execute(QStringLiteral("CREATE TABLE T (ID varchar(10) NOT NULL PRIMARY KEY, Name varchar(10))"));
  second.db().execute(QStringLiteral("CREATE TABLE T (ID varchar(10), Name varchar(10) NOT NULL PRIMARY KEY)"));
  for (vmtest::TempDatabase* d : {&first, &second})
    d->db().execute(QStringLiteral("INSERT INTO T(ID, Name) VALUES('1', 'a')"));
  Dataset ds;
  ds.setDatabase(&first.db());
  ds.setSql(QStringLiteral("SELECT * FROM T"));
  ds.open();
  EXPECT_EQ(ds.keyFields(), QStringList{QStringLiteral("ID")});
  // After switching databases, opening again works the key out afresh, Name rather than the ID
  // found before.
  ds.setDatabase(&second.db());
  ds.open();
  EXPECT_EQ(ds.keyFields(), QStringList{QStringLiteral("Name")});
}


}  // namespace
