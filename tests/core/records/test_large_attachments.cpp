// Large attachments on every engine, in a child process so that a crash
// (SIGBUS from a file changing under a mapping) shows as such: added, opened,
// the opened copy changed (also while it is being read back), written back
// and saved out, several times over; the bytes come back identical and the
// child's peak memory stays within a small multiple of the attachment.
// VOMARK_TEST_ATTACHMENT_MB sets the size (50 by default; 500 for a long run).
#include "core/app/TempFiles.h"
#include "core/database/Schema.h"
#include "core/records/AttachmentFiles.h"
#include "core/records/AttachmentStore.h"
#include "initdb/InstallerSchema.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/TestDatabase.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace vm;
using vmtest::PeakMemory;

namespace {

// Bytes that do not repeat, so a shifted or cut copy cannot compare equal.
QByteArray Noise(qsizetype size, quint32 seed) {
  QByteArray bytes(size, Qt::Uninitialized);
  quint32 x = seed | 1;
  auto* p = reinterpret_cast<quint32*>(bytes.data());
  for (qsizetype i = 0; i < size / 4; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    p[i] = x;
  }
  for (qsizetype i = size / 4 * 4; i < size; ++i) bytes[i] = char(i);
  return bytes;
}

QByteArray Digest(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

bool Replace(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

class LargeAttachmentTest : public vmtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    InstallTables(db());
    UpgradeDatabase(db(), CreateMissingTables(db()));
  }

  // The round trips, run in this (child) process; "" when all went well.
  QString roundTrips(qsizetype size, int rounds) {
    QString error;
    std::unique_ptr<Database> conn = Database::open(temp().settings(), &error);
    if (!conn) return QStringLiteral("no connection: ") + error;
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("合同.bin"));
    try {
      for (int round = 0; round < rounds; ++round) {
        const QByteArray original = Noise(size, 7 + round);
        if (!Replace(source, original)) return QStringLiteral("cannot write the source");
        NewAttachment a;
        a.clientId = QStringLiteral("C1");
        a.title = QStringLiteral("合同%1").arg(round);
        a.exName = QStringLiteral(".bin");
        a.fileSize = AttachmentSizeText(size);
        const int id = InsertAttachment(*conn, a, ReadWholeFile(source));
        const QString copy = WriteOpenedCopy(a.title, a.exName, ReadAttachmentBytes(*conn, id), dir.path());
        if (Digest(ReadWholeFile(copy)) != Digest(original)) return QStringLiteral("the opened copy differs");

        // Another program rewrites the copy, shorter and longer, while it
        // is read back: whatever is read, nothing may crash.
        std::atomic<bool> stop{false};
        std::thread changer([&] {
          const QByteArray shorter = original.left(size / 3);
          for (int i = 0; !stop; ++i) Replace(copy, i % 2 ? shorter : original);
        });
        for (int i = 0; i < 4; ++i) (void)ReadWholeFile(copy);
        stop = true;
        changer.join();

        // The change the user saved, then written back and saved out.
        const QByteArray changed = Noise(size + 4321, 1000 + round);
        if (!Replace(copy, changed)) return QStringLiteral("cannot change the copy");
        {
          const QByteArray back = ReadWholeFile(copy);
          UpdateAttachmentBlob(*conn, id, back, AttachmentSizeText(back.size()));
        }
        if (Digest(ReadAttachmentBytes(*conn, id)) != Digest(changed))
          return QStringLiteral("the written-back bytes differ (round %1)").arg(round);
        const QString saved = dir.filePath(QStringLiteral("saved.bin"));
        WriteWholeFile(saved, ReadAttachmentBytes(*conn, id));
        if (Digest(ReadWholeFile(saved)) != Digest(changed))
          return QStringLiteral("the saved copy differs (round %1)").arg(round);
        QFile::remove(copy);
      }
    } catch (const DbError& e) {
      return e.message();
    } catch (const SystemError& e) {
      return e.message();
    }
    return {};
  }
};

TEST_P(LargeAttachmentTest, RoundTripsByteForByteWithoutACrashInBoundedMemory) {
  const qsizetype megabytes = qEnvironmentVariableIsSet("VOMARK_TEST_ATTACHMENT_MB")
                                  ? qEnvironmentVariableIntValue("VOMARK_TEST_ATTACHMENT_MB")
                                  : 50;
  const qsizetype size = megabytes << 20;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    const qint64 before = PeakMemory();
    const QString error = roundTrips(size, megabytes > 100 ? 1 : 3);
    const QByteArray out = QByteArray::number(before) + ' ' + QByteArray::number(PeakMemory()) + ' ' + error.toUtf8();
    (void)!::write(fds[1], out.constData(), out.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  QByteArray report;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_FALSE(WIFSIGNALED(status)) << "the child died of signal " << WTERMSIG(status);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const QList<QByteArray> parts = report.split(' ');
  ASSERT_GE(parts.size(), 3) << report.toStdString();
  const QByteArray error = report.mid(parts[0].size() + parts[1].size() + 2);
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  const qint64 peak = parts[1].toLongLong();
  std::cout << "peak memory of the round trips: " << (peak >> 20) << " MB for " << megabytes << " MB\n";
  EXPECT_LT(peak, 8 * size + (qint64(64) << 20)) << "peak " << (peak >> 20) << " MB";
}

VM_INSTANTIATE_ENGINE_TEST(LargeAttachmentTest);

}  // namespace
