// The sort and search dialogs as users see them: in every mode no text of a
// label, button or check box is cut and no box leaves the window or covers
// another. With VOMARK_SCREENSHOT_DIR set (scripts/screenshots-search.sh)
// each is also saved there as a PNG.

#include "dialogs/records/AdvancedSearchDialog.h"
#include "dialogs/records/CustomSortDialog.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/DataModuleScope.h"
#include "tests/support/FakeMainWindowServices.h"
#include "tests/support/InstalledDatabase.h"
#include "tests/support/TestClock.h"
#include "tests/support/WindowLook.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QRadioButton>
#include <QTest>

using namespace vm;

namespace {

// Passes an empty third argument to vmtest::ExpectNothingCut; name only labels the failure
// messages.
void expectNothingCut(QWidget* window, const std::string& name) { vmtest::ExpectNothingCut(window, name, {}); }

// The visible boxes of one row never overlap.
void expectNoOverlap(QWidget* window, const QList<QWidget*>& widgets, const std::string& name) {
  // Compares only widgets that are visible relative to the window, so a box that the current mode
  // hides never counts as covering another. isVisibleTo does not depend on whether the window
  // itself is on screen.
  QList<QWidget*> shown;
  for (QWidget* w : widgets)
    if (w->isVisibleTo(window)) shown << w;
  // Checks each unordered pair once, because j starts after i. geometry() is relative to each
  // widget's parent, so the comparison holds for boxes laid out in the same parent.
  for (int i = 0; i < shown.size(); ++i)
    for (int j = i + 1; j < shown.size(); ++j)
      EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
          << name << ": " << shown[i]->objectName().toStdString() << " covers " << shown[j]->objectName().toStdString();
}

void save(QWidget* window, const QString& name) { vmtest::SaveLook(window, name); }

class SearchDialogsLook : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp.ok()) << temp.error().toStdString();
    vmtest::InstallDatabase(temp.db());
    // Inserts the single CLIENTINFO row before the data module scope is created on the same
    // database.
    temp.db().execute(
        QStringLiteral("INSERT INTO CLIENTINFO(ClientID, ClientName, InputDate, RangeEdit) "
                       "VALUES('x', 'x', '2021-03-05 10:00:00', 0)"));
    dm = std::make_unique<vmtest::DataModuleScope>(temp.db());
  }
  vmtest::TempDatabase temp{DbEngine::SQLite};
  std::unique_ptr<vmtest::DataModuleScope> dm;
  // Pins the test clock to a fixed date, so anything the dialogs derive from today is the same on
  // every run.
  vmtest::TestClock clock{QDate(2026, 12, 13)};
  vmtest::FakeMainWindowServices services;
  MessageBoxHook boxes;
};

TEST_F(SearchDialogsLook, SortDialog) {
  auto* d = new CustomSortDialog(services);
  d->show();
  // Ticking the third key enables its direction box, and index 1 is the second direction. The
  // saved picture therefore shows a key that is both enabled and changed.
  QTest::mouseClick(d->CheckBox3, Qt::LeftButton);
  d->cbb3->setCurrentIndex(1);
  expectNothingCut(d, "sort");
  save(d, QStringLiteral("sort-order"));
  // The dialog has no parent, so the test frees it itself.
  delete d;
}

TEST_F(SearchDialogsLook, SearchDialogInEveryMode) {
  auto* d = new AdvancedSearchDialog(services);
  d->show();
  // These boxes share one row. Which of them are shown depends on the chosen mode, so the overlap
  // check runs again for each mode.
  const QList<QWidget*> row = {d->cxLbS, d->cxLbE, d->cxDESDay, d->cxDEEDay, d->cxCboxYear, d->cxCboxMonth};
  const std::pair<QRadioButton*, const char*> modes[] = {{d->cxRBtnAll, "all"},
                                                         {d->cxRBtnDay, "day"},
                                                         {d->cxRtnMonth, "month"},
                                                         {d->cxRBtnYear, "year"},
                                                         {d->cxRBtnDate, "period"}};
  // Modes are clicked in turn on one dialog without reopening it, so each mode starts from
  // whatever the previous mode left.
  for (const auto& [button, name] : modes) {
    QTest::mouseClick(button, Qt::LeftButton);
    // Month mode gets the first year and the fifth month (index 4), and year mode gets the first
    // year. Each saved picture therefore has fixed values.
    if (button == d->cxRtnMonth) {
      d->cxCboxYear->setCurrentIndex(0);
      d->cxCboxMonth->setCurrentIndex(4);
    }
    if (button == d->cxRBtnYear) d->cxCboxYear->setCurrentIndex(0);
    expectNothingCut(d, name);
    expectNoOverlap(d, row, name);
    // Names the picture search-<mode>, for example search-day.
    save(d, QStringLiteral("search-%1").arg(QLatin1String(name)));
  }
  delete d;
}

}  // namespace
