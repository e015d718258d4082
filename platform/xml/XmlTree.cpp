/*
 * Holds a small XML tree in memory and converts it both ways. parse runs QXmlStreamReader over the
 * bytes, refuses any DTD and builds XmlElement nodes recursively. serialize writes the tree back
 * with two-space indents and CRLF line ends. Text is kept only on elements without children, both
 * when reading and when writing. XmlEscaped and XmlAllowedText prepare strings for writing by
 * dropping characters XML cannot hold and turning markup characters into references; save hands
 * the bytes to SavePrivateWholeFile.
 */
#include "platform/xml/XmlTree.h"

#include "platform/files/PrivateFile.h"
#include "platform/xml/XmlErrors.h"

#include <QFile>
#include <QXmlStreamReader>

namespace vm {

namespace {

const char kLineEnd[] = "\r\n";

// The XML 1.0 ranges are tab, LF and CR, then 0x20..0xD7FF, 0xE000..0xFFFD and 0x10000..0x10FFFF;
// so 0x0B and 0xFFFE are rejected.
bool IsXmlChar(char32_t code) {
  if (code < 0x20) return code == 0x9 || code == 0xA || code == 0xD;
  if (code <= 0xD7FF) return true;
  if (code < 0xE000) return false;  // surrogates, paired ones arrive decoded
  if (code <= 0xFFFD) return true;
  return code >= 0x10000 && code <= 0x10FFFF;
}

void WriteElement(const XmlElement& element, int depth, QString& out) {
  // Depth 2 gives four spaces.
  const QString indent(depth * 2, QLatin1Char(' '));
  out += indent + QLatin1Char('<') + element.name;
  for (const auto& [name, value] : element.attributes)
    out += QLatin1Char(' ') + name + QLatin1String("=\"") + XmlEscaped(value, true) + QLatin1Char('"');
  // A leaf with no text becomes <name/>, and a leaf with text is written on one line. An element
  // with children never writes its text.
  if (element.children.empty()) {
    if (element.text.isEmpty())
      out += QLatin1String("/>");
    else
      out += QLatin1Char('>') + XmlEscaped(element.text, false) + QLatin1String("</") + element.name + QLatin1Char('>');
    out += QLatin1String(kLineEnd);
    return;
  }
  out += QLatin1Char('>') + QLatin1String(kLineEnd);
  for (const XmlElement& child : element.children) WriteElement(child, depth + 1, out);
  out += indent + QLatin1String("</") + element.name + QLatin1Char('>') + QLatin1String(kLineEnd);
}

bool ReadElement(QXmlStreamReader& reader, XmlElement& element) {
  element.name = reader.name().toString();
  // Element names are local, with the prefix dropped by name(), while attribute names keep their
  // prefix through qualifiedName().
  for (const QXmlStreamAttribute& attr : reader.attributes())
    element.attributes.append({attr.qualifiedName().toString(), attr.value().toString()});
  QString text;
  while (!reader.atEnd()) {
    // Each nested start recurses, and each call returns at its own matching end tag.
    switch (reader.readNext()) {
      case QXmlStreamReader::StartElement: {
        XmlElement child;
        if (!ReadElement(reader, child)) return false;
        element.children.push_back(std::move(child));
        break;
      }
      case QXmlStreamReader::Characters:
        text += reader.text();
        break;
      case QXmlStreamReader::EndElement:
        // The layout's line breaks around children are no text of the element.
        if (element.children.empty()) element.text = text;
        return true;
      default:
        break;
    }
  }
  // Running out of input before the end tag fails; parse then reports the reader's error.
  return false;
}

}  // namespace

QString XmlEscaped(const QString& raw, bool attribute, bool (*asReference)(char32_t)) {
  // Characters XML cannot hold are dropped before escaping.
  const QString text = XmlAllowedText(raw);
  QString out;
  out.reserve(text.size());
  const auto codePoints = text.toUcs4();
  for (const char32_t code : codePoints) {
    switch (code) {
      case '&':
        out += QLatin1String("&amp;");
        continue;
      case '<':
        out += QLatin1String("&lt;");
        continue;
      case '>':
        out += QLatin1String("&gt;");
        continue;
      // A CR is always written as a reference, because a reader's line-end handling would
      // otherwise turn it into '\n'.
      case '\r':
        out += QLatin1String("&#13;");
        continue;
      case '"':
        if (attribute) {
          out += QLatin1String("&quot;");
          continue;
        }
        break;
      case '\n':
        // Inside an attribute, a raw newline or tab would be read back as a space, so these become
        // references there; in element text they stay raw.
        if (attribute) {
          out += QLatin1String("&#10;");
          continue;
        }
        break;
      case '\t':
        if (attribute) {
          out += QLatin1String("&#9;");
          continue;
        }
        break;
      default:
        // The caller may force any other code point into a numeric reference, e.g. 0xA0 becomes
        // "&#160;".
        if (asReference && asReference(code)) {
          out += QStringLiteral("&#%1;").arg(static_cast<uint>(code));
          continue;
        }
    }
    // Code points above 0xFFFF are written back as a surrogate pair.
    if (QChar::requiresSurrogates(code)) {
      out += QChar(QChar::highSurrogate(code));
      out += QChar(QChar::lowSurrogate(code));
    } else {
      out += QChar(static_cast<char16_t>(code));
    }
  }
  return out;
}

QString XmlAllowedText(const QString& text, int* removed) {
  int dropped = 0;
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar ch = text.at(i);
    // A valid pair is checked as one code point. A lone surrogate is checked on its own, fails
    // IsXmlChar and is dropped.
    if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      const char32_t code = QChar::surrogateToUcs4(ch, text.at(i + 1));
      if (IsXmlChar(code))
        out.append(ch).append(text.at(i + 1));
      else
        ++dropped;
      ++i;
    } else if (IsXmlChar(ch.unicode())) {
      out.append(ch);
    } else {
      ++dropped;
    }
  }
  if (removed) *removed = dropped;
  // When nothing was dropped, the input itself is returned.
  return dropped ? out : text;
}

QString XmlElement::attribute(const QString& attrName, bool* found) const {
  // The first match wins; setAttribute likewise updates only the first of any duplicates.
  for (const auto& [name, value] : attributes) {
    if (name == attrName) {
      if (found) *found = true;
      return value;
    }
  }
  if (found) *found = false;
  return QString();
}

bool XmlElement::hasAttribute(const QString& attrName) const {
  bool found = false;
  attribute(attrName, &found);
  return found;
}

void XmlElement::setAttribute(const QString& attrName, const QString& value) {
  for (auto& entry : attributes) {
    if (entry.first == attrName) {
      entry.second = value;
      return;
    }
  }
  // A new attribute goes last, and attributes are written in this order.
  attributes.append({attrName, value});
}

const XmlElement* XmlElement::child(const QString& childName) const {
  for (const XmlElement& element : children)
    if (element.name == childName) return &element;
  return nullptr;
}

XmlElement* XmlElement::child(const QString& childName) {
  // Reuses the const lookup; this object is non-const, so the result may be changed.
  return const_cast<XmlElement*>(static_cast<const XmlElement*>(this)->child(childName));
}

QString XmlElement::childText(const QString& childName) const {
  const XmlElement* element = child(childName);
  return element ? element->text : QString();
}

XmlElement& XmlElement::appendChild(const QString& childName) {
  children.push_back(XmlElement{});
  children.back().name = childName;
  return children.back();
}

void XmlDocument::clear() {
  m_root = XmlElement{};
  m_hasRoot = false;
}

void XmlDocument::resetRoot(const QString& rootName) {
  clear();
  m_root.name = rootName;
  m_hasRoot = true;
}

// Clearing first means any failure leaves a document without a root.
bool XmlDocument::parse(const QByteArray& bytes, QString* error) {
  clear();
  QXmlStreamReader reader(bytes);
  while (!reader.atEnd()) {
    reader.readNext();
    // A document type definition is refused before anything it declares
    // is used (an entity the file names would be dropped, or expanded).
    if (RefuseDoctype(reader)) break;
    if (reader.tokenType() == QXmlStreamReader::StartElement) {
      XmlElement root;
      // On failure the reader's error, if any, is reported below.
      if (!ReadElement(reader, root)) break;
      // Whatever follows the root must still be well-formed.
      while (!reader.atEnd()) reader.readNext();
      // Junk or a second element after the root fails the whole parse.
      if (reader.hasError()) break;
      m_root = std::move(root);
      m_hasRoot = true;
      return true;
    }
  }
  // Without a reader error, the failure is that no root element was met.
  if (error) *error = reader.hasError() ? XmlErrorText(reader) : QStringLiteral("没有根元素");
  return false;
}

bool XmlDocument::load(const QString& fileName, QString* error) {
  clear();
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = file.errorString();
    return false;
  }
  // load also clears first, so a file that cannot be opened leaves an empty document.
  return parse(file.readAll(), error);
}

QByteArray XmlDocument::serialize() const {
  // The declaration is always written, so a document without a root serializes to that line alone.
  QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + QLatin1String(kLineEnd);
  if (m_hasRoot) WriteElement(m_root, 0, out);
  return out.toUtf8();
}

bool XmlDocument::save(const QString& fileName, QString* error) const {
  QString reason;
  if (SavePrivateWholeFile(fileName, serialize(), &reason)) return true;
  if (error) *error = reason;
  return false;
}

}  // namespace vm
