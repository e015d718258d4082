#include "core/import/ImportRun.h"

#include "core/database/ColumnLengths.h"
#include "core/database/ConflictRetry.h"
#include "core/database/DatabaseHelpers.h"
#include "core/groups/AutoGroups.h"
#include "core/groups/GroupStore.h"
#include "core/users/SessionMarks.h"
#include "platform/database/Query.h"
#include "platform/database/Transaction.h"
#include "platform/sql/SqlText.h"
#include "platform/system/Clock.h"
#include "platform/text/DateText.h"

#include <algorithm>

namespace vm {

namespace {

bool Is(const QString& field, const char* name) { return field.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; }
bool IsDateField(const QString& f) { return Is(f, "Birthday") || Is(f, "ComDay") || Is(f, "InputDate"); }
bool IsMemoField(const QString& f) { return Is(f, "Remark") || Is(f, "CORemark"); }

QVariant NullDate() { return QVariant(QMetaType::fromType<QDate>()); }

qint64 CellKey(int row, int column) { return (qint64(row) << 32) | quint32(column); }

// A date as the date boxes take it (yyyy-mm-dd and its short forms), with
// or without a time after it; invalid when it is none.
QDate ParseDate(const QString& text) {
  const QStringView t = QStringView(text).trimmed();
  qsizetype end = t.size();
  for (qsizetype i = 8; i < t.size(); ++i) {
    if (t[i] == QLatin1Char(' ') || t[i] == QLatin1Char('T')) {
      end = i;
      break;
    }
  }
  return ParseDateText(t.first(end));
}

QString NotADate(const QString& cell) { return QStringLiteral("“%1”不是日期（应为 yyyy-mm-dd）").arg(cell); }
QString NotAnInteger(const QString& cell) { return QStringLiteral("“%1”不是整数").arg(cell); }

QString MemoText(const QString& cell) {
  if (!cell.contains(QChar(6))) return cell;
  QString text = cell;
  return text.replace(QChar(6), QLatin1String("\r\n"));
}

int IntegerOr(const QString& text, int fallback, bool* ok = nullptr) {
  bool good = false;
  const int n = text.trimmed().toInt(&good);
  if (ok) *ok = good;
  return good ? n : fallback;
}

}  // namespace

namespace {

enum class FieldKind { Plain, ClassView, Date, InputDate, Memo, RangeEdit, TextColor };

FieldKind KindOf(const QString& field) {
  if (Is(field, "ClassView")) return FieldKind::ClassView;
  if (Is(field, "InputDate")) return FieldKind::InputDate;
  if (IsDateField(field)) return FieldKind::Date;
  if (IsMemoField(field)) return FieldKind::Memo;
  if (Is(field, "RangeEdit")) return FieldKind::RangeEdit;
  if (Is(field, "TextColor")) return FieldKind::TextColor;
  return FieldKind::Plain;
}

// The value of a cell for a new record. A cell that cannot be stored as
// it stands gives *refused its reason (and *set false).
QVariant NewValue(FieldKind kind, const QString& cell, ImportFileKind fileKind, const QDate& today, bool* set,
                  QString* refused) {
  *set = true;
  const auto refuse = [&](const QString& why) {
    *set = false;
    if (refused) *refused = why;
    return QVariant();
  };
  switch (kind) {
    case FieldKind::Plain:
      return cell;
    case FieldKind::ClassView:
      return cell.isEmpty() ? kUngroupedGroupName : cell;
    case FieldKind::Date:
    case FieldKind::InputDate: {
      // An empty cell: no date (a comma-separated file's input date is today).
      if (cell.isEmpty())
        return kind == FieldKind::InputDate && fileKind == ImportFileKind::CommaText ? QVariant(today) : NullDate();
      const QDate d = ParseDate(cell);
      if (d.isValid()) return d;
      return refuse(NotADate(cell));
    }
    case FieldKind::Memo:
      return MemoText(cell);
    case FieldKind::RangeEdit: {
      if (cell.isEmpty()) return 0;
      bool ok = false;
      const int n = IntegerOr(cell, 0, &ok);
      return ok ? QVariant(n) : refuse(NotAnInteger(cell));
    }
    case FieldKind::TextColor: {
      if (cell.isEmpty()) {
        *set = false;
        return {};
      }
      bool ok = false;
      const int n = IntegerOr(cell, 0, &ok);
      return ok ? QVariant(n) : refuse(NotAnInteger(cell));
    }
  }
  return cell;
}

}  // namespace

QVariant NewRecordValue(const QString& field, const QString& cell, ImportFileKind kind, const QDate& today, bool* set,
                        QString* refused) {
  return NewValue(KindOf(field), cell, kind, today, set, refused);
}

namespace {

QVariant DuplicateValueOf(FieldKind field, const QString& cell, const QVariant& stored, ImportFileKind kind,
                          DuplicateMode mode, bool* set, QString* refused) {
  *set = true;
  const auto refuse = [&](const QString& why) {
    *set = false;
    if (refused) *refused = why;
    return QVariant();
  };
  switch (field) {
    case FieldKind::Date:
    case FieldKind::InputDate: {
      if (cell.isEmpty()) {
        // A sheet's empty cell clears the date; a comma-separated file's
        // leaves the input date as it is.
        *set = !(field == FieldKind::InputDate && kind == ImportFileKind::CommaText);
        return NullDate();
      }
      const QDate d = ParseDate(cell);
      if (d.isValid()) return d;
      return refuse(NotADate(cell));
    }
    case FieldKind::Memo: {
      const QString value = MemoText(cell);
      if (mode == DuplicateMode::Update) return value;
      const QString old = stored.toString();
      if (value.isEmpty() || value == old) {
        *set = false;
        return {};
      }
      return old.isEmpty() ? value : old + QLatin1Char(',') + value;
    }
    case FieldKind::RangeEdit: {
      if (cell.isEmpty()) return 0;
      bool ok = false;
      const int n = IntegerOr(cell, 0, &ok);
      return ok ? QVariant(n) : refuse(NotAnInteger(cell));
    }
    case FieldKind::TextColor: {
      if (cell.isEmpty()) {
        *set = false;
        return {};
      }
      bool ok = false;
      const int n = IntegerOr(cell, 0, &ok);
      return ok ? QVariant(n) : refuse(NotAnInteger(cell));
    }
    case FieldKind::Plain:
    case FieldKind::ClassView:
      break;
  }
  if (mode == DuplicateMode::Update) return cell;
  return MergeValue(stored.toString(), cell);
}

}  // namespace

QVariant DuplicateValue(const QString& field, const QString& cell, const QVariant& stored, ImportFileKind kind,
                        DuplicateMode mode, bool* set, QString* refused) {
  return DuplicateValueOf(KindOf(field), cell, stored, kind, mode, set, refused);
}

bool MayUpdateRecords(Database& conn, const Session& session) {
  return QueryScalar(conn, QStringLiteral("SELECT COUNT(*) FROM RightGroup WHERE ModuleID = ? AND CategoryID = ?"),
                     {session.RightModule, 103})
             .toInt() > 0;
}

ImportRun::ImportRun(Database& conn, const Session& session, ImportPlan plan)
    : m_conn(conn), m_session(session), m_plan(std::move(plan)), m_today(Clock::currentDate()) {
  if (!m_plan.mayUpdate) m_plan.duplicates.clear();
  m_lookup = std::make_unique<DuplicateLookup>(m_conn, m_session, m_plan.table, m_plan.mapping, m_plan.rules,
                                               m_plan.mode == DuplicateMode::Append);
  // Preset values first; a mapped column of the same field takes its place.
  m_newColumns = {QStringLiteral("ClientID"),  QStringLiteral("InputDate"), QStringLiteral("IsSelect"),
                  QStringLiteral("RangeEdit"), QStringLiteral("IsPublic"),  QStringLiteral("UserID"),
                  QStringLiteral("ClassView")};
  m_newCells = QList<int>(m_newColumns.size(), -1);
  m_newCaptions = QStringList(m_newColumns.size(), QString());
  for (const LocalField& f : m_plan.mapping.local()) {
    if (!f.mapped()) continue;
    // The mark of the run's own records and the key are not the file's.
    if (Is(f.oldFieldName, "IsSelect") || Is(f.oldFieldName, "ClientID")) continue;
    int i = -1;
    for (int k = 0; k < m_newColumns.size() && i < 0; ++k)
      if (Is(m_newColumns[k], f.oldFieldName.toLatin1().constData())) i = k;
    if (i < 0) {
      m_newColumns.append(f.oldFieldName);
      m_newCells.append(f.mappedColumn);
      m_newCaptions.append(f.displayName);
    } else {
      m_newCells[i] = f.mappedColumn;
      m_newCaptions[i] = f.displayName;
    }
  }
  for (int k = 0; k < m_newColumns.size(); ++k)
    m_newLimits.append(m_newCells[k] < 0 ? 0 : DeclaredTextLength(QStringLiteral("CLIENTINFO"), m_newColumns[k]));
  for (const QString& column : m_newColumns) m_newKinds.append(static_cast<int>(KindOf(column)));
  for (int k = 0; k < m_newColumns.size() && m_classViewColumn < 0; ++k)
    if (Is(m_newColumns[k], "ClassView")) m_classViewColumn = k;
  for (const ImportCell& c : m_plan.table.undecodable) m_badCells.insert(CellKey(c.row, c.column));
  // Rows without a name were never offered: they are named all the same.
  QString nameCaption = QStringLiteral("姓名");
  for (const LocalField& f : m_plan.mapping.local())
    if (Is(f.oldFieldName, "ClientName") && !f.displayName.isEmpty()) nameCaption = f.displayName;
  for (int row : m_plan.unnamedRows) refuse(row, nameCaption, kNoNameMessage);
}

QString ImportRun::summary() const {
  const int rest = total() - m_done;
  QString text = QStringLiteral("已导入 %1 条新记录、更新 %2 条重复记录").arg(m_added).arg(m_updated);
  if (!m_refusals.isEmpty()) text += QStringLiteral("，%1 行因内容不能照原样保存而没有导入").arg(m_refusals.size());
  if (rest > 0) text += QStringLiteral("，其余 %1 条没有导入").arg(rest);
  return text + QStringLiteral("。");
}

bool ImportRun::step() {
  if (finished()) return false;
  const int first = m_done;
  const int last = std::min(total(), first + RowsPerTransaction(m_conn.engine()));
  const int added = m_added;
  const int updated = m_updated;
  const qsizetype refused = m_refusals.size();
  int at = -1;  // the row being written; -1 outside the rows
  const auto writeAgain = [&](int to) {
    // A step the engine gave up for another workstation's lock is undone
    // whole: it starts again from its first row.
    RetryOnConflict(m_conn, [&] {
      m_added = added;
      m_updated = updated;
      m_refusals.resize(refused);
      at = -1;
      writeRange(first, to, &at);
    });
  };
  try {
    try {
      writeAgain(last);
    } catch (const DbError& e) {
      if (!m_batchRefused || e.isConflict(m_conn.engine())) throw;
      // Updates written together were refused: the step again, a row at a
      // time, names the row.
      m_batchRefused = false;
      m_rowByRow = true;
      writeAgain(last);
    }
  } catch (const GroupRefusal& e) {
    m_failed = true;
    m_error = e.message();
    m_added = added;
    m_updated = updated;
    m_refusals.resize(refused);
    return false;
  } catch (const DbError& e) {
    const int failedAt = at;
    m_failed = true;
    m_added = added;
    m_updated = updated;
    m_refusals.resize(refused);
    // The marks, the group step, the commit, the other workstations or the
    // connection: not a row (and nothing to write again on a lost one).
    if (e.isConflict(m_conn.engine()) || m_conn.isLost() || failedAt >= total() || failedAt < first) {
      m_error = e.message();
      return false;
    }
    const int row = failedAt < m_plan.newRows.size() ? m_plan.newRows[failedAt]
                                                     : m_plan.duplicates[failedAt - m_plan.newRows.size()].row;
    m_error = QStringLiteral("第%1行: %2").arg(row + 1).arg(e.message());
    // The rows before the refused one stay: write them again on their own.
    try {
      if (failedAt > first) writeAgain(failedAt);
      m_done = failedAt;
    } catch (const GroupRefusal& again) {
      m_added = added;
      m_updated = updated;
      m_refusals.resize(refused);
      m_error += QLatin1Char('\n') + again.message();
    } catch (const DbError& again) {
      m_added = added;
      m_updated = updated;
      m_refusals.resize(refused);
      // A connection lost meanwhile is said once, not after every row's words.
      m_error = m_conn.isLost() ? again.message() : m_error + QLatin1Char('\n') + again.message();
    }
    return false;
  }
  m_done = last;
  return !finished();
}

void ImportRun::writeRange(int from, int to, int* at) {
  m_stepRecords.clear();
  const auto marks = [&] {
    if (!m_cleared) ClearMarks(m_conn, MarkSet::LastImport);
    QStringList keys;
    for (const auto& record : m_stepRecords) keys << record.first;
    // The step's records are new: none of them is marked yet.
    AddNewMarks(m_conn, MarkSet::LastImport, keys);
  };
  if (m_plan.group.kind == ImportGroupTarget::Kind::None) {
    Transaction tx(m_conn);
    writeItems(from, to, at);
    marks();
    tx.commit();
  } else {
    // The rows and their group links in one transaction that holds the
    // group table, as every group command does.
    WriteGroups(m_conn, [&](GroupWrite& w) {
      m_groupCaption.clear();
      if (m_plan.group.kind == ImportGroupTarget::Kind::Group) {
        if (m_plan.group.classId != 0 &&
            !QueryScalar(m_conn, QStringLiteral("SELECT ID FROM CLASS WHERE ID = ?"), {m_plan.group.classId}).isValid())
          throw GroupRefusal(kGroupGoneMessage);
        // Read while the group table is held: the new records take it as
        // their group text when they are written.
        m_groupCaption =
            QueryScalar(m_conn, QStringLiteral("SELECT Caption FROM CLASS WHERE (ID = ?)"), {m_plan.group.classId})
                .toString();
      }
      writeItems(from, to, at);
      marks();
      fileNewRecords(w);
    });
  }
  // Written and committed: the lookups of the steps to come look for what
  // is written after this.
  m_lookup->settled();
  m_cleared = true;
}

void ImportRun::writeItems(int from, int to, int* at) {
  // A step tried again looks its duplicates up again.
  m_lookup->clear();
  m_pendingSet.clear();
  m_pendingFields.clear();
  m_pendingRows.clear();
  m_pendingKeys.clear();
  m_batchRefused = false;
  const int newCount = static_cast<int>(m_plan.newRows.size());
  for (*at = from; *at < to; ++*at) {
    if (*at < newCount)
      addRecord(m_plan.newRows[*at]);
    else
      updateDuplicate(*at - newCount, to - newCount);
  }
  writePendingUpdates();
  *at = -1;  // what fails after the rows is not a row's fault
}

void ImportRun::writePendingUpdates() {
  if (m_pendingRows.isEmpty()) return;
  try {
    // The values into a table of the connection's own with CLIENTINFO's
    // column types, then one UPDATE joined with it by key.
    QStringList all = {QStringLiteral("ClientID")};
    for (const DuplicateField& f : m_duplicateFields) all << f.name;
    // Made anew: a run before on this connection may have mapped other fields.
    m_conn.execute(QStringLiteral("DROP TABLE IF EXISTS VMIMPORTROWS"));
    m_conn.execute(QStringLiteral("CREATE TEMPORARY TABLE VMIMPORTROWS AS SELECT %1 FROM CLIENTINFO WHERE 1 = 0")
                       .arg(all.join(QLatin1Char(','))));
    const QStringList columns = QStringList{QStringLiteral("ClientID")} + m_pendingFields;
    const QString row =
        QLatin1Char('(') + QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
    const qsizetype perStatement = std::max<qsizetype>(1, 20000 / columns.size());
    for (qsizetype from = 0; from < m_pendingRows.size(); from += perStatement) {
      const qsizetype n = std::min(perStatement, m_pendingRows.size() - from);
      QVariantList params;
      params.reserve(n * columns.size());
      for (qsizetype i = from; i < from + n; ++i) params += m_pendingRows[i];
      m_conn.execute(QStringLiteral("INSERT INTO VMIMPORTROWS (%1) VALUES %2")
                         .arg(columns.join(QLatin1Char(',')), QStringList(n, row).join(QLatin1Char(','))),
                     params);
    }
    // Its size for the plan: without it the server takes the table for a
    // large one and reads every customer to join it. The key's statistics
    // give the size; those of every value column would cost as much again.
    if (m_conn.engine() == DbEngine::PostgreSQL) m_conn.execute(QStringLiteral("ANALYZE VMIMPORTROWS (ClientID)"));
    QStringList sets;
    for (const QString& f : m_pendingFields) sets << QStringLiteral("%1 = T.%1").arg(f);
    m_conn.execute(QStringLiteral("UPDATE CLIENTINFO SET %1 FROM VMIMPORTROWS T WHERE CLIENTINFO.ClientID = T.ClientID")
                       .arg(sets.join(QLatin1Char(','))));
  } catch (const DbError&) {
    m_batchRefused = true;
    throw;
  }
  m_pendingRows.clear();
  m_pendingKeys.clear();
}

void ImportRun::fileNewRecords(GroupWrite& w) {
  if (m_stepRecords.isEmpty()) return;
  // The groups' stored counts follow the records that joined them, in the
  // same transaction, so the tree shows them after the import and after the
  // next login alike.
  if (m_plan.group.kind == ImportGroupTarget::Kind::Auto) {
    QHash<int, int> filed;
    FileUngroupedRecords(w, m_stepRecords, &filed);
    AddToStoredCounts(w, filed);
    return;
  }
  // New records: no link of theirs exists yet, and their keys are as stored.
  const int classId = m_plan.group.classId;
  AddToStoredCounts(w, {{classId, static_cast<int>(m_stepRecords.size())}});
  if (m_conn.engine() == DbEngine::SQLite) {
    // A bind and a step per link; a statement of many keys costs the
    // embedded engine a parse that grows with their number.
    RowInserter link(m_conn, QStringLiteral("CLASSRECORD"), {QStringLiteral("CLASSID"), QStringLiteral("CID")});
    link.bind(0, classId);
    for (const auto& record : m_stepRecords) {
      link.bind(1, record.first);
      link.insert();
    }
    return;
  }
  QStringList keys;
  for (const auto& record : m_stepRecords) keys << record.first;
  for (const QStringList& chunk : KeyChunks(keys))
    w.execute(QStringLiteral("INSERT INTO CLASSRECORD (CLASSID, CID) "
                             "SELECT ?, ClientID FROM CLIENTINFO WHERE ClientID IN (%1)")
                  .arg(Placeholders(chunk.size())),
              QVariantList{classId} + KeyParams(chunk));
}

namespace {

// A value as the engine takes it bound, as ToEngineParams gives it. Texts
// and whole numbers, nearly every cell, are handled here without a list.
QVariant EngineValue(const QVariant& v, DbEngine engine) {
  switch (v.typeId()) {
    case QMetaType::QString:
      return v.isNull() ? v : QVariant(SqlSafeText(v.toString()));
    case QMetaType::Int:
    case QMetaType::UnknownType:
      return v;
    case QMetaType::QDate: {
      // Every dated row has one: yyyy-MM-dd as SqlDateText writes it,
      // without parsing a format for each.
      const QDate d = v.toDate();
      int y = 0, m = 0, day = 0;
      d.getDate(&y, &m, &day);
      if (engine == DbEngine::SqlServer || !d.isValid() || y < 1000 || y > 9999) break;
      const char16_t text[10] = {char16_t(u'0' + y / 1000),
                                 char16_t(u'0' + y / 100 % 10),
                                 char16_t(u'0' + y / 10 % 10),
                                 char16_t(u'0' + y % 10),
                                 u'-',
                                 char16_t(u'0' + m / 10),
                                 char16_t(u'0' + m % 10),
                                 u'-',
                                 char16_t(u'0' + day / 10),
                                 char16_t(u'0' + day % 10)};
      return QString(reinterpret_cast<const QChar*>(text), 10);
    }
    default:
      break;
  }
  return ToEngineParams({v}, engine).constFirst();
}

// Both the same text: writing it again changes nothing.
bool SameText(const QVariant& stored, const QVariant& value) {
  return stored.typeId() == QMetaType::QString && value.typeId() == QMetaType::QString && !stored.isNull() &&
         !value.isNull() && stored.toString() == value.toString();
}

}  // namespace

QString OverlongCellMessage(int limit, qsizetype length) {
  return QStringLiteral("最多 %1 个字符，这里有 %2 个字符").arg(limit).arg(length);
}

const QString kUndecodableCellMessage = QStringLiteral("含有无法识别的字符（文件的编码与内容不符）");
const QString kNoNameMessage = QStringLiteral("没有姓名");

QString RefusalLine(const ImportRefusal& r) {
  return QStringLiteral("第 %1 行  %2：%3").arg(r.row + 1).arg(r.field, r.reason);
}

QByteArray RefusalsFileBytes(const QList<ImportRefusal>& refusals) {
  const auto quoted = [](QString text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
      return text;
    text.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
  };
  QString text = QStringLiteral("行号,字段,原因\r\n");
  for (const ImportRefusal& r : refusals)
    text += QStringLiteral("%1,%2,%3\r\n").arg(r.row + 1).arg(quoted(r.field), quoted(r.reason));
  return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
}

namespace {

// Why a text cannot be stored: longer than its column takes (the engines
// would store it whole, a server with sized columns refuse it). Empty when
// it can.
QString OverlongReason(const QVariant& value, int limit) {
  // Counted as stored: the characters the engine would be given.
  if (limit <= 0 || value.typeId() != QMetaType::QString) return {};
  const QString text = value.toString();
  if (text.size() <= limit) return {};
  const qsizetype length = SqlSafeText(text).size();
  return length > limit ? OverlongCellMessage(limit, length) : QString();
}

}  // namespace

void ImportRun::refuse(int row, const QString& field, const QString& reason) {
  m_refusals.append({row, field, reason});
}

bool ImportRun::undecodable(int row, int column) const {
  return !m_badCells.isEmpty() && m_badCells.contains(CellKey(row, column));
}

QList<ImportRefusal> ImportRun::refusals() const {
  QList<ImportRefusal> all = m_refusals;
  std::stable_sort(all.begin(), all.end(),
                   [](const ImportRefusal& a, const ImportRefusal& b) { return a.row < b.row; });
  return all;
}

void ImportRun::prepareInsert() {
  m_insert = std::make_unique<RowInserter>(m_conn, QStringLiteral("CLIENTINFO"), m_newColumns);
  // The preset values in the engine's form, once for the run; the key is
  // new for every record.
  m_presets = ToEngineParams({QString(), m_today, 1, 0, 0, m_session.UserID, kUngroupedGroupName}, m_conn.engine());
}

void ImportRun::addRecord(int row) {
  if (!m_insert) prepareInsert();
  const ImportFileKind kind = m_plan.table.kind;
  const DbEngine engine = m_conn.engine();
  static const QStringList kNoCells;
  static const QVariant kNull;  // the value of a column without a preset
  const QList<QStringList>& rows = m_plan.table.rows;
  const QStringList& cells = row >= 0 && row < rows.size() ? rows[row] : kNoCells;
  const QString key = NewGuidText();
  QString classView = kUngroupedGroupName;
  m_insert->bind(0, key);
  for (int i = 1; i < m_newColumns.size(); ++i) {
    const QVariant& preset = i < m_presets.size() ? m_presets[i] : kNull;
    const int column = m_newCells[i];
    if (column < 0) {
      m_insert->bind(i, preset);
      continue;
    }
    // A cell that cannot be stored as it stands keeps its whole row out.
    if (undecodable(row, column)) {
      refuse(row, m_newCaptions[i], kUndecodableCellMessage);
      return;
    }
    bool set = true;
    QString why;
    const QVariant v = NewValue(static_cast<FieldKind>(m_newKinds[i]),
                                TrimCell(column < cells.size() ? cells[column] : QString()), kind, m_today, &set, &why);
    if (set) why = OverlongReason(v, m_newLimits[i]);
    if (!why.isEmpty()) {
      refuse(row, m_newCaptions[i], why);
      return;
    }
    if (i == m_classViewColumn && set) classView = v.toString();
    m_insert->bind(i, set ? EngineValue(v, engine) : preset);
  }
  // A chosen group gives its caption as the group text.
  if (!m_groupCaption.isEmpty() && m_classViewColumn >= 0) {
    classView = m_groupCaption;
    m_insert->bind(m_classViewColumn, SqlSafeText(m_groupCaption));
  }
  m_insert->insert();
  m_stepRecords.append({key, classView});
  ++m_added;
}

RowInserter& ImportRun::updateStatement(const QByteArray& set) {
  std::shared_ptr<RowInserter>& statement = m_updates[set];
  if (!statement) {
    QStringList sets;
    for (const char f : set) sets << m_duplicateFields[static_cast<unsigned char>(f)].name + QStringLiteral(" = ?");
    // SQLite finds the row by its number, the others by its key.
    const QString where = m_conn.engine() == DbEngine::SQLite ? QStringLiteral(" WHERE _rowid_ = ?")
                                                              : QStringLiteral(" WHERE ClientID = ?");
    statement = std::make_shared<RowInserter>(
        m_conn, QStringLiteral("UPDATE CLIENTINFO SET ") + sets.join(QLatin1Char(',')) + where,
        static_cast<int>(set.size()) + 1);
  }
  return *statement;
}

void ImportRun::updateDuplicate(int index, int end) {
  if (!m_lookup->covers(index)) {
    // The lookup reads what the rows before wrote.
    writePendingUpdates();
    m_lookup->lookUp(m_plan.duplicates, index, end);
  }
  const QList<int>& found = m_lookup->found(index);
  if (found.isEmpty()) return;
  // A comma-separated file's duplicate is written only when its name is
  // stored exactly once; a spreadsheet's goes into the first record found.
  if (m_plan.table.kind == ImportFileKind::CommaText && found.size() > 1) return;
  if (!m_duplicateFieldsKnown) {
    // The mapped fields CLIENTINFO has, once for the run (at most 255: a
    // set of fields written is a byte per field).
    for (const LocalField& f : m_plan.mapping.local()) {
      if (!f.mapped() || Is(f.oldFieldName, "IsSelect") || Is(f.oldFieldName, "ClientID")) continue;
      if (!m_lookup->hasField(f.oldFieldName) || m_duplicateFields.size() >= 255) continue;
      m_duplicateFields.append({f.oldFieldName, f.mappedColumn, static_cast<int>(KindOf(f.oldFieldName)),
                                m_lookup->column(f.oldFieldName),
                                DeclaredTextLength(QStringLiteral("CLIENTINFO"), f.oldFieldName), f.displayName});
    }
    m_duplicateFieldsKnown = true;
  }
  const int record = found.first();
  const ImportRecord& row = m_plan.duplicates[index];
  const DbEngine engine = m_conn.engine();
  // The embedded engine rewrites a column's indexes whenever the column is
  // written: a value already stored (the name the row was found by, most
  // often) is left out. A server's batch writes one set of fields.
  const bool skipUnchanged = engine == DbEngine::SQLite;
  static const QVariant kNotRead;
  QByteArray& set = m_rowSet;
  QList<int>& columns = m_rowColumns;
  QVariantList& values = m_rowValues;
  set.clear();
  columns.clear();
  values.clear();
  bool anySet = false;
  for (qsizetype i = 0; i < m_duplicateFields.size(); ++i) {
    const DuplicateField& f = m_duplicateFields[i];
    if (undecodable(row.row, f.cell)) {
      refuse(row.row, f.caption, kUndecodableCellMessage);
      return;
    }
    bool written = true;
    QString why;
    const QVariant& stored = f.stored < 0 ? kNotRead : m_lookup->storedValue(record, f.stored);
    QVariant v = DuplicateValueOf(static_cast<FieldKind>(f.kind), TrimCell(m_plan.table.cell(f.cell, row.row)), stored,
                                  m_plan.table.kind, m_plan.mode, &written, &why);
    if (!why.isEmpty()) {
      refuse(row.row, f.caption, why);
      return;
    }
    if (!written) continue;
    anySet = true;
    // A value stored already is no new text, whatever its length.
    const bool unchanged = f.stored >= 0 && SameText(stored, v);
    if (!unchanged) why = OverlongReason(v, f.limit);
    if (!why.isEmpty()) {
      refuse(row.row, f.caption, why);
      return;
    }
    if (skipUnchanged && unchanged) continue;
    set.append(static_cast<char>(i));
    columns << f.stored;
    values << std::move(v);
  }
  if (!anySet) return;
  if (set.isEmpty()) {
    ++m_updated;  // everything it would write is stored already
    return;
  }
  const QString key = m_lookup->storedKey(record);
  if (engine == DbEngine::PostgreSQL && !m_rowByRow) {
    // A server's round trip per row costs more than the row: the updates
    // are written together, each record once in a batch.
    if (set != m_pendingSet || m_pendingKeys.contains(key) || m_pendingRows.size() >= kUpdatesPerBatch)
      writePendingUpdates();
    if (set != m_pendingSet) {
      m_pendingSet = set;
      m_pendingFields.clear();
      for (const char f : set) m_pendingFields << m_duplicateFields[static_cast<unsigned char>(f)].name;
    }
    QVariantList pending = {SqlSafeText(key)};
    for (const QVariant& v : values) pending << EngineValue(v, engine);
    m_pendingRows << pending;
    m_pendingKeys.insert(key);
  } else {
    // The embedded engine writes each row at the cost of a set statement's.
    RowInserter& update = updateStatement(set);
    for (qsizetype i = 0; i < values.size(); ++i) update.bind(static_cast<int>(i), EngineValue(values[i], engine));
    if (engine == DbEngine::SQLite)
      update.bind(static_cast<int>(set.size()), m_lookup->storedRowId(record));
    else
      update.bind(static_cast<int>(set.size()), SqlSafeText(key));
    update.insert();
  }
  ++m_updated;
  m_lookup->written(index, record, columns, values);
}

}  // namespace vm
