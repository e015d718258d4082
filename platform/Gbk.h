#pragma once
// GBK (code page 936) text of the INI, CSV, card and SMS files. Characters
// GBK cannot hold become '?', as they would on a Chinese Windows.

#include <QByteArray>
#include <QString>

namespace vm {

QByteArray ToGbk(const QString& text);
QString FromGbk(const QByteArray& bytes);

}  // namespace vm
