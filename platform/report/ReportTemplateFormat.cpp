/*
 * Parses template XML into a ReportTemplate and writes one back out. read and readBytes hand the
 * bytes to a Reader, which walks the stream top-down (report, page, band, text, line) and stops at
 * the first thing it does not expect. That first failure, prefixed with its line number, becomes
 * errorString(). Text contents are compiled against the format's FieldCatalog only to check them,
 * and the template reaches the caller only after the whole document passes. toBytes writes the
 * same elements and attributes the reader accepts, and write saves those bytes through
 * SaveWholeFile.
 */
#include "platform/report/ReportTemplateFormat.h"

#include "platform/files/SaveFile.h"

#include <QFile>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace vm::report {

namespace {

// ------------------------------------------------------------ values

struct FlagName {
  int flag;
  const char* name;
};
// FlagsText joins names in this table order. hcenter and vcenter name single Qt flags, so
// AlignLeft|AlignVCenter writes as "left|vcenter" and AlignCenter as "hcenter|vcenter".
const FlagName kAlignNames[] = {{Qt::AlignLeft, "left"},       {Qt::AlignRight, "right"}, {Qt::AlignHCenter, "hcenter"},
                                {Qt::AlignJustify, "justify"}, {Qt::AlignTop, "top"},     {Qt::AlignBottom, "bottom"},
                                {Qt::AlignVCenter, "vcenter"}};
// FrameAll has no name of its own, so all four sides write as "left|top|right|bottom".
const FlagName kFrameNames[] = {{FrameLeft, "left"}, {FrameTop, "top"}, {FrameRight, "right"}, {FrameBottom, "bottom"}};

// Joins the names of the set bits in table order with '|'. Bits without a name are dropped, and
// zero gives an empty string.
QString FlagsText(int flags, const FlagName* names, int count) {
  QStringList parts;
  for (int i = 0; i < count; ++i)
    if (flags & names[i].flag) parts << QString::fromLatin1(names[i].name);
  return parts.join(QLatin1Char('|'));
}

// Inverse of FlagsText: empty text means no flags, and each '|'-separated part must match a name
// exactly, so "left||top" and "Left" both fail. *flags is reset first and may hold a partial value
// after a failure.
bool FlagsFromText(const QString& text, const FlagName* names, int count, int* flags) {
  *flags = 0;
  if (text.isEmpty()) return true;
  for (const QString& part : text.split(QLatin1Char('|'))) {
    bool found = false;
    for (int i = 0; i < count; ++i)
      if (part == QLatin1String(names[i].name)) {
        *flags |= names[i].flag;
        found = true;
      }
    if (!found) return false;
  }
  return true;
}

// Ten significant digits with trailing zeros dropped, so 210 writes as "210" and 215.9 as "215.9".
QString Number(double value) { return QString::number(value, 'g', 10); }
// An invalid colour writes as an empty attribute, which the reader's color() turns back into an
// invalid colour (transparent for fill).
QString ColorText(const QColor& c) { return c.isValid() ? c.name(QColor::HexRgb) : QString(); }

// ------------------------------------------------------------ reader

class Reader {
 public:
  // m_empty is decided on the raw bytes, so a blank file gets its own message rather than an XML
  // parse error.
  Reader(const QByteArray& bytes, const FieldCatalog& catalog)
      : m_xml(bytes), m_catalog(catalog), m_empty(bytes.trimmed().isEmpty()) {}

  // Each step returns at the first failure. The children of <report> may come in any order, but
  // <page> must appear exactly once, and bands are appended in document order.
  bool run(ReportTemplate* out) {
    if (m_empty) return fail(QStringLiteral("文件是空的，不是报表模板"));
    if (!nextElement()) return failOr(QStringLiteral("文件中没有元素，不是报表模板"));
    if (m_xml.name() != QLatin1String("report")) return fail(QStringLiteral("根元素应为 <report>"));
    Attrs a = attrs({"version"});
    // attrs() reports an unknown attribute through fail() and returns an empty map, so the error
    // must be checked before any value is used.
    if (!ok()) return false;
    bool okVersion = false;
    // toInt fails on an absent (empty) value, so a missing version is caught here; any version not
    // above kVersion is accepted.
    const int version = a.value(QStringLiteral("version")).toInt(&okVersion);
    if (!okVersion) return fail(QStringLiteral("缺少格式版本"));
    if (version > ReportTemplateFormat::kVersion)
      return fail(
          QStringLiteral("格式版本 %1 比本程序新 (支持到 %2)").arg(version).arg(ReportTemplateFormat::kVersion));
    bool seenPage = false;
    while (nextChild()) {
      if (m_xml.name() == QLatin1String("page")) {
        if (seenPage) return fail(QStringLiteral("<page> 出现了两次"));
        seenPage = true;
        if (!readPage(&out->page)) return false;
      } else if (m_xml.name() == QLatin1String("band")) {
        Band band;
        if (!readBand(&band)) return false;
        out->bands << band;
      } else {
        return unknownElement();
      }
    }
    // nextChild() also returns false on a parse error or at end of input, so ok() is what tells a
    // clean </report> from a broken document.
    if (!ok()) return false;
    if (!seenPage) return fail(QStringLiteral("缺少 <page>"));
    // Nothing may follow the root.
    while (!m_xml.atEnd()) {
      m_xml.readNext();
      if (m_xml.isStartElement()) return fail(QStringLiteral("根元素之后还有内容"));
      // A DOCTYPE after the root is refused just like one before it; comments and processing
      // instructions are skipped.
      if (m_xml.tokenType() == QXmlStreamReader::DTD) return dtd();
    }
    return ok();
  }

  QString error() const { return m_error; }

 private:
  using Attrs = QHash<QString, QString>;

  // Folds a parser error into m_error the first time it is seen, and returns false while any error
  // is recorded.
  bool ok() {
    if (!m_error.isEmpty()) return false;
    if (m_xml.hasError()) return fail(QStringLiteral("XML 格式错误: %1").arg(m_xml.errorString()));
    return true;
  }
  bool fail(const QString& message) {
    // First failure wins: the message gets the parser's current line as a prefix, and any later
    // fail() leaves it unchanged.
    if (m_error.isEmpty()) m_error = QStringLiteral("第 %1 行: %2").arg(m_xml.lineNumber()).arg(message);
    return false;
  }
  // Used where a false result may come from the parser itself, so a real XML error is reported
  // instead of the generic message.
  bool failOr(const QString& message) {
    if (!ok()) return false;
    return fail(message);
  }
  bool dtd() { return fail(QStringLiteral("模板中不能有文档类型定义或实体")); }
  bool unknownElement() {
    if (m_xml.name() == QLatin1String("script")) return fail(QStringLiteral("模板中不能有脚本"));
    return fail(QStringLiteral("未知的元素 <%1>").arg(m_xml.name().toString()));
  }

  // The next start element at any depth before the first; false at the end.
  bool nextElement() {
    while (!m_xml.atEnd()) {
      m_xml.readNext();
      // A document type is refused even before the root element is reached.
      if (m_xml.tokenType() == QXmlStreamReader::DTD) return dtd();
      if (m_xml.isStartElement()) return true;
      if (m_xml.isCharacters() && !m_xml.isWhitespace()) return fail(QStringLiteral("元素之外有文字"));
    }
    return false;
  }
  // The next child of the current element; false at its end.
  bool nextChild() {
    while (!m_xml.atEnd()) {
      m_xml.readNext();
      if (m_xml.isStartElement()) return true;
      // Stops at the parent's end tag. Each caller must have consumed every child up to its own
      // end tag before calling again, or that child's end tag would be taken as the parent's.
      if (m_xml.isEndElement()) return false;
      if (m_xml.tokenType() == QXmlStreamReader::DTD) return dtd();
      // Entity references and non-whitespace text between elements are refused; only whitespace
      // may separate children.
      if (m_xml.tokenType() == QXmlStreamReader::EntityReference)
        return fail(QStringLiteral("模板中不能有文档类型定义或实体"));
      if (m_xml.isCharacters() && !m_xml.isWhitespace())
        return fail(QStringLiteral("<%1> 中不能有文字").arg(m_elementName()));
    }
    return false;
  }
  QString m_elementName() const { return m_xml.name().toString(); }

  // The attributes of the current element; any other is an error.
  Attrs attrs(std::initializer_list<const char*> allowed) {
    Attrs out;
    for (const QXmlStreamAttribute& a : m_xml.attributes()) {
      bool known = false;
      for (const char* name : allowed)
        if (a.name() == QLatin1String(name)) known = true;
      // On the first unknown name the collected map is discarded and the error recorded.
      if (!known) {
        fail(QStringLiteral("<%1> 的未知属性 %2").arg(m_elementName(), a.name().toString()));
        return {};
      }
      out.insert(a.name().toString(), a.value().toString());
    }
    return out;
  }

  // A missing optional attribute leaves *value at its caller's default. Accepted values lie in
  // [min, 10000]: the default min of -1e6 lets positions go negative, sizes pass 0, font sizes 1,
  // and custom paper 20. So "abc" or "20000" fails, and the message carries the attribute name and
  // raw value.
  bool number(const Attrs& a, const char* name, double* value, bool required, double min = -1e6) {
    const QString key = QString::fromLatin1(name);
    if (!a.contains(key)) {
      if (required) return fail(QStringLiteral("<%1> 缺少属性 %2").arg(m_elementName(), key));
      return true;
    }
    bool good = false;
    const double v = a.value(key).toDouble(&good);
    if (!good || v < min || v > 10000) return fail(QStringLiteral("属性 %1 的值 \"%2\" 无效").arg(key, a.value(key)));
    *value = v;
    return true;
  }
  // Only the exact strings "0" and "1" pass; "true" or "01" fails, and a missing attribute keeps
  // the default.
  bool flag(const Attrs& a, const char* name, bool* value) {
    const QString key = QString::fromLatin1(name);
    if (!a.contains(key)) return true;
    const QString v = a.value(key);
    if (v != QLatin1String("0") && v != QLatin1String("1"))
      return fail(QStringLiteral("属性 %1 的值 \"%2\" 应为 0 或 1").arg(key, v));
    *value = v == QLatin1String("1");
    return true;
  }
  // An empty value clears the colour to invalid. Otherwise only '#' forms are accepted, so "red"
  // is refused even though QColor can parse it.
  bool color(const Attrs& a, const char* name, QColor* value) {
    const QString key = QString::fromLatin1(name);
    if (!a.contains(key)) return true;
    const QString v = a.value(key);
    if (v.isEmpty()) {
      *value = QColor();
      return true;
    }
    const QColor c = QColor::fromString(v);
    if (!v.startsWith(QLatin1Char('#')) || !c.isValid())
      return fail(QStringLiteral("属性 %1 的颜色 \"%2\" 无效").arg(key, v));
    *value = c;
    return true;
  }

  // A named paper takes its size from PaperSize and ignores width and height; only "Custom" reads
  // them, each at least 20 mm. Margins default to 10 mm and are checked against the oriented size,
  // so on landscape A4 (297 x 210) left+right must stay below 297 and top+bottom below 210.
  bool readPage(PageSetup* page) {
    Attrs a = attrs({"paper", "width", "height", "orientation", "left", "top", "right", "bottom"});
    if (!ok()) return false;
    // A missing paper attribute reads as A4.
    page->paper = a.value(QStringLiteral("paper"), QStringLiteral("A4"));
    const QSizeF named = PaperSize(page->paper);
    if (named.isValid()) {
      page->size = named;
    } else if (page->paper == QLatin1String("Custom")) {
      double w = 0, h = 0;
      if (!number(a, "width", &w, true, 20) || !number(a, "height", &h, true, 20)) return false;
      page->size = QSizeF(w, h);
    } else {
      return fail(QStringLiteral("未知的纸张 \"%1\"").arg(page->paper));
    }
    const QString orientation = a.value(QStringLiteral("orientation"), QStringLiteral("portrait"));
    if (orientation != QLatin1String("portrait") && orientation != QLatin1String("landscape"))
      return fail(QStringLiteral("未知的方向 \"%1\"").arg(orientation));
    page->landscape = orientation == QLatin1String("landscape");
    double l = 10, t = 10, r = 10, b = 10;
    if (!number(a, "left", &l, false, 0) || !number(a, "top", &t, false, 0) || !number(a, "right", &r, false, 0) ||
        !number(a, "bottom", &b, false, 0))
      return false;
    page->margins = QMarginsF(l, t, r, b);
    const QSizeF s = page->orientedSize();
    if (l + r >= s.width() || t + b >= s.height()) return fail(QStringLiteral("页边距大于纸张"));
    // <page> must be empty; any child element is an error.
    if (nextChild()) return unknownElement();
    return ok();
  }

  // Only master-data bands may carry dataset and columns; on any other type, either attribute is
  // an error. The dataset must equal the catalog's, ignoring case, and is stored exactly as
  // written.
  bool readBand(Band* band) {
    Attrs a = attrs({"type", "height", "dataset", "columns"});
    if (!ok()) return false;
    if (!BandTypeFromName(a.value(QStringLiteral("type")), &band->type))
      return fail(QStringLiteral("未知的区域类型 \"%1\"").arg(a.value(QStringLiteral("type"))));
    if (!number(a, "height", &band->height, true, 0)) return false;
    if (band->type == BandType::MasterData) {
      band->dataset = a.value(QStringLiteral("dataset"));
      if (band->dataset.compare(m_catalog.dataset, Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("未知的数据集 \"%1\"").arg(band->dataset));
      double columns = 1;
      // Read as a double and then required to be whole: "2.5" and "21" fail, and an absent value
      // stays 1.
      if (!number(a, "columns", &columns, false, 1)) return false;
      if (columns != int(columns) || columns > 20) return fail(QStringLiteral("栏数 \"%1\" 无效").arg(columns));
      band->columns = int(columns);
    } else if (a.contains(QStringLiteral("dataset")) || a.contains(QStringLiteral("columns"))) {
      return fail(QStringLiteral("只有主数据区域有数据集和栏数"));
    }
    while (nextChild()) {
      if (m_xml.name() == QLatin1String("text")) {
        TextObject t;
        if (!readText(&t)) return false;
        band->texts << t;
      } else if (m_xml.name() == QLatin1String("line")) {
        LineObject l;
        if (!readLine(&l)) return false;
        band->lines << l;
      } else {
        return unknownElement();
      }
    }
    return ok();
  }

  // Position may be negative, but width and height must not be. A missing align keeps the default
  // left|vcenter, while a missing frame reads as no frame through FlagsFromText's empty case.
  bool readText(TextObject* t) {
    Attrs a = attrs({"x", "y", "width", "height", "font", "size", "bold", "italic", "underline", "color", "align",
                     "wrap", "frame", "frameWidth", "frameColor", "fill"});
    if (!ok()) return false;
    double x = 0, y = 0, w = 0, h = 0;
    if (!number(a, "x", &x, true) || !number(a, "y", &y, true) || !number(a, "width", &w, true, 0) ||
        !number(a, "height", &h, true, 0))
      return false;
    t->rect = QRectF(x, y, w, h);
    if (a.contains(QStringLiteral("font"))) t->fontFamily = a.value(QStringLiteral("font"));
    if (!number(a, "size", &t->fontSize, false, 1) || !flag(a, "bold", &t->bold) || !flag(a, "italic", &t->italic) ||
        !flag(a, "underline", &t->underline) || !flag(a, "wrap", &t->wordWrap) || !color(a, "color", &t->color) ||
        !color(a, "frameColor", &t->frameColor) || !color(a, "fill", &t->fill) ||
        !number(a, "frameWidth", &t->frameWidth, false, 0))
      return false;
    if (a.contains(QStringLiteral("align"))) {
      int align = 0;
      if (!FlagsFromText(a.value(QStringLiteral("align")), kAlignNames, std::size(kAlignNames), &align))
        return fail(QStringLiteral("对齐方式 \"%1\" 无效").arg(a.value(QStringLiteral("align"))));
      t->alignment = Qt::Alignment(align);
    }
    if (!FlagsFromText(a.value(QStringLiteral("frame")), kFrameNames, std::size(kFrameNames), &t->frameLines))
      return fail(QStringLiteral("边框 \"%1\" 无效").arg(a.value(QStringLiteral("frame"))));
    // The text: characters only.
    QString text;
    while (!m_xml.atEnd()) {
      m_xml.readNext();
      // Character runs, CDATA included, are concatenated; comments and processing instructions
      // inside <text> are skipped.
      if (m_xml.isCharacters())
        text += m_xml.text();
      else if (m_xml.isEndElement())
        break;
      else if (m_xml.isStartElement())
        return unknownElement();
      else if (m_xml.tokenType() == QXmlStreamReader::EntityReference)
        return fail(QStringLiteral("模板中不能有文档类型定义或实体"));
    }
    if (!ok()) return false;
    CompiledText compiled;
    QString error;
    // The expression is compiled only to validate it against the catalog. The compiled form is
    // discarded, the raw text is stored, and the compiler's message is used as is, with the line
    // prefix.
    if (!CompileText(text, m_catalog, &compiled, &error)) return fail(error);
    t->text = text;
    return true;
  }

  // <line> must be an empty element. Endpoints may be negative, and width must be at least 0.
  bool readLine(LineObject* l) {
    Attrs a = attrs({"x1", "y1", "x2", "y2", "width", "color"});
    if (!ok()) return false;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!number(a, "x1", &x1, true) || !number(a, "y1", &y1, true) || !number(a, "x2", &x2, true) ||
        !number(a, "y2", &y2, true) || !number(a, "width", &l->width, false, 0) || !color(a, "color", &l->color))
      return false;
    l->from = QPointF(x1, y1);
    l->to = QPointF(x2, y2);
    if (nextChild()) return unknownElement();
    return ok();
  }

  // Stream state is never reset, so each Reader serves a single run().
  QXmlStreamReader m_xml;
  // Refers to the format's own catalog, so a Reader must not outlive its ReportTemplateFormat.
  const FieldCatalog& m_catalog;
  bool m_empty;
  // First error message; empty while all is well.
  QString m_error;
};

}  // namespace

// A missing file and an unreadable file get separate messages; the whole file is read at once and
// parsed by readBytes.
bool ReportTemplateFormat::read(const QString& path, ReportTemplate* out) {
  QFile file(path);
  if (!file.exists()) {
    m_error = QStringLiteral("文件不存在");
    return false;
  }
  if (!file.open(QIODevice::ReadOnly)) {
    m_error = QStringLiteral("不能读取文件: %1").arg(file.errorString());
    return false;
  }
  return readBytes(file.readAll(), out);
}

// Parses into a local template so *out is untouched on failure; m_error is cleared only on
// success.
bool ReportTemplateFormat::readBytes(const QByteArray& bytes, ReportTemplate* out) {
  Reader reader(bytes, m_catalog);
  ReportTemplate t;
  t.bands.clear();
  if (!reader.run(&t)) {
    m_error = reader.error();
    return false;
  }
  m_error.clear();
  *out = t;
  return true;
}

// Writes the page first, then the bands in list order, each with its texts before its lines. Width
// and height are written only for papers PaperSize does not know, matching readPage. Every text
// attribute is written, defaults included, and invalid colours are written as empty attributes.
QByteArray ReportTemplateFormat::toBytes(const ReportTemplate& report) const {
  QByteArray bytes;
  QXmlStreamWriter w(&bytes);
  w.setAutoFormatting(true);
  w.setAutoFormattingIndent(2);
  w.writeStartDocument();
  w.writeStartElement(QStringLiteral("report"));
  w.writeAttribute(QStringLiteral("version"), QString::number(kVersion));
  w.writeStartElement(QStringLiteral("page"));
  const PageSetup& p = report.page;
  w.writeAttribute(QStringLiteral("paper"), p.paper);
  if (!PaperSize(p.paper).isValid()) {
    w.writeAttribute(QStringLiteral("width"), Number(p.size.width()));
    w.writeAttribute(QStringLiteral("height"), Number(p.size.height()));
  }
  w.writeAttribute(QStringLiteral("orientation"),
                   p.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
  w.writeAttribute(QStringLiteral("left"), Number(p.margins.left()));
  w.writeAttribute(QStringLiteral("top"), Number(p.margins.top()));
  w.writeAttribute(QStringLiteral("right"), Number(p.margins.right()));
  w.writeAttribute(QStringLiteral("bottom"), Number(p.margins.bottom()));
  w.writeEndElement();
  for (const Band& b : report.bands) {
    w.writeStartElement(QStringLiteral("band"));
    w.writeAttribute(QStringLiteral("type"), BandTypeName(b.type));
    w.writeAttribute(QStringLiteral("height"), Number(b.height));
    // Dataset and columns are written only for master data, since the reader refuses them on any
    // other band.
    if (b.type == BandType::MasterData) {
      w.writeAttribute(QStringLiteral("dataset"), b.dataset);
      w.writeAttribute(QStringLiteral("columns"), QString::number(b.columns));
    }
    for (const TextObject& t : b.texts) {
      w.writeStartElement(QStringLiteral("text"));
      w.writeAttribute(QStringLiteral("x"), Number(t.rect.x()));
      w.writeAttribute(QStringLiteral("y"), Number(t.rect.y()));
      w.writeAttribute(QStringLiteral("width"), Number(t.rect.width()));
      w.writeAttribute(QStringLiteral("height"), Number(t.rect.height()));
      w.writeAttribute(QStringLiteral("font"), t.fontFamily);
      w.writeAttribute(QStringLiteral("size"), Number(t.fontSize));
      w.writeAttribute(QStringLiteral("bold"), t.bold ? "1" : "0");
      w.writeAttribute(QStringLiteral("italic"), t.italic ? "1" : "0");
      w.writeAttribute(QStringLiteral("underline"), t.underline ? "1" : "0");
      w.writeAttribute(QStringLiteral("color"), ColorText(t.color));
      w.writeAttribute(QStringLiteral("align"), FlagsText(int(t.alignment), kAlignNames, std::size(kAlignNames)));
      w.writeAttribute(QStringLiteral("wrap"), t.wordWrap ? "1" : "0");
      w.writeAttribute(QStringLiteral("frame"), FlagsText(t.frameLines, kFrameNames, std::size(kFrameNames)));
      w.writeAttribute(QStringLiteral("frameWidth"), Number(t.frameWidth));
      w.writeAttribute(QStringLiteral("frameColor"), ColorText(t.frameColor));
      w.writeAttribute(QStringLiteral("fill"), ColorText(t.fill));
      // The writer escapes the text, and readText's character loop reads it back.
      w.writeCharacters(t.text);
      w.writeEndElement();
    }
    for (const LineObject& l : b.lines) {
      // Written as an empty element because readLine accepts no children.
      w.writeEmptyElement(QStringLiteral("line"));
      w.writeAttribute(QStringLiteral("x1"), Number(l.from.x()));
      w.writeAttribute(QStringLiteral("y1"), Number(l.from.y()));
      w.writeAttribute(QStringLiteral("x2"), Number(l.to.x()));
      w.writeAttribute(QStringLiteral("y2"), Number(l.to.y()));
      w.writeAttribute(QStringLiteral("width"), Number(l.width));
      w.writeAttribute(QStringLiteral("color"), ColorText(l.color));
    }
    w.writeEndElement();
  }
  w.writeEndElement();
  w.writeEndDocument();
  return bytes;
}

// SaveWholeFile does the writing; its message is wrapped into m_error, and m_error is cleared on
// success.
bool ReportTemplateFormat::write(const QString& path, const ReportTemplate& report) {
  QString error;
  if (!SaveWholeFile(path, toBytes(report), &error)) {
    m_error = QStringLiteral("不能写入文件: %1").arg(error);
    return false;
  }
  m_error.clear();
  return true;
}

}  // namespace vm::report
