#include "core/update/InstallationCode.h"

#include <array>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "core/update/ByteSwap.h"
#include "platform/text/Gbk.h"

namespace {

constexpr int kSerialOffset = 20;
constexpr int kSerialLength = 20;

QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray();
  return file.readAll();
}

QString UpToFirstZero(const QByteArray& bytes) {
  const qsizetype zero = bytes.indexOf('\0');
  return QString::fromLatin1(zero < 0 ? bytes : bytes.left(zero));
}

bool IsBlank(const QString& text) { return text.trimmed().isEmpty(); }

// Fixed disks with a device behind them; loop, RAM and mapper devices have
// none, optical and USB drives are removable.
QString FirstFixedDisk(const QString& blockDir) {
  const QStringList names = QDir(blockDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  for (const QString& name : names) {
    const QString disk = blockDir + QLatin1Char('/') + name;
    if (!QFileInfo::exists(disk + QStringLiteral("/device"))) continue;
    if (ReadBytes(disk + QStringLiteral("/removable")).trimmed() == "1") continue;
    return disk;
  }
  return QString();
}

// libata lists the identify data of an ATA disk under its port
// (.../ataN/linkM/devM.K/ata_device/devM.K/id). Used only when the port
// has exactly one device, so the data surely belongs to this disk.
QString AtaIdentifySerial(const QString& disk) {
  QString path = QFileInfo(disk + QStringLiteral("/device")).canonicalFilePath();
  static const QRegularExpression portName(QStringLiteral("^ata\\d+$"));
  while (!path.isEmpty() && !portName.match(QFileInfo(path).fileName()).hasMatch()) {
    const QString parent = QFileInfo(path).path();
    if (parent == path) return QString();
    path = parent;
  }
  if (path.isEmpty()) return QString();

  QStringList idFiles;
  const QDir port(path);
  for (const QString& link : port.entryList({QStringLiteral("link*")}, QDir::Dirs)) {
    const QDir linkDir(port.filePath(link));
    for (const QString& dev : linkDir.entryList({QStringLiteral("dev*")}, QDir::Dirs)) {
      const QString id = linkDir.filePath(dev) + QStringLiteral("/ata_device/") + dev + QStringLiteral("/id");
      if (QFileInfo::exists(id)) idFiles << id;
    }
  }
  if (idFiles.size() != 1) return QString();
  return SerialFromIdentifyWords(QString::fromLatin1(ReadBytes(idFiles.first())));
}

// SCSI unit serial number page: a four-byte header (the page length in
// bytes 2 and 3), then the serial.
QString VpdSerial(const QString& path) {
  const QByteArray page = ReadBytes(path);
  if (page.size() < 4 || static_cast<unsigned char>(page[1]) != 0x80) return QString();
  const int length = (static_cast<unsigned char>(page[2]) << 8) | static_cast<unsigned char>(page[3]);
  return UpToFirstZero(page.mid(4, length));
}

QString DiskSerial(const QString& disk) {
  QString serial = AtaIdentifySerial(disk);
  if (IsBlank(serial)) serial = UpToFirstZero(ReadBytes(disk + QStringLiteral("/device/serial")));
  if (IsBlank(serial)) serial = UpToFirstZero(ReadBytes(disk + QStringLiteral("/serial")));
  if (IsBlank(serial)) serial = VpdSerial(disk + QStringLiteral("/device/vpd_pg80"));
  return serial;
}

}  // namespace

QString SerialFromIdentifyWords(const QString& wordsText) {
  static const QRegularExpression space(QStringLiteral("\\s+"));
  const QStringList words = wordsText.split(space, Qt::SkipEmptyParts);
  if (words.size() < (kSerialOffset + kSerialLength) / 2) return QString();

  // The sector as the drive sends it: each word low byte first.
  QByteArray sector;
  for (const QString& word : words) {
    bool ok = false;
    const uint value = word.toUInt(&ok, 16);
    if (!ok || value > 0xFFFF) return QString();
    sector.append(static_cast<char>(value & 0xFF));
    sector.append(static_cast<char>(value >> 8));
  }
  QByteArray serial = sector.mid(kSerialOffset, kSerialLength);
  SwapBytePairs(serial.data(), static_cast<int>(serial.size()));
  return UpToFirstZero(serial);
}

QString ReadDiskSerial(const QString& rootDir) {
  const QString root = rootDir.endsWith(QLatin1Char('/')) ? rootDir.chopped(1) : rootDir;
  QString serial;
  const QString disk = FirstFixedDisk(root + QStringLiteral("/sys/block"));
  if (!disk.isEmpty()) serial = DiskSerial(disk);
  // Virtual machines often show no disk serial; their machine id still tells
  // installations apart.
  if (IsBlank(serial)) serial = UpToFirstZero(ReadBytes(root + QStringLiteral("/etc/machine-id")));
  return IsBlank(serial) ? QString() : serial;
}

QString MakeInstallCode(const QString& serial) {
  const QString hex =
      QString::fromLatin1(QCryptographicHash::hash(vm::ToGbk(serial), QCryptographicHash::Md5).toHex().toUpper());
  // Fixed for good: the update server relies on a computer's identifier
  // staying the same.
  static constexpr std::array<int, 15> kPicks = {4, 19, 11, 26, 0, 15, 8, 22, 3, 13, 27, 6, 19, 1, 10};
  QString code;
  for (int position : kPicks) code += hex.at(position);
  return code + hex.right(5);
}
