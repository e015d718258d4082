#pragma once
// The ways the main window opens its windows. Forms are made through one
// factory per window class (keyed by the class's QMetaObject), so tests can
// put a fake in a real window's place. Openers hold QPointers: a window that
// frees itself on close leaves them null instead of dangling.

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QStackedWidget;

namespace vm {

using FormFactory = std::function<QWidget*(QWidget* owner)>;

// Sets the factory of a window class and returns the one it replaces (empty
// when there was none), so a test can put it back.
FormFactory RegisterFormClass(const QMetaObject& formClass, FormFactory factory);
template <class Form>
FormFactory RegisterFormClass() {
  return RegisterFormClass(Form::staticMetaObject, [](QWidget* owner) -> QWidget* { return new Form(owner); });
}
// A new window of the class through its factory; null when none is set.
QWidget* CreateForm(const QMetaObject& formClass, QWidget* owner = nullptr);

// An open top-level window of the class (with `caption` when given) is
// brought up (a minimised one restored) and shown non-modally; otherwise a
// new one is made, given the caption, and shown modally when `modal`, else
// non-modally. Returns the window (null when it is already gone again, as a
// modal one that freed itself).
QPointer<QWidget> ShowFormOfClass(const QMetaObject& formClass, bool modal, const QString& caption = QString());

// Makes a window of the class into `ref`, shows it modally, frees it and
// clears `ref`, also when an exception passes. Returns the modal result
// (QDialog::Rejected when no window could be made).
int ShowModalForm(const QMetaObject& formClass, QPointer<QWidget>& ref);

// Pages of `pages` from the last down to the second (the first holds the
// main work area) whose form is of the class become current in turn; true
// when one was found.
bool FindFormPage(QStackedWidget* pages, const QMetaObject& formClass);
// Shows a form of the class as a page of `pages`: an existing page is made
// current; otherwise a page titled `caption` is added holding a new
// borderless form that fills it. The page lives as long as `pages`.
// Returns the page's form.
QWidget* ShowFormInPage(QStackedWidget* pages, const QMetaObject& formClass, const QString& caption);
// The form a page of `pages` holds (null for the first page).
QWidget* FormOfPage(QWidget* page);

}  // namespace vm
