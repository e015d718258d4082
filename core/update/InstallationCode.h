#pragma once
// The installation identifier the update check sends so the update server
// can tell installations apart: 20 hexadecimal digits derived from the
// serial number of the computer's first disk.

#include <QString>

// The serial of the first fixed disk as Linux shows it to every user (ATA
// identify data, NVMe/virtio serial, SCSI serial page), else the machine id;
// empty when none can be read. Not trimmed. `rootDir` replaces "/" so tests
// can point it at a tree of their own.
QString ReadDiskSerial(const QString& rootDir = QStringLiteral("/"));

// The serial as the drive's identify data holds it: the 20 bytes at offset
// 20 of the identify sector, given as the 256 words the kernel lists in hex.
// Empty when the text holds too few words.
QString SerialFromIdentifyWords(const QString& wordsText);

// 20 upper-case hexadecimal digits; the same serial always gives the same
// identifier.
QString MakeInstallCode(const QString& serial);
