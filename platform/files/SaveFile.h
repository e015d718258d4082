#pragma once
// Replacing a whole file so that it is either the new content or, after any
// failure, still the old one: the bytes go to a new file beside the target,
// are flushed and synced, and only then is the new file renamed over the
// old. An existing file's permissions carry over; a new file gets the
// default ones. Reasons are given in Chinese ("磁盘空间不足", ...).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace vm {

// Writes `data` to a new file beside `fileName` and puts it in place only
// once every byte is on the disk. False with *error ("<file>: <reason>")
// when anything failed (a full disk, a missing folder, …); the old file then
// stays as it was.
bool SaveWholeFile(const QString& fileName, const QByteArray& data, QString* error);

// The reason a system call failed with `errnum`, in Chinese.
QString FileErrorText(int errnum);

// The streaming form, for a file too large to hold in memory or written by a
// library that wants a file name: open(), write() as often as needed (or let
// the library write temporaryPath()), then commit(). Destroyed or cancelled
// without a commit, the new file is removed and the old one stays.
class WholeFileWriter {
 public:
  explicit WholeFileWriter(const QString& fileName);
  ~WholeFileWriter();
  WholeFileWriter(const WholeFileWriter&) = delete;
  WholeFileWriter& operator=(const WholeFileWriter&) = delete;

  // Creates the new file beside the target. False with errorString().
  bool open();
  bool isOpen() const { return m_fd >= 0; }
  // Appends bytes; false with errorString() once anything failed.
  bool write(QByteArrayView bytes);
  // The new file, for a writer that opens it by name and writes it whole.
  QString temporaryPath() const { return m_tempPath; }
  // Syncs the new file and renames it over the target. False with
  // errorString(); the old file then stays.
  bool commit();
  // Drops the new file; the old one stays.
  void cancel();

  QString fileName() const { return m_fileName; }
  // "<file>: <reason>" of the first failure.
  QString errorString() const { return m_error; }

 private:
  bool fail(int errnum);

  QString m_fileName;  // the target as given
  QString m_target;    // the target with links followed
  QString m_tempPath;
  int m_fd = -1;
  QString m_error;
};

}  // namespace vm
