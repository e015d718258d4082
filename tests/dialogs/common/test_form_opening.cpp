// How windows are opened and freed: the base form's close sequence and
// free-on-close, reuse of an open window, modal windows freed by their
// opener (also when an exception passes), and windows shown as pages.
#include "dialogs/common/BaseForm.h"
#include "dialogs/common/FormOpening.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vm;

namespace {

// What happened to the windows of one test.
struct Journal {
  QStringList events;
  int made = 0;
};
Journal* journal = nullptr;

void processDeferredDeletes() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

}  // namespace

class SampleForm : public BaseForm {
  Q_OBJECT
 public:
  explicit SampleForm(QWidget* parent = nullptr) : BaseForm(parent) {
    Box = new QLineEdit(this);
    if (journal) ++journal->made;
  }
  ~SampleForm() override {
    if (journal) journal->events << QStringLiteral("destroyed");
  }
  QLineEdit* Box;
  bool allowClose = true;

 protected:
  void FormShow() override {
    BaseForm::FormShow();
    if (journal) journal->events << QStringLiteral("show");
  }
  bool FormCloseQuery() override {
    BaseForm::FormCloseQuery();
    if (journal) journal->events << QStringLiteral("closeQuery");
    return allowClose;
  }
  void FormClose(CloseAction& action) override {
    BaseForm::FormClose(action);
    if (journal) journal->events << QStringLiteral("close");
  }
  void FormDestroy() override {
    BaseForm::FormDestroy();
    if (journal) journal->events << QStringLiteral("destroy");
  }
};

class OtherForm : public QDialog {
  Q_OBJECT
 public:
  explicit OtherForm(QWidget* parent = nullptr) : QDialog(parent) {
    if (journal) ++journal->made;
  }
};

class FormOpeningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    journal = &m_journal;
    m_savedSample = RegisterFormClass<SampleForm>();
    m_savedOther = RegisterFormClass<OtherForm>();
  }
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<SampleForm*>(w) || qobject_cast<OtherForm*>(w)) delete w;
    RegisterFormClass(SampleForm::staticMetaObject, m_savedSample);
    RegisterFormClass(OtherForm::staticMetaObject, m_savedOther);
    journal = nullptr;
  }
  // Runs `step` once the next modal loop is running.
  static void whenModal(std::function<void()> step) { QTimer::singleShot(0, std::move(step)); }
  static SampleForm* activeSample() { return qobject_cast<SampleForm*>(QApplication::activeModalWidget()); }

  Journal m_journal;

 private:
  FormFactory m_savedSample, m_savedOther;
};

TEST_F(FormOpeningTest, BaseFormLooksAsTheProgramsSmallWindowsDo) {
  SampleForm form;
  EXPECT_EQ(form.palette().color(QPalette::Window), QColor(0xF0, 0xF0, 0xF0));
  EXPECT_EQ(form.font().family(), QStringLiteral("Tahoma"));
  EXPECT_TRUE(form.testAttribute(Qt::WA_DeleteOnClose));
}

TEST_F(FormOpeningTest, ModalBaseFormIsReadByItsOpenerAfterExecAndFreedOnce) {
  QPointer<SampleForm> form = new SampleForm;
  whenModal([] {
    activeSample()->Box->setText(QStringLiteral("typed"));
    activeSample()->accept();
  });
  EXPECT_EQ(form->exec(), QDialog::Accepted);
  // The opener still reads the boxes after the modal loop has ended.
  ASSERT_FALSE(form.isNull());
  EXPECT_EQ(form->Box->text(), QStringLiteral("typed"));
  delete form.data();  // the opener frees it; the pending release is dropped
  processDeferredDeletes();
  EXPECT_EQ(m_journal.events, QStringList({"show", "closeQuery", "close", "destroy", "destroyed"}));
}

TEST_F(FormOpeningTest, ModalBaseFormLeftByItsOpenerFreesItself) {
  QPointer<SampleForm> form = new SampleForm;
  whenModal([] { activeSample()->close(); });
  EXPECT_EQ(form->exec(), QDialog::Rejected);
  processDeferredDeletes();
  EXPECT_TRUE(form.isNull());
  EXPECT_EQ(m_journal.events.count(QStringLiteral("destroyed")), 1);
}

TEST_F(FormOpeningTest, RefusedCloseKeepsTheWindowOpen) {
  QPointer<SampleForm> form = new SampleForm;
  form->allowClose = false;
  form->show();
  EXPECT_FALSE(form->close());
  processDeferredDeletes();
  ASSERT_FALSE(form.isNull());
  EXPECT_TRUE(form->isVisible());
  form->allowClose = true;
  EXPECT_TRUE(form->close());
  processDeferredDeletes();
  EXPECT_TRUE(form.isNull());
}

TEST_F(FormOpeningTest, ShowFormOfClassReusesAnOpenWindowAndNeverShowsItModalTwice) {
  // Not open: made and shown non-modally.
  QPointer<QWidget> first = ShowFormOfClass(SampleForm::staticMetaObject, false);
  ASSERT_FALSE(first.isNull());
  EXPECT_TRUE(first->isVisible());
  EXPECT_FALSE(first->isModal());
  // Open and minimised: the same window, restored, shown non-modally even
  // when asked for a modal one.
  first->setWindowState(Qt::WindowMinimized);
  QPointer<QWidget> again = ShowFormOfClass(SampleForm::staticMetaObject, true);
  EXPECT_EQ(again.data(), first.data());
  EXPECT_FALSE(again->windowState() & Qt::WindowMinimized);
  EXPECT_EQ(m_journal.made, 1);
  // A caption that no open window has makes a second one.
  QPointer<QWidget> titled = ShowFormOfClass(SampleForm::staticMetaObject, false, QStringLiteral("第二个"));
  EXPECT_NE(titled.data(), first.data());
  EXPECT_EQ(titled->windowTitle(), QStringLiteral("第二个"));
  EXPECT_EQ(m_journal.made, 2);
}

TEST_F(FormOpeningTest, ShowFormOfClassShowsANewWindowModallyWhenAsked) {
  bool wasModal = false;
  whenModal([&wasModal] {
    wasModal = activeSample() != nullptr;
    if (activeSample()) activeSample()->accept();
  });
  ShowFormOfClass(SampleForm::staticMetaObject, true);
  EXPECT_TRUE(wasModal);
  processDeferredDeletes();
  EXPECT_EQ(m_journal.events.count(QStringLiteral("destroyed")), 1);
}

TEST_F(FormOpeningTest, ShowModalFormFreesTheWindowAndClearsTheReference) {
  QPointer<QWidget> ref;
  whenModal([] { qobject_cast<QDialog*>(QApplication::activeModalWidget())->accept(); });
  EXPECT_EQ(ShowModalForm(OtherForm::staticMetaObject, ref), QDialog::Accepted);
  EXPECT_TRUE(ref.isNull());
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<OtherForm*>(w), nullptr);
  EXPECT_EQ(m_journal.made, 1);
}

TEST_F(FormOpeningTest, ShowModalFormFreesTheWindowWhenAnExceptionPasses) {
  // A factory that makes the window and then fails: the window made so far
  // is still freed and the reference cleared.
  QPointer<QWidget> made;
  const FormFactory saved = RegisterFormClass(OtherForm::staticMetaObject, [&made](QWidget*) -> QWidget* {
    made = new OtherForm;
    throw std::runtime_error("factory failed");
  });
  QPointer<QWidget> ref = new QWidget;  // a stale reference is replaced
  QPointer<QWidget> stale = ref;
  EXPECT_THROW(ShowModalForm(OtherForm::staticMetaObject, ref), std::runtime_error);
  EXPECT_TRUE(ref.isNull());
  EXPECT_TRUE(stale.isNull());
  delete made.data();  // the factory's own leak, not the opener's
  RegisterFormClass(OtherForm::staticMetaObject, saved);
}

TEST_F(FormOpeningTest, ShowModalFormWithoutAFactoryOpensNothing) {
  const FormFactory saved = RegisterFormClass(OtherForm::staticMetaObject, {});
  QPointer<QWidget> ref;
  EXPECT_EQ(ShowModalForm(OtherForm::staticMetaObject, ref), QDialog::Rejected);
  EXPECT_TRUE(ref.isNull());
  RegisterFormClass(OtherForm::staticMetaObject, saved);
}

TEST_F(FormOpeningTest, ShowFormInPageMakesOnePageAndReusesIt) {
  QStackedWidget pages;
  auto* work = new QWidget;
  pages.addWidget(work);
  QWidget* form = ShowFormInPage(&pages, SampleForm::staticMetaObject, QStringLiteral("短信群发"));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(pages.count(), 2);
  EXPECT_EQ(pages.currentIndex(), 1);
  EXPECT_EQ(pages.currentWidget()->windowTitle(), QStringLiteral("短信群发"));
  EXPECT_FALSE(form->isWindow());  // borderless, inside its page
  pages.setCurrentIndex(0);
  EXPECT_EQ(ShowFormInPage(&pages, SampleForm::staticMetaObject, QStringLiteral("短信群发")), form);
  EXPECT_EQ(pages.count(), 2);
  EXPECT_EQ(pages.currentIndex(), 1);
  EXPECT_EQ(m_journal.made, 1);
  // The first page is never taken for a form's page.
  EXPECT_FALSE(FindFormPage(&pages, OtherForm::staticMetaObject));
  EXPECT_EQ(FormOfPage(work), nullptr);
}

#include "test_form_opening.moc"
