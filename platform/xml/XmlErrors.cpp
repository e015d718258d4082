/*
 * Turns a QXmlStreamReader's state into a message for the user: a DTD token is stopped with a
 * program error, and each error kind gets a fixed Chinese sentence instead of the reader's
 * English, followed by the line and column.
 */
#include "platform/xml/XmlErrors.h"

#include <QXmlStreamReader>

namespace vm {

const QString kDoctypeRefused = QStringLiteral("文件中有文档类型定义 (DOCTYPE)，不予接受");

bool RefuseDoctype(QXmlStreamReader& xml) {
  if (xml.tokenType() != QXmlStreamReader::DTD) return false;
  xml.raiseError(kDoctypeRefused);
  return true;
}

QString XmlErrorText(const QXmlStreamReader& xml) {
  QString what;
  switch (xml.error()) {
    case QXmlStreamReader::NoError:
      return {};
    case QXmlStreamReader::CustomError:
      what = xml.errorString();  // raised by the program, in its words
      break;
    case QXmlStreamReader::PrematureEndOfDocumentError:
      what = QStringLiteral("文件意外结束，内容不完整");
      break;
    case QXmlStreamReader::UnexpectedElementError:
      what = QStringLiteral("有不应出现的元素");
      break;
    case QXmlStreamReader::NotWellFormedError:
    // Any other error kind, including ones not named here, falls back to the not-well-formed
    // sentence.
    default:
      what = QStringLiteral("不是格式正确的 XML");
      break;
  }
  return QStringLiteral("%1 (第 %2 行第 %3 列)").arg(what).arg(xml.lineNumber()).arg(xml.columnNumber());
}

}  // namespace vm
