#pragma once
// The program's ANSI code page is GBK: request bytes and replies without a
// declared charset are converted through it.

#include <QByteArray>
#include <QString>

QByteArray ToAnsiBytes(const QString& text);
QString FromAnsiBytes(const QByteArray& bytes);

// Decodes with the named charset ("UTF-8", "gb2312", ...); an empty or
// unknown name falls back to the ANSI code page.
QString DecodeWithCharset(const QByteArray& bytes, const QString& charset);
