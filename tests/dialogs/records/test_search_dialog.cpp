// The advanced search dialog driven through its widgets with the fake main
// window: what each mode shows, the year list, the searches it opens on the
// view and what the status pane then says, the missing-value message, the
// administrator's "清空条件" and the key-word box.

#include "core/app/AppState.h"
#include "core/view/DateSearch.h"
#include "dialogs/records/AdvancedSearchDialog.h"
#include "platform/database/Query.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/Builders.h"
#include "tests/support/DataModuleScope.h"
#include "tests/support/FakeMainWindowServices.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/SessionScope.h"
#include "tests/support/TestClock.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <functional>
#include <set>

using namespace vm;
using vmtest::CustomerBuilder;
using vmtest::UserBuilder;

namespace {

using Rows = std::set<QString>;
// Sort tail handed to the session scope; the view appends it to every statement it opens, so the
// tests compare opened statements against CurrentViewSql plus this tail.
const QString kOrderBy = QStringLiteral(" ORDER BY ClientName ASC");

// Hour-precise timestamps with zero minutes, midnight by default, so a row can sit late or early
// on a boundary day.
QDateTime at(int y, int m, int d, int h = 0) { return QDateTime(QDate(y, m, d), QTime(h, 0)); }

class SearchDialogTest : public vmtest::InstalledEngineTest {
 protected:
  // Each test starts with the same five customers, set so that each date edge shows up in a
  // different test: a is registered at 23:00 on the last day of 2023 and born on 29 February 2024,
  // b is registered at 08:00 on the first day of 2024, c and d are hidden from the viewer by level
  // and by owner, and e has no dates at all.
  void SetUp() override {
    vmtest::InstalledEngineTest::SetUp();
    // Nothing is inserted when the base setup failed or skipped the engine.
    if (HasFatalFailure() || IsSkipped()) return;
    e1 = UserBuilder(db()).name(QStringLiteral("王一")).insert();
    e2 = UserBuilder(db()).name(QStringLiteral("赵三")).insert();
    add("a", e1, 0, at(2023, 12, 31, 23), at(2024, 2, 29));
    add("b", e1, 0, at(2024, 1, 1, 8), at(1990, 5, 15, 12));
    add("c", e1, 5, at(2024, 5, 15), at(1990, 5, 20));  // above the viewer's level
    add("d", e2, 0, at(2024, 5, 15), at(1990, 5, 15));  // an owner the viewer may not see
    // An invalid QVariant leaves the field to the builder, so e carries no InputDate or Birthday.
    add("e", e1, 0, QVariant(), QVariant());
    dm = std::make_unique<vmtest::DataModuleScope>(db());
    setUser(false);
    // The fake view runs each statement on the real database and keeps the ClientIDs it returns,
    // so the tests check real rows rather than SQL text alone.
    services.onOpenViewSql = [this](const QString& sql) {
      // Cleared on each call, so opened always holds the rows of the latest statement only.
      opened.clear();
      try {
        Query q(db());
        q.open(sql);
        while (q.next()) opened.insert(q.text(QStringLiteral("ClientID")));
      } catch (const DbError&) {
        // A statement the database rejects gives -1, which the dialog reports as a failed search.
        return -1;
      }
      return static_cast<int>(opened.size());
    };
  }
  // The dialog goes first, while the data module and session it was built under still exist; if a
  // test already deleted it, the QPointer is null and this delete does nothing.
  void TearDown() override {
    delete dialog;
    dm.reset();
    vmtest::InstalledEngineTest::TearDown();
  }

  // The id doubles as the name, so ordering by ClientName sorts rows the same way as their ids;
  // range is the record's level, compared with the viewer's level 3.
  void add(const char* id, const QString& owner, int range, const QVariant& input, const QVariant& birthday) {
    CustomerBuilder b(db());
    b.id(QString::fromLatin1(id)).name(QString::fromLatin1(id)).owner(owner).range(range);
    if (input.isValid()) b.field(QStringLiteral("InputDate"), input);
    if (birthday.isValid()) b.field(QStringLiteral("Birthday"), birthday);
    b.insert();
  }

  // e1 at view level 3; e2's records are outside the owner filter.
  void setUser(bool administrator) {
    Session s = vmtest::ViewerSession(3, QStringLiteral(" (UserID = '%1') ").arg(e1), administrator);
    s.UserID = e1;
    session.reset();  // the previous scope puts its values back first
    session = std::make_unique<vmtest::SessionScope>(s, kOrderBy);
  }

  // The dialog is shown because the visibility checks in the tests only hold for a shown window.
  AdvancedSearchDialog* open() {
    dialog = new AdvancedSearchDialog(services);
    dialog->show();
    return dialog;
  }

  // The statements opened on the view.
  QStringList openedSql() const {
    QStringList out;
    // The fake records each call as text; mid(12) removes the 12-character "OpenViewSql:" prefix.
    for (const QString& call : services.Calls)
      if (call.startsWith(QStringLiteral("OpenViewSql:"))) out << call.mid(12);
    return out;
  }

  // Key by key where QTest can type the characters (ASCII), else as a paste.
  static void typeInto(QComboBox* box, const QString& text) {
    // Clearing first lets each call replace, rather than extend, what the box holds.
    box->lineEdit()->clear();
    for (const QChar c : text) {
      // Only ASCII characters go through as key clicks, so the box's input checks run on them; the
      // other characters are inserted directly.
      if (c.unicode() < 0x80)
        QTest::keyClick(box->lineEdit(), c.toLatin1());
      else
        box->lineEdit()->insert(QString(c));
    }
  }

  QString e1, e2;
  // The dialog's idea of today: 13 December 2026, 09:00, which the date boxes and the empty year
  // list fall back to.
  vmtest::TestClock clock{at(2026, 12, 13, 9)};
  std::unique_ptr<vmtest::DataModuleScope> dm;
  std::unique_ptr<vmtest::SessionScope> session;
  vmtest::FakeMainWindowServices services;
  Rows opened;
  // Tests delete the dialog between cases; the QPointer then turns null, so TearDown never deletes
  // it twice.
  QPointer<AdvancedSearchDialog> dialog;
  // Catches message boxes instead of showing them; each record keeps the text, title and icon.
  MessageBoxHook boxes;
};

TEST_P(SearchDialogTest, EachModeShowsItsOwnBoxesWhereTheyBelong) {
  AdvancedSearchDialog* d = open();
  EXPECT_EQ(d->windowTitle(), QStringLiteral("高级查询"));
  EXPECT_TRUE(d->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(d->cxRBtnAll->isChecked());
  EXPECT_EQ(d->cbox_Field->currentText(), QStringLiteral("登记时间"));
  EXPECT_EQ(d->dateField(), QStringLiteral("InputDate"));

  struct Case {
    QRadioButton* button;
    // Shown boxes with their left edges; every other one is hidden.
    QList<QPair<QWidget*, int>> shown;
    QString startLabel, endLabel;
  };
  // Order matters: the second round enters Day from All, Month from Day, and so on, so each mode
  // has to hide whatever the previous one showed.
  const QList<Case> cases = {
      {d->cxRBtnDay, {{d->cxLbS, 120}, {d->cxDESDay, 200}}, "请选择日期", {}},
      {d->cxRtnMonth,
       {{d->cxLbS, 55}, {d->cxLbE, 260}, {d->cxCboxYear, 120}, {d->cxCboxMonth, 325}},
       "选择年份",
       "选择月份"},
      {d->cxRBtnYear, {{d->cxLbS, 120}, {d->cxCboxYear, 200}}, "请选择年份", {}},
      {d->cxRBtnDate,
       {{d->cxLbS, 55}, {d->cxLbE, 260}, {d->cxDESDay, 120}, {d->cxDEEDay, 325}},
       "开始日期",
       "结束日期"},
      {d->cxRBtnAll, {}, {}, {}},
  };
  const QList<QWidget*> boxesOfModes = {d->cxLbS, d->cxLbE, d->cxDESDay, d->cxDEEDay, d->cxCboxYear, d->cxCboxMonth};
  // The first round starts from the initial All state; the second starts each mode from its
  // predecessor, ending in All.
  for (int round = 0; round < 2; ++round) {  // also coming from every other mode
    for (const Case& c : cases) {
      SCOPED_TRACE(c.button->text().toStdString());
      QTest::mouseClick(c.button, Qt::LeftButton);
      EXPECT_TRUE(c.button->isChecked());
      for (QWidget* w : boxesOfModes) {
        const auto it = std::find_if(c.shown.begin(), c.shown.end(), [w](const auto& p) { return p.first == w; });
        EXPECT_EQ(w->isVisible(), it != c.shown.end()) << w->objectName().toStdString();
        if (it != c.shown.end()) {
          EXPECT_EQ(w->x(), it->second) << w->objectName().toStdString();
        }
      }
      if (!c.startLabel.isEmpty()) {
        EXPECT_EQ(d->cxLbS->text(), c.startLabel);
      }
      if (!c.endLabel.isEmpty()) {
        EXPECT_EQ(d->cxLbE->text(), c.endLabel);
      }
    }
  }
  // The day and the period start today.
  d->cxDESDay->setDate(QDate(2001, 1, 1));
  QTest::mouseClick(d->cxRBtnDay, Qt::LeftButton);
  // A date set before the mode is chosen is replaced by today, 2026-12-13 from the test clock,
  // whenever Day or Period is clicked.
  EXPECT_EQ(d->cxDESDay->date(), QDate(2026, 12, 13));
  EXPECT_EQ(d->cxDESDay->text(), QStringLiteral("2026-12-13"));
  d->cxDESDay->setDate(QDate(2001, 1, 1));
  QTest::mouseClick(d->cxRBtnDate, Qt::LeftButton);
  EXPECT_EQ(d->cxDESDay->date(), QDate(2026, 12, 13));
  // The end starts empty; its calendar opens on this month.
  EXPECT_EQ(d->cxDEEDay->date(), AdvancedSearchDialog::emptyDate());
  EXPECT_EQ(d->cxDEEDay->text().trimmed(), QString());
  // The click lands 6 pixels from the right edge, where the date box's calendar button sits, and
  // opens the popup.
  QTest::mouseClick(d->cxDEEDay, Qt::LeftButton, {}, QPoint(d->cxDEEDay->width() - 6, d->cxDEEDay->height() / 2));
  ASSERT_TRUE(d->cxDEEDay->calendarWidget()->isVisible());
  // Although the end date is empty, the calendar shows the clock's year and month, 2026-12.
  EXPECT_EQ(d->cxDEEDay->calendarWidget()->yearShown(), 2026);
  EXPECT_EQ(d->cxDEEDay->calendarWidget()->monthShown(), 12);
  // The popup is closed so that it does not outlive the test.
  d->cxDEEDay->calendarWidget()->window()->close();
}

TEST_P(SearchDialogTest, TheYearBoxOffersTheYearsOfTheChosenColumn) {
  AdvancedSearchDialog* d = open();
  auto items = [](QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
  };
  QTest::mouseClick(d->cxRBtnYear, Qt::LeftButton);
  // Registrations 2023-12-31 .. 2024-05-15, e undated.
  EXPECT_EQ(items(d->cxCboxYear), (QStringList{"2023", "2024"}));
  // No year is preselected, so a search made without typing one hits the missing-value check.
  EXPECT_TRUE(d->cxCboxYear->currentText().isEmpty());
  // Births 1990-05-15 .. 2024-02-29.
  d->cbox_Field->setCurrentIndex(1);
  EXPECT_EQ(d->dateField(), QStringLiteral("Birthday"));
  // Births run from 1990 (b) to 2024 (a); 35 items equals 2024 - 1990 + 1, one for each year
  // between the two ends.
  EXPECT_EQ(d->cxCboxYear->count(), 35);
  EXPECT_EQ(d->cxCboxYear->itemText(0), QStringLiteral("1990"));
  // Anniversaries: none dated, so this year only.
  d->cbox_Field->setCurrentIndex(2);
  EXPECT_EQ(d->dateField(), QStringLiteral("ComDay"));
  QTest::mouseClick(d->cxRtnMonth, Qt::LeftButton);
  // No customer has an anniversary date, so the list falls back to the clock's year, 2026.
  EXPECT_EQ(items(d->cxCboxYear), QStringList{"2026"});
  QStringList months;
  for (int m = 1; m <= 12; ++m) months << QString::number(m);
  EXPECT_EQ(items(d->cxCboxMonth), months);
}

TEST_P(SearchDialogTest, ASearchFillsTheViewAndSaysHowManyWereFound) {
  struct Case {
    const char* what;
    int field;
    std::function<void(AdvancedSearchDialog*)> choose;
    Rows expected;
  };
  // c and d match several cases by date but never appear: c's level 5 is above the viewer's 3, and
  // d belongs to the other owner.
  const Case cases[] = {
      {"births in May of a year",
       1,
       [](AdvancedSearchDialog* d) {
         QTest::mouseClick(d->cxRtnMonth, Qt::LeftButton);
         typeInto(d->cxCboxYear, QStringLiteral("1990"));
         typeInto(d->cxCboxMonth, QStringLiteral("5"));
       },
       {"b"}},
      {"born on 29 February",
       1,
       [](AdvancedSearchDialog* d) {
         QTest::mouseClick(d->cxRBtnDay, Qt::LeftButton);
         d->cxDESDay->setDate(QDate(2024, 2, 29));
       },
       {"a"}},
      {"registered late on a day",
       0,
       [](AdvancedSearchDialog* d) {
         QTest::mouseClick(d->cxRBtnDay, Qt::LeftButton);
         d->cxDESDay->setDate(QDate(2023, 12, 31));
       },
       {"a"}},
      {"registered across the year end",
       0,
       [](AdvancedSearchDialog* d) {
         QTest::mouseClick(d->cxRBtnDate, Qt::LeftButton);
         d->cxDESDay->setDate(QDate(2023, 12, 31));
         d->cxDEEDay->setDate(QDate(2024, 1, 1));
       },
       {"a", "b"}},
      {"registered in a year chosen from the list",
       0,
       [](AdvancedSearchDialog* d) {
         QTest::mouseClick(d->cxRBtnYear, Qt::LeftButton);
         d->cxCboxYear->setCurrentIndex(d->cxCboxYear->findText(QStringLiteral("2024")));
       },
       {"b"}},
      {"all time", 2, [](AdvancedSearchDialog* d) { QTest::mouseClick(d->cxRBtnAll, Qt::LeftButton); }, {"a", "b", "e"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AdvancedSearchDialog* d = open();
    d->cbox_Field->setCurrentIndex(c.field);
    c.choose(d);
    // Cleared after the mode is chosen, so only the statement from the Yes click is counted.
    services.Calls.clear();
    QTest::mouseClick(d->cxBtnYes, Qt::LeftButton);
    ASSERT_EQ(openedSql().size(), 1);
    EXPECT_EQ(opened, c.expected);
    EXPECT_EQ(services.StatusText, QStringLiteral("查找到符合条件的记录数为 %1").arg(c.expected.size()));
    // The view opened the statement with the sort tail; CurrentViewSql keeps
    // it without, for the pinyin tabs and the search inside the view.
    EXPECT_EQ(openedSql()[0], CurrentViewSql + kOrderBy);
    EXPECT_FALSE(CurrentViewSql.contains(QStringLiteral("ORDER BY"), Qt::CaseInsensitive));
    // The current view statement is exactly the one built from the dialog's current search and the
    // session, so other code that reads CurrentViewSql rebuilds the same rows.
    EXPECT_EQ(CurrentViewSql, DateSearchStatement(d->currentSearch(), CurrentSession));
    EXPECT_TRUE(boxes.records().isEmpty());
    EXPECT_TRUE(d->isVisible());  // the dialog stays for the next search
    delete dialog;
  }
}

TEST_P(SearchDialogTest, NothingFoundOrAFailingStatementIsSaid) {
  AdvancedSearchDialog* d = open();
  QTest::mouseClick(d->cxRBtnYear, Qt::LeftButton);
  typeInto(d->cxCboxYear, QStringLiteral("1999"));
  QTest::mouseClick(d->cxBtnYes, Qt::LeftButton);
  // 1999 matches no row, but that statement still becomes the current one, as the next check
  // shows.
  EXPECT_EQ(services.StatusText, QStringLiteral("找不到符合条件的记录。"));
  const QString lastGood = CurrentViewSql;
  EXPECT_FALSE(lastGood.isEmpty());

  // From here on every statement fails, whatever its text.
  services.onOpenViewSql = [](const QString&) { return -1; };
  typeInto(d->cxCboxYear, QStringLiteral("2024"));
  QTest::mouseClick(d->cxBtnYes, Qt::LeftButton);
  EXPECT_TRUE(services.StatusText.startsWith(QStringLiteral("查询失败"))) << services.StatusText.toStdString();
  // A failed search keeps the last statement that ran, here the empty 1999 one.
  EXPECT_EQ(CurrentViewSql, lastGood);
}

TEST_P(SearchDialogTest, AMissingDateYearOrMonthStopsTheSearch) {
  struct Case {
    const char* what;
    std::function<void(AdvancedSearchDialog*)> choose;
  };
  // Every case leaves one of the needed values unset; all of them give the same message and open
  // nothing.
  const Case cases[] = {
      {"day emptied with Delete",
       [](AdvancedSearchDialog* d) {
         QTest::mouseClick(d->cxRBtnDay, Qt::LeftButton);
         d->cxDESDay->setFocus();
         QTest::keyClick(d->cxDESDay, Qt::Key_Delete);
         // Delete empties the date box's text instead of changing one part of the date.
         EXPECT_EQ(d->cxDESDay->text().trimmed(), QString());
       }},
      {"period without its end",
       [](AdvancedSearchDialog* d) {
         QTest::mouseClick(d->cxRBtnDate, Qt::LeftButton);
         d->cxDEEDay->setDate(AdvancedSearchDialog::emptyDate());
       }},
      {"month without a month",
       [](AdvancedSearchDialog* d) {
         QTest::mouseClick(d->cxRtnMonth, Qt::LeftButton);
         typeInto(d->cxCboxYear, QStringLiteral("2024"));
       }},
      {"month without a year",
       [](AdvancedSearchDialog* d) {
         QTest::mouseClick(d->cxRtnMonth, Qt::LeftButton);
         typeInto(d->cxCboxMonth, QStringLiteral("5"));
       }},
      {"year left empty", [](AdvancedSearchDialog* d) { QTest::mouseClick(d->cxRBtnYear, Qt::LeftButton); }},
      {"year of two digits",
       [](AdvancedSearchDialog* d) {
         QTest::mouseClick(d->cxRBtnYear, Qt::LeftButton);
         // Two digits do not count as a year, so "20" is treated as missing.
         typeInto(d->cxCboxYear, QStringLiteral("20"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AdvancedSearchDialog* d = open();
    c.choose(d);
    services.Calls.clear();
    // A marker text: if it is still there afterwards, the status pane was left untouched.
    services.StatusText = QStringLiteral("before");
    boxes.clear();
    QTest::mouseClick(d->cxBtnYes, Qt::LeftButton);
    ASSERT_EQ(boxes.records().size(), 1);
    EXPECT_EQ(boxes.records()[0].text, QStringLiteral("日期不能不空"));
    EXPECT_EQ(boxes.records()[0].title, QStringLiteral("提示"));
    EXPECT_EQ(boxes.records()[0].icon, QMessageBox::Information);
    EXPECT_TRUE(openedSql().isEmpty());
    EXPECT_EQ(services.StatusText, QStringLiteral("before"));
    delete dialog;
  }
}

TEST_P(SearchDialogTest, TheYearAndMonthBoxesTakeOnlyNumbersInRange) {
  AdvancedSearchDialog* d = open();
  QTest::mouseClick(d->cxRtnMonth, Qt::LeftButton);
  struct Case {
    QComboBox* box;
    const char* typed;
    const char* kept;
  };
  // Traced key by key: in "19a9x0" the letters are refused, leaving "1990"; in "20245" the fifth
  // digit is refused; in "0199" the leading 0 is refused; "4999" keeps nothing; in month "13" the
  // 3 is refused after the 1; and in "1' or 1=1" only the three 1s remain.
  const Case cases[] = {
      {d->cxCboxYear, "4999", ""},    {d->cxCboxYear, "19a9x0", "1990"}, {d->cxCboxYear, "20245", "2024"},
      {d->cxCboxYear, "0199", "199"}, {d->cxCboxMonth, "13", "1"},       {d->cxCboxMonth, "0", ""},
      {d->cxCboxMonth, "12", "12"},   {d->cxCboxMonth, "x7", "7"},       {d->cxCboxYear, "1' or 1=1", "111"},
  };
  for (const Case& c : cases) {
    typeInto(c.box, QString::fromLatin1(c.typed));
    EXPECT_EQ(c.box->currentText(), QString::fromLatin1(c.kept)) << c.typed;
  }
}

TEST_P(SearchDialogTest, OnlyAnAdministratorClearsTheConditionsToEveryRecord) {
  for (const bool administrator : {false, true}) {
    SCOPED_TRACE(administrator ? "administrator" : "user");
    setUser(administrator);
    AdvancedSearchDialog* d = open();
    QTest::mouseClick(d->cxRBtnYear, Qt::LeftButton);
    // Both fee boxes are checked so the test can see the clear button uncheck them.
    QTest::mouseClick(d->cxCBoxAmount, Qt::LeftButton);
    QTest::mouseClick(d->cxCBoxKeep, Qt::LeftButton);
    services.Calls.clear();
    boxes.clear();
    QTest::mouseClick(d->cxBtnDAll, Qt::LeftButton);
    // Both users get the conditions cleared.
    EXPECT_TRUE(d->cxRBtnAll->isChecked());
    EXPECT_FALSE(d->cxCboxYear->isVisible());
    EXPECT_FALSE(d->cxCBoxAmount->isChecked());
    EXPECT_FALSE(d->cxCBoxKeep->isChecked());
    EXPECT_FALSE(d->cxCalcAmount->isEnabled());
    EXPECT_FALSE(d->cxCboxKeepOp->isEnabled());
    if (administrator) {
      EXPECT_TRUE(boxes.records().isEmpty());
      // The administrator's statement has no owner or level condition, only the sort tail, so c
      // and d appear as well.
      EXPECT_EQ(openedSql(), QStringList{QStringLiteral("SELECT CLIENTINFO.* FROM CLIENTINFO ") + kOrderBy});
      EXPECT_EQ(opened, (Rows{"a", "b", "c", "d", "e"}));
    } else {
      ASSERT_EQ(boxes.records().size(), 1);
      EXPECT_EQ(boxes.records()[0].text, QStringLiteral("非管理员不能查看全部记录"));
      EXPECT_EQ(boxes.records()[0].title, QStringLiteral("提示"));
      EXPECT_EQ(boxes.records()[0].icon, QMessageBox::Information);
      // A user gets the conditions reset, but no statement is sent to the view.
      EXPECT_TRUE(openedSql().isEmpty());
    }
    delete dialog;
  }
}

TEST_P(SearchDialogTest, TheFeeBoxesOnlyEnableEachOther) {
  AdvancedSearchDialog* d = open();
  struct Pair {
    QCheckBox* check;
    QComboBox* comparison;
    QDoubleSpinBox* value;
  };
  for (const Pair& p : {Pair{d->cxCBoxAmount, d->cxCboxAmountOp, d->cxCalcAmount},
                        Pair{d->cxCBoxKeep, d->cxCboxKeepOp, d->cxCalcKeep}}) {
    // Until its check box is ticked, each pair stays disabled, set to "大于" and 0.
    EXPECT_FALSE(p.comparison->isEnabled());
    EXPECT_FALSE(p.value->isEnabled());
    EXPECT_EQ(p.comparison->currentText(), QStringLiteral("大于"));
    EXPECT_EQ(p.value->value(), 0.0);
    QTest::mouseClick(p.check, Qt::LeftButton);
    EXPECT_TRUE(p.comparison->isEnabled());
    EXPECT_TRUE(p.value->isEnabled());
  }
  QTest::mouseClick(d->cxRBtnYear, Qt::LeftButton);
  typeInto(d->cxCboxYear, QStringLiteral("2024"));
  QTest::mouseClick(d->cxBtnYes, Qt::LeftButton);
  const Rows withFees = opened;
  const QString sqlWithFees = CurrentViewSql;
  // The comparison and amount are changed while still enabled, then both boxes are unticked.
  d->cxCboxAmountOp->setCurrentIndex(2);
  d->cxCalcAmount->setValue(500);
  QTest::mouseClick(d->cxCBoxAmount, Qt::LeftButton);
  QTest::mouseClick(d->cxCBoxKeep, Qt::LeftButton);
  // Unticking disables the value box again.
  EXPECT_FALSE(d->cxCalcKeep->isEnabled());
  QTest::mouseClick(d->cxBtnYes, Qt::LeftButton);
  // The rows and the statement match the earlier search, so the values in unticked boxes do not
  // change the search.
  EXPECT_EQ(opened, withFees);
  EXPECT_EQ(CurrentViewSql, sqlWithFees);
  EXPECT_EQ(withFees, (Rows{"b"}));
}

TEST_P(SearchDialogTest, TheKeyWordBoxRunsTheMainWindowsSearchAndKeepsRecentWords) {
  AdvancedSearchDialog* d = open();
  // The space in "王 一" is kept in the word handed to the main window.
  typeInto(d->Edtkey, QStringLiteral("王 一"));
  QTest::keyClick(d->Edtkey->lineEdit(), Qt::Key_Return);
  typeInto(d->Edtkey, QStringLiteral("蓝栎"));
  d->EdtkeyButton->trigger();
  typeInto(d->Edtkey, QStringLiteral("王 一"));
  QTest::keyClick(d->Edtkey->lineEdit(), Qt::Key_Enter);
  // The box itself has the focus when the user types: it passes keys on.
  typeInto(d->Edtkey, QStringLiteral("张"));
  // Here the key goes to the combo box itself and not to its line edit; it still runs the search.
  QTest::keyClick(d->Edtkey, Qt::Key_Return);
  // Return, the box's action, Enter and a Return on the box itself each run the main window's
  // search once, in that order.
  EXPECT_EQ(services.Calls, (QStringList{QStringLiteral("BuildViewSql:王 一"), QStringLiteral("BuildViewSql:蓝栎"),
                                         QStringLiteral("BuildViewSql:王 一"), QStringLiteral("BuildViewSql:张")}));
  // Enter searches by key word only: no date search, the dialog stays.
  EXPECT_TRUE(openedSql().isEmpty());
  EXPECT_TRUE(d->isVisible());
  delete dialog;

  // A later opening offers this run's words, the newest first, each once.
  AdvancedSearchDialog* again = open();
  QStringList items;
  for (int i = 0; i < again->Edtkey->count(); ++i) items << again->Edtkey->itemText(i);
  // The list may also hold words from earlier tests in the run, so only its first three items are
  // compared.
  ASSERT_GE(items.size(), 3);
  EXPECT_EQ(items.mid(0, 3), (QStringList{QStringLiteral("张"), QStringLiteral("王 一"), QStringLiteral("蓝栎")}));
  // "王 一" was searched twice but is listed only once, as the second-newest word.
  EXPECT_EQ(items.count(QStringLiteral("王 一")), 1);
  EXPECT_TRUE(again->Edtkey->currentText().isEmpty());
}

// Runs each test of the fixture once for each parameter value the macro supplies.
VM_INSTANTIATE_ENGINE_TEST(SearchDialogTest);

}  // namespace
