#include "bench/data/CustomerGenerator.h"

#include "core/records/PinyinCode.h"
#include "core/view/ViewIndexes.h"
#include "platform/database/Database.h"

#include <QDate>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>
#include <random>

namespace vm {

namespace {

// Common surnames, most frequent first, and characters of given names.
const char kSurnames[] =
    "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆"
    "汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤";
const char kGiven[] =
    "伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀兰霞平刚桂英华玉萍红娥玲芬燕彬鑫斌宇浩凯健俊帆帅旭宁龙林欣";
const char kCities[] = "北京上海广州深圳杭州南京成都武汉西安重庆天津苏州";
const char* const kTrades[] = {"贸易", "科技", "电子", "建材", "物流", "餐饮", "医药", "服装", "机械", "文化"};
const char* const kGrades[] = {"A", "B", "C", "D", "E"};

QList<QString> chars(const char* utf8) {
  QList<QString> out;
  for (const QChar c : QString::fromUtf8(utf8)) out << QString(c);
  return out;
}

// Runs `sql` (already in the engine's dialect) with `rows` rows of `width`
// values each, prepared once per batch size.
class BatchInsert {
 public:
  BatchInsert(Database& db, const QString& head, int width, int batch)
      : m_db(db), m_head(head), m_width(width), m_batch(batch), m_full(db.handle()) {
    m_full.prepare(text(batch));
  }
  void add(const QVariantList& row) {
    m_pending += row;
    if (m_pending.size() == m_width * m_batch) run(m_full);
  }
  void finish() {
    if (m_pending.isEmpty()) return;
    QSqlQuery last(m_db.handle());
    last.prepare(text(static_cast<int>(m_pending.size()) / m_width));
    run(last);
  }

 private:
  QString text(int rows) const {
    const QString one =
        QLatin1Char('(') + QStringList(m_width, QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
    return m_head + QStringLiteral(" VALUES ") + QStringList(rows, one).join(QLatin1Char(','));
  }
  void run(QSqlQuery& q) {
    const QVariantList values = ToEngineParams(m_pending, m_db.engine());
    for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
    if (!q.exec()) throw DbError(q.lastError().text(), m_head);
    m_pending.clear();
  }

  Database& m_db;
  QString m_head;
  int m_width;
  int m_batch;
  QSqlQuery m_full;
  QVariantList m_pending;
};

}  // namespace

QString OwnerFilter(const CustomerSpec& spec) {
  QStringList filter;
  for (int o = 0; o < spec.owners; ++o) filter << QStringLiteral(" (UserID = 'bench-e%1') ").arg(o);
  return filter.join(QStringLiteral("or"));
}

void GenerateCustomers(Database& db, const CustomerSpec& spec) {
  std::mt19937 rng(20261213);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const QList<QString> surnames = chars(kSurnames), given = chars(kGiven), cities = chars(kCities);
  QHash<QString, QString> initial;  // one character -> its pinyin initial
  for (const QList<QString>* list : {&surnames, &given})
    for (const QString& c : *list) initial.insert(c, GetPinyinCode(c, 3).left(1));

  for (const TableIndex& ix : ViewIndexes())
    if (ix.table.compare(QLatin1String("CLIENTINFO"), Qt::CaseInsensitive) == 0 ||
        ix.table.compare(QLatin1String("CLASSRECORD"), Qt::CaseInsensitive) == 0)
      if (db.indexNames().contains(ix.name, Qt::CaseInsensitive)) db.execute(QStringLiteral("DROP INDEX ") + ix.name);

  db.beginTransaction();
  db.execute(
      QStringLiteral("INSERT INTO Dept(DeptID, DeptName) VALUES('bench-d1', '销售一部'), ('bench-d2', '销售二部')"));
  for (int o = 0; o < spec.owners; ++o) {
    const QString id = QStringLiteral("bench-e%1").arg(o);
    db.execute(QStringLiteral("INSERT INTO Employee(ID, Name, DeptID) VALUES(?, ?, ?)"),
               {id, surnames[o % surnames.size()] + given[o % given.size()],
                o % 2 ? QStringLiteral("bench-d2") : QStringLiteral("bench-d1")});
  }
  const int tops = std::max(1, spec.groups / 20);
  {
    BatchInsert g(
        db,
        db.translate(QStringLiteral("INSERT INTO CLASS(ID, PID, Caption, ClassSort, RangeRefer, ImageIndex, RCount)")),
        7, 200);
    for (int i = 1; i <= spec.groups; ++i)
      g.add({i, i <= tops ? 0 : 1 + (i - tops - 1) % tops,
             (i <= tops ? QStringLiteral("客户类别%1") : QStringLiteral("分组%1")).arg(i), i, 0, 0, 0});
    g.finish();
  }
  {
    BatchInsert c(db,
                  db.translate(QStringLiteral(
                      "INSERT INTO CLIENTINFO(ClientID, ClientName, ClientSName, ClientSex, ClientGrade, COName, "
                      "MobileTel, COTel, Email, COAddress, InputDate, ClassView, UserID, RangeEdit, IsPublic, "
                      "TextColor)")),
                  16, 200);
    BatchInsert r(db, db.translate(QStringLiteral("INSERT INTO CLASSRECORD(CLASSID, CID)")), 2, 1000);
    const QDate firstDay(2015, 1, 1);
    for (int i = 0; i < spec.customers; ++i) {
      const QString id = QStringLiteral("%1-%2-4%3-8%4-%5")
                             .arg(rng(), 8, 16, QLatin1Char('0'))
                             .arg(rng() & 0xffff, 4, 16, QLatin1Char('0'))
                             .arg(rng() & 0xfff, 3, 16, QLatin1Char('0'))
                             .arg(rng() & 0xfff, 3, 16, QLatin1Char('0'))
                             .arg(i, 12, 16, QLatin1Char('0'));
      // Frequent surnames are frequent: the square skews towards the front.
      const int s = static_cast<int>(surnames.size() * std::pow(pick(1000) / 1000.0, 2));
      const QString surname = surnames[s];
      QString name = surname, initials = initial.value(surname);
      for (int k = 0, n = 1 + pick(2); k < n; ++k) {
        const QString c = given[pick(given.size())];
        name += c;
        initials += initial.value(c);
      }
      const QString city = cities[2 * pick(cities.size() / 2)] + cities[2 * pick(cities.size() / 2) + 1];
      const int group = 1 + pick(spec.groups);
      c.add({id, name, initials, pick(2) ? QStringLiteral("男") : QStringLiteral("女"),
             QString::fromLatin1(kGrades[pick(5)]),
             QStringLiteral("%1%2%3有限公司").arg(city, QString::fromUtf8(kTrades[pick(10)])).arg(pick(5000)),
             QStringLiteral("13%1").arg(pick(1000000000), 9, 10, QLatin1Char('0')),
             QStringLiteral("0%1-%2").arg(10 + pick(89)).arg(60000000 + pick(39999999)),
             QStringLiteral("c%1@example.com").arg(i),
             QStringLiteral("%1市第%2大街%3号").arg(city).arg(1 + pick(300)).arg(1 + pick(999)),
             firstDay.addDays(pick(4000)), QStringLiteral("分组%1").arg(group),
             QStringLiteral("bench-e%1").arg(pick(spec.owners)), pick(3), pick(10) == 0 ? 1 : 0,
             pick(20) == 0 ? 255 : 16777215});
      r.add({group, id});
    }
    c.finish();
    r.finish();
  }
  db.commit();
  CreateMissingIndexes(db);
  if (db.engine() == DbEngine::PostgreSQL)
    db.execute(QStringLiteral("ANALYZE CLIENTINFO, CLASSRECORD, CLASS, Employee, Dept"));
}

}  // namespace vm
