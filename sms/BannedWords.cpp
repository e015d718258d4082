#include "sms/BannedWords.h"

#include <QFile>

#include "platform/files/AppPaths.h"
#include "platform/text/Gbk.h"

namespace vm {

namespace {
quint16 NextKey(quint8 scrambledByte, quint16 key) {
  return static_cast<quint16>((scrambledByte + key) * BannedWordMultiplier + BannedWordAddend);
}
}  // namespace

QByteArray UnscrambleBannedWords(const QByteArray& scrambled) {
  QByteArray plain(scrambled.size(), Qt::Uninitialized);
  quint16 key = BannedWordStartKey;
  for (qsizetype i = 0; i < scrambled.size(); ++i) {
    const auto b = static_cast<quint8>(scrambled.at(i));
    plain[i] = static_cast<char>(b ^ (key >> 8));
    key = NextKey(b, key);
  }
  return plain;
}

QByteArray ScrambleBannedWords(const QByteArray& plain) {
  QByteArray scrambled(plain.size(), Qt::Uninitialized);
  quint16 key = BannedWordStartKey;
  for (qsizetype i = 0; i < plain.size(); ++i) {
    const auto b = static_cast<quint8>(static_cast<quint8>(plain.at(i)) ^ (key >> 8));
    scrambled[i] = static_cast<char>(b);
    key = NextKey(b, key);
  }
  return scrambled;
}

QString BannedWordFileName() { return JoinPath(ProgramFolder(), QStringLiteral("sms/smsfile.dat")); }

bool LoadBannedWords(const QString& fileName, QStringList* words) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QString text = FromGbk(UnscrambleBannedWords(file.readAll()));
  words->clear();
  for (QString line : text.split(QLatin1Char('\n'))) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    words->append(line);
  }
  // A final line break leaves no word behind it.
  if (!words->isEmpty() && words->last().isEmpty()) words->removeLast();
  return true;
}

bool FindBannedWord(const QStringList& words, const QString& text, QString* word) {
  for (const QString& candidate : words) {
    if (!candidate.isEmpty() && text.contains(candidate)) {
      if (word) *word = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace vm
