/*
 * Maps the four switchable number editors to their fields and captions: the fixed table of eight
 * fields gives the menu order and fallback captions, ChosenPhoneField checks a configured name
 * against that table, and VIEWCFG supplies the display names. The owner's "Name(DeptName)" text is
 * read here too.
 */
#include "core/records/PhoneFieldChoice.h"

#include "core/app/PersonName.h"
#include "platform/database/Database.h"
#include "platform/database/KeptQuery.h"
#include "platform/database/Query.h"

namespace vm {

namespace {

const PhoneFieldItem kItems[kPhoneFieldCount] = {
    {"MobileTel", "移动电话"}, {"MobileTel2", "备用手机"}, {"COTel", "办公电话"},
    {"COFax", "办公传真"},     {"HomeTel", "家庭电话"},    {"HomeFax", "家庭传真"},
    {"MoveTel", "小 灵 通"},   {"QQ", "QQ  号码"},
};

}  // namespace

const PhoneFieldItem* PhoneFieldItems() { return kItems; }

QString DefaultPhoneField(int editor) {
  static const char* const kDefaults[] = {"MobileTel", "COTel", "COFax", "MoveTel"};
  // An editor outside 1..4 gets an empty name, which ChosenPhoneField also returns for it when the
  // configured text names none of the eight.
  if (editor < 1 || editor > 4) return QString();
  return QString::fromLatin1(kDefaults[editor - 1]);
}

QString ChosenPhoneField(int editor, const QString& configured) {
  const QString name = configured.trimmed();
  // Surrounding blanks and case are ignored: " mobiletel " gives back "MobileTel".
  for (const PhoneFieldItem& item : kItems)
    if (name.compare(QLatin1String(item.field), Qt::CaseInsensitive) == 0) return QString::fromLatin1(item.field);
  return DefaultPhoneField(editor);
}

QStringList PhoneMenuCaptions(Database& conn) {
  QStringList captions;
  for (const PhoneFieldItem& item : kItems) {
    Query q(conn);
    // By the field's name: the installer numbers VIEWCFG rows its own way.
    q.open(QStringLiteral("SELECT DisplayName FROM VIEWCFG WHERE OldFieldName = ?"), {QString::fromLatin1(item.field)});
    QStringList names;
    while (q.next()) names << q.text(QStringLiteral("DisplayName"));
    // No row, or two or more rows, for a field means the table's fallback caption.
    captions << (names.size() == 1 ? PadPersonName(names.first()) : QString::fromUtf8(item.fallback));
  }
  return captions;
}

std::optional<QString> PhoneFieldCaption(Database& conn, const QString& field) {
  Query q(conn);
  q.open(QStringLiteral("SELECT DisplayName FROM VIEWCFG WHERE OldFieldName = ?"), {field});
  // With several rows only the first is used, unlike PhoneMenuCaptions.
  if (!q.next()) return std::nullopt;
  return PadPersonName(q.text(QStringLiteral("DisplayName")));
}

QString GetOwnerDisplayName(Database& conn, const QString& employeeId) {
  // Read at every move of the current record: kept prepared, read afresh,
  // so a name or department changed elsewhere shows at the next showing.
  KeptQuery q(conn);
  q.open(QStringLiteral("SELECT Employee.Name, Dept.DeptName FROM Dept, Employee "
                        "WHERE Dept.DeptID = Employee.DeptID AND Employee.ID = ?"),
         {employeeId});
  if (!q.next()) return QString();
  // Read by position: 0 is Employee.Name, 1 is Dept.DeptName. An employee whose DeptID matches no
  // Dept row gives no row, so empty text.
  return QStringLiteral("%1(%2)").arg(q.text(0), q.text(1));
}

}  // namespace vm
