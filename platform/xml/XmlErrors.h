#pragma once
// Why an XML file from outside (a workbook's part, a store of the program)
// could not be read, in Chinese. Document type definitions are refused
// before anything they declare is used: the program's files never carry
// one, and one is how a file makes a reader expand entities without end or
// fetch other files.

#include <QString>

class QXmlStreamReader;

namespace vm {

// "文件中有文档类型定义 (DOCTYPE)，不予接受"
extern const QString kDoctypeRefused;

// True, with the reader stopped on kDoctypeRefused, when it stands on a
// document type definition. Call after each readNext().
bool RefuseDoctype(QXmlStreamReader& xml);

// What went wrong, in Chinese, with the line and column: the reader's own
// sentence is English.
QString XmlErrorText(const QXmlStreamReader& xml);

}  // namespace vm
