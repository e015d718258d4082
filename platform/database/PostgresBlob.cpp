/*
 * Runs one statement through libpq on the PGconn the Qt driver already holds, so the statement
 * shares that connection's session and transaction. DollarPlaceholders turns '?' marks into the $n
 * form that PQexecParams expects. RunPostgresBlobStatement converts the parameters, binds them,
 * runs the statement, and keeps only the affected-row count and the first column of the first row.
 */
#include "platform/database/PostgresBlob.h"

#include "platform/database/Database.h"

#include <QSqlDriver>

#include <libpq-fe.h>

#include <memory>
#include <vector>

namespace vm {

// A quote opens at ' or " and closes at the next identical character, so a doubled quote closes
// and reopens at once and still keeps its text inside: "a = ? AND b = 'it''s ?'" becomes "a = $1
// AND b = 'it''s ?'".
QString DollarPlaceholders(const QString& text) {
  QString out;
  out.reserve(text.size() + 16);
  int n = 0;
  QChar quote;
  for (const QChar c : text) {
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
    } else if (c == u'\'' || c == u'"') {
      quote = c;
    } else if (c == u'?') {
      out += QLatin1Char('$') + QString::number(++n);
      continue;
    }
    out += c;
  }
  return out;
}

BlobStatementResult RunPostgresBlobStatement(Database& conn, const QString& sql, const QVariantList& params,
                                             bool binaryResult) {
  const QString text = conn.translate(sql);
  const QVariant handle = conn.handle().driver()->handle();
  // The driver names the type "PGconn*" or, by its struct, "pg_conn*".
  const bool isConnection =
      handle.isValid() && (qstrcmp(handle.typeName(), "PGconn*") == 0 || qstrcmp(handle.typeName(), "pg_conn*") == 0);
  // The handle's data is only read as a PGconn pointer once its type name has matched; any other
  // handle gives null and the error below.
  PGconn* pg = isConnection ? *static_cast<PGconn* const*>(handle.constData()) : nullptr;
  if (!pg) throw DbError(QStringLiteral("数据库连接不可用"), text);

  // Text values as the driver sends them; bytes as they are, in binary.
  const QVariantList values = ToEngineParams(params, DbEngine::PostgreSQL);
  std::vector<QByteArray> texts(values.size());
  std::vector<const char*> data(values.size(), nullptr);
  std::vector<int> lengths(values.size(), 0);
  std::vector<int> formats(values.size(), 0);
  std::vector<Oid> types(values.size(), 0);
  // A null parameter keeps a null data pointer, which libpq sends as SQL NULL; type 0 lets the
  // server infer each parameter's type from where it is used.
  for (qsizetype i = 0; i < values.size(); ++i) {
    const QVariant& v = values[i];
    if (v.isNull()) continue;
    if (v.typeId() == QMetaType::QByteArray) {
      texts[i] = v.toByteArray();  // shares the caller's bytes, no copy
      formats[i] = 1;
      types[i] = 17;  // bytea
      lengths[i] = static_cast<int>(texts[i].size());
      // libpq takes lengths as int, so a value over 0x7FFFFFFF bytes is refused rather than sent.
      if (texts[i].size() > 0x7FFFFFFF) throw DbError(QStringLiteral("附件过大 (最大 2 GB)"), text);
    } else {
      texts[i] = v.toString().toUtf8();
      lengths[i] = static_cast<int>(texts[i].size());
    }
    // These pointers point into texts, which lives until the function returns and so outlasts the
    // PQexecParams call.
    data[i] = texts[i].constData();
  }
  const QByteArray statement = DollarPlaceholders(text).toUtf8();
  std::unique_ptr<PGresult, decltype(&PQclear)> result(
      PQexecParams(pg, statement.constData(), static_cast<int>(values.size()), types.data(), data.data(),
                   lengths.data(), formats.data(), binaryResult ? 1 : 0),
      &PQclear);
  // A null result is read as a failure, and its message then comes from the connection instead.
  const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    throw DbError(QString::fromUtf8(result ? PQresultErrorMessage(result.get()) : PQerrorMessage(pg)).trimmed(), text);
  BlobStatementResult out;
  // PQcmdTuples gives the count as text, which is empty for a command with no count and which
  // toLongLong then reads as 0.
  out.rowsAffected = QByteArray(PQcmdTuples(result.get())).toLongLong();
  if (status == PGRES_TUPLES_OK && PQntuples(result.get()) > 0 && PQnfields(result.get()) > 0) {
    out.hasRow = true;
    // A NULL first value sets hasRow and leaves firstValue empty.
    if (!PQgetisnull(result.get(), 0, 0))
      out.firstValue = QByteArray(PQgetvalue(result.get(), 0, 0), PQgetlength(result.get(), 0, 0));
  }
  return out;
}

}  // namespace vm
