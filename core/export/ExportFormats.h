#pragma once
// The text forms of the export, byte for byte: comma-separated text and the
// e-mail list, both GBK with lines ended by CR LF. Each value of a comma
// text line is in double quotes with inner quotes doubled (NULL gives two
// quotes), the pieces joined by "," with none at the end. The text of a
// value: a date as "yyyy-mm-dd", followed by " hh:mm:ss" when the time is
// not midnight; numbers as the database gives them.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace vm {

// The character that stands for a CR LF pair inside Remark and CORemark; the
// import turns it back.
inline constexpr char16_t kLineBreakMark = 6;

// A value as the export files write it; NULL gives an empty text.
QString ExportValueText(const QVariant& value);

// Remark and CORemark (any case): their CR LF pairs become kLineBreakMark,
// so a note stays on one line.
bool IsRemarkField(const QString& field);
QString MarkLineBreaks(QString text);

// A field's value as it goes into the files: its text, with the line
// breaks of the two note fields marked.
QString ExportFieldText(const QVariant& value, bool remark);

// "text" with every double quote doubled.
QString CommaTextQuote(const QString& text);
// One line of the comma text: the quoted texts joined by ",", CR LF, GBK.
QByteArray CommaTextLine(const QStringList& texts);
// The same line before it is encoded.
QString CommaTextLineText(const QStringList& texts);
// Appends one quoted piece of such a line to *line, after a "," unless it
// is the first.
void AppendCommaTextPiece(QString* line, QStringView text, bool first);

// One address of the e-mail list: "address;" in GBK; empty for an empty
// address.
QByteArray EmailListPiece(const QString& address);

}  // namespace vm
