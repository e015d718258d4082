#pragma once
// Reply bodies name their charset; the program's ANSI code page (GBK,
// platform/text/Gbk.h) is used when they name none.

#include <QByteArray>
#include <QString>

// Decodes with the named charset ("UTF-8", "gb2312", ...); an empty or
// unknown name falls back to GBK.
QString DecodeWithCharset(const QByteArray& bytes, const QString& charset);
