/*
 * Turns a date into a text key and looks it up in one of six ColorStringLists. Festival entries
 * are stored as "key=name" and matched on the part before '='; mark entries are the bare key and
 * matched on the whole text. The constructor fills the festival lists from the tables below
 * through AddFestival, which keeps one entry per key.
 */
#include "controls/calendar/FestivalList.h"

namespace vm {

namespace {

// Default festival texts: MMDD, one separator, the name. Three solar keys
// repeat; the later entry replaces the earlier one.
const char16_t* const kSolarTexts[] = {
    u"0101 新年元旦", u"0202 世界湿地日", u"0207 国际声援南非日", u"0210 国际气象节", u"0212 国际足球比赛日",
    u"0214 西方情人节", u"0301 国际海豹日", u"0303 全国爱耳日", u"0308 国际妇女节",
    u"0312 植树节 孙中山逝世纪念日 复活节", u"0314 国际警察日", u"0315 国际消费者权益日",
    u"0317 中国国医节 国际航海日", u"0321 世界森林日 消除种族歧视国际日", u"0321 世界儿歌日", u"0322 世界水日",
    u"0323 世界气象日", u"0324 世界防治结核病日", u"0325 全国中小学生安全教育日", u"0330 巴勒斯坦国土日",
    u"0401 愚人节 全国爱国卫生运动月(四月) 税收宣传月(四月)", u"0407 世界卫生日", u"0422 世界地球日",
    u"0423 世界图书和版权日", u"0424 亚非新闻工作者日", u"0501 国际劳动节", u"0504 中国五四青年节",
    u"0505 碘缺乏病防治日", u"0508 世界红十字日", u"0512 国际护士节", u"0515 国际家庭日", u"0517 世界电信日",
    u"0518 国际博物馆日", u"0520 全国学生营养日", u"0523 国际牛奶日", u"0531 世界无烟日", u"0601 国际儿童节",
    u"0605 世界环境日", u"0606 全国爱眼日", u"0617 防治荒漠化和干旱日", u"0623 国际奥林匹克日",
    u"0625 全国土地日", u"0626 国际反毒品日", u"0701 香港回归纪念 中国共产党建党日 世界建筑日",
    u"0702 国际体育记者日", u"0707 七七事变 中国人民抗日战争纪念日", u"0711 世界人口日", u"0730 非洲妇女日",
    u"0801 中国建军节", u"0808 中国男子节(爸爸节)", u"0815 日本正式宣布无条件投降日", u"0903 抗日战争胜利纪念日",
    u"0908 国际扫盲日 国际新闻工作者日", u"0909 毛泽东逝世纪念日", u"0910 教师节", u"0914 世界清洁地球日",
    u"0916 国际臭氧层保护日", u"0917 甲午海战(1894年)", u"0918 国耻日 九·一八事变纪念日", u"0920 国际爱牙日",
    u"0927 世界旅游日", u"0928 孔子诞辰", u"1001 国庆节 世界音乐日 国际老人节", u"1001 国际音乐日",
    u"1002 国际和平与民主自由斗争日", u"1004 世界动物日", u"1008 全国高血压日", u"1008 世界视觉日",
    u"1009 世界邮政日 万国邮联日", u"1010 辛亥革命纪念日 世界精神卫生日", u"1013 世界保健日 国际教师节",
    u"1014 世界标准日", u"1015 国际盲人节(白手杖节)", u"1016 世界粮食日", u"1017 世界消除贫困日",
    u"1022 世界传统医药日", u"1024 联合国日 世界发展信息日", u"1031 世界勤俭日 万圣节",
    u"1107 十月社会主义革命纪念日", u"1108 中国记者日", u"1109 全国消防安全宣传教育日", u"1110 世界青年节",
    u"1111 国际科学与和平周(本日所属的一周) 光棍节", u"1112 孙中山诞辰纪念日", u"1114 世界糖尿病日",
    u"1117 国际大学生节 世界学生节", u"1121 世界问候日 世界电视日", u"1129 国际声援巴勒斯坦人民国际日",
    u"1201 世界艾滋病日", u"1203 世界残疾人日", u"1205 国际经济和社会发展志愿人员日", u"1208 国际儿童电视日",
    u"1209 世界足球日", u"1210 世界人权日", u"1212 西安事变纪念日", u"1213 南京大屠杀(1937年)纪念日！紧记血泪史！",
    u"1220 澳门回归纪念日", u"1221 国际篮球日", u"1224 平安夜", u"1225 圣诞节", u"1226 毛泽东诞辰纪念日",
    u"1229 国际生物多样性日",
};

const char16_t* const kLunarTexts[] = {
    u"0100 除夕", u"0101 春节", u"0115 元宵节 中国情人节", u"0202 龙抬头节", u"0323 妈祖生辰 (天上圣母诞辰)",
    u"0505 端午节", u"0707 七夕中国情人节", u"0715 中元节", u"0815 中秋节", u"0909 重阳节", u"1208 腊八节",
    u"1223 灶君(祭灶)节", u"1224 小年",
};

const char16_t* const kWeekTexts[] = {
    u"0110 黑人日", u"0150 世界麻风日", u"0520 国际母亲节", u"0530 全国助残日", u"0630 父亲节", u"0911 劳动节",
    u"0932 国际和平日", u"0940 国际聋人节 世界儿童日", u"0950 世界海事日", u"1011 国际住房日",
    u"1013 国际减轻自然灾害日(减灾日)", u"1144 感恩节",
};

// Zero-pads to two digits: 3 gives "03", so 12 May gives the solar key "0512".
QString TwoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// Weekday with Sunday as 0.
int SundayBasedWeekday(const QDate& date) { return date.dayOfWeek() % 7; }

// Keys of the n-th weekday (step 1) and of the weekday counted from the end
// of the month (step 2: 5 for the last seven days, 6 for the seven before...).
QString WeekKeyFromStart(const QDate& date) {
  // The week of the month is (day - 1) / 7 + 1. Sunday 12 May 2024 gives 05, 2 and 0, the key
  // "0520".
  return TwoDigits(date.month()) + QString::number((date.day() - 1) / 7 + 1) +
         QString::number(SundayBasedWeekday(date));
}
QString WeekKeyFromEnd(const QDate& date) {
  // The days left after this one, divided by 7, plus 5. In a 31-day month days 25-31 give 5 and
  // days 18-24 give 6, so Monday 27 May 2024 gives "0551".
  return TwoDigits(date.month()) + QString::number((date.daysInMonth() - date.day()) / 7 + 1 + 4) +
         QString::number(SundayBasedWeekday(date));
}

FestivalList::Festival Lookup(const ColorStringList& list, const QString& key) {
  const int index = list.IndexOfName(key);
  if (index < 0) return {};
  return {list.Value(index), list.Color(index)};
}

QColor MarkOf(const ColorStringList& list, const QString& key) {
  // Marks match the whole text, so a mark must be stored as the bare key: "0512=x" would not match
  // "0512".
  const int index = list.IndexOf(key);
  return index < 0 ? QColor() : list.Color(index);
}

QString LunarKey(const MonthCalendarLunarDate& lunar) { return TwoDigits(lunar.Month) + TwoDigits(lunar.Day); }

}  // namespace

FestivalList::FestivalList() { LoadDefaults(); }

void FestivalList::LoadDefaults() {
  // Each default text is four key characters, one separator and the name, so left(4) and mid(5)
  // split it. The generic lambda takes the three arrays of different lengths.
  const auto load = [this](int kind, const auto& texts, const QColor& color) {
    for (const char16_t* raw : texts) {
      const QString text = QString::fromUtf16(raw);
      AddFestival(kind, text.left(4), color, text.mid(5).trimmed());
    }
  };
  load(Solar, kSolarTexts, QColor(255, 0, 0));
  load(Lunar, kLunarTexts, QColor(128, 0, 128));
  load(Week, kWeekTexts, QColor(0, 0, 128));
}

bool FestivalList::AddFestival(int kind, const QString& key, const QColor& color, const QString& name) {
  // A kind outside 0-2 selects no list, and the call returns false.
  ColorStringList* list = kind == Solar ? &m_solar : kind == Lunar ? &m_lunar : kind == Week ? &m_week : nullptr;
  if (!list || key.isEmpty() || name.isEmpty()) return false;
  // Removing the old entry first keeps one entry per key; Add alone would keep both, since the
  // texts differ in the name. So the later default duplicate, such as the second "0321", wins.
  const int existing = list->IndexOfName(key);
  if (existing >= 0) list->Delete(existing);
  list->Add(key + u'=' + name.trimmed(), color);
  return true;
}

FestivalList::Festival FestivalList::SolarFestival(const QDate& date) const {
  if (!date.isValid()) return {};
  return Lookup(m_solar, TwoDigits(date.month()) + TwoDigits(date.day()));
}

FestivalList::Festival FestivalList::LunarFestival(const MonthCalendarLunarDate& lunar) const {
  // The lunar month and day are padded to MMDD, so month 8 day 15 gives "0815".
  return LunarFestival(LunarKey(lunar));
}

FestivalList::Festival FestivalList::LunarFestival(const QString& key) const { return Lookup(m_lunar, key); }

FestivalList::Festival FestivalList::WeekFestival(const QDate& date) const {
  if (!date.isValid()) return {};
  // The start-based key is replaced only when the end-based key has a name, so a last-weekday
  // festival wins over an n-th-weekday one on the same day.
  Festival festival = Lookup(m_week, WeekKeyFromStart(date));
  const Festival fromEnd = Lookup(m_week, WeekKeyFromEnd(date));
  if (!fromEnd.name.isEmpty()) festival = fromEnd;
  return festival;
}

QColor FestivalList::SolarMark(const QDate& date) const {
  if (!date.isValid()) return {};
  return MarkOf(m_solarMarks, TwoDigits(date.month()) + TwoDigits(date.day()));
}

QColor FestivalList::LunarMark(const MonthCalendarLunarDate& lunar) const { return MarkOf(m_lunarMarks, LunarKey(lunar)); }

QColor FestivalList::WeekMark(const QDate& date) const {
  if (!date.isValid()) return {};
  // The end-based key is tried first, the same precedence WeekFestival uses.
  const QColor fromEnd = MarkOf(m_weekMarks, WeekKeyFromEnd(date));
  return fromEnd.isValid() ? fromEnd : MarkOf(m_weekMarks, WeekKeyFromStart(date));
}

void FestivalList::Assign(const FestivalList& source) {
  // Self-assignment returns at once; otherwise all six lists, festivals and marks, are copied.
  if (&source == this) return;
  m_solar = source.m_solar;
  m_lunar = source.m_lunar;
  m_week = source.m_week;
  m_solarMarks = source.m_solarMarks;
  m_lunarMarks = source.m_lunarMarks;
  m_weekMarks = source.m_weekMarks;
}

}  // namespace vm
