/*
 * Keeps card layouts: the default items of the card page, the reading and writing of items and of
 * the background image name in an INI file, and the files of the Cards folder under AppFolder.
 * ResolveCardFile admits only a bare file name and resolves it within that folder. CardImagePath
 * builds on it to find a background, with fallbacks. StoreCardPicture builds on it to copy a
 * picture in without overwriting a different one.
 */
#include "core/fields/CardLayout.h"

#include "core/app/AppState.h"
#include "core/app/FileHelpers.h"
#include "platform/files/AppPaths.h"
#include "platform/files/IniFile.h"
#include "platform/files/SaveFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vm {

namespace {

// Field names are ASCII and read as Latin-1; heads are read as UTF-8 because they hold Chinese
// text.
CardItem pageItem(const char* field, const char* head, int x, int y) {
  CardItem item;
  item.fieldName = QString::fromLatin1(field);
  item.head = QString::fromUtf8(head);
  item.x = x;
  item.y = y;
  return item;
}

QByteArray fileHash(const QString& path) {
  QFile f(path);
  // A file that cannot be opened gives an empty hash.
  if (!f.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(&f);
  return hash.result();
}

}  // namespace

// Sections count from 1, so index 0 is "item1".
QString CardItemSection(int index) { return QStringLiteral("item") + QString::number(index + 1); }

// The designer starts from a default-constructed item.
CardItem DesignerCardDefault() { return CardItem{}; }

const std::array<CardItem, kCardItemCount>& CardPageDefaults() {
  static const std::array<CardItem, kCardItemCount> items = {
      pageItem("COName", "", 40, 16),
      pageItem("ClientName", "姓名", 212, 61),
      pageItem("CODepartment", "", 336, 59),
      pageItem("COHeadship", "", 336, 79),
      pageItem("COAddress", "单位地址:", 40, 124),
      pageItem("COTel", "办公电话:", 40, 144),
      pageItem("COFax", "办公传真:", 272, 144),
      pageItem("MobileTel", "移动电话:", 40, 164),
      pageItem("COPost", "单位邮编:", 272, 164),
      pageItem("Email", "电子邮箱:", 40, 184),
      pageItem("COWeb", "单位主页:", 40, 204),
  };
  return items;
}

CardItem ReadCardItem(const IniFile& ini, const QString& section, const CardItem& defaults) {
  CardItem item;
  // Each missing key falls back to the same field of `defaults`.
  item.enabled = ini.readBool(section, QStringLiteral("Enabled"), defaults.enabled);
  item.head = ini.readString(section, QStringLiteral("Head"), defaults.head);
  item.fieldName = ini.readString(section, QStringLiteral("FieldName"), defaults.fieldName);
  item.x = ini.readInteger(section, QStringLiteral("X"), defaults.x);
  item.y = ini.readInteger(section, QStringLiteral("Y"), defaults.y);
  item.color = ini.readInteger(section, QStringLiteral("Color"), defaults.color);
  item.height = ini.readInteger(section, QStringLiteral("Height"), defaults.height);
  item.name = ini.readString(section, QStringLiteral("Name"), defaults.name);
  item.style = ini.readInteger(section, QStringLiteral("Style"), defaults.style);
  return item;
}

bool WriteCardItem(IniFile& ini, const QString& section, const CardItem& item) {
  // The && stops at the first failed write, so the keys after it are not written and the result is
  // false.
  return ini.writeBool(section, QStringLiteral("Enabled"), item.enabled) &&
         ini.writeString(section, QStringLiteral("Head"), item.head) &&
         ini.writeString(section, QStringLiteral("FieldName"), item.fieldName) &&
         ini.writeInteger(section, QStringLiteral("X"), item.x) &&
         ini.writeInteger(section, QStringLiteral("Y"), item.y) &&
         ini.writeInteger(section, QStringLiteral("Color"), item.color) &&
         ini.writeInteger(section, QStringLiteral("Height"), item.height) &&
         ini.writeString(section, QStringLiteral("Name"), item.name) &&
         ini.writeInteger(section, QStringLiteral("Style"), item.style);
}

QString ReadCardImage(const IniFile& ini, const QString& defaultName) {
  return ini.readString(QStringLiteral("Image"), QStringLiteral("Value"), defaultName);
}

bool WriteCardImage(IniFile& ini, const QString& fileName) {
  return ini.writeString(QStringLiteral("Image"), QStringLiteral("Value"), fileName);
}

QString DefaultCardImage() { return QStringLiteral("default.jpg"); }
QString DefaultCardImageAlt() { return QStringLiteral("Default.jpg"); }

QString CardsFolder() { return JoinPath(AppFolder, QStringLiteral("Cards")) + QLatin1Char('/'); }

bool ResolveCardFile(const QString& name, QString* path) {
  // Backslashes become slashes, so either separator is refused; a blank name, ".", "..", or any
  // name with a separator returns false before resolving.
  const QString n = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (n.trimmed().isEmpty() || n.contains(QLatin1Char('/')) || n == QLatin1String(".") || n == QLatin1String(".."))
    return false;
  return ResolveInside(CardsFolder(), n, path);
}

QString CardImagePath(const QString& imageName) {
  QString path;
  const bool usable = ResolveCardFile(imageName, &path);
  // An existing file of the given name wins.
  if (usable && QFileInfo::exists(path)) return path;
  const bool isDefault = imageName.compare(DefaultCardImage(), Qt::CaseInsensitive) == 0;
  // A usable name other than the default that is missing gives no path, not the default picture.
  if (usable && !isDefault) return {};
  // An unusable name or the default name falls back to default.jpg, then Default.jpg, for
  // filesystems that tell case apart.
  for (const QString& name : {DefaultCardImage(), DefaultCardImageAlt()})
    if (ResolveCardFile(name, &path) && QFileInfo::exists(path)) return path;
  return {};
}

QStringList ListCardFiles(const QString& folder) {
  // Hidden and system files are listed too, and the result is sorted by name.
  QStringList names = QDir(folder).entryList({QStringLiteral("*.ini")}, QDir::Files | QDir::Hidden | QDir::System);
  names.removeIf([](const QString& n) { return !n.contains(QLatin1Char('.')); });
  names.sort();
  return names;
}

bool StoreCardPicture(const QString& source, QString* storedName, QString* error) {
  const QFileInfo info(source);
  const QString folder = CardsFolder();
  QString target;
  if (!ResolveCardFile(info.fileName(), &target)) {
    if (error) *error = QStringLiteral("图片文件名无效：") + info.fileName();
    return false;
  }
  // When a file of that name exists and its SHA-256 equals the source's, the name is reused
  // without copying; otherwise MakeUniqueFileName gives another target.
  if (QFileInfo::exists(target)) {
    // The picture itself, or the same picture under that name already.
    if (fileHash(target) == fileHash(source)) {
      *storedName = info.fileName();
      return true;
    }
    target = MakeUniqueFileName(target);
  }
  // The folder is made before writing, in case it does not exist yet.
  QDir().mkpath(folder);
  QFile picture(source);
  if (!picture.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("无法读取图片：") + source;
    return false;
  }
  QString why;
  // The picture is read whole into memory and written through SaveWholeFile.
  if (!SaveWholeFile(target, picture.readAll(), &why)) {
    if (error) *error = QStringLiteral("无法复制图片到：") + why;
    return false;
  }
  *storedName = QFileInfo(target).fileName();
  return true;
}

}  // namespace vm
