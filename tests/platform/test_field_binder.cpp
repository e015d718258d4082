// Editors bound to a dataset's fields, driven as a user drives them: they
// show the current record, typing starts an edit, the post stores what was
// typed, and they refuse input when the record cannot be edited.
#include "platform/database/Query.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/FieldBinder.h"
#include "tests/support/TestDatabase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

using vm::Dataset;
using vm::FieldBinder;
using vm::QueryScalar;

namespace {

// Types any text, Chinese included, as key presses (keyClicks knows Latin-1 only).
void typeText(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    if (c == '\n')
      QTest::keyClick(widget, Qt::Key_Return);
    else
      QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

// Clicks the box itself (its middle may be empty space beside it).
void clickBox(QCheckBox* box) {
  QStyleOptionButton option;
  option.initFrom(box);
  const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
  QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
}

class FieldBinderTest : public vmtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (HasFatalFailure()) return;
    db().execute(QStringLiteral(
        "CREATE TABLE CLIENTINFO ([ClientID] [nvarchar] (40) NOT NULL PRIMARY KEY, [ClientName] [nvarchar] (50) NULL,"
        "[ClientSex] [nvarchar] (4) NULL, [UserID] [nvarchar] (40) NULL, [IsPublic] [bit] NULL,"
        "[Birthday] [smalldatetime] NULL, [RangeEdit] [int] NULL, [Remark] [ntext] NULL, [CORemark] [ntext] NULL)"));
    db().execute(QStringLiteral(
        "CREATE TABLE Employee ([ID] [nvarchar] (40) NOT NULL PRIMARY KEY, [Name] [nvarchar] (50) NULL)"));
    db().execute(QStringLiteral("INSERT INTO Employee(ID,Name) VALUES('E1','王五')"));
    db().execute(QStringLiteral("INSERT INTO CLIENTINFO VALUES('K1','张三','男','E1',1,?,3,'第一行','')"),
                 {QDate(1990, 7, 1)});
    db().execute(QStringLiteral("INSERT INTO CLIENTINFO(ClientID,ClientName,UserID) VALUES('K2','李四','E1')"));

    ds.setDatabase(&db());
    ds.setSql(
        QStringLiteral("SELECT CI.*, Employee.Name FROM CLIENTINFO CI, Employee WHERE CI.UserID = Employee.ID "
                       "ORDER BY CI.ClientID"));
    ds.setUniqueTable(QStringLiteral("CLIENTINFO"));

    auto* layout = new QVBoxLayout(&form);
    for (QWidget* w :
         std::initializer_list<QWidget*>{&name, &owner, &remark, &coRemark, &sex, &isPublic, &birthday, &range})
      layout->addWidget(w);
    sex.setEditable(true);
    sex.addItems({QStringLiteral("男"), QStringLiteral("女")});
    binder.bind(&name, QStringLiteral("ClientName"));
    binder.bind(&owner, QStringLiteral("Name"));
    binder.bind(&remark, QStringLiteral("Remark"));
    binder.bind(&coRemark, QStringLiteral("CORemark"));
    binder.bind(&sex, QStringLiteral("ClientSex"));
    binder.bind(&isPublic, QStringLiteral("IsPublic"));
    binder.bind(&birthday, QStringLiteral("Birthday"));
    binder.bind(&range, QStringLiteral("RangeEdit"));
    form.show();
  }

  QVariant stored(const QString& column, const QString& id) {
    return QueryScalar(db(), QStringLiteral("SELECT %1 FROM CLIENTINFO WHERE ClientID = ?").arg(column), {id});
  }

  Dataset ds;
  FieldBinder binder{&ds};
  QWidget form;
  QLineEdit name, owner;
  QPlainTextEdit remark;
  QTextEdit coRemark;
  QComboBox sex;
  QCheckBox isPublic;
  vm::DateEdit birthday{FieldBinder::emptyDate()};
  QSpinBox range;
};

TEST_P(FieldBinderTest, EditorsShowTheCurrentRecord) {
  EXPECT_TRUE(name.isReadOnly());  // closed: nothing to edit
  ds.open();
  EXPECT_EQ(name.text(), QStringLiteral("张三"));
  EXPECT_EQ(owner.text(), QStringLiteral("王五"));
  EXPECT_EQ(remark.toPlainText(), QStringLiteral("第一行"));
  EXPECT_EQ(sex.currentText(), QStringLiteral("男"));
  EXPECT_TRUE(isPublic.isChecked());
  EXPECT_EQ(birthday.date(), QDate(1990, 7, 1));
  EXPECT_EQ(range.value(), 3);
  ds.next();
  EXPECT_EQ(name.text(), QStringLiteral("李四"));
  EXPECT_TRUE(remark.toPlainText().isEmpty());
  EXPECT_TRUE(sex.currentText().isEmpty());
  EXPECT_FALSE(isPublic.isChecked());
  EXPECT_TRUE(birthday.text().trimmed().isEmpty());  // no date: blank
  EXPECT_EQ(range.value(), 0);
  EXPECT_EQ(ds.state(), Dataset::State::Browse);  // showing is not editing
  ds.close();
  EXPECT_TRUE(name.text().isEmpty());
}

// A date typed and not yet left goes into the record before a post: a
// tool bar's save leaves the focus in the box. One that is no date is
// refused, and the record keeps its date.
TEST_P(FieldBinderTest, APostTakesTheDateStillBeingTyped) {
  ds.open();
  birthday.setFocus();
  QTest::keyClick(&birthday, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(&birthday, QStringLiteral("1980-2-9"));
  ds.edit();
  ASSERT_TRUE(ds.post());
  EXPECT_EQ(stored(QStringLiteral("Birthday"), QStringLiteral("K1")).toDate(), QDate(1980, 2, 9));
  QTest::keyClick(&birthday, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(&birthday, QStringLiteral("1981-02-29"));
  ds.edit();
  ASSERT_TRUE(ds.post());
  EXPECT_TRUE(birthday.isMarkedRefused());
  EXPECT_EQ(stored(QStringLiteral("Birthday"), QStringLiteral("K1")).toDate(), QDate(1980, 2, 9));
}

// Walking records whose values repeat, differ and are empty: each editor
// shows the record's own value at every step, also after its text was
// changed behind the binder's back (an edit refused while read-only), and
// a length limit follows the record shown.
TEST_P(FieldBinderTest, EditorsFollowEveryRecordWalkedTo) {
  db().execute(QStringLiteral("INSERT INTO CLIENTINFO VALUES('K3','王五六七八','女','E1',0,?,3,'','')"),
               {QDate(1990, 7, 1)});
  db().execute(QStringLiteral("INSERT INTO CLIENTINFO VALUES('K4','赵六','女','E1',1,?,5,'','')"),
               {QDate(2001, 12, 31)});
  binder.setLengthLimits([](const QString& field) { return field == QLatin1String("ClientName") ? 3 : 0; });
  ds.open();
  struct Shown {
    const char* id;
    QString name, sex;
    QDate birthday;  // invalid: shown blank
    int range;
  };
  const Shown walk[] = {
      {"K1", QStringLiteral("张三"), QStringLiteral("男"), QDate(1990, 7, 1), 3},
      {"K3", QStringLiteral("王五六七八"), QStringLiteral("女"), QDate(1990, 7, 1), 3},  // same date and number
      {"K4", QStringLiteral("赵六"), QStringLiteral("女"), QDate(2001, 12, 31), 5},
      {"K2", QStringLiteral("李四"), QString(), QDate(), 0},
      {"K4", QStringLiteral("赵六"), QStringLiteral("女"), QDate(2001, 12, 31), 5},
      {"K1", QStringLiteral("张三"), QStringLiteral("男"), QDate(1990, 7, 1), 3},
  };
  for (const bool meddled : {false, true}) {
    for (const Shown& step : walk) {
      SCOPED_TRACE(std::string(step.id) + (meddled ? " after meddling" : ""));
      if (meddled) {
        // Read-only: the binder writes none of these into the record.
        binder.setReadOnly(true);
        name.setText(QStringLiteral("x"));
        sex.setEditText(QStringLiteral("y"));
        birthday.setDate(QDate(2020, 1, 2));
        range.setValue(9);
        binder.setReadOnly(false);
        ASSERT_EQ(ds.state(), Dataset::State::Browse);
      }
      ASSERT_TRUE(ds.locate(QStringLiteral("ClientID"), QString::fromLatin1(step.id)));
      EXPECT_EQ(name.text(), step.name);
      EXPECT_EQ(name.maxLength(), std::max<int>(3, static_cast<int>(step.name.size())));
      EXPECT_EQ(sex.currentText(), step.sex);
      if (step.birthday.isValid()) {
        EXPECT_EQ(birthday.date(), step.birthday);
        EXPECT_EQ(birthday.text(), step.birthday.toString(QStringLiteral("yyyy-MM-dd")));
      } else {
        EXPECT_TRUE(birthday.text().trimmed().isEmpty());
      }
      EXPECT_EQ(range.value(), step.range);
      EXPECT_EQ(range.text(), QString::number(step.range));
    }
  }
}

TEST_P(FieldBinderTest, TypingStartsAnEditThatThePostStores) {
  ds.open();
  name.setFocus();
  name.selectAll();
  typeText(&name, QStringLiteral("O'Neil 王"));
  EXPECT_EQ(ds.state(), Dataset::State::Edit);
  EXPECT_EQ(name.text(), QStringLiteral("O'Neil 王"));
  EXPECT_EQ(ds.text(QStringLiteral("ClientName")), QStringLiteral("O'Neil 王"));
  EXPECT_EQ(stored(QStringLiteral("ClientName"), QStringLiteral("K1")).toString(), QStringLiteral("张三"));

  remark.moveCursor(QTextCursor::End);
  typeText(&remark, QStringLiteral("\n第二行"));
  typeText(&coRemark, QStringLiteral("memo"));
  typeText(sex.lineEdit(), QStringLiteral("!"));
  clickBox(&isPublic);
  birthday.setDate(QDate(1991, 8, 2));
  range.setValue(7);
  ASSERT_TRUE(ds.post());

  EXPECT_EQ(stored(QStringLiteral("ClientName"), QStringLiteral("K1")).toString(), QStringLiteral("O'Neil 王"));
  EXPECT_EQ(stored(QStringLiteral("Remark"), QStringLiteral("K1")).toString(), QStringLiteral("第一行\n第二行"));
  EXPECT_EQ(stored(QStringLiteral("CORemark"), QStringLiteral("K1")).toString(), QStringLiteral("memo"));
  EXPECT_EQ(stored(QStringLiteral("ClientSex"), QStringLiteral("K1")).toString(), QStringLiteral("男!"));
  EXPECT_EQ(stored(QStringLiteral("IsPublic"), QStringLiteral("K1")).toInt(), 0);
  EXPECT_EQ(stored(QStringLiteral("Birthday"), QStringLiteral("K1")).toDate(), QDate(1991, 8, 2));
  EXPECT_EQ(stored(QStringLiteral("RangeEdit"), QStringLiteral("K1")).toInt(), 7);

  // Choosing the blank date clears the field.
  birthday.setDate(FieldBinder::emptyDate());
  ASSERT_TRUE(ds.post());
  EXPECT_TRUE(stored(QStringLiteral("Birthday"), QStringLiteral("K1")).isNull());
}

// A date typed whole, over the filled date of K1 and the blank one of K2,
// goes into the record as it is typed and is stored by the post.
TEST_P(FieldBinderTest, ATypedDateIsStored) {
  ds.open();
  for (const QString id : {QStringLiteral("K1"), QStringLiteral("K2")}) {
    SCOPED_TRACE(id.toStdString());
    ASSERT_TRUE(ds.locate(QStringLiteral("ClientID"), id));
    birthday.setFocus();
    QTest::keyClick(&birthday, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&birthday, QStringLiteral("1980-2-29"));
    EXPECT_EQ(birthday.text(), QStringLiteral("1980-2-29"));  // not rewritten half way ("1980-2-2")
    EXPECT_EQ(ds.value(QStringLiteral("Birthday")).toDate(), QDate(1980, 2, 29));
    ASSERT_TRUE(ds.post());
    EXPECT_EQ(stored(QStringLiteral("Birthday"), id).toDate(), QDate(1980, 2, 29));
  }
}

TEST_P(FieldBinderTest, CancelShowsTheStoredValuesAgain) {
  ds.open();
  typeText(&name, QStringLiteral("xyz"));
  clickBox(&isPublic);
  EXPECT_FALSE(isPublic.isChecked());
  ds.cancel();
  EXPECT_EQ(name.text(), QStringLiteral("张三"));
  EXPECT_TRUE(isPublic.isChecked());
}

TEST_P(FieldBinderTest, ANewRecordIsTypedInAndPosted) {
  ds.open();
  ds.append();
  EXPECT_TRUE(name.text().isEmpty());
  EXPECT_TRUE(birthday.text().trimmed().isEmpty());
  ds.setValue(QStringLiteral("ClientID"), QStringLiteral("K3"));
  ds.setValue(QStringLiteral("UserID"), QStringLiteral("E1"));
  typeText(&name, QStringLiteral("赵六"));
  EXPECT_EQ(ds.state(), Dataset::State::Insert);
  ASSERT_TRUE(ds.post());
  EXPECT_EQ(stored(QStringLiteral("ClientName"), QStringLiteral("K3")).toString(), QStringLiteral("赵六"));
}

// Each editor holds typing and pasting to its field's length; a memo cuts
// what came in before the cursor and counts a stored CR LF as two; a value
// already longer shows whole and may be shortened.
TEST_P(FieldBinderTest, EditorsHoldTextsToTheFieldsLength) {
  binder.setStoreCrLf(true);
  binder.setLengthLimits([](const QString& field) {
    if (field == QLatin1String("ClientName")) return 5;
    if (field == QLatin1String("ClientSex")) return 2;
    if (field == QLatin1String("Remark")) return 8;
    if (field == QLatin1String("CORemark")) return 4;
    return 0;
  });
  ds.open();
  ASSERT_TRUE(ds.locate(QStringLiteral("ClientID"), QStringLiteral("K2")));
  name.selectAll();
  typeText(&name, QStringLiteral("一二三四五六七"));
  EXPECT_EQ(name.text(), QStringLiteral("一二三四五"));
  name.selectAll();
  name.insert(QStringLiteral("abcdefgh"));  // what a paste does
  EXPECT_EQ(name.text(), QStringLiteral("abcde"));
  typeText(sex.lineEdit(), QStringLiteral("男女男"));
  EXPECT_EQ(sex.currentText(), QStringLiteral("男女"));
  // "第一行" CR LF "二" = 6; of "三四五" typed at the end, "三四" fit.
  remark.setPlainText(QStringLiteral("第一行\n二"));
  remark.moveCursor(QTextCursor::End);
  typeText(&remark, QStringLiteral("三四五"));
  EXPECT_EQ(remark.toPlainText(), QStringLiteral("第一行\n二三四"));
  // A paste in the middle keeps what fits of it, and the text after it.
  remark.setPlainText(QStringLiteral("ab"));
  remark.moveCursor(QTextCursor::Start);
  remark.insertPlainText(QStringLiteral("123456789"));
  EXPECT_EQ(remark.toPlainText(), QStringLiteral("123456ab"));
  coRemark.insertPlainText(QStringLiteral("12345"));
  EXPECT_EQ(coRemark.toPlainText(), QStringLiteral("1234"));
  ASSERT_TRUE(ds.post());
  EXPECT_EQ(stored(QStringLiteral("ClientName"), QStringLiteral("K2")).toString(), QStringLiteral("abcde"));
  EXPECT_EQ(stored(QStringLiteral("ClientSex"), QStringLiteral("K2")).toString(), QStringLiteral("男女"));
  EXPECT_EQ(stored(QStringLiteral("Remark"), QStringLiteral("K2")).toString(), QStringLiteral("123456ab"));
  EXPECT_EQ(stored(QStringLiteral("CORemark"), QStringLiteral("K2")).toString(), QStringLiteral("1234"));

  // K1's name "张三" fits; a longer one stored elsewhere shows whole.
  db().execute(QStringLiteral("UPDATE CLIENTINFO SET ClientName = '一二三四五六七' WHERE ClientID = 'K1'"));
  ds.refresh();
  ASSERT_TRUE(ds.locate(QStringLiteral("ClientID"), QStringLiteral("K1")));
  EXPECT_EQ(name.text(), QStringLiteral("一二三四五六七"));
  name.setCursorPosition(7);
  QTest::keyClick(&name, Qt::Key_Backspace);
  typeText(&name, QStringLiteral("八九"));
  EXPECT_EQ(name.text(), QStringLiteral("一二三四五六八"));
}

TEST_P(FieldBinderTest, EditorsRefuseInputWhenTheRecordCannotBeEdited) {
  ds.open();
  // A field of the joined table is shown but never written.
  EXPECT_TRUE(owner.isReadOnly());
  typeText(&owner, QStringLiteral("x"));
  EXPECT_EQ(owner.text(), QStringLiteral("王五"));
  EXPECT_EQ(ds.state(), Dataset::State::Browse);

  // Browse mode of the record editor.
  binder.setReadOnly(true);
  typeText(&name, QStringLiteral("x"));
  clickBox(&isPublic);
  EXPECT_EQ(name.text(), QStringLiteral("张三"));
  EXPECT_TRUE(isPublic.isChecked());
  EXPECT_TRUE(birthday.isReadOnly());
  EXPECT_EQ(ds.state(), Dataset::State::Browse);
  binder.setReadOnly(false);
  EXPECT_FALSE(name.isReadOnly());

  // A result without a writable table.
  ds.setSql(QStringLiteral("SELECT ClientName, count(*) AS n FROM CLIENTINFO GROUP BY ClientName"));
  ds.open();
  EXPECT_TRUE(name.isReadOnly());
  typeText(&name, QStringLiteral("x"));
  EXPECT_EQ(ds.state(), Dataset::State::Browse);
}

VM_INSTANTIATE_ENGINE_TEST(FieldBinderTest);

}  // namespace
