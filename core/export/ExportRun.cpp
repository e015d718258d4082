/*
 * Runs one export from start to end. start() opens the records on a separate read connection and
 * creates the output. step() writes one record per call, and finish() or stop() ends the output.
 * Text formats gather encoded bytes in m_pending for a whole-file writer that commits at the end.
 * The workbook gets rows of UTF-8 cells, taken from the engine's own text where it can. Any
 * failure goes through fail(), which closes the records and drops the output.
 */
#include "core/export/ExportRun.h"

#include "core/export/ExportFormats.h"
#include "platform/database/Database.h"
#include "platform/database/ReadConnection.h"
#include "platform/database/WaitBeside.h"
#include "platform/files/SaveFile.h"
#include "platform/files/SpreadsheetWriter.h"
#include "platform/text/Gbk.h"

namespace vm {

ExportRun::ExportRun(Database& conn, ExportPlan plan)
    : m_conn(conn),
      m_plan(std::move(plan)),
      m_encoder(m_plan.utf8 && m_plan.kind == ExportKind::CommaText ? QStringEncoder(QStringConverter::Utf8)
                                                                    : GbkEncoder()) {}

ExportRun::~ExportRun() = default;  // an unfinished text file is dropped

QString ExportRun::failureText() const {
  // Once records are out, the message says how many: 120 written gives "已导出 120 条，导出未完成：" followed
  // by the error.
  if (m_written == 0) return m_error;
  return QStringLiteral("已导出 %1 条，导出未完成：%2").arg(m_written).arg(m_error);
}

void ExportRun::closeRecords() {
  m_records.reset();
  m_reader.reset();
}

void ExportRun::runFileWork(const std::function<void()>& work) {
  // Begun, a file's completion runs to its end: nothing to interrupt.
  RunWaited(work, [] {});
}

void ExportRun::dropFile() {
  if (!m_file && !m_book) return;
  runFileWork([this] {
    m_file.reset();
    if (m_book) m_book->discard();
    m_book.reset();
  });
}

bool ExportRun::fail(const QString& message) {
  // m_more false makes further step() calls return false, and m_failed makes finish() return
  // false.
  m_failed = true;
  m_more = false;
  m_error = message;
  closeRecords();
  dropFile();
  return false;
}

bool ExportRun::write(const QByteArray& bytes) {
  // Lines are gathered and written in large pieces.
  m_pending += bytes;
  // Bytes reach the file only once the pending buffer holds kWriteChunk; the rest waits for
  // flushPending() in finish().
  return m_pending.size() < kWriteChunk || flushPending();
}

bool ExportRun::writeText(QStringView text, qsizetype* marks) {
  // Encoded straight into the pending bytes.
  const qsizetype at = m_pending.size();
  // requiredSpace is an upper bound, so the buffer is grown first and then cut back to the bytes
  // the encoder wrote.
  m_pending.resize(at + m_encoder.requiredSpace(text.size()));
  char* end = m_encoder.appendToBuffer(m_pending.data() + at, text);
  m_pending.resize(end - m_pending.constData());
  // The '?' bytes of the new piece are counted so writeLine can compare them with the '?'
  // characters of the line itself.
  if (marks) *marks = QByteArrayView(m_pending).sliced(at).count('?');
  return m_pending.size() < kWriteChunk || flushPending();
}

bool ExportRun::flushPending() {
  if (m_pending.isEmpty()) return true;
  const bool ok = m_file->write(m_pending);
  m_pending.truncate(0);  // keeps its capacity
  // A failed write ends the export through fail(), so the call returns false either way.
  return ok || fail(QStringLiteral("无法写入文件 %1").arg(m_file->errorString()));
}

bool ExportRun::writeLine(const QStringList& cells) {
  m_line.resize(0);  // keeps its capacity from line to line
  for (qsizetype i = 0; i < cells.size(); ++i) AppendCommaTextPiece(&m_line, cells[i], i == 0);
  m_line += QLatin1String("\r\n");
  if (m_plan.utf8) return writeText(m_line);
  qsizetype marks = 0;
  const bool ok = writeText(m_line, &marks);
  // Only a line the encoder had to change is looked at cell by cell.
  if (marks > m_line.count(QLatin1Char('?'))) countChanged(cells);
  return ok;
}

void ExportRun::countChanged(const QStringList& cells) {
  for (const QString& cell : cells)
    if (!IsGbkText(cell)) ++m_changedCells;
}

bool ExportRun::start() {
  QStringList fields;
  QStringList captions;
  m_remark.clear();
  if (m_plan.kind == ExportKind::EmailList) {
    // The e-mail list reads the Email column alone and writes no caption line.
    fields << QStringLiteral("Email");
    m_remark << false;
  } else {
    for (const ExportField& f : m_plan.fields) {
      fields << f.fieldName;
      captions << f.caption;
      m_remark << IsRemarkField(f.fieldName);
    }
  }
  try {
    m_reader = std::make_unique<ReadConnection>(m_conn);
    Database& conn = m_reader->db();
    // With CLIENTINFO empty, no records object is made and m_more stays false; a text file gets no
    // caption line, but the workbook still gets its caption row.
    m_emptyTable = ClientTableEmpty(conn);
    if (!m_emptyTable) {
      m_records = std::make_unique<ExportRecords>(conn, m_plan.selection, fields);
      m_records->open();
      m_total = m_records->total();
    }
  } catch (const DbError& e) {
    return fail(e.message());
  }

  if (m_plan.kind == ExportKind::Workbook) {
    // Values are read where a cell needs them (see step()).
    if (m_records) m_records->setValuesOnDemand(true);
    m_book = std::make_unique<SpreadsheetWriter>();
    if (!m_book->open(m_plan.path) || !m_book->setTextMode(static_cast<int>(captions.size())) ||
        !m_book->writeRow(QVariantList(captions.cbegin(), captions.cend())))
      return fail(m_book->errorString());
  } else {
    m_file = std::make_unique<WholeFileWriter>(m_plan.path);
    if (!m_file->open()) return fail(QStringLiteral("无法创建文件 %1").arg(m_file->errorString()));
    if (m_plan.kind == ExportKind::CommaText && m_plan.utf8 && !write(QByteArrayLiteral("\xEF\xBB\xBF"))) return false;
    if (m_plan.kind == ExportKind::CommaText && !m_emptyTable && !writeLine(captions)) return false;
  }
  m_more = m_records != nullptr;
  return true;
}

bool ExportRun::step() {
  if (!m_more || m_failed) return false;
  try {
    m_more = m_records->next();
    // position() counts every ID looked at in a selection, so m_done can exceed m_written.
    m_done = m_records->position();
  } catch (const DbError& e) {
    return fail(e.message());
  }
  if (!m_more) return false;
  const qsizetype n = m_remark.size();
  switch (m_plan.kind) {
    case ExportKind::EmailList: {
      const QString address = ExportValueText(m_records->value(0));
      const QByteArray piece = address.isEmpty() ? QByteArray() : m_encoder.encode(address + QLatin1Char(';'));
      // The same '?' comparison as in writeLine: more '?' bytes than the address holds mean the
      // encoder changed a character.
      if (piece.count('?') > address.count(QLatin1Char('?'))) countChanged({address});
      if (!write(piece)) return false;
      if (!piece.isEmpty()) ++m_written;
      break;
    }
    case ExportKind::CommaText: {
      m_cells.resize(n);
      for (qsizetype i = 0; i < n; ++i)
        m_cells[i] = ExportFieldText(m_records->value(static_cast<int>(i)), m_remark[i]);
      if (!writeLine(m_cells)) return false;
      ++m_written;
      break;
    }
    case ExportKind::Workbook: {
      // Cells the engine sent as their text go to the workbook as they are.
      m_bookCells.resize(n);
      m_heldCells.resize(n);
      for (qsizetype i = 0; i < n; ++i) {
        QByteArrayView text;
        // Engine text is used in place. m_heldCells keeps converted texts alive until writeTextRow
        // has taken them, since m_bookCells holds only views.
        if (!m_records->engineText(static_cast<int>(i), &text)) {
          m_heldCells[i] = ExportFieldText(m_records->value(static_cast<int>(i)), m_remark[i]).toUtf8();
          text = m_heldCells[i];
        } else if (m_remark[i] && text.contains("\r\n")) {
          m_heldCells[i] = text.toByteArray().replace("\r\n", QByteArray(1, char(kLineBreakMark)));
          text = m_heldCells[i];
        }
        m_bookCells[i] = text;
      }
      if (!m_book->writeTextRow(m_bookCells)) return fail(m_book->errorString());
      ++m_written;
      break;
    }
  }
  return true;
}

bool ExportRun::finish() {
  if (m_failed) return false;
  if (m_finished) return true;
  m_finished = true;
  m_more = false;
  closeRecords();
  bool ok = true;
  QString error;
  if (m_book) {
    runFileWork([this, &ok, &error] {
      ok = m_book->close();
      error = m_book->errorString();
      m_book.reset();
    });
    return ok || fail(error);
  }
  if (!m_file) return true;
  // The e-mail list ends with one CR LF after all its pieces, unless CLIENTINFO was empty.
  if (m_plan.kind == ExportKind::EmailList && !m_emptyTable && !write(QByteArrayLiteral("\r\n"))) return false;
  if (!flushPending()) return false;
  runFileWork([this, &ok, &error] {
    ok = m_file->commit();
    error = m_file->errorString();
    m_file.reset();
  });
  return ok || fail(QStringLiteral("无法写入文件 %1").arg(error));
}

bool ExportRun::stop() {
  // Stopping a workbook keeps the rows written so far by closing it as finish() does; a text
  // export is dropped instead.
  if (m_plan.kind == ExportKind::Workbook) return finish();
  m_more = false;
  m_finished = true;
  closeRecords();
  dropFile();
  return true;
}

}  // namespace vm
