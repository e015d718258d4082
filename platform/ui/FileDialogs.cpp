#include "platform/ui/FileDialogs.h"

#include <QFileDialog>

namespace vm {

namespace {
FileDialogHook* g_hook = nullptr;
}

QString ChooseOpenFileName(QWidget* parent, const QString& title, const QString& filter) {
  if (g_hook) return g_hook->take({false, title, QString(), filter});
  return QFileDialog::getOpenFileName(parent, title, QString(), filter);
}

QString ChooseSaveFileName(QWidget* parent, const QString& title, const QString& fileName, const QString& filter) {
  if (g_hook) return g_hook->take({true, title, fileName, filter});
  return QFileDialog::getSaveFileName(parent, title, fileName, filter);
}

FileDialogHook::FileDialogHook() : m_previous(g_hook) { g_hook = this; }
FileDialogHook::~FileDialogHook() { g_hook = m_previous; }
FileDialogHook* FileDialogHook::active() { return g_hook; }

QString FileDialogHook::take(const FileDialogRecord& record) {
  m_records << record;
  return m_answers.isEmpty() ? QString() : m_answers.takeFirst();
}

}  // namespace vm
