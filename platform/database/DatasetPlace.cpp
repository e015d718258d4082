// A row's place in the order of its result (its sort values and key), and finding it again.
#include "platform/database/DatasetShared.h"

namespace vm {

bool Dataset::placeOf(int row, Place* place) const {
  if (!m_windowed || row < 0 || row >= static_cast<int>(m_rows.size()) || isInGap(row)) return false;
  QList<OrderTerm> terms;
  if (!OrderTerms(m_sql, &terms) || terms.isEmpty()) return false;
  Place p;
  for (const OrderTerm& t : std::as_const(terms)) {
    // A plain column of the result, perhaps named with its table.
    static const QRegularExpression plain(QStringLiteral("^(?:\\w+\\.)?\\[?(\\w+)\\]?$"));
    const auto m = plain.match(t.expression);
    if (!m.hasMatch()) return false;
    const int column = fieldIndex(m.captured(1));
    if (column < 0 || slotOf(column) < 0) return false;
    p.columns.push_back(column);
    p.descending.push_back(t.descending);
  }
  // Only an order that ends in the key puts every record at one place.
  if (p.columns.back() != m_keyColumns.front()) return false;
  for (int column : p.columns) p.values << (column == m_keyColumns.front() ? m_keys.at(row) : rawCell(row, column));
  if (p.values.back().isNull()) return false;
  *place = std::move(p);
  return true;
}

namespace {

// A value written into a statement run beside the window (no parameters
// there); empty for a kind that cannot be.
QString literalOf(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::QString:
      return QLatin1Char('\'') + SqlQuote(v.toString()) + QLatin1Char('\'');
    case QMetaType::QDate:
      return QLatin1Char('\'') + v.toDate().toString(Qt::ISODate) + QLatin1Char('\'');
    case QMetaType::QDateTime:
      return QLatin1Char('\'') + v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) + QLatin1Char('\'');
    case QMetaType::Bool:
      return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
      return v.toString();
    case QMetaType::Double:
    case QMetaType::Float:
      return QString::number(v.toDouble(), 'g', 17);
    default:
      return {};
  }
}

}  // namespace

QString Dataset::beforeCondition(const Place& place, const QString& alias) const {
  // Where the engine sorts a null: SQLite and SQL Server below every
  // value, PostgreSQL above.
  const bool nullsHigh = m_db->engine() == DbEngine::PostgreSQL;
  QStringList alternatives;
  QStringList equalSoFar;
  for (size_t i = 0; i < place.columns.size(); ++i) {
    const QString column = alias + QLatin1Char('.') + m_fields[place.columns[i]];
    const QVariant& v = place.values[static_cast<int>(i)];
    // "column comes before v", never null itself.
    const bool lowFirst = !place.descending[i];
    QString comes;
    if (v.isNull()) {
      // Before a null: every value when nulls sort last, nothing else.
      if (lowFirst == nullsHigh) comes = column + QStringLiteral(" IS NOT NULL");
    } else {
      const QString literal = literalOf(v);
      if (literal.isEmpty()) return {};
      comes = QStringLiteral("(%1 IS NOT NULL AND %1 %2 %3)")
                  .arg(column, lowFirst ? QStringLiteral("<") : QStringLiteral(">"), literal);
      // A null comes first where nulls sort on the near side.
      if (lowFirst != nullsHigh) comes = QStringLiteral("(%1 OR %2 IS NULL)").arg(comes, column);
    }
    if (!comes.isEmpty())
      alternatives << QLatin1Char('(') +
                          (equalSoFar.isEmpty() ? QString()
                                                : equalSoFar.join(QStringLiteral(" AND ")) + QStringLiteral(" AND ")) +
                          comes + QLatin1Char(')');
    equalSoFar << (v.isNull() ? column + QStringLiteral(" IS NULL")
                              : QStringLiteral("(%1 IS NOT NULL AND %1 = %2)").arg(column, literalOf(v)));
  }
  if (alternatives.isEmpty()) return QStringLiteral("(1 = 0)");
  return QLatin1Char('(') + alternatives.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

bool Dataset::countAround(const Place& place, qint64* before, qint64* rest) {
  if (!m_sourceActive || !m_ownReader || !m_reader || m_reading) return false;
  const QString condition = beforeCondition(place, QStringLiteral("vm_p"));
  if (condition.isEmpty()) return false;
  const QString from = QStringLiteral("SELECT count(*) FROM (%1) vm_p WHERE ").arg(SplitOrderBy(m_sql));
  const QScopedValueRollback reading(m_reading, true);
  // On the reading connection's snapshot: the counts are of the rows the
  // open result gives. Without `rest`, the records before the place alone.
  std::vector<std::unique_ptr<KeyReading>> counts;
  try {
    counts.push_back(prepareKeyReading(0, {}));
    counts.back()->sql = m_db->translate(from + condition);
    if (rest) {
      counts.push_back(prepareKeyReading(0, {}));
      counts.back()->sql = m_db->translate(from + QStringLiteral("NOT ") + condition);
    }
  } catch (const DbError& e) {
    qWarning("Dataset: %s", qPrintable(e.message()));
    return false;
  }
  const bool ran = RunWaited(
      [&] {
        for (const auto& c : counts) {
          c->run();
          if (c->wasStopped() || c->failure) break;
        }
      },
      [&] {
        for (const auto& c : counts) c->interrupt();
      });
  if (!ran) return false;
  for (const auto& c : counts) {
    if (c->wasStopped()) return false;
    if (c->failure) {
      qWarning("Dataset: %s", qPrintable(c->failure->message()));
      return false;
    }
    if (c->keys.size() != 1) return false;
  }
  *before = counts[0]->keys.at(0).toLongLong();
  if (rest) *rest = counts[1]->keys.at(0).toLongLong();
  return true;
}

bool Dataset::goToPlace(const Place& place) {
  qint64 before = 0, rest = 0;
  // Most places lie among the first rows (a delete from the top of the
  // list): the records before it tell where, and the rest is not counted.
  if (!countAround(place, &before, nullptr)) return false;
  if (before < static_cast<qint64>(m_rows.size()) + m_windowRows / 2) {
    const int near = static_cast<int>(before);
    if (ensureRow(near)) return moveTo(near);
    return !m_rows.empty() && moveTo(static_cast<int>(m_rows.size()) - 1);  // past the end: the last
  }
  if (!countAround(place, &before, &rest)) return false;
  const qint64 total = before + rest;
  if (total <= 0) return false;
  // The record, or the one after where it stood; past the end the last.
  const int row = static_cast<int>(rest > 0 ? before : total - 1);
  // Near the rows read from the front: read on to it.
  if (row < static_cast<int>(m_rows.size()) + m_windowRows / 2 || !m_sourceActive) return moveTo(row);
  reserveRows(static_cast<int>(total));
  const int blockRows = std::min(kTailRows, std::max(m_windowRows, 1));
  TailReading shown = TailReading::NotPossible;
  if (row + blockRows >= total) {
    shown = showTail();
  } else {
    // The record and the rows after it, in the open result's order.
    QStringList order;
    for (size_t i = 0; i < place.columns.size(); ++i)
      order << QStringLiteral("vm_p.") + m_fields[place.columns[i]] +
                   (place.descending[i] ? QStringLiteral(" DESC") : QString());
    const QString sql = m_db->translate(QStringLiteral("SELECT vm_p.* FROM (%1) vm_p WHERE NOT %2 ORDER BY %3")
                                            .arg(SplitOrderBy(m_sql), beforeCondition(place, QStringLiteral("vm_p")),
                                                 order.join(QStringLiteral(", ")))) +
                        QStringLiteral(" LIMIT %1").arg(blockRows);
    shown = showBlock(sql, {}, row, blockRows, false, {});
  }
  if (shown == TailReading::Stopped) return true;  // left at the first rows
  if (shown == TailReading::NotPossible && !readKeysToEnd()) return true;
  return moveTo(row);
}

}  // namespace vm
