// The tag scanner under the workbook reader: tags, attributes, references,
// CDATA, comments, and broken text said instead of read on.
#include "platform/xml/XmlTagScanner.h"

#include <gtest/gtest.h>

using namespace vm;

namespace {

TEST(XmlTagScanner, TagsAttributesAndText) {
  const QByteArray xml = QByteArrayLiteral(
      "<?xml version=\"1.0\"?>\n<x:sheet xmlns:x=\"u\"><!-- note --><row r='3'><c r=\"B3\" t=\"s\"/>"
      "<t xml:space=\"preserve\"> a&amp;b &lt;&#x4E2D;&#25991;&gt; &quot;&apos; </t><t><![CDATA[<raw> & ]]>tail</t>"
      "</row></x:sheet>");
  XmlTagScanner x(xml);
  ASSERT_EQ(x.next(), XmlTagScanner::StartTag);
  EXPECT_TRUE(x.is("sheet")) << "the prefix is dropped";
  ASSERT_EQ(x.next(), XmlTagScanner::StartTag);
  EXPECT_TRUE(x.is("row"));
  EXPECT_EQ(x.attribute("r"), QByteArrayView("3"));
  ASSERT_EQ(x.next(), XmlTagScanner::EmptyTag);
  EXPECT_TRUE(x.is("c"));
  EXPECT_EQ(x.attribute("t"), QByteArrayView("s"));
  EXPECT_EQ(x.attribute("missing"), QByteArrayView());
  ASSERT_EQ(x.next(), XmlTagScanner::StartTag);
  EXPECT_EQ(x.attribute("space"), QByteArrayView("preserve"));
  ASSERT_EQ(x.next(), XmlTagScanner::EndTag);
  EXPECT_EQ(x.text(), QStringLiteral(" a&b <中文> \"' "));
  ASSERT_EQ(x.next(), XmlTagScanner::StartTag);
  ASSERT_EQ(x.next(), XmlTagScanner::EndTag);
  EXPECT_EQ(x.text(), QStringLiteral("<raw> & tail"));
  ASSERT_EQ(x.next(), XmlTagScanner::EndTag);
  EXPECT_TRUE(x.is("row"));
  ASSERT_EQ(x.next(), XmlTagScanner::EndTag);
  EXPECT_EQ(x.next(), XmlTagScanner::Done);
}

TEST(XmlTagScanner, BrokenTextIsAnError) {
  for (const char* text : {"<c r=\"A1", "<c r=A1>", "<c /", "<", "<!-- open", "<a><![CDATA[x"}) {
    XmlTagScanner x{QByteArray(text)};
    XmlTagScanner::Token t = XmlTagScanner::StartTag;
    for (int i = 0; i < 5 && t != XmlTagScanner::Error && t != XmlTagScanner::Done; ++i) t = x.next();
    EXPECT_EQ(t, XmlTagScanner::Error) << text;
    EXPECT_FALSE(x.errorString().isEmpty()) << text;
  }
}

}  // namespace
