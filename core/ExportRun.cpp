#include "core/ExportRun.h"

#include "core/ExportFormats.h"
#include "platform/Database.h"
#include "platform/Gbk.h"
#include "platform/ReadConnection.h"
#include "platform/SpreadsheetWriter.h"

#include <QSaveFile>

namespace vm {

ExportRun::ExportRun(Database& conn, ExportPlan plan) : m_conn(conn), m_plan(std::move(plan)), m_gbk(GbkEncoder()) {}

ExportRun::~ExportRun() {
  if (m_file) m_file->cancelWriting();
}

QString ExportRun::failureText() const {
  if (m_written == 0) return m_error;
  return QStringLiteral("已导出 %1 条，导出未完成：%2").arg(m_written).arg(m_error);
}

void ExportRun::closeRecords() {
  m_records.reset();
  m_reader.reset();
}

bool ExportRun::fail(const QString& message) {
  m_failed = true;
  m_more = false;
  m_error = message;
  closeRecords();
  if (m_file) {
    m_file->cancelWriting();
    m_file.reset();
  }
  if (m_book) {
    m_book->discard();
    m_book.reset();
  }
  return false;
}

bool ExportRun::write(const QByteArray& bytes) {
  // Lines are gathered and written in large pieces.
  m_pending += bytes;
  return m_pending.size() < kWriteChunk || flushPending();
}

bool ExportRun::writeText(QStringView text) {
  // Encoded straight into the pending bytes.
  const qsizetype at = m_pending.size();
  m_pending.resize(at + m_gbk.requiredSpace(text.size()));
  char* end = m_gbk.appendToBuffer(m_pending.data() + at, text);
  m_pending.resize(end - m_pending.constData());
  return m_pending.size() < kWriteChunk || flushPending();
}

bool ExportRun::flushPending() {
  if (m_pending.isEmpty()) return true;
  // A buffered write that failed shows in error() only.
  const bool ok = m_file->write(m_pending) == m_pending.size() && m_file->error() == QFileDevice::NoError;
  m_pending.truncate(0);  // keeps its capacity
  return ok || fail(QStringLiteral("无法写入文件 %1: %2").arg(m_plan.path, m_file->errorString()));
}

bool ExportRun::start() {
  QStringList fields;
  QStringList captions;
  m_remark.clear();
  if (m_plan.kind == ExportKind::EmailList) {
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
    m_book = std::make_unique<SpreadsheetWriter>();
    if (!m_book->open(m_plan.path) || !m_book->setTextMode(static_cast<int>(captions.size())) ||
        !m_book->writeRow(QVariantList(captions.cbegin(), captions.cend())))
      return fail(m_book->errorString());
  } else {
    m_file = std::make_unique<QSaveFile>(m_plan.path);
    if (!m_file->open(QIODevice::WriteOnly))
      return fail(QStringLiteral("无法创建文件 %1: %2").arg(m_plan.path, m_file->errorString()));
    if (m_plan.kind == ExportKind::CommaText && !m_emptyTable && !write(CommaTextLine(captions))) return false;
  }
  m_more = m_records != nullptr;
  return true;
}

bool ExportRun::step() {
  if (!m_more || m_failed) return false;
  try {
    m_more = m_records->next();
    m_done = m_records->position();
  } catch (const DbError& e) {
    return fail(e.message());
  }
  if (!m_more) return false;
  const qsizetype n = m_remark.size();
  switch (m_plan.kind) {
    case ExportKind::EmailList: {
      const QString address = ExportValueText(m_records->value(0));
      const QByteArray piece = address.isEmpty() ? QByteArray() : m_gbk.encode(address + QLatin1Char(';'));
      if (!write(piece)) return false;
      if (!piece.isEmpty()) ++m_written;
      break;
    }
    case ExportKind::CommaText: {
      m_line.resize(0);  // keeps its capacity from line to line
      for (qsizetype i = 0; i < n; ++i)
        AppendCommaTextPiece(&m_line, ExportFieldText(m_records->value(static_cast<int>(i)), m_remark[i]), i == 0);
      m_line += QLatin1String("\r\n");
      if (!writeText(m_line)) return false;
      ++m_written;
      break;
    }
    case ExportKind::Workbook: {
      QVariantList cells;
      cells.reserve(n);
      for (qsizetype i = 0; i < n; ++i) cells << ExportFieldText(m_records->value(static_cast<int>(i)), m_remark[i]);
      if (!m_book->writeRow(cells)) return fail(m_book->errorString());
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
  if (m_book) {
    const bool ok = m_book->close();
    const QString error = m_book->errorString();
    m_book.reset();
    return ok || fail(error);
  }
  if (!m_file) return true;
  if (m_plan.kind == ExportKind::EmailList && !m_emptyTable && !write(QByteArrayLiteral("\r\n"))) return false;
  if (!flushPending()) return false;
  // commit() does not fail for a last flush that could not write.
  if (!m_file->flush() || m_file->error() != QFileDevice::NoError || !m_file->commit()) {
    const QString error = m_file->errorString();
    m_file.reset();
    return fail(QStringLiteral("无法写入文件 %1: %2").arg(m_plan.path, error));
  }
  m_file.reset();
  return true;
}

bool ExportRun::stop() {
  if (m_plan.kind == ExportKind::Workbook) return finish();
  m_more = false;
  m_finished = true;
  closeRecords();
  if (m_file) {
    m_file->cancelWriting();
    m_file.reset();
  }
  return true;
}

}  // namespace vm
