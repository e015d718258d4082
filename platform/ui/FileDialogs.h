#pragma once
// The open and save file dialogs of the program, through one replaceable
// provider so tests answer them headless (FileDialogHook), as the message
// box hook answers prompts. Every file dialog of the program comes from
// here: the dialogs start in the folder last used (else the user's
// documents), never in the program folder, show icons by the files' names
// without opening them, and refuse the database files the program has open.

#include <QList>
#include <QString>
#include <QStringList>

class QPrinter;
class QWidget;

namespace vm {

enum class SaveDialogOption { ConfirmOverwrite, DontConfirmOverwrite };

// What a saved file is: a user's document (an export, a print, an
// attachment or photo saved) may not be one of the program's own files
// (ProgramFiles.h); a window that edits those (card layouts) says so.
enum class SaveTarget { UserDocument, ProgramFile };

// The chosen file, or an empty text when the user cancelled.
QString ChooseOpenFileName(QWidget* parent, const QString& title, const QString& filter = QString());
// `fileName` is proposed (a bare name goes in the start folder); `filter` in
// Qt's form ("*.docx;;*.*").
// `defaultSuffix` ("xls", without the dot) is added to a name typed
// without any suffix before the dialog asks about replacing a file, so
// the file the user confirmed is the file written.
QString ChooseSaveFileName(QWidget* parent, const QString& title, const QString& fileName,
                           const QString& filter = QString(),
                           SaveDialogOption option = SaveDialogOption::ConfirmOverwrite,
                           SaveTarget target = SaveTarget::UserDocument, const QString& defaultSuffix = QString());

// Qt's print dialog for `printer` with pages minPage..maxPage. Its output
// file is chosen through the save dialog above (no completer reading the
// folders typed), and a file the user saves there is refused as above
// before the dialog closes. True when the user chose to print.
bool RunPrintDialog(QPrinter* printer, QWidget* parent, int minPage, int maxPage);

// The folder the next dialog starts in (empty: the user's documents).
QString LastFileDialogFolder();
void SetLastFileDialogFolder(const QString& folder);

struct FileDialogRecord {
  bool save = false;
  QString title;
  QString fileName;  // the proposed name (save dialogs)
  QString filter;
  QString defaultSuffix;  // added to a chosen name without a suffix, as the dialog does
};

// Test hook: while installed, dialogs are recorded and answered with the
// queued names in order (an empty name, or none queued, is a cancel); an
// answer is taken as the dialog takes what is typed (its default suffix).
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
