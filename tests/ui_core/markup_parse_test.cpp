/*
 * Tests CMarkup's parser on in-memory text. It covers the tree the parser builds and how its nodes
 * are walked, the message and location reported for each kind of malformed input, and the forms
 * accepted leniently. It also covers entity and whitespace handling, attribute limits and lookups,
 * and documents deep or wide enough to expose a limit. Trees are compared in the one-line form
 * from Describe, and errors through ErrorMessage and ErrorLocation, where the location is the
 * unparsed rest of the document.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/Markup.h"
#include "markup_helpers.h"

using SkinUI::CMarkup;
using SkinUI::CMarkupNode;
using markuptest::Describe;
using markuptest::ErrorLocation;
using markuptest::ErrorMessage;

namespace {

// Holds a declaration and a comment before the root, and double-byte text in an attribute value
// and an element's text. It also has an element with an explicit end tag, two elements on one
// line, and an attribute with a tab before its name, spaces around '=' and a newline before '/>'.
const char kSkin[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<!-- updater window -->\n"
    "<Window size=\"565,298\">\n"
    "  <Font name=\"宋体\" size=\"12\" default=\"true\" />\n"
    "  <VerticalLayout bkimage=\"file='bg.png'\">\n"
    "    <Progress name=\"progress\" float=\"true\" pos=\"20,200,545,210\"/>\n"
    "    <Label name=\"state\" text=\"正在检查更新\"></Label>\n"
    "    <Label name=\"speed\"/><Label\tname = \"size\"\n/>\n"
    "  </VerticalLayout>\n"
    "</Window>\n";

TEST(MarkupParse, WalksNestedElementsInDocumentOrder) {
    CMarkup markup;
    ASSERT_TRUE(markup.Load(kSkin)) << ErrorMessage(markup);
    CMarkupNode root = markup.GetRoot();
    EXPECT_EQ(
        "Window[size=565,298](Font[name=宋体 size=12 default=true],VerticalLayout[bkimage=file='bg.png']("
        "Progress[name=progress float=true pos=20,200,545,210],Label[name=state text=正在检查更新],"
        "Label[name=speed],Label[name=size]))",
        Describe(root));

    EXPECT_FALSE(root.GetParent().IsValid());
    EXPECT_FALSE(root.HasSiblings());
    CMarkupNode layout = root.GetChild("VerticalLayout");
    ASSERT_TRUE(layout.IsValid());
    EXPECT_STREQ("Window", layout.GetParent().GetName());
    // GetChild with a name returns the first match, and its sibling is the next Label.
    EXPECT_STREQ("speed", layout.GetChild("Label").GetSibling().GetAttributeValue("name"));
    // Element names are matched case-sensitively.
    EXPECT_FALSE(layout.GetChild("label").IsValid());
    EXPECT_FALSE(layout.GetChild("Progress").HasChildren());
    EXPECT_FALSE(layout.GetChild("Progress").GetChild().IsValid());
    // An element with an end tag but no text gives an empty string, not null. Null comes only from
    // invalid nodes.
    EXPECT_STREQ("", layout.GetChild("Label").GetValue());
}

TEST(MarkupParse, EachErrorNamesItsCauseAndWhereParsingStopped) {
    struct Case {
        const char* document;
        const char* message;
        const char* location;
    };
    // The location is the text left when parsing stopped, and it is empty at the end of input.
    // Text outside any element fails where a start tag was expected. Reaching the end with two
    // elements still open also fails, although the lenient cases show that an open root alone is
    // accepted. Attribute values need double quotes: a single-quoted value is refused at its first
    // quote.
    const Case cases[] = {
        {"x<a/>", "Expected start tag", "x<a/>"},
        {"<a/>text", "Expected start tag", "text"},
        {"<a><b/>tail</a>", "Expected start tag", "tail</a>"},
        {"<a><b><c/>", "Expected start tag", ""},
        {"<Window", "Error parsing element name", ""},
        {"<a/b>", "Expected start-tag closing", "/b>"},
        {"<a x=\"1\"/ >", "Expected start-tag closing", "/ >"},
        {"<a x=\"1\"?>", "Error while parsing attributes", "?>"},
        {"<a><b><c>text", "Expected end-tag start", ""},
        {"<a></ab>", "Unmatched closing tag", ">"},
        {"<ab></a>", "Unmatched closing tag", "a>"},
        {"<a><b></a></b>", "Unmatched closing tag", "a></b>"},
        {"<a x y=\"1\"/>", "Error while parsing attributes", "y=\"1\"/>"},
        {"<a x=y/>", "Expected attribute value", "y/>"},
        {"<a x='y'/>", "Expected attribute value", "'y'/>"},
        {"<a x=\"y/>", "Error while parsing attribute string", ""},
    };
    for (const Case& c : cases) {
        CMarkup markup;
        EXPECT_FALSE(markup.Load(c.document)) << c.document;
        EXPECT_EQ(c.message, ErrorMessage(markup)) << c.document;
        EXPECT_EQ(c.location, ErrorLocation(markup)) << c.document;
        // A failed load leaves the markup invalid and without a root.
        EXPECT_FALSE(markup.IsValid()) << c.document;
        EXPECT_FALSE(markup.GetRoot().IsValid()) << c.document;
    }
}

TEST(MarkupParse, ErrorTextsAreCutOnWholeCharactersAndTerminated) {
    std::string tail;
    // As the check below relies on, each of these characters is two bytes, so the tail is 80 bytes
    // of whole characters.
    for (int i = 0; i < 40; ++i) tail += "中";
    CMarkup markup;
    ASSERT_FALSE(markup.Load(("<a/>xy" + tail).c_str()));
    EXPECT_EQ("xy" + tail.substr(0, 46), ErrorLocation(markup));  // a 49th byte would split a character

    // The buffer is prefilled with '#', so a missing terminator would show up in the string check.
    char small[8];
    memset(small, '#', sizeof(small));
    markup.GetLastErrorMessage(small, sizeof(small));
    // Eight bytes hold seven characters and the terminator.
    EXPECT_STREQ("Expecte", small);
    markup.GetLastErrorLocation(small, 0);  // nothing to write into
    EXPECT_STREQ("Expecte", small);
}

TEST(MarkupParse, LenientForms) {
    struct Case {
        const char* document;
        const char* tree;
    };
    // The parser accepts whitespace anywhere inside tags, even right after '<', and attributes
    // with no space between them. It accepts ':' and '_' in names, a root that is never closed,
    // and text after the last child. Comments and processing instructions are skipped with their
    // content, even when never closed or cut short, and a stray end tag after the roots is also
    // accepted. Describe on the root shows only its own subtree, so a following top-level sibling
    // does not appear.
    const Case cases[] = {
        {"<a/>", "a"},
        {"<a />", "a"},
        {"<a x=\"1\"/>", "a[x=1]"},
        {"<a x=\"1\"y=\"2\" />", "a[x=1 y=2]"},
        {"<a\n\tx\t=\n\"1\"\n>\n</a\n>", "a[x=1]"},
        {"<a x=\"\"/>", "a[x=]"},
        {"< a ><b/></a>", "a(b)"},
        {"<a:b c_d:e=\"1\"/>", "a:b[c_d:e=1]"},
        {"<Window><Label text=\"x\"/>", "Window(Label[text=x])"},
        {"<Window>hello", "Window"},
        {"<a><!-- a comment <b/> --><c/></a>", "a(c)"},
        {"<a><!-- never closed <b/>", "a"},
        {"<?pi <b/> ?><a/>", "a"},
        {"<?><a/>", "a"},
        {"<!-><a/>", "a"},
        {"<a/><b/></c>ignored", "a"},
    };
    for (const Case& c : cases) {
        CMarkup markup(c.document);
        ASSERT_TRUE(markup.IsValid()) << c.document << ": " << ErrorMessage(markup);
        EXPECT_EQ(c.tree, Describe(markup.GetRoot())) << c.document;
    }
    // Several top-level elements become siblings of the first root.
    CMarkup siblings("<a/><b/>");
    EXPECT_STREQ("b", siblings.GetRoot().GetSibling().GetName());
}

TEST(MarkupParse, EntitiesAndWhitespaceInTextAndValues) {
    CMarkup markup;
    // Only the five named XML entities are decoded. The &copy; entity and the numeric reference
    // &#65; are kept as written.
    ASSERT_TRUE(markup.Load("<a v=\"a &amp; b &copy; c\" w=\"&lt;&gt;&quot;&apos;&#65;\">x &amp; y<b/></a>"))
        << ErrorMessage(markup) << " at " << ErrorLocation(markup);
    CMarkupNode root = markup.GetRoot();
    EXPECT_STREQ("a & b &copy; c", root.GetAttributeValue("v"));
    EXPECT_STREQ("<>\"'&#65;", root.GetAttributeValue("w"));
    // The text before a child element is the node's value, and the child adds nothing to it.
    EXPECT_STREQ("x & y", root.GetValue());
    EXPECT_EQ(2, root.GetAttributeCount());

    struct Case {
        bool preserve;
        const char* document;
        const char* value;
    };
    // Without preserving, a whitespace run that holds spaces shrinks to one space, while a run of
    // tabs alone is kept. Attribute values follow the same rule.
    const Case cases[] = {
        {true, "<a>one  \t two</a>", "one  \t two"},
        {false, "<a>one  \t two</a>", "one two"},
        {false, "<a>one\t\ttwo</a>", "one\t\ttwo"},
        {false, "<a v=\"x   y\"/>", "x y"},
    };
    for (const Case& c : cases) {
        CMarkup m;
        m.SetPreserveWhitespace(c.preserve);
        ASSERT_TRUE(m.Load(c.document));
        CMarkupNode node = m.GetRoot();
        // Each document has either attribute v or text, never both, so one check serves both
        // kinds.
        EXPECT_STREQ(c.value, node.HasAttributes() ? node.GetAttributeValue("v") : node.GetValue()) << c.document;
    }
}

TEST(MarkupParse, AttributeLookupAndCopies) {
    std::string document = "<a";
    // Seventy attributes are written, then text, to go past the number a node records.
    for (int i = 0; i < 70; ++i) document += " k" + std::to_string(i) + "=\"v" + std::to_string(i) + "\"";
    document += " text=\"中文字\"/>";
    CMarkup markup(document.c_str());
    CMarkupNode node = markup.GetRoot();
    // Only the first 64 attributes are kept, so k64 to k69 and text are dropped. Lookups past them
    // answer with an empty string, not null.
    EXPECT_EQ(64, node.GetAttributeCount());
    EXPECT_STREQ("k63", node.GetAttributeName(63));
    EXPECT_STREQ("v63", node.GetAttributeValue("k63"));
    EXPECT_STREQ("", node.GetAttributeValue("k64"));  // past the 64 recorded
    EXPECT_FALSE(node.HasAttribute("k64"));
    EXPECT_FALSE(node.HasAttribute("text"));
    EXPECT_TRUE(node.HasAttribute("k0"));
    EXPECT_STREQ("", node.GetAttributeName(64));
    EXPECT_STREQ("", node.GetAttributeValue(-1));
    // Attribute names match case-sensitively.
    EXPECT_STREQ("", node.GetAttributeValue("K0"));

    CMarkup text("<a text=\"中文字\"/>");
    CMarkupNode a = text.GetRoot();
    // Six bytes hold two two-byte characters and the terminator. That leaves one byte, too few for
    // the third character, so the copy stops before it.
    char buffer[6];
    EXPECT_TRUE(a.GetAttributeValue("text", buffer, sizeof(buffer)));
    EXPECT_STREQ("中文", buffer);  // cut before the character that does not fit
    EXPECT_TRUE(a.GetAttributeValue(0, buffer, sizeof(buffer)));
    EXPECT_STREQ("中文", buffer);
    // A copy returns false only when the attribute is missing. Cutting the value still returns
    // true.
    EXPECT_FALSE(a.GetAttributeValue("none", buffer, sizeof(buffer)));
    EXPECT_FALSE(a.GetAttributeValue(1, buffer, sizeof(buffer)));
}

TEST(MarkupParse, InvalidAndStaleNodesAnswerEmpty) {
    CMarkupNode invalid;
    EXPECT_FALSE(invalid.IsValid());
    // A default node answers null for its texts, unlike a valid node, which answers an empty
    // string.
    EXPECT_EQ(nullptr, invalid.GetName());
    EXPECT_EQ(nullptr, invalid.GetValue());
    EXPECT_EQ(nullptr, invalid.GetAttributeValue("x"));
    EXPECT_EQ(0, invalid.GetAttributeCount());
    EXPECT_FALSE(invalid.GetChild().IsValid());
    EXPECT_FALSE(invalid.HasChildren());

    CMarkup markup("<a x=\"1\"><b/></a>");
    CMarkupNode b = markup.GetRoot().GetChild();
    // After Release, a node taken earlier answers like an invalid one.
    markup.Release();
    EXPECT_EQ(nullptr, b.GetName());
    EXPECT_EQ(0, b.GetAttributeCount());
    EXPECT_FALSE(b.GetParent().IsValid());

    // A document without any element loads and is valid, but has no root.
    CMarkup empty("");
    EXPECT_TRUE(empty.IsValid());
    EXPECT_FALSE(empty.GetRoot().IsValid());
    CMarkup blank("  \r\n\t<!-- only a comment -->  ");
    EXPECT_TRUE(blank.IsValid());
    EXPECT_FALSE(blank.GetRoot().IsValid());
}

TEST(MarkupParse, ASecondDocumentReplacesTheFirst) {
    CMarkup markup("<First><Child/></First>");
    EXPECT_STREQ("First", markup.GetRoot().GetName());
    ASSERT_TRUE(markup.Load("<Second/>"));
    EXPECT_EQ("Second", Describe(markup.GetRoot()));
    // A failed second load does not keep the first tree: the root is gone.
    EXPECT_FALSE(markup.Load("<Third"));
    EXPECT_FALSE(markup.GetRoot().IsValid());
}

TEST(MarkupParse, LoneLeadBytesNeverSwallowMarkup) {
    struct Case {
        const char* document;
        const char* value;  // of attribute v, or the root's text
    };
    // A 0x81 lead byte right before a closing quote, '<' or the end of input must stay a single
    // byte and must not swallow that markup. The pair 0x95 0x5C is one whole character whose trail
    // byte equals a backslash, and both bytes are kept.
    const Case cases[] = {
        {"<a v=\"\x81\"/>", "\x81"},
        {"<a v=\"x\x81\"><b/></a>", "x\x81"},
        {"<a>\x81</a>", "\x81"},
        {"<a>\x81", "\x81"},
        {"<a v=\"\x95\x5C\"/>", "\x95\x5C"},
    };
    for (const Case& c : cases) {
        CMarkup markup(c.document);
        ASSERT_TRUE(markup.IsValid()) << ErrorMessage(markup);
        CMarkupNode root = markup.GetRoot();
        EXPECT_STREQ(c.value, root.HasAttributes() ? root.GetAttributeValue("v") : root.GetValue());
    }
    // A lone lead byte at the end of a skipped construct is tolerated. In an element name it fails
    // the load.
    CMarkup comment("<a/><!\x81");
    EXPECT_TRUE(comment.IsValid());
    CMarkup name("<a\x81");
    EXPECT_FALSE(name.IsValid());
}

TEST(MarkupParse, DeepNestingAndLongSiblingListsParseWithoutLimits) {
    // A hundred thousand open tags, deep enough to show any nesting limit in the parser.
    const int depth = 100000;
    std::string deep;
    for (int i = 0; i < depth; ++i) deep += "<d>";
    for (int i = 0; i < depth; ++i) deep += "</d>";
    CMarkup nested(deep.c_str());
    ASSERT_TRUE(nested.IsValid()) << ErrorMessage(nested);
    int levels = 0;
    // Follows first children down to count the levels that were built.
    for (CMarkupNode node = nested.GetRoot(); node.IsValid(); node = node.GetChild()) ++levels;
    EXPECT_EQ(depth, levels);

    std::string wide = "<list>";
    for (int i = 0; i < 3000; ++i) wide += "<item n=\"" + std::to_string(i) + "\"/>";
    wide += "</list>";
    CMarkup siblings(wide.c_str());
    int count = 0;
    // Siblings must come back in document order, which is checked through their n attribute.
    for (CMarkupNode item = siblings.GetRoot().GetChild(); item.IsValid(); item = item.GetSibling()) {
        ASSERT_EQ(std::to_string(count), item.GetAttributeValue("n"));
        ++count;
    }
    EXPECT_EQ(3000, count);
}

}  // namespace
