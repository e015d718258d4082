#include "platform/ui/FileDialogs.h"

#include "platform/LiveDatabaseFiles.h"
#include "platform/ui/MessageBox.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QStyle>
#include <QTemporaryDir>

namespace vm {

namespace {

FileDialogHook* g_hook = nullptr;
// Where the last chosen file was; the next dialog starts there.
QString g_lastFolder;

// Icons and kinds from the file's name alone. Qt's own provider reads the
// first bytes of a file whose name does not settle its kind, which opens and
// closes it: done to the database file or its -wal or -shm, that close drops
// every SQLite lock of the process (see LiveDatabaseFiles.h). The provider is
// asked on the dialog's worker thread, so the icons are made up front.
class NameOnlyIconProvider : public QAbstractFileIconProvider {
 public:
  NameOnlyIconProvider()
      : m_folder(QApplication::style()->standardIcon(QStyle::SP_DirIcon)),
        m_file(QApplication::style()->standardIcon(QStyle::SP_FileIcon)) {}

  QIcon icon(IconType type) const override {
    return type == Folder ? m_folder : type == File ? m_file : QAbstractFileIconProvider::icon(type);
  }
  QIcon icon(const QFileInfo& info) const override { return info.isDir() ? m_folder : m_file; }
  QString type(const QFileInfo& info) const override {
    if (info.isDir()) return QStringLiteral("文件夹");
    const QMimeType mime = m_mimes.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    if (!mime.isDefault() && !mime.comment().isEmpty()) return mime.comment();
    const QString suffix = info.suffix();
    return suffix.isEmpty() ? QStringLiteral("文件") : suffix.toUpper() + QStringLiteral(" 文件");
  }

 private:
  QIcon m_folder, m_file;
  QMimeDatabase m_mimes;
};

bool isFolder(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

// The last folder used, else the user's documents, else the home folder;
// never the working folder, which is the program folder with the database.
QString startFolder() {
  if (isFolder(g_lastFolder)) return g_lastFolder;
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return isFolder(documents) ? documents : QDir::homePath();
}

// A proposed name with a folder keeps it; a bare name is put in the start
// folder.
QString startSelection(const QString& proposed) {
  if (proposed.isEmpty()) return startFolder();
  const QFileInfo info(proposed);
  if (info.isAbsolute()) return proposed;
  return QDir(startFolder()).filePath(proposed);
}

QString runDialog(QWidget* parent, const FileDialogRecord& record, bool confirmOverwrite) {
  NameOnlyIconProvider icons;
  // The dialog lists its first folder while it is being made, before an icon
  // provider can be set: an empty folder of our own is that first folder.
  QTemporaryDir empty;
  QFileDialog dialog(parent, record.title, empty.isValid() ? empty.path() : startFolder(), record.filter);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::DontUseCustomDirectoryIcons);
  dialog.setIconProvider(&icons);
  if (record.save) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!confirmOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  }
  const QString selection = startSelection(record.save ? record.fileName : QString());
  if (isFolder(selection)) {
    dialog.setDirectory(selection);
  } else {
    dialog.setDirectory(QFileInfo(selection).absolutePath());
    dialog.selectFile(QFileInfo(selection).fileName());
  }
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles().value(0);
}

// Every answer, the hook's included, is checked: a live database file is
// nothing a dialog of the program may hand on to be read or written.
QString checkedAnswer(QWidget* parent, const QString& path) {
  if (path.isEmpty()) return {};
  if (IsLiveDatabaseFile(path)) {
    ShowMessageBox(LiveDatabaseFileMessage(path), QStringLiteral("提示"), QMessageBox::Warning, QMessageBox::Ok,
                   parent);
    return {};
  }
  g_lastFolder = QFileInfo(path).absolutePath();
  return path;
}

QString choose(QWidget* parent, const FileDialogRecord& record, bool confirmOverwrite) {
  const QString answer = g_hook ? g_hook->take(record) : runDialog(parent, record, confirmOverwrite);
  return checkedAnswer(parent, answer);
}

}  // namespace

QString ChooseOpenFileName(QWidget* parent, const QString& title, const QString& filter) {
  return choose(parent, {false, title, QString(), filter}, true);
}

QString ChooseSaveFileName(QWidget* parent, const QString& title, const QString& fileName, const QString& filter,
                           SaveDialogOption option) {
  return choose(parent, {true, title, fileName, filter}, option == SaveDialogOption::ConfirmOverwrite);
}

QString LastFileDialogFolder() { return g_lastFolder; }
void SetLastFileDialogFolder(const QString& folder) { g_lastFolder = folder; }

FileDialogHook::FileDialogHook() : m_previous(g_hook) { g_hook = this; }
FileDialogHook::~FileDialogHook() { g_hook = m_previous; }
FileDialogHook* FileDialogHook::active() { return g_hook; }

QString FileDialogHook::take(const FileDialogRecord& record) {
  m_records << record;
  return m_answers.isEmpty() ? QString() : m_answers.takeFirst();
}

}  // namespace vm
