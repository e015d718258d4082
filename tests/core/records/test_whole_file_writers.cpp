// Every writer of a file the user keeps replaces it whole: on a disk that
// fills up (a file-size limit in this process; a full tmpfs in a child
// process that mounts one) each one reports the failure in Chinese, keeps the
// old file byte for byte and leaves no temporary file beside it.
#include "core/app/TempFiles.h"
#include "core/fields/CardLayout.h"
#include "core/records/AttachmentFiles.h"
#include "platform/files/IniFile.h"
#include "platform/files/SaveFile.h"
#include "platform/files/SpreadsheetWriter.h"
#include "platform/report/ReportPainter.h"
#include "platform/report/ReportTemplateFormat.h"
#include "tests/support/FailingSystemCalls.h"
#include "tests/support/FailingWrites.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

using namespace vm;

namespace {

// Gives "<missing>" when the file cannot be opened, so a vanished file never compares equal to any
// expected content, including empty content.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// True only when the open, the full write and the flush all succeed; the tests use it to put the
// old content in place before each writer runs.
bool WriteAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

// A writer: writes its kind of file to `path`; false with *error.
struct WriterCase {
  // Label used in failure messages and in the child's report lines.
  const char* name;
  // Bare file name, joined to each test's own folder; the names are all distinct, so one folder
  // can hold a file per writer.
  const char* file;
  // Returns true on success; on failure returns false and fills *error with the writer's reason.
  std::function<bool(const QString& path, QString* error)> write;
};

// 256 * 1024 = 262144 bytes, far above the 64 passed to FailingWrites and as large as the whole
// 256k tmpfs, so it cannot fit in either.
QByteArray BigText() { return QByteArray(256 * 1024, 'x'); }

// Built once; each lambda fits one writer's own way of reporting (a bool with errorString, a
// thrown SystemError, an error out-parameter) to the WriterCase signature.
const std::vector<WriterCase>& Writers() {
  static const std::vector<WriterCase> cases = {
      {"SaveWholeFile", "settings.ini",
       [](const QString& path, QString* error) { return SaveWholeFile(path, BigText(), error); }},
      {"WholeFileWriter", "stream.bin",
       [](const QString& path, QString* error) {
         WholeFileWriter w(path);
         bool ok = w.open();
         // `ok` stops the loop at the first failed write and keeps commit from running after it;
         // 16 chunks make 4 MiB in all.
         for (int i = 0; ok && i < 16; ++i) ok = w.write(BigText());
         ok = ok && w.commit();
         if (!ok) *error = w.errorString();
         return ok;
       }},
      {"workbook", "export.xlsx",
       [](const QString& path, QString* error) {
         SpreadsheetWriter w;
         bool ok = w.open(path);
         // 2000 rows, each with a name, 100 letters and a number, so the workbook grows well past
         // the limits used below.
         for (int i = 0; ok && i < 2000; ++i)
           ok = w.writeRow({QStringLiteral("张三%1").arg(i), QString(100, QLatin1Char('y')), i});
         ok = ok && w.close();
         if (!ok) *error = w.errorString();
         return ok;
       }},
      {"attachment saved out", "attachment.doc",
       [](const QString& path, QString* error) {
         // WriteWholeFile reports failure only by throwing SystemError, whose message becomes the
         // reason.
         try {
           WriteWholeFile(path, BigText());
           return true;
         } catch (const SystemError& e) {
           *error = e.message();
           return false;
         }
       }},
      {"report template", "report.fr3",
       [](const QString& path, QString* error) {
         // An empty template with an empty catalog is all this case writes.
         report::ReportTemplateFormat format(report::FieldCatalog{});
         report::ReportTemplate t;
         const bool ok = format.write(path, t);
         if (!ok) *error = format.errorString();
         return ok;
       }},
      {"report as PDF", "report.pdf",
       [](const QString& path, QString* error) {
         report::ReportPages pages;
         // One empty page of 210 by 297.
         pages.pageSize = QSizeF(210, 297);
         pages.pages.resize(1);
         return report::WriteReportPdf(report::ReportTemplate(), pages, path, error);
       }},
      {"card layout", "card.ini",
       [](const QString& path, QString* error) {
         IniFile ini(path);
         // The loop only fills `ini`; the single updateFile call afterwards is the step whose
         // failure is read back through errorString.
         ini.setWriteThrough(false);
         bool ok = true;
         for (int row = 0; row < kCardItemCount && ok; ++row) {
           CardItem item;
           // 4000 copies of U+5F20 in each of the kCardItemCount items make the file large.
           item.head = QString(4000, QChar(0x5F20));
           ok = WriteCardItem(ini, CardItemSection(row), item);
         }
         ok = ok && ini.updateFile();
         if (!ok) *error = ini.errorString();
         return ok;
       }},
  };
  return cases;
}

QStringList FilesIn(const QString& folder) {
  // Hidden and system entries are listed too, so a dot-named temporary file left behind is still
  // counted; sorting by name keeps the comparisons stable.
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

TEST(WholeFileWriters, EachWritesItsFileOnARoomyDisk) {
  QTemporaryDir dir;
  for (const WriterCase& c : Writers()) {
    const QString path = dir.filePath(QString::fromLatin1(c.file));
    ASSERT_TRUE(WriteAll(path, "old"));
    QString error;
    EXPECT_TRUE(c.write(path, &error)) << c.name << ": " << error.toStdString();
    EXPECT_NE(ReadAll(path), QByteArray("old")) << c.name;
  }
  // One folder is shared by all cases, so the count must equal the number of writers exactly;
  // anything more is a leftover.
  EXPECT_EQ(FilesIn(dir.path()).size(), Writers().size())
      << "no temporary file left: " << FilesIn(dir.path()).join(' ').toStdString();
}

TEST(WholeFileWriters, AFileSizeLimitKeepsTheOldFileAndSaysWhy) {
  for (const WriterCase& c : Writers()) {
    // A fresh folder for each writer, so the leftover check sees only this case's file.
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(c.file));
    const QByteArray old = "the old content, kept";
    ASSERT_TRUE(WriteAll(path, old));
    QString error;
    bool ok = true;
    {
      // The limit holds only inside this block, so ReadAll and FilesIn below run without it; the
      // ASSERT on active() stops the test when the limit cannot be set.
      vmtest::FailingWrites full(64);
      ASSERT_TRUE(full.active());
      ok = c.write(path, &error);
    }
    EXPECT_FALSE(ok) << c.name;
    EXPECT_EQ(ReadAll(path), old) << c.name;
    EXPECT_TRUE(error.contains(QStringLiteral("文件超出系统允许的大小"))) << c.name << ": " << error.toStdString();
    // The reason must be the mapped text for the error, not a text containing "Unknown" in any
    // case.
    EXPECT_FALSE(error.contains(QLatin1String("Unknown"), Qt::CaseInsensitive)) << c.name;
    EXPECT_EQ(FilesIn(dir.path()), QStringList{QString::fromLatin1(c.file)}) << c.name;
  }
}

// The disk refuses one step of the writing: a write (full), the sync of the
// new file (bad sectors) or the rename over the old one (a folder that
// refuses it). Each writer fails, keeps the old file byte for byte, leaves
// no temporary file and says why in Chinese.
TEST(WholeFileWriters, AFailingWriteSyncOrRenameKeepsTheOldFileAndSaysWhy) {
  const struct {
    const char* what;
    vmtest::SystemCall call;
    int errnum;
    const char* reason;
  } failures[] = {
      {"write", vmtest::SystemCall::Write, ENOSPC, "磁盘空间不足"},
      {"fsync", vmtest::SystemCall::Sync, EIO, "磁盘读写错误"},
      {"rename", vmtest::SystemCall::Rename, EACCES, "没有写入权限"},
  };
  for (const auto& f : failures) {
    for (const WriterCase& c : Writers()) {
      SCOPED_TRACE(std::string(f.what) + " fails for " + c.name);
      QTemporaryDir dir;
      const QString path = dir.filePath(QString::fromLatin1(c.file));
      const QByteArray old = "the old content, kept";
      ASSERT_TRUE(WriteAll(path, old));
      QString error;
      bool ok = true;
      int failed = 0;
      {
        // The failure holds only for calls under dir.path(); the count is read before `failing`
        // goes out of scope at the end of the block.
        vmtest::FailingSystemCall failing(f.call, f.errnum, dir.path());
        ok = c.write(path, &error);
        failed = failing.failures();
      }
      // Without this check a writer that never made the call could pass by failing for some other
      // reason.
      EXPECT_GT(failed, 0) << "the writer made no such call";
      EXPECT_FALSE(ok);
      EXPECT_EQ(ReadAll(path), old);
      EXPECT_TRUE(error.contains(QString::fromUtf8(f.reason))) << error.toStdString();
      EXPECT_EQ(FilesIn(dir.path()), QStringList{QString::fromLatin1(c.file)});
    }
  }
}

TEST(WholeFileWriters, AnExistingFileKeepsItsPermissions) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("private.ini"));
  ASSERT_TRUE(WriteAll(path, "old"));
  // The replacement is a new file put in place of the old one, so the 0600 mode has to be carried
  // over to it; checked below.
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
  QString error;
  ASSERT_TRUE(SaveWholeFile(path, "new", &error)) << error.toStdString();
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadAll(path), QByteArray("new"));
}

TEST(WholeFileWriters, ReasonsAreChinese) {
  const struct {
    int errnum;
    const char* text;
  } cases[] = {{ENOSPC, "磁盘空间不足"}, {EDQUOT, "磁盘空间不足"}, {EACCES, "没有写入权限"},
               {EROFS, "只读"},          {ENOENT, "文件夹不存在"}, {EFBIG, "文件超出系统允许的大小"}};
  // Each errno must map to a text containing its phrase; ENOSPC and EDQUOT share one.
  for (const auto& c : cases) EXPECT_TRUE(FileErrorText(c.errnum).contains(QString::fromUtf8(c.text))) << c.errnum;
  QString error;
  // A parent folder that does not exist must be reported with the ENOENT text.
  EXPECT_FALSE(SaveWholeFile(QStringLiteral("/no/such/folder/x.ini"), "x", &error));
  EXPECT_TRUE(error.contains(QStringLiteral("文件夹不存在"))) << error.toStdString();
}

// A real full disk: a child process mounts a small tmpfs in a mount
// namespace of its own, fills it up and runs every writer over an old file
// there. Each line it writes back: the writer, whether the old file stayed,
// and the reason.
TEST(WholeFileWriters, AFullDiskKeepsTheOldFileAndSaysSo) {
  QTemporaryDir dir;
  const QString mountPoint = dir.filePath(QStringLiteral("disk"));
  ASSERT_TRUE(QDir().mkpath(mountPoint));
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeFds[0]);
    QByteArray out;
    const QByteArray point = QFile::encodeName(mountPoint);
    // The private recursive remount of "/" keeps the tmpfs mount inside the child's namespace; the
    // 256k size matches BigText.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", point.constData(), "tmpfs", 0, "size=256k") != 0) {
      // Any failed step yields this single line, which the parent turns into a skip.
      out = "no mount\n";
    } else {
      for (const WriterCase& c : Writers()) {
        const QString path = mountPoint + QLatin1Char('/') + QString::fromLatin1(c.file);
        // The old file goes in first, while there is still room for it.
        WriteAll(path, "old");
        // Fill what is left.
        QFile filler(mountPoint + QStringLiteral("/filler"));
        filler.open(QIODevice::WriteOnly);
        // The loop ends at the first short write or failed flush, leaving the tmpfs full.
        while (filler.write(QByteArray(4096, 'f')) > 0 && filler.flush()) {
        }
        filler.close();
        QString error;
        const bool ok = c.write(path, &error);
        // Five tab-separated fields per writer; newlines in the reason become spaces so each
        // writer takes exactly one line.
        out += QByteArray(c.name) + '\t' + (ok ? "written" : "failed") + '\t' +
               (ReadAll(path) == "old" ? "kept" : "lost") + '\t' + QByteArray::number(FilesIn(mountPoint).size()) +
               '\t' + error.toUtf8().replace('\n', ' ') + '\n';
        // Both files are removed so the next writer starts on an emptied disk.
        QFile::remove(mountPoint + QStringLiteral("/filler"));
        QFile::remove(path);
      }
    }
    (void)!::write(pipeFds[1], out.constData(), out.size());
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  QByteArray report;
  char buffer[4096];
  // read returns 0 only once every write end is closed: the parent closed its own above, and the
  // child's closes when it exits.
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
  ::close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child that crashed or exited nonzero would make the report meaningless.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child died: " << status;
  if (report == "no mount\n") GTEST_SKIP() << "this process may not mount a file system";
  const QList<QByteArray> lines = report.trimmed().split('\n');
  ASSERT_EQ(lines.size(), qsizetype(Writers().size())) << report.toStdString();
  for (const QByteArray& line : lines) {
    const QList<QByteArray> f = line.split('\t');
    ASSERT_EQ(f.size(), 5) << line.toStdString();
    EXPECT_EQ(f[1], "failed") << line.toStdString();
    EXPECT_EQ(f[2], "kept") << line.toStdString();
    // Exactly two files, the old file and the filler: no temporary file may remain on the full
    // disk.
    EXPECT_EQ(f[3], "2") << "only the old file and the filler: " << line.toStdString();
    EXPECT_TRUE(QString::fromUtf8(f[4]).contains(QStringLiteral("磁盘空间不足"))) << line.toStdString();
  }
}

}  // namespace
