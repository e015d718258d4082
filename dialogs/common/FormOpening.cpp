/*
 * Keeps one window factory per class name and opens windows through it in three ways: a top-level
 * window reused by class and caption, a modal window freed when its loop ends, or a borderless
 * form inside a page of a stacked widget. Lookups of open windows and pages accept subclasses
 * through QMetaObject::inherits, while factories are keyed by the exact class name. Pages remember
 * their form in a dynamic property holding a QPointer, so FormOfPage gives null once the form is
 * gone.
 */
#include "dialogs/common/FormOpening.h"

#include <QApplication>
#include <QDialog>
#include <QHash>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vm {

namespace {

const char kPageFormProperty[] = "vm_pageForm";

QHash<QByteArray, FormFactory>& factories() {
  // A function-local static is built on first use, so registering from other static initialisers
  // does not depend on their order.
  static QHash<QByteArray, FormFactory> table;
  return table;
}

// A null object is never of the class, so a page without a form is passed over.
bool isOfClass(const QObject* object, const QMetaObject& formClass) {
  return object && object->metaObject()->inherits(&formClass);
}

// A dialog made without an owner still stacks above the window it was
// opened from and is centred on it, as its users expect.
void keepAboveActiveWindow(QWidget* form) {
  auto* dialog = qobject_cast<QDialog*>(form);
  QWidget* active = QApplication::activeWindow();
  // Only an ownerless dialog gets a parent, and only when another window is active.
  if (!dialog || dialog->parentWidget() || !active || active == dialog) return;
  // setParent resets the window flags; passing the dialog's own flags keeps it a top-level window
  // rather than a child embedded in the active one.
  dialog->setParent(active, dialog->windowFlags());
}

QWidget* openFormOfClass(const QMetaObject& formClass, const QString& caption) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!isOfClass(w, formClass)) continue;
    // An empty caption matches any window of the class; the first match in topLevelWidgets() order
    // wins.
    if (!caption.isEmpty() && w->windowTitle() != caption) continue;
    return w;
  }
  return nullptr;
}

}  // namespace

FormFactory RegisterFormClass(const QMetaObject& formClass, FormFactory factory) {
  const QByteArray key(formClass.className());
  // value() gives an empty function when the class has no factory.
  FormFactory previous = factories().value(key);
  // Registering an empty factory removes the class.
  if (factory)
    factories().insert(key, std::move(factory));
  else
    factories().remove(key);
  return previous;
}

QWidget* CreateForm(const QMetaObject& formClass, QWidget* owner) {
  const auto it = factories().constFind(QByteArray(formClass.className()));
  if (it == factories().constEnd() || !*it) return nullptr;
  return (*it)(owner);
}

QPointer<QWidget> ShowFormOfClass(const QMetaObject& formClass, bool modal, const QString& caption) {
  QPointer<QWidget> form = openFormOfClass(formClass, caption);
  // Only a window made here is shown modally; an open one is just brought forward.
  const bool created = form.isNull();
  if (created) {
    form = CreateForm(formClass, nullptr);
    if (!form) return form;
    keepAboveActiveWindow(form);
    if (!caption.isEmpty()) form->setWindowTitle(caption);
  }
  // Clears only the minimised bit, so a maximised window stays maximised.
  if (form->windowState() & Qt::WindowMinimized) form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
  auto* dialog = qobject_cast<QDialog*>(form.data());
  if (created && modal && dialog) {
    // exec() may free a window that deletes itself on close; the QPointer then comes back null.
    dialog->exec();
    return form;
  }
  form->show();
  form->raise();
  form->activateWindow();
  return form;
}

int ShowModalForm(const QMetaObject& formClass, QPointer<QWidget>& ref) {
  // Frees the window and clears the reference however the modal loop ends.
  struct Release {
    QPointer<QWidget>& ref;
    ~Release() {
      // When the window freed itself during exec() the QPointer is already null and deleting null
      // does nothing, so it is never freed twice.
      delete ref.data();
      ref = nullptr;
    }
  } release{ref};
  ref = CreateForm(formClass, nullptr);
  auto* dialog = qobject_cast<QDialog*>(ref.data());
  if (!dialog) return QDialog::Rejected;
  keepAboveActiveWindow(dialog);
  return dialog->exec();
}

QWidget* FormOfPage(QWidget* page) {
  return page ? page->property(kPageFormProperty).value<QPointer<QWidget>>().data() : nullptr;
}

bool FindFormPage(QStackedWidget* pages, const QMetaObject& formClass) {
  bool found = false;
  // Each matching page becomes current in turn from the last down, so the lowest matching index
  // ends current: with pages 2 and 4 matching, 4 then 2.
  for (int i = pages->count() - 1; i >= 1; --i) {
    if (!isOfClass(FormOfPage(pages->widget(i)), formClass)) continue;
    pages->setCurrentIndex(i);
    found = true;
  }
  return found;
}

QWidget* ShowFormInPage(QStackedWidget* pages, const QMetaObject& formClass, const QString& caption) {
  // FindFormPage left the matching page current.
  if (FindFormPage(pages, formClass)) return FormOfPage(pages->currentWidget());
  auto* page = new QWidget(pages);
  page->setWindowTitle(caption);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  QWidget* form = CreateForm(formClass, page);
  if (!form) {
    // Deleting the page also frees the layout made on it.
    delete page;
    return nullptr;
  }
  form->hide();
  form->setParent(page, Qt::Widget);  // borderless, inside the page
  // The page outlives a close of its form: the form stays until the main
  // window goes.
  form->setAttribute(Qt::WA_DeleteOnClose, false);
  layout->addWidget(form);
  // A QPointer, so FormOfPage gives null rather than a dangling pointer once the form is freed.
  page->setProperty(kPageFormProperty, QVariant::fromValue(QPointer<QWidget>(form)));
  pages->addWidget(page);
  pages->setCurrentWidget(page);
  form->show();
  return form;
}

}  // namespace vm
