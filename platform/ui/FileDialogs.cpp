#include "platform/ui/FileDialogs.h"

#include "platform/database/LiveDatabaseFiles.h"
#include "platform/files/ProgramFiles.h"
#include "platform/ui/MessageBox.h"

#include <QAbstractButton>
#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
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
    // Added before the dialog asks about replacing: what it asked about is
    // what is written.
    dialog.setDefaultSuffix(record.defaultSuffix);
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

// Why a chosen file may not be handed on: a live database file is nothing
// a dialog of the program may hand on to be read or written, and a user's
// document is not saved over one of the program's own files.
QString refusal(const QString& path, bool save, SaveTarget target) {
  if (save && target == SaveTarget::UserDocument) return UserFileTargetRefusal(path);
  return IsLiveDatabaseFile(path) ? LiveDatabaseFileMessage(path) : QString();
}

bool refused(QWidget* parent, const QString& why) {
  if (why.isEmpty()) return false;
  ShowMessageBox(why, QStringLiteral("提示"), QMessageBox::Warning, QMessageBox::Ok, parent);
  return true;
}

// Every answer, the hook's included, is checked.
QString choose(QWidget* parent, const FileDialogRecord& record, bool confirmOverwrite, SaveTarget target) {
  QString path = g_hook ? g_hook->take(record) : runDialog(parent, record, confirmOverwrite);
  // A name without a suffix gets the default one, as the dialog gives it.
  if (g_hook && !path.isEmpty() && !record.defaultSuffix.isEmpty() && QFileInfo(path).suffix().isEmpty())
    path += QLatin1Char('.') + record.defaultSuffix;
  if (path.isEmpty() || refused(parent, refusal(path, record.save, target))) return {};
  g_lastFolder = QFileInfo(path).absolutePath();
  return path;
}

// Qt's print dialog with its output file as a save dialog of the program
// chooses it, and refused before the dialog closes when it may not be
// written.
class PrintDialog : public QPrintDialog {
 public:
  PrintDialog(QPrinter* printer, QWidget* parent) : QPrintDialog(printer, parent) {
    auto* name = findChild<QLineEdit*>(QStringLiteral("filename"));
    auto* browse = findChild<QAbstractButton*>(QStringLiteral("fileBrowser"));
    if (!name || !browse) return;  // another layout: Qt's own choice stays
    // The completer lists every folder typed, with a model of its own.
    const QPointer<QCompleter> completer = name->completer();
    name->setCompleter(nullptr);
    delete completer.data();
    for (auto* model : name->findChildren<QFileSystemModel*>()) delete model;
    QObject::disconnect(browse, &QAbstractButton::clicked, nullptr, nullptr);
    connect(browse, &QAbstractButton::clicked, this, [this, name] {
      const QString chosen =
          ChooseSaveFileName(this, QStringLiteral("打印到文件"), name->text(), QStringLiteral("PDF 文件 (*.pdf)"),
                             SaveDialogOption::DontConfirmOverwrite);
      if (!chosen.isEmpty()) name->setText(QDir::toNativeSeparators(chosen));
    });
  }

  void done(int result) override {
    if (result == Accepted && printer()->outputFormat() == QPrinter::PdfFormat) {
      const QString file = printer()->outputFileName();
      if (!file.isEmpty() && refused(this, refusal(file, true, SaveTarget::UserDocument))) return;
    }
    QPrintDialog::done(result);
  }
};

}  // namespace

QString ChooseOpenFileName(QWidget* parent, const QString& title, const QString& filter) {
  return choose(parent, {false, title, QString(), filter, QString()}, true, SaveTarget::UserDocument);
}

QString ChooseSaveFileName(QWidget* parent, const QString& title, const QString& fileName, const QString& filter,
                           SaveDialogOption option, SaveTarget target, const QString& defaultSuffix) {
  return choose(parent, {true, title, fileName, filter, defaultSuffix}, option == SaveDialogOption::ConfirmOverwrite,
                target);
}

bool RunPrintDialog(QPrinter* printer, QWidget* parent, int minPage, int maxPage) {
  PrintDialog dialog(printer, parent);
  dialog.setMinMax(minPage, maxPage);
  return dialog.exec() == QDialog::Accepted;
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
