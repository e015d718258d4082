/*
 * Sorts the named rows of an import table into new records and duplicates by comparing the ticked
 * rules' cells with the stored CLIENTINFO records visible to the session and with earlier rows of
 * the same file. CheckDuplicates first reads the compared columns of every visible record once.
 * Names, e-mails and company values go into case-folded sets, and all phone numbers go into one
 * comma-joined text. It then tests each row against the sets, seeks every phone piece in a single
 * substring pass, and finally marks rows that repeat an earlier row. Helpers give each rule its
 * field name and its caption, and merge an incoming comma-separated value into a stored one.
 */
#include "core/import/ImportDuplicates.h"

#include "core/app/PersonName.h"
#include "core/import/ImportMapping.h"
#include "core/import/ImportTable.h"
#include "core/rights/Visibility.h"
#include "core/users/Session.h"
#include "core/view/SubstringSearch.h"
#include "platform/database/Query.h"
#include "platform/database/StatementStop.h"

#include <QSet>

namespace vm {

const QString kNameNotMappedMessage = QStringLiteral("姓名必须为相应的映射字段名，请按上一步进行映射。");

// The table is indexed by DuplicateRule, so its entries must follow the enum's order, one per rule
// up to RuleCount.
QString RuleField(DuplicateRule rule) {
  static const char* const names[RuleCount] = {"ClientName", "COTel", "MobileTel", "Email", "COName", "COAddress"};
  return QString::fromLatin1(names[rule]);
}

// Each rule takes the DisplayName of the first VIEWCFG row whose OldFieldName equals the rule's
// field without regard to case. A rule with no such row keeps an empty caption.
QStringList RuleCaptions(Database& conn) {
  QStringList captions(RuleCount);
  QList<bool> set(RuleCount, false);
  Query q(conn);
  q.open(QStringLiteral("SELECT OldFieldName,DisplayName FROM VIEWCFG"));
  while (q.next()) {
    const QString field = q.text(QStringLiteral("OldFieldName"));
    for (int r = 0; r < RuleCount; ++r) {
      if (!set[r] && field.compare(RuleField(DuplicateRule(r)), Qt::CaseInsensitive) == 0) {
        captions[r] = PadPersonName(q.text(QStringLiteral("DisplayName")));
        set[r] = true;
      }
    }
  }
  return captions;
}

QString VisibleRecordsCondition(const Session& session) { return VisibleRecordCondition(session); }

namespace {

// Both stored and incoming text pass through this, so every text comparison below ignores case.
QString Folded(const QString& text) { return text.toCaseFolded(); }

// Stored rows read between two looks at the stop and progress reports.
constexpr int kRowsPerReport = 4096;

}  // namespace

// Returns false with an empty result when no column is mapped to ClientName. Otherwise it returns
// true, with each named row in exactly one of duplicates or newRecords, in file order.
bool CheckDuplicates(Database& conn, const Session& session, const ImportTable& table, const ImportMapping& mapping,
                     const DuplicateRules& rules, DuplicateResult* result,
                     const std::function<void(int done, int total)>& progress, const StatementStop* stop) {
  *result = DuplicateResult();
  const auto report = [&progress](int done, int total) {
    if (progress) progress(done, total);
  };
  const auto throwIfStopped = [stop] {
    if (stop && stop->requested()) throw DbError(QStringLiteral("stopped"), QString());
  };
  int column[RuleCount];
  for (int r = 0; r < RuleCount; ++r) column[r] = mapping.columnOf(RuleField(DuplicateRule(r)));
  if (column[RuleName] < 0) return false;

  // Rows with a name take part; the name cell as read (a spreadsheet's not
  // trimmed, so spaces make a name differ).
  QList<ImportRecord> named;
  // Row 0 is never taken as a record; an empty name cell leaves the row out of both result lists.
  for (int row = 1; row < table.rowCount(); ++row) {
    const QString name = table.cell(column[RuleName], row);
    if (!name.isEmpty()) named.append({row, name});
  }
  result->unnamed = UnnamedRows(table, column[RuleName]);
  if (rules.checkNone) {
    result->newRecords = named;
    return true;
  }
  bool any = false;
  for (int r = 0; r < RuleCount; ++r) any = any || (rules.on[r] && column[r] >= 0);
  if (!any) {
    result->newRecords = named;
    return true;
  }

  // The stored values the ticked rules compare with, read once: only
  // their columns travel and are converted.
  const auto wanted = [&](DuplicateRule r) { return rules.on[r] && column[r] >= 0; };
  const bool wantPhones = wanted(RuleTel) || wanted(RuleMobile);
  QStringList columns;
  if (rules.on[RuleName]) columns << QStringLiteral("ClientName");
  if (wanted(RuleEmail)) columns << QStringLiteral("Email");
  if (wanted(RuleCoName)) columns << QStringLiteral("COName");
  if (wanted(RuleCoAddress)) columns << QStringLiteral("COAddress");
  static const QStringList kPhoneColumns = {
      QStringLiteral("MobileTel"), QStringLiteral("COTel"),   QStringLiteral("MobileTel2"), QStringLiteral("MoveTel"),
      QStringLiteral("HomeTel"),   QStringLiteral("HomeFax"), QStringLiteral("COFax")};
  // All seven phone columns are read whichever phone rule is ticked, so an incoming office number
  // also matches a stored mobile or fax.
  if (wantPhones) columns += kPhoneColumns;
  QSet<QString> names, emails, coNames, coAddresses;
  QString phones;
  if (!columns.isEmpty()) {
    Query q(conn);
    q.open(QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')) + QStringLiteral(" FROM CLIENTINFO WHERE ") +
           VisibleRecordsCondition(session));
    const int cName = q.columnIndex(QStringLiteral("ClientName"));
    const int cEmail = q.columnIndex(QStringLiteral("Email"));
    const int cCoName = q.columnIndex(QStringLiteral("COName"));
    const int cCoAddress = q.columnIndex(QStringLiteral("COAddress"));
    QList<int> phoneColumns;
    if (wantPhones)
      for (const QString& c : kPhoneColumns) phoneColumns << q.columnIndex(c);
    // Empty stored values are not kept, and empty cells are skipped before lookup, so an empty
    // value never matches.
    auto keep = [&q](QSet<QString>& set, int c) {
      if (c < 0) return;
      const QString v = q.value(c).toString();
      if (!v.isEmpty()) set.insert(Folded(v));
    };
    int read = 0;
    report(0, 0);
    while (q.next()) {
      // Every 4096th stored row checks for a stop and reports the count read, with a total of 0
      // because the row count is not known.
      if (++read % kRowsPerReport == 0) {
        throwIfStopped();
        report(read, 0);
      }
      keep(names, cName);
      keep(emails, cEmail);
      keep(coNames, cCoName);
      keep(coAddresses, cCoAddress);
      for (int c : phoneColumns) {
        const QString v = q.value(c).toString();
        if (v.isEmpty()) continue;
        // Pieces contain no comma after the split, so a match found in this text lies within one
        // stored number.
        phones += v;
        phones += QLatin1Char(',');
      }
    }
  }

  throwIfStopped();
  // The rules compared so far, of the text rules and the phones together.
  const int toCompare = int(wanted(RuleEmail)) + int(wanted(RuleCoAddress)) + int(wanted(RuleCoName)) +
                        int(wanted(RuleName)) + int(wantPhones);
  int compared = 0;
  report(compared, toCompare);
  QSet<int> duplicate;
  auto textRule = [&](DuplicateRule rule, const QSet<QString>& stored) {
    if (!wanted(rule)) return;
    throwIfStopped();
    for (const ImportRecord& rec : named) {
      const QString v = table.cell(column[rule], rec.row);
      if (!v.isEmpty() && stored.contains(Folded(v))) duplicate.insert(rec.row);
    }
    report(++compared, toCompare);
  };
  textRule(RuleEmail, emails);
  textRule(RuleCoAddress, coAddresses);
  textRule(RuleCoName, coNames);
  textRule(RuleName, names);
  // Phone rules: any comma-separated piece found inside the stored phone
  // text; all pieces of both rules sought in one pass.
  if (wantPhones) {
    throwIfStopped();
    SubstringSearch search;
    QList<QPair<int, int>> pieceRows;  // pattern number, row
    // Pieces of both rules share one search; a row is a duplicate when any of its pieces occurs
    // anywhere inside a stored number, e.g. piece 8000 inside 13880001234.
    for (DuplicateRule rule : {RuleTel, RuleMobile}) {
      if (!rules.on[rule] || column[rule] < 0) continue;
      for (const ImportRecord& rec : named) {
        const QString v = table.cell(column[rule], rec.row);
        if (v.isEmpty()) continue;
        for (const QString& piece : v.split(QLatin1Char(',')))
          if (!piece.isEmpty()) pieceRows.append({search.add(piece), rec.row});
      }
    }
    const std::vector<bool> found = search.findIn(phones);
    for (const auto& [pattern, row] : pieceRows)
      if (found[size_t(pattern)]) duplicate.insert(row);
    report(++compared, toCompare);
  }
  throwIfStopped();

  // Rows repeated in the file: a later row that a ticked rule matches with
  // an earlier one is a duplicate of it (by the same comparisons, a phone
  // piece by equal text).
  {
    // Text values are remembered per rule, so an e-mail equal to an earlier row's company name
    // does not count. Phone pieces share one unfolded set across both rules, so a row's own
    // "123,123" already marks it repeated.
    QSet<QString> seen[RuleCount];
    QSet<QString> seenPhones;
    for (const ImportRecord& rec : named) {
      bool repeated = false;
      // The first row holding a value stays new; only later rows with the same folded value become
      // duplicates.
      for (DuplicateRule rule : {RuleEmail, RuleCoAddress, RuleCoName, RuleName}) {
        if (!wanted(rule)) continue;
        const QString v = table.cell(column[rule], rec.row);
        if (v.isEmpty()) continue;
        const QString key = Folded(v);
        if (seen[rule].contains(key))
          repeated = true;
        else
          seen[rule].insert(key);
      }
      for (DuplicateRule rule : {RuleTel, RuleMobile}) {
        if (!wanted(rule)) continue;
        const QString v = table.cell(column[rule], rec.row);
        if (v.isEmpty()) continue;
        for (const QString& piece : v.split(QLatin1Char(','))) {
          if (piece.isEmpty()) continue;
          if (seenPhones.contains(piece))
            repeated = true;
          else
            seenPhones.insert(piece);
        }
      }
      if (repeated) duplicate.insert(rec.row);
    }
  }

  for (const ImportRecord& rec : named)
    (duplicate.contains(rec.row) ? result->duplicates : result->newRecords).append(rec);
  return true;
}

// Incoming pieces the stored text already contains as a substring are not appended. For example,
// stored "13800,66" and incoming "66,77" give "13800,66,77", and incoming "1" adds nothing to
// "123". Empty pieces are never appended, since every string contains the empty one.
QString MergeValue(const QString& stored, const QString& incoming) {
  if (stored.isEmpty() && !incoming.isEmpty()) return incoming;
  if (incoming.isEmpty() || incoming == stored) return stored;
  QString merged = stored;
  for (const QString& piece : incoming.split(QLatin1Char(',')))
    if (!stored.contains(piece)) merged += QLatin1Char(',') + piece;
  return merged;
}

}  // namespace vm
