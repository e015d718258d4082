#pragma once
// The banned-word file sms/smsfile.dat: GBK text, one word a line,
// scrambled byte by byte with a 16-bit running key (the output byte is the
// input XOR the key's high byte; the key then becomes (input + key) *
// multiplier + addend). scripts/make-smsfile writes it with the same three
// constants.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vm {

constexpr quint16 BannedWordStartKey = 0x5A3C;
constexpr quint16 BannedWordMultiplier = 0x6B1D;
constexpr quint16 BannedWordAddend = 0x2F47;

// The running key follows the scrambled bytes.
QByteArray UnscrambleBannedWords(const QByteArray& scrambled);
QByteArray ScrambleBannedWords(const QByteArray& plain);

// Program folder + "sms/smsfile.dat".
QString BannedWordFileName();
// LoadBannedWords: the file's lines (CR LF or LF). False when it cannot be
// read.
bool LoadBannedWords(const QString& fileName, QStringList* words);
// FindBannedWord: the first word of the list that occurs in the text; an
// empty word never does.
bool FindBannedWord(const QStringList& words, const QString& text, QString* word);

}  // namespace vm
