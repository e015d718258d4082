#include "core/reminders/LunarFill.h"

#include "core/database/DatabaseHelpers.h"
#include "platform/database/Database.h"
#include "platform/database/Query.h"

#include <QVariant>

namespace vm {

namespace {

const QString kMissing = QStringLiteral("(CLIENTINFO.Birthday IS NOT NULL) AND (CLIENTINFO.CnBirthday IS NULL)");

// Texts sent in one statement.
constexpr int kTextsPerInsert = 500;

QDate dateOf(const QVariant& value) {
  if (value.typeId() == QMetaType::QDate) return value.toDate();
  if (value.typeId() == QMetaType::QDateTime) return value.toDateTime().date();
  return QDate::fromString(value.toString().left(10), Qt::ISODate);
}

void dropWorkTables(Database& conn) {
  for (const char* table : {"vm_lunar_days", "vm_lunar_made", "vm_lunar"})
    conn.execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(table)));
}

// vm_lunar (Day, Txt): each missing birthday as the table holds it, with
// its text; birthdays without a text are left out. The days are numbered
// by the engine and the texts sent back by number, so a stored value is
// never turned into a client value and back.
void makeTexts(Database& conn, const LunarTextFn& lunarText) {
  dropWorkTables(conn);
  conn.execute(QStringLiteral("CREATE TEMP TABLE vm_lunar_days AS SELECT Day, row_number() OVER (ORDER BY Day) AS N "
                              "FROM (SELECT DISTINCT CLIENTINFO.Birthday AS Day FROM CLIENTINFO WHERE %1) d")
                   .arg(kMissing));
  conn.execute(QStringLiteral("CREATE TEMP TABLE vm_lunar_made (N INTEGER, Txt VARCHAR(50))"));
  QVariantList made;
  {
    Query q(conn);
    q.open(QStringLiteral("SELECT N, Day FROM vm_lunar_days"));
    while (q.next()) {
      const QDate day = dateOf(q.value(1));
      const QString text = day.isValid() ? lunarText(day) : QString();
      if (!text.isEmpty()) made << q.value(0).toLongLong() << text;
    }
  }
  const auto insertOf = [](qsizetype rows) {
    return QStringLiteral("INSERT INTO vm_lunar_made (N, Txt) VALUES ") + QStringLiteral("(?,?),").repeated(rows).chopped(1);
  };
  for (qsizetype from = 0; from < made.size(); from += 2 * kTextsPerInsert) {
    const QVariantList part = made.mid(from, 2 * kTextsPerInsert);
    conn.execute(insertOf(part.size() / 2), part);
  }
  conn.execute(QStringLiteral("CREATE TEMP TABLE vm_lunar AS SELECT d.Day AS Day, m.Txt AS Txt FROM vm_lunar_days d "
                              "JOIN vm_lunar_made m ON m.N = d.N"));
  conn.execute(QStringLiteral("CREATE INDEX vm_lunar_day ON vm_lunar (Day)"));
  if (conn.engine() == DbEngine::PostgreSQL) conn.execute(QStringLiteral("ANALYZE vm_lunar"));
}

}  // namespace

StepsOutcome FillLunarBirthdays(Database& conn, const LunarTextFn& lunarText, const StepProgress& progress,
                                const StatementStop* stop, int rowsPerStep) {
  StepsOutcome out = RunGuarded(
      [&] {
        BulkWriteCache cache(conn);
        makeTexts(conn, lunarText);
        const QString condition = kMissing + QStringLiteral(" AND (CLIENTINFO.Birthday IN (SELECT Day FROM vm_lunar))");
        // No index leads to the records without a text: SQLite walks the
        // table in steps rather than reading it once more for their keys.
        const RecordSteps steps(conn, condition, {}, rowsPerStep, RecordSteps::Walk::Table);
        if (progress) progress(0, steps.total());
        // A join on a server; SQLite looks each day up in the index.
        const QString update =
            conn.engine() == DbEngine::SQLite
                ? QStringLiteral("UPDATE CLIENTINFO SET CnBirthday = (SELECT vm_lunar.Txt FROM vm_lunar WHERE "
                                 "vm_lunar.Day = CLIENTINFO.Birthday) WHERE %1 AND %2")
                      .arg(steps.rangeCondition(), condition)
                : QStringLiteral("UPDATE CLIENTINFO SET CnBirthday = vm_lunar.Txt FROM vm_lunar WHERE vm_lunar.Day = "
                                 "CLIENTINFO.Birthday AND %1 AND %2")
                      .arg(steps.rangeCondition(), kMissing);
        return RunSteps(
            conn, steps,
            [&](int step) {
              conn.execute(update, steps.range(step));
              return conn.rowsAffected();
            },
            progress, stop);
      },
      stop);
  try {
    dropWorkTables(conn);
  } catch (const DbError&) {
    // Temporary tables: they go with the connection.
  }
  return out;
}

}  // namespace vm
