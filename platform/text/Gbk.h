#pragma once
// GBK (code page 936) text of the INI, CSV, card and SMS files. Characters
// GBK cannot hold become '?', as they would on a Chinese Windows.

#include <QByteArray>
#include <QString>
#include <QStringEncoder>

namespace vm {

QByteArray ToGbk(const QString& text);
// An encoder to GBK for many texts in a row (ToGbk sets one up per call).
QStringEncoder GbkEncoder();
// Read as GB18030, its superset (TextDecoding.h).
QString FromGbk(const QByteArray& bytes);

// True when GBK holds every character of `text`, so that FromGbk(ToGbk())
// gives it back unchanged. Settings that must keep their exact value (a
// password, a server name) check this before they are stored.
bool IsGbkText(const QString& text);

}  // namespace vm
