#pragma once
// A temporary program folder for one test: ProgramFolder() and AppFolder
// point at it while it lives, and the shipped data subfolders can be copied
// in. Files (Config.ini, dbset.ini, …) are written with write().

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace vmtest {

class TempProgramFolder {
 public:
  // `dataFolders`: subfolders of the shipped program folder to copy
  // ("dat", "Cards", …), taken from VM_PROGRAM_DIR.
  explicit TempProgramFolder(const QStringList& dataFolders = {});
  ~TempProgramFolder();
  TempProgramFolder(const TempProgramFolder&) = delete;
  TempProgramFolder& operator=(const TempProgramFolder&) = delete;

  // The folder, ending in '/'.
  QString path() const;
  QString filePath(const QString& relative) const;
  // Writes `bytes` to a file of the folder, making its subfolders.
  void write(const QString& relative, const QByteArray& bytes) const;

 private:
  QTemporaryDir m_dir;
  QString m_previousAppFolder;
};

}  // namespace vmtest
