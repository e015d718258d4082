#include "tests/support/ProgramFolder.h"

#include "core/app/AppState.h"
#include "platform/files/AppPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace vmtest {

namespace {

void copyFolder(const QString& from, const QString& to) {
  QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString source = it.next();
    const QString target = to + QDir(from).relativeFilePath(source);
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::copy(source, target);
  }
}

}  // namespace

TempProgramFolder::TempProgramFolder(const QStringList& dataFolders) : m_previousAppFolder(vm::AppFolder) {
  EXPECT_TRUE(m_dir.isValid());
  const QString shipped = qEnvironmentVariable("VM_PROGRAM_DIR");
  for (const QString& sub : dataFolders) {
    EXPECT_FALSE(shipped.isEmpty()) << "VM_PROGRAM_DIR is not set";
    copyFolder(shipped + QLatin1Char('/') + sub + QLatin1Char('/'), path() + sub + QLatin1Char('/'));
  }
  vm::SetProgramFolderOverride(m_dir.path());
  vm::AppFolder = vm::ProgramFolder();
}

TempProgramFolder::~TempProgramFolder() {
  vm::SetProgramFolderOverride(QString());
  vm::AppFolder = m_previousAppFolder;
}

QString TempProgramFolder::path() const { return m_dir.path() + QLatin1Char('/'); }

QString TempProgramFolder::filePath(const QString& relative) const { return path() + relative; }

void TempProgramFolder::write(const QString& relative, const QByteArray& bytes) const {
  const QString target = filePath(relative);
  QDir().mkpath(QFileInfo(target).absolutePath());
  QFile file(target);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << target.toStdString();
  ASSERT_EQ(file.write(bytes), bytes.size());
}

}  // namespace vmtest
