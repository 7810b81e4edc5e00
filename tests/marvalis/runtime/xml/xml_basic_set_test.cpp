// XML property sets: the written layout, names and their checks, items, CDATA sections, subsets,
// appending, parsing and its errors, and values outside ASCII.
#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string>
#include <vector>

#include "kx/codepage.h"
#include "kx/comerror.h"
#include "kx/comutil.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/xml/xml_basic_set.h"
#include "support/debug_output_capture.h"
#include "support/string_text.h"

namespace {

using kx::test::DebugOutputCapture;

// Expected start of the text of a set that made its own document. It ends in a line break because
// the root element follows on its own line. A document taken in by LoadXml does not gain the last
// two instructions, so its expected text can't be built from this constant.
const std::u16string kHead =
    u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    u"<?xml:output method=\"html\"?>\n"
    u"<?xml:stylesheet type=\"text/xsl\" version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"?>\n";

// Gives an empty string for a set without a document, which the tests of failed loads and failed
// creation rely on.
std::u16string TextOf(const CXmlBasicSet& set) {
  CBstr text;
  set.GetXmlText(text);
  return kxtest::Text(text);
}

_variant_t Text(const char16_t* value) { return _variant_t(value); }

// The set can't be const: GetCDataValue adds an empty element when the name is missing, so a call
// with an unknown name changes what TextOf returns afterwards. The check is an EXPECT because
// gtest's ASSERT macros can't be used in a function that returns a value.
std::u16string CDataOf(CXmlBasicSet& set, const char16_t* name) {
  CBstr text;
  EXPECT_TRUE(set.GetCDataValue(name, text));
  return kxtest::Text(text);
}

TEST(XmlBasicSetTest, WritesTheDocumentLayout) {
  CXmlBasicSet set;
  set.SetValue(u"Table", Text(u"A  b"));
  set.SetCDataValue(u"Col0", Text(u"x<y"));
  set.SetValue(u"Empty", Text(u""));
  CBstr none;
  // Reading a name that isn't there adds it, written as <Added/>. An item set to empty text takes
  // the long form <Empty></Empty>, so the two remain distinguishable in the text.
  set.GetCDataValue(u"Added", none);
  EXPECT_EQ(TextOf(set), kHead +
                             u"<KxXItem>\n"
                             u"  <Table>A b</Table>\n"
                             u"  <Col0>\n"
                             u"    <![CDATA[x<y]]>\n"
                             u"  </Col0>\n"
                             u"  <Empty></Empty>\n"
                             u"  <Added/>\n"
                             u"</KxXItem>");
}

TEST(XmlBasicSetTest, RootTags) {
  EXPECT_EQ(TextOf(CXmlBasicSet()), kHead + u"<KxXItem/>");
  EXPECT_EQ(TextOf(CXmlBasicSet(u"Params")), kHead + u"<Params/>");
  // The long default tag is replaced inside the given name, not just when it is the whole name:
  // "a" stays in front and "DefaultKxXMLSETItem" becomes "KxXItem".
  EXPECT_EQ(TextOf(CXmlBasicSet(u"aDefaultKxXMLSETItem")), kHead + u"<aKxXItem/>");
  CXmlBasicSet set;
  set.SetValue(u"x", Text(u"1"));
  EXPECT_TRUE(set.SetRootTag(u"Other"));
  EXPECT_EQ(TextOf(set), kHead + u"<Other/>") << "a new root tag starts a new document";
  EXPECT_EQ(std::string(set.GetRootElement().name()), "Other");
}

TEST(XmlBasicSetTest, InvalidNamesAreRejected) {
  // Covers empty and null names, blanks and tabs, names that already contain "KxXItem", a leading
  // digit, markup characters and half of a surrogate pair. All of them give the same code and
  // message, even where no space is involved.
  const char16_t* const names[] = {u"", u"a b", u" ", u"KxXItem", u"aKxXItemb", u"1abc", u"a<b", u"a&b", u"tab\there",
                                   u"\xD800x", nullptr};
  for (const char16_t* name : names) {
    // A std::u16string must not be built from a null pointer, so null gets a readable substitute
    // for the failure messages.
    const std::u16string shown = name ? name : u"(null)";
    try {
      CXmlBasicSet set(name);
      ADD_FAILURE() << "tag accepted: " << KxToUtf8(shown);
    } catch (const CGenException& error) {
      EXPECT_EQ(error.Code(), 1001);
      EXPECT_EQ(std::u16string(error.Message().GetString()), u"No space allowed in Tag");
    }
    CXmlBasicSet set;
    // An existing item gives the later comparison something to lose: the name has to be checked
    // before the document is touched.
    set.SetValue(u"kept", Text(u"v"));
    const std::u16string before = TextOf(set);
    EXPECT_THROW(set.SetValue(name, Text(u"x")), CGenException) << KxToUtf8(shown);
    EXPECT_THROW(set.SetCDataValue(name, Text(u"x")), CGenException) << KxToUtf8(shown);
    EXPECT_EQ(TextOf(set), before) << "a rejected name leaves the document as it was";
  }
}

TEST(XmlBasicSetTest, CreateDocumentRejectsBlanksAfterDeletingTheDocument) {
  CXmlBasicSet set;
  // The constructor already made a document, and CreateDocument drops it before it checks the tag.
  // A failed call therefore leaves the set with no document, not with the former one.
  EXPECT_THROW(set.CreateDocument(u"a b"), CGenException);
  EXPECT_FALSE(set.HasDocument());
  EXPECT_EQ(TextOf(set), u"");
  // Only the narrower check applies here: a tag holding "KxXItem" is taken.
  EXPECT_TRUE(set.CreateDocument(u"KxXItem2"));
  EXPECT_EQ(TextOf(set), kHead + u"<KxXItem2/>");
}

TEST(XmlBasicSetTest, SetValueTwiceKeepsOneElement) {
  CXmlBasicSet set;
  set.SetValue(u"Name", Text(u"first"));
  set.SetCDataValue(u"Name", Text(u"section"));
  // SetValue replaces the whole content of the element, including the CDATA section added just
  // before, while SetCDataValue adds to what is there.
  set.SetValue(u"Name", Text(u"second"));
  EXPECT_EQ(TextOf(set), kHead + u"<KxXItem>\n  <Name>second</Name>\n</KxXItem>");
}

TEST(XmlBasicSetTest, SetCDataValueTwiceAddsSections) {
  CXmlBasicSet set;
  set.SetCDataValue(u"Col", Text(u"one"));
  set.SetCDataValue(u"Col", Text(u"two"));
  EXPECT_EQ(TextOf(set), kHead + u"<KxXItem>\n  <Col>\n    <![CDATA[one]]>\n    <![CDATA[two]]>\n  </Col>\n</KxXItem>");
  // With several values under one name only the first is returned; they are not joined.
  EXPECT_EQ(CDataOf(set, u"Col"), u"one");

  // Read back from the text, the two sections stay apart.
  CXmlBasicSet loaded;
  ASSERT_TRUE(loaded.LoadXml(TextOf(set).c_str()));
  // Separate values are written on lines of their own, while the pieces of one split value touch
  // each other. The reader has to keep this difference, or "one" would come back as "onetwo".
  EXPECT_EQ(CDataOf(loaded, u"Col"), u"one");
  EXPECT_EQ(TextOf(loaded), TextOf(set));
}

TEST(XmlBasicSetTest, DefaultTagInItemNames) {
  CXmlBasicSet set;
  // Only SetValue shortens the default tag within an item name; SetCDataValue writes the same kind
  // of name unchanged.
  set.SetValue(u"xDefaultKxXMLSETItem", Text(u"1"));
  set.SetCDataValue(u"yDefaultKxXMLSETItem", Text(u"2"));
  EXPECT_EQ(TextOf(set), kHead +
                             u"<KxXItem>\n  <xKxXItem>1</xKxXItem>\n  <yDefaultKxXMLSETItem>\n"
                             u"    <![CDATA[2]]>\n  </yDefaultKxXMLSETItem>\n</KxXItem>");
}

TEST(XmlBasicSetTest, TextValuesAreEscapedAndBlankRunsJoined) {
  // A run of blanks, tabs and line breaks becomes one blank, but the ends are not trimmed: "\t\r\n
  // x \n" gives " x ". An ampersand is escaped even where it already begins an entity, so "&lt;"
  // reads back as those four characters.
  const struct {
    const char16_t* value;
    const char16_t* written;
  } cases[] = {
      {u"x<y", u"x&lt;y"},
      {u"a&b", u"a&amp;b"},
      {u"1>0", u"1&gt;0"},
      {u"it's \"q\"", u"it&apos;s &quot;q&quot;"},
      {u"A  b", u"A b"},
      {u"\t\r\n x \n", u" x "},
      {u"&lt;", u"&amp;lt;"},
  };
  for (const auto& c : cases) {
    CXmlBasicSet set;
    set.SetValue(u"V", Text(c.value));
    const std::u16string text = TextOf(set);
    EXPECT_EQ(text, kHead + u"<KxXItem>\n  <V>" + c.written + u"</V>\n</KxXItem>") << KxToUtf8(c.value);
    pugi::xml_document strict;
    const std::string utf8 = KxToUtf8(text);
    ASSERT_TRUE(strict.load_buffer(utf8.data(), utf8.size())) << "well-formed for " << KxToUtf8(c.value);
  }
}

TEST(XmlBasicSetTest, CDataValuesReadBackUnchanged) {
  // "]]>" would end a section early, so a value holding it has to be spread over several sections.
  // "x]]" puts brackets right before the terminator, and the "\r\n" value shows that line ends are
  // neither changed nor joined as SetValue does.
  const char16_t* const values[] = {
      u"]]>", u"a]]>b", u"]]>]]>", u"]]]]>>", u"x]]", u"<![CDATA[inner]]>", u"line\r\nend\n", u"  spaced\t ",
      u"Gr\u00FC\u00DFe \u2013 \u65E5\u672C \U0001F600", u"",
  };
  for (const char16_t* value : values) {
    CXmlBasicSet set;
    set.SetCDataValue(u"C", Text(value));
    EXPECT_EQ(CDataOf(set, u"C"), value);
    const std::u16string text = TextOf(set);

    // Well-formed: a plain XML reader sees sections whose joined text is the value, and nothing else.
    pugi::xml_document plain;
    const std::string utf8 = KxToUtf8(text);
    // By default pugixml turns "\r\n" into "\n", which would make the comparison fail, so that
    // option is switched off. Its defaults also drop text made only of white space, so the
    // indentation around the sections doesn't appear among the children.
    ASSERT_TRUE(plain.load_buffer(utf8.data(), utf8.size(), pugi::parse_default & ~pugi::parse_eol));
    std::string joined;
    for (pugi::xml_node child : plain.document_element().child("C").children()) {
      EXPECT_EQ(child.type(), pugi::node_cdata);
      joined += child.value();
    }
    EXPECT_EQ(KxFromUtf8(joined), value);

    CXmlBasicSet loaded;
    ASSERT_TRUE(loaded.LoadXml(text.c_str()));
    EXPECT_EQ(CDataOf(loaded, u"C"), value) << utf8;
  }
}

TEST(XmlBasicSetTest, TextOutsideAsciiIsKept) {
  const char16_t value[] = u"\u00E9t\u00E9 \u0416 \u4E2D\u6587 \U0001D11E";
  CXmlBasicSet set;
  set.SetValue(u"Stra\u00DFe", Text(value));
  const std::u16string text = TextOf(set);
  EXPECT_NE(text.find(std::u16string(u"<Stra\u00DFe>") + value + u"</Stra\u00DFe>"), std::u16string::npos);
  CXmlBasicSet loaded;
  ASSERT_TRUE(loaded.LoadXml(text.c_str()));
  // The literal is split after \x9F because a hex escape takes in every hex digit that follows,
  // and the "e" of the name is one.
  EXPECT_EQ(KxFromUtf8(loaded.GetRootElement().child("Stra\xC3\x9F" "e").text().get()), value);
}

TEST(XmlBasicSetTest, ValuesOfOtherTypesAreConverted) {
  CXmlBasicSet set;
  set.SetValue(u"Long", _variant_t(static_cast<LONG>(-42)));
  set.SetCDataValue(u"Double", _variant_t(2.5));
  EXPECT_EQ(TextOf(set), kHead + u"<KxXItem>\n  <Long>-42</Long>\n  <Double>\n    <![CDATA[2.5]]>\n  </Double>\n</KxXItem>");
}

TEST(XmlBasicSetTest, UnconvertibleValueRaisesAndChangesNothing) {
  CXmlBasicSet set;
  set.SetValue(u"Kept", Text(u"v"));
  const std::u16string before = TextOf(set);
  VARIANT null;
  VariantInit(&null);
  null.vt = VT_NULL;
  // Both setters must convert the value before they add the element; otherwise an empty <New/>
  // would remain after the exception.
  for (int kind = 0; kind < 2; ++kind) {
    try {
      if (kind == 0)
        set.SetValue(u"New", null);
      else
        set.SetCDataValue(u"New", null);
      ADD_FAILURE() << "a null value must raise";
    } catch (const _com_error& error) {
      EXPECT_TRUE(FAILED(error.Error()));
    }
  }
  EXPECT_EQ(TextOf(set), before);
}

TEST(XmlBasicSetTest, MissingItemsAreAddedEmpty) {
  CXmlBasicSet set;
  // The old text shows that the output is cleared and not merely left alone when the item is
  // missing.
  CBstr text(u"stale");
  EXPECT_TRUE(set.GetCDataValue(u"Nothing", text));
  EXPECT_TRUE(text.IsEmpty());
  CXmlBasicSet subset(u"Before");
  subset.SetValue(u"old", Text(u"1"));
  // The former root and content of the subset are dropped, and the requested name becomes its root
  // tag, even though the item was only just added to the source.
  EXPECT_TRUE(set.GetSubSet(u"Missing", subset));
  EXPECT_EQ(TextOf(subset), kHead + u"<Missing/>");
  EXPECT_EQ(TextOf(set), kHead + u"<KxXItem>\n  <Nothing/>\n  <Missing/>\n</KxXItem>");
  // An item holding only text has no CDATA section.
  set.SetValue(u"Plain", Text(u"p"));
  EXPECT_EQ(CDataOf(set, u"Plain"), u"");
}

TEST(XmlBasicSetTest, SubSetsAndAppending) {
  CXmlBasicSet inner(u"Columns");
  inner.SetValue(u"Col0", Text(u"BG_BUG_ID"));
  // Written as two touching sections, the first holding "a]]" and the second ">b", so neither
  // contains the terminator "]]>".
  inner.SetCDataValue(u"Col1", Text(u"a]]>b"));
  CXmlBasicSet outer;
  outer.SetValue(u"Table", Text(u"BUG"));
  EXPECT_TRUE(inner.AppendTo(outer));
  const std::u16string expected = kHead +
                                  u"<KxXItem>\n"
                                  u"  <Table>BUG</Table>\n"
                                  u"  <Columns>\n"
                                  u"    <Col0>BG_BUG_ID</Col0>\n"
                                  u"    <Col1>\n"
                                  u"      <![CDATA[a]]]]><![CDATA[>b]]>\n"
                                  u"    </Col1>\n"
                                  u"  </Columns>\n"
                                  u"</KxXItem>";
  EXPECT_EQ(TextOf(outer), expected);

  CXmlBasicSet subset;
  EXPECT_TRUE(outer.GetSubSet(u"Columns", subset));
  EXPECT_EQ(TextOf(subset), TextOf(inner));
  EXPECT_EQ(CDataOf(subset, u"Col1"), u"a]]>b");

  // Through the text and back the same holds.
  CXmlBasicSet loaded;
  ASSERT_TRUE(loaded.LoadXml(expected.c_str()));
  EXPECT_EQ(TextOf(loaded), expected);
  CXmlBasicSet loadedSubset;
  ASSERT_TRUE(loaded.GetSubSet(u"Columns", loadedSubset));
  EXPECT_EQ(CDataOf(loadedSubset, u"Col1"), u"a]]>b");

  // A set as its own subset, and appended to itself.
  EXPECT_TRUE(outer.GetSubSet(u"Columns", outer));
  EXPECT_EQ(TextOf(outer), TextOf(inner));
  CXmlBasicSet self(u"S");
  self.SetValue(u"v", Text(u"1"));
  // The copy must show the root as it was before the append: the inner <S> holds only <v>, not
  // another <S>.
  EXPECT_TRUE(self.AppendTo(self));
  EXPECT_EQ(TextOf(self), kHead + u"<S>\n  <v>1</v>\n  <S>\n    <v>1</v>\n  </S>\n</S>");
}

TEST(XmlBasicSetTest, LoadXmlErrors) {
  // A line of 0 means that only the start of the message is compared. In the case with 3, the
  // wrong closing tag </c> stands on the third line of the text.
  const struct {
    const char16_t* text;
    int line;
  } cases[] = {
      {u"<a>", 0}, {u"<a></b>", 0}, {u"", 0}, {u"not xml", 0}, {u"<a/><b/>", 0},
      {u"<a>\n  <b>\n  </c>\n</a>", 3}, {u"<a x=1/>", 0},
  };
  for (const auto& c : cases) {
    CXmlBasicSet set;
    // The capture has to exist before LoadXml runs, since the parser's message goes to the debug
    // output and is not part of the exception.
    DebugOutputCapture capture;
    try {
      set.LoadXml(c.text);
      ADD_FAILURE() << "accepted: " << KxToUtf8(c.text);
    } catch (const CGenException& error) {
      EXPECT_EQ(error.Code(), 1004);
      EXPECT_EQ(std::u16string(error.Message().GetString()), u"XMLSet passed Xml not valid");
    }
    ASSERT_EQ(capture.Lines().size(), 1u) << KxToUtf8(c.text);
    const std::u16string line = capture.Lines()[0];
    EXPECT_EQ(line.rfind(u"Syntax error at line(", 0), 0u) << KxToUtf8(line);
    if (c.line) {
      EXPECT_EQ(line.rfind(u"Syntax error at line(" + KxFromUtf8(std::to_string(c.line)) + u"), column(", 0), 0u) << KxToUtf8(line);
    }

    // The parser holds no document now.
    EXPECT_FALSE(set.HasDocument());
    EXPECT_EQ(TextOf(set), u"");
    // Without a document the setters and AppendTo still return true but do nothing, while
    // GetCDataValue and GetSubSet return false. Callers can't tell from a setter's result that the
    // value was stored.
    EXPECT_TRUE(set.SetValue(u"x", Text(u"1")));
    EXPECT_TRUE(set.SetCDataValue(u"x", Text(u"1")));
    CBstr text;
    EXPECT_FALSE(set.GetCDataValue(u"x", text));
    CXmlBasicSet subset;
    EXPECT_FALSE(set.GetSubSet(u"x", subset));
    EXPECT_FALSE(set.GetRootElement());
    CXmlBasicSet parent;
    const std::u16string parentText = TextOf(parent);
    EXPECT_TRUE(set.AppendTo(parent));
    EXPECT_EQ(TextOf(parent), parentText);
    EXPECT_TRUE(parent.AppendTo(set));
    EXPECT_FALSE(set.HasDocument());
  }
}

TEST(XmlBasicSetTest, LoadedDocumentsAreWrittenInTheLayout) {
  CXmlBasicSet set;
  // White space between elements is dropped and the layout made anew. Entities are decoded and
  // then escaped again only where needed: "&lt;&#x41;" becomes "&lt;A".
  ASSERT_TRUE(set.LoadXml(u"<?xml version=\"1.0\"?>\r\n<R>  <a>x</a>\r\n<b><c>1</c>  <d/></b><e>&lt;&#x41;</e></R>"));
  EXPECT_EQ(TextOf(set), u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<R>\n  <a>x</a>\n  <b>\n    <c>1</c>\n    <d/>\n  </b>\n  <e>&lt;A</e>\n</R>");
}

TEST(XmlBasicSetTest, DeepDocumentsDoNotExhaustTheStack) {
  // Code that calls itself once per level would need 100000 nested calls, so loading, copying and
  // destroying the tree must all work without such recursion.
  constexpr int kDepth = 100000;
  std::u16string text;
  for (int i = 0; i < kDepth; ++i) text += u"<a>";
  text += u"<![CDATA[x]]>";
  for (int i = 0; i < kDepth; ++i) text += u"</a>";
  CXmlBasicSet set;
  ASSERT_TRUE(set.LoadXml(text.c_str()));
  pugi::xml_node deepest = set.GetRootElement();
  int depth = 1;
  // Counting starts at 1 for the root and stops at the innermost element, whose first child is the
  // CDATA section.
  for (; deepest.first_child().type() == pugi::node_element; deepest = deepest.first_child()) ++depth;
  EXPECT_EQ(depth, kDepth);
  EXPECT_EQ(std::string(deepest.first_child().value()), "x");
  CXmlBasicSet parent;
  // Appending and taking a subset each copy the deep tree. Calling TextOf on it would be
  // impractical: with two blanks of indentation per level, before opening and closing tags, the
  // text would reach about 20 billion characters.
  EXPECT_TRUE(set.AppendTo(parent));
  CXmlBasicSet subset;
  EXPECT_TRUE(set.GetSubSet(u"a", subset));
}

}  // namespace
