#pragma once
// A small XML element tree for the SMS files (settings store and history):
// read with QXmlStreamReader, written in one fixed readable layout (the
// declaration, one element a line, two spaces of indent per level, CR LF
// line ends, UTF-8), so what is written can be compared byte for byte.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <vector>

namespace vm {

// The text without the characters XML 1.0 cannot carry (controls other than
// tab, line feed and carriage return; lone surrogates; U+FFFE and U+FFFF):
// one of them would make the whole file unreadable. `removed`, when given,
// receives how many were dropped.
QString XmlAllowedText(const QString& text, int* removed = nullptr);

// `raw` as XML element text (attribute false) or an attribute value, after
// XmlAllowedText: markup characters and carriage returns escaped, and in
// attributes quotes, line feeds and tabs too (so they survive a reader's
// normalisation). Characters `asReference` picks are written as numeric
// character references.
QString XmlEscaped(const QString& raw, bool attribute, bool (*asReference)(char32_t) = nullptr);

struct XmlElement {
  QString name;
  QList<QPair<QString, QString>> attributes;  // in the order written
  QString text;                               // leaf text; ignored when there are children
  std::vector<XmlElement> children;

  // The attribute's value; `found` tells a missing one from an empty one.
  QString attribute(const QString& attrName, bool* found = nullptr) const;
  bool hasAttribute(const QString& attrName) const;
  void setAttribute(const QString& attrName, const QString& value);
  // The first child of that name (case-sensitive), or null.
  const XmlElement* child(const QString& childName) const;
  XmlElement* child(const QString& childName);
  // The text of the first child of that name; empty when there is none.
  QString childText(const QString& childName) const;
  XmlElement& appendChild(const QString& childName);
};

class XmlDocument {
 public:
  bool hasRoot() const { return m_hasRoot; }
  XmlElement& root() { return m_root; }
  const XmlElement& root() const { return m_root; }
  // Drops everything; the document then has no root.
  void clear();
  // A fresh document holding an empty root of that name.
  void resetRoot(const QString& rootName);

  // Replaces the content by the parsed bytes. A text that is not well-formed
  // leaves the document without a root and returns false.
  bool parse(const QByteArray& bytes, QString* error = nullptr);
  // Reads the file; a missing or unreadable file leaves the document empty.
  bool load(const QString& fileName, QString* error = nullptr);

  // The readable layout, UTF-8. A document without a root is the
  // declaration alone. Texts pass through XmlAllowedText.
  QByteArray serialize() const;
  // Writes serialize() so that a failed write (a full disk) leaves the old
  // file as it was. A new file is readable by its owner only (the SMS files
  // hold the gateway password and customers' numbers).
  bool save(const QString& fileName, QString* error = nullptr) const;

 private:
  XmlElement m_root;
  bool m_hasRoot = false;
};

}  // namespace vm
