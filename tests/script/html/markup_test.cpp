/*
 * Parses small documents and compares what the serialiser and the text accessor give back, byte
 * for byte. One table follows a single element, the one with id "t", to its outer markup and its
 * text. The other feeds in malformed input and compares the whole tree from the root, so elements
 * that were implied or moved show up too. Two plain tests at the end cover inner markup and the
 * joining of text. Each case parses its own document, so no state passes between cases.
 */
#include "script/html/document.h"

#include <gtest/gtest.h>

namespace quenlo::script::html {
namespace {

struct MarkupCase {
    const char* name;
    const char* markup;  // parsed as a whole document; the element with id "t" is checked
    // The exact serialised form, which may differ from the markup: attribute values come back in
    // double quotes, names in lower case outside svg, and a bare disabled as disabled="".
    const char* outer;
    const char* text;
};

// gtest finds this overload by argument-dependent lookup and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const MarkupCase& c, std::ostream* os) {
    *os << c.name;
}

class MarkupTest : public testing::TestWithParam<MarkupCase> {};

TEST_P(MarkupTest, OuterMarkupAndText) {
    const auto& c = GetParam();
    // The Document is a temporary that is gone after this statement, so the element handle alone
    // keeps the tree alive for the checks below.
    const auto element = Document::parse(c.markup).querySelector("#t");
    // Must be fatal: if the parser dropped the element, the next lines would dereference an empty
    // optional.
    ASSERT_TRUE(element);
    EXPECT_EQ(element->outerHtml(), c.outer);
    EXPECT_EQ(element->text(), c.text);
}

// In text a decoded quote is written as itself, in an attribute value it becomes a reference
// again, and a no-break space is written as a reference in both. A pre element loses only the
// newline right after its start tag, so of two newlines one is left. In "&noti;" only "&not" is a
// known reference, so "i;" stays as text, while "&notin;" is matched whole.
INSTANTIATE_TEST_SUITE_P(
    Serialisation, MarkupTest,
    testing::Values(
        MarkupCase{"void elements", "<p id=t>a<br>b<img src=x alt=\"\">c<input disabled><wbr/></p>",
                   "<p id=\"t\">a<br>b<img src=\"x\" alt=\"\">c<input disabled=\"\"><wbr></p>",
                   "abc"},
        MarkupCase{"text entities", "<p id=t>&amp; &lt;tag&gt; &quot;q&quot; &nbsp;x &copy;</p>",
                   "<p id=\"t\">&amp; &lt;tag&gt; \"q\" &nbsp;x \xC2\xA9</p>",
                   "& <tag> \"q\" \xC2\xA0x \xC2\xA9"},
        MarkupCase{"attribute escapes",
                   "<a id=t title='say \"hi\" & <b>' data-n=\"a&nbsp;b\" data-s='it&#39;s'>x</a>",
                   "<a id=\"t\" title=\"say &quot;hi&quot; &amp; &lt;b&gt;\" "
                   "data-n=\"a&nbsp;b\" data-s=\"it's\">x</a>",
                   "x"},
        MarkupCase{"raw text elements",
                   "<div id=t><script>if (a < b && c > \"&amp;\") x();</script>"
                   "<style>p > a { content: \"&\" }</style></div>",
                   "<div id=\"t\"><script>if (a < b && c > \"&amp;\") x();</script>"
                   "<style>p > a { content: \"&\" }</style></div>",
                   "if (a < b && c > \"&amp;\") x();p > a { content: \"&\" }"},
        MarkupCase{"escapable raw text", "<textarea id=t>&lt;b&gt; & c</textarea>",
                   "<textarea id=\"t\">&lt;b&gt; &amp; c</textarea>", "<b> & c"},
        MarkupCase{"comments", "<div id=t>a<!-- note -->b<!---->c</div>",
                   "<div id=\"t\">a<!-- note -->b<!---->c</div>", "abc"},
        MarkupCase{
            "nested inline markup",
            "<p id=t>Hello <b>bold <i>both</i></b> <a href=\"/x?a=1&amp;b=2\">link</a>.</p>",
            "<p id=\"t\">Hello <b>bold <i>both</i></b> <a href=\"/x?a=1&amp;b=2\">link</a>.</p>",
            "Hello bold both link."},
        MarkupCase{"non-ASCII", "<p id=t title=\"标题\">中文 ünïcode 😀</p>",
                   "<p id=\"t\" title=\"标题\">中文 ünïcode 😀</p>", "中文 ünïcode 😀"},
        MarkupCase{"attributes in source order", "<div id=t b=2 a=1 C=3 d></div>",
                   "<div id=\"t\" b=\"2\" a=\"1\" c=\"3\" d=\"\"></div>", ""},
        MarkupCase{"template contents", "<template id=t><p>x</p> y</template>",
                   "<template id=\"t\"><p>x</p> y</template>", "x y"},
        MarkupCase{"foreign content",
                   "<svg id=t viewBox=\"0 0 1 1\"><![CDATA[a<b]]><path d=M0 /><foreignObject>f"
                   "</foreignObject><use xlink:href=#i /></svg>",
                   "<svg id=\"t\" viewBox=\"0 0 1 1\">a&lt;b<path d=\"M0\"></path>"
                   "<foreignObject>f</foreignObject><use xlink:href=\"#i\"></use></svg>",
                   "a<bf"},
        MarkupCase{"leading newline of pre", "<pre id=t>\n\nx</pre>", "<pre id=\"t\">\nx</pre>",
                   "\nx"},
        MarkupCase{"whitespace text", "<ul id=t> <li>a</li>\n\t</ul>",
                   "<ul id=\"t\"> <li>a</li>\n\t</ul>", " a\n\t"},
        MarkupCase{"noscript as markup", "<body><noscript id=t><p>a&amp;b</p></noscript>",
                   "<noscript id=\"t\"><p>a&amp;b</p></noscript>", "a&b"},
        MarkupCase{"plaintext", "<plaintext id=t>a<b>&amp;",
                   "<plaintext id=\"t\">a<b>&amp;</plaintext>", "a<b>&amp;"},
        MarkupCase{
            "character references", "<p id=t>&notin; &noti; &#x1F600; &#0; &#x80;</p>",
            "<p id=\"t\">\xE2\x88\x89 \xC2\xACi; \xF0\x9F\x98\x80 \xEF\xBF\xBD \xE2\x82\xAC</p>",
            "\xE2\x88\x89 \xC2\xACi; \xF0\x9F\x98\x80 \xEF\xBF\xBD \xE2\x82\xAC"},
        MarkupCase{"invalid UTF-8", "<p id=t>a\xFF b\xC3</p>",
                   "<p id=\"t\">a\xEF\xBF\xBD b\xEF\xBF\xBD</p>", "a\xEF\xBF\xBD b\xEF\xBF\xBD"}));

struct RepairCase {
    const char* name;
    const char* markup;
    const char* html;  // outer markup of the root element after parsing
};

void PrintTo(const RepairCase& c, std::ostream* os) {
    *os << c.name;
}

class RepairTest : public testing::TestWithParam<RepairCase> {};

TEST_P(RepairTest, MalformedMarkupIsRepairedAsHtml5Does) {
    const auto& c = GetParam();
    // documentElement gives an Element and not an optional, so nothing needs checking first: even
    // empty input yields html, head and body.
    EXPECT_EQ(Document::parse(c.markup).documentElement().outerHtml(), c.html);
}

// In the misnested case the end of b also closes i, which is opened again for what follows, so the
// 3 is italic but not bold. Text directly in a table moves in front of it, and a bare row gains a
// tbody. With repeated attributes the first one wins: a=1 A=2 keeps 1, and a second body adds b=2
// but cannot change a. The unclosed quote swallows the rest of the input, so that link disappears
// together with its text.
INSTANTIATE_TEST_SUITE_P(
    Malformed, RepairTest,
    testing::Values(
        RepairCase{"text only", "just text", "<html><head></head><body>just text</body></html>"},
        RepairCase{"empty input", "", "<html><head></head><body></body></html>"},
        RepairCase{
            "unclosed paragraphs", "<div id=a><p>one<p>two</div>",
            "<html><head></head><body><div id=\"a\"><p>one</p><p>two</p></div></body></html>"},
        RepairCase{"misnested formatting", "<b>1<i>2</b>3</i>",
                   "<html><head></head><body><b>1<i>2</i></b><i>3</i></body></html>"},
        RepairCase{"foster parenting", "<table><tr><td>a</td></tr>x</table>",
                   "<html><head></head><body>x<table><tbody><tr><td>a</td></tr></tbody></table>"
                   "</body></html>"},
        RepairCase{"stray end tags", "a</div>b</span>",
                   "<html><head></head><body>ab</body></html>"},
        RepairCase{"implied list items", "<ul><li>a<li>b</ul>",
                   "<html><head></head><body><ul><li>a</li><li>b</li></ul></body></html>"},
        RepairCase{"nested links", "<a href=1>x<a href=2>y</a>",
                   "<html><head></head><body><a href=\"1\">x</a><a href=\"2\">y</a></body></html>"},
        RepairCase{"html breaking out of svg", "<div><svg><p>z</svg>",
                   "<html><head></head><body><div><svg></svg><p>z</p></div></body></html>"},
        RepairCase{"second body merges attributes", "<body a=1><body b=2 a=3>",
                   "<html><head></head><body a=\"1\" b=\"2\"></body></html>"},
        RepairCase{"unterminated attribute value", "<p>x</p><a href=x title=\"y>z</a>",
                   "<html><head></head><body><p>x</p></body></html>"},
        RepairCase{"unterminated comment", "<p>a<!--b",
                   "<html><head></head><body><p>a<!--b--></p></body></html>"},
        RepairCase{"duplicate attributes", "<p id=t a=1 A=2>",
                   "<html><head></head><body><p id=\"t\" a=\"1\"></p></body></html>"},
        RepairCase{"head content after body", "<body><p>x</p></body><title>t</title>",
                   "<html><head></head><body><p>x</p><title>t</title></body></html>"}));

TEST(InnerMarkupTest, ChildrenOnly) {
    const Document document = Document::parse("<div id=t>a<b class=x>b</b><img src=i></div>");
    const auto div = document.querySelector("#t");
    ASSERT_TRUE(div);
    EXPECT_EQ(div->innerHtml(), "a<b class=\"x\">b</b><img src=\"i\">");
    // A void element has no children, so its inner markup is empty although its outer markup is
    // not.
    EXPECT_EQ(document.querySelector("img")->innerHtml(), "");
    // The div is the body's only child, so this ties the two serialising methods to each other.
    EXPECT_EQ(document.body()->innerHtml(), div->outerHtml());
}

TEST(TextTest, CommentsAddNothingAndNestedTextJoinsWithoutSeparators) {
    const Document document = Document::parse(
        "<div id=t><!--c-->one<p>two<span>three</span></p><!--d--><i></i>four</div>");
    // Text is gathered in document order at every depth, and a block element such as p adds
    // neither a space nor a newline.
    EXPECT_EQ(document.querySelector("#t")->text(), "onetwothreefour");
    const Document commented = Document::parse("<p id=t><!--a-->text<!--b--></p>");
    EXPECT_EQ(commented.querySelector("#t")->text(), "text");
}

}  // namespace
}  // namespace quenlo::script::html
