#pragma once
// The open and save file dialogs of the program, through one replaceable
// provider so tests answer them headless (FileDialogHook), as the message
// box hook answers prompts.

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace vm {

// The chosen file, or an empty text when the user cancelled.
QString ChooseOpenFileName(QWidget* parent, const QString& title, const QString& filter = QString());
// `fileName` is proposed; `filter` in Qt's form ("*.docx;;*.*").
QString ChooseSaveFileName(QWidget* parent, const QString& title, const QString& fileName,
                           const QString& filter = QString());

struct FileDialogRecord {
  bool save = false;
  QString title;
  QString fileName;  // the proposed name (save dialogs)
  QString filter;
};

// Test hook: while installed, dialogs are recorded and answered with the
// queued names in order (an empty name, or none queued, is a cancel).
class FileDialogHook {
 public:
  FileDialogHook();
  ~FileDialogHook();
  FileDialogHook(const FileDialogHook&) = delete;
  FileDialogHook& operator=(const FileDialogHook&) = delete;

  void queueAnswer(const QString& fileName) { m_answers << fileName; }
  const QList<FileDialogRecord>& records() const { return m_records; }

  static FileDialogHook* active();
  QString take(const FileDialogRecord& record);

 private:
  QStringList m_answers;
  QList<FileDialogRecord> m_records;
  FileDialogHook* m_previous = nullptr;
};

}  // namespace vm
