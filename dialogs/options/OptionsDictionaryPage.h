#pragma once
// The options dialog's dictionary page ("tsBoxList"): the dictionary editor
// embedded, made the first time the page shows and kept while the dialog
// lives.

#include <QPointer>
#include <QWidget>

namespace vm {

class Database;
class DictionaryDialog;

class OptionsDictionaryPage : public QWidget {
  Q_OBJECT
 public:
  explicit OptionsDictionaryPage(Database& conn, QWidget* parent = nullptr);

  // Makes the editor, or refills its tree: captions may have been renamed
  // meanwhile.
  void showEditor();

  QWidget* pnlDict = nullptr;
  QPointer<DictionaryDialog> FDictEditor;

 private:
  Database& m_conn;
};

}  // namespace vm
