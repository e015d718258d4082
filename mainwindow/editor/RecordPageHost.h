#pragma once
// What the contact and attachment pages of the record editor need from the
// editor around them: whether they are the page shown, the edit mode, the
// customer in the editor and its save. The record editor fills it; tests
// give their own.

#include <QString>
#include <QStringList>

#include <functional>

namespace vm {

struct RecordPageHost {
  std::function<bool()> isActive;            // the page is the editor's current page
  std::function<bool()> editMode;            // "编辑" is checked
  std::function<bool()> clientInserting;     // an unsaved new customer is in the editor
  std::function<void()> saveClient;          // the editor's save command
  std::function<QString()> clientIdText;     // the record number box
  std::function<QString()> clientName;       // the name box
  std::function<QStringList()> selectedIds;  // the customer grid's selected rows
  // The main window's list of opened attachment files, which its close
  // removes (null: none kept).
  QStringList* openedFiles = nullptr;
};

}  // namespace vm
