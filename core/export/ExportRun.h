#pragma once
// One export run: the records of a selection written, one per step, as a
// workbook, comma-separated text or an e-mail list, so the wizard can show
// progress and honour a stop between records.
//
// The records are read on a connection of their own (ReadConnection): the
// run is stepped between turns of the event loop, and a statement the
// program runs meanwhile on the shared connection must not end the read.
// A read that stops before the end of its rows is a failure.
//
// The text forms are written to a temporary file beside the target and put
// in place by finish(): a stop or a failure never leaves a truncated file,
// and an existing file stays as it was. GBK text counts the cells whose
// characters it could not hold (changedCells), so nothing is lost unsaid.
// The workbook is written by finish() with the rows so far, also after a
// stop. When CLIENTINFO holds no record at all the text forms write an empty
// file (no captions, no line).
//
// Completing or dropping the file (the whole workbook written at the end,
// a text file synced and put in place) may take seconds at many records:
// it runs through RunWaited (platform/database/WaitBeside.h), so beside the
// window's loop where the window installed a runner, on a worker thread that
// touches nothing but the file. The read connection is closed before, on the
// thread that opened it.

#include "core/export/ExportFields.h"
#include "core/export/ExportRecords.h"

#include <QList>
#include <QString>
#include <QStringEncoder>

#include <functional>
#include <memory>

namespace vm {

class Database;
class ReadConnection;
class SpreadsheetWriter;
class WholeFileWriter;

enum class ExportKind { Workbook = 3, CommaText = 4, EmailList = 7 };

struct ExportPlan {
  ExportKind kind = ExportKind::Workbook;
  ExportSelection selection;
  QList<ExportField> fields;  // the chosen fields, in order (not for EmailList)
  QString path;               // the file to write
  // Comma text in UTF-8 with a byte-order mark instead of GBK: every
  // character kept (the import reads both).
  bool utf8 = false;
};

class ExportRun {
 public:
  ExportRun(Database& conn, ExportPlan plan);
  ~ExportRun();
  ExportRun(const ExportRun&) = delete;
  ExportRun& operator=(const ExportRun&) = delete;

  // Opens the file and the records and writes the captions. False with
  // errorString() on failure.
  bool start();
  // Writes the next record. True while records remain and nothing failed.
  bool step();
  // Completes the file (see above). False with errorString() when it could
  // not be written; a text form then leaves no file.
  bool finish();
  // A stop: the text forms write nothing; the workbook is finished with the
  // rows so far. The result is finish()'s for the workbook, else true.
  bool stop();

  int done() const { return m_done; }        // progress: records (or selected IDs) looked at
  int total() const { return m_total; }      // progress maximum
  int written() const { return m_written; }  // records written; addresses for EmailList
  // Cells (captions included) holding a character GBK cannot hold, written
  // with '?' in its place; 0 for UTF-8 and the workbook.
  int changedCells() const { return m_changedCells; }
  bool failed() const { return m_failed; }
  QString errorString() const { return m_error; }
  // The failure as the user is told it: with the records written before it.
  QString failureText() const;
  const ExportPlan& plan() const { return m_plan; }

 private:
  bool fail(const QString& message);
  void closeRecords();
  // The file dropped (a failure, a stop of a text form), beside the window.
  void dropFile();
  static void runFileWork(const std::function<void()>& work);
  bool write(const QByteArray& bytes);
  // `marks`: how many '?' the encoded text holds (GBK uses no '?' inside
  // its two-byte characters, so more than the text has were put in for
  // characters it could not hold).
  bool writeText(QStringView text, qsizetype* marks = nullptr);
  bool writeLine(const QStringList& cells);
  void countChanged(const QStringList& cells);
  bool flushPending();
  static constexpr qsizetype kWriteChunk = 256 * 1024;

  Database& m_conn;
  ExportPlan m_plan;
  std::unique_ptr<ReadConnection> m_reader;  // outlives m_records, which reads on it
  std::unique_ptr<ExportRecords> m_records;
  std::unique_ptr<WholeFileWriter> m_file;
  std::unique_ptr<SpreadsheetWriter> m_book;
  QList<bool> m_remark;      // per field: a note field
  QStringEncoder m_encoder;  // GBK, or UTF-8 (plan.utf8)
  QByteArray m_pending;      // text not yet handed to the file
  QStringList m_cells;
  QList<QByteArrayView> m_bookCells;  // a workbook row's texts in UTF-8
  QList<QByteArray> m_heldCells;      // those of them converted here
  QString m_line;
  bool m_emptyTable = false;
  bool m_more = false;
  bool m_failed = false;
  bool m_finished = false;
  int m_written = 0;
  int m_changedCells = 0;
  int m_done = 0;
  int m_total = 0;
  QString m_error;
};

}  // namespace vm
