#include "script/html/document.h"

#include "html_test_support.h"
#include "script/html/selector.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quenlo::script::html {
namespace {

using test::labels;

constexpr const char* kPage =
    "<html><body><div id=d>lead<p id=a class='x y'>1</p><!--c--><p id=b title=T>2</p>"
    "<span id=s><i id=i>3</i></span>tail</div><p id=out>4</p></body></html>";

std::string label(const std::optional<Element>& e) {
    return e ? labels({*e}) : "none";
}

TEST(DocumentTest, RootAndBodyExistForTextWithoutMarkup) {
    const Document document = Document::parse("plain words");
    EXPECT_EQ(document.documentElement().localName(), "html");
    ASSERT_TRUE(document.body());
    EXPECT_EQ(document.body()->text(), "plain words");
    EXPECT_EQ(label(document.documentElement().parent()), "none");
    EXPECT_EQ(labels(document.documentElement().children()), "head body");
}

TEST(DocumentTest, FramesetDocumentHasNoBody) {
    EXPECT_FALSE(Document::parse("<frameset><frame src=a></frameset>").body());
}

TEST(DocumentTest, RelativesOfAnElement) {
    const Document document = Document::parse(kPage);
    const auto d = document.querySelector("#d");
    ASSERT_TRUE(d);
    EXPECT_EQ(labels(d->children()), "a b s");
    // The first child node is the text "lead": no element is looked for past it.
    EXPECT_EQ(label(d->firstChild()), "none");
    EXPECT_EQ(label(d->parent()), "body");
    EXPECT_EQ(label(d->nextElementSibling()), "out");
    EXPECT_EQ(label(d->previousElementSibling()), "none");

    const auto a = document.querySelector("#a");
    EXPECT_EQ(label(a->nextElementSibling()), "b");  // past the comment
    EXPECT_EQ(label(document.querySelector("#b")->previousElementSibling()), "a");
    EXPECT_EQ(label(document.querySelector("#s")->firstChild()), "i");
    EXPECT_EQ(label(document.querySelector("#s")->nextElementSibling()), "none");
    EXPECT_TRUE(document.querySelector("#i")->children().empty());
    EXPECT_EQ(label(document.querySelector("#i")->firstChild()), "none");
    EXPECT_EQ(label(document.querySelector("#i")->parent()->parent()), "d");
}

TEST(DocumentTest, AttributesAndTheirShortcuts) {
    const Document document = Document::parse(kPage);
    const auto a = document.querySelector("#a");
    EXPECT_EQ(a->id(), "a");
    EXPECT_EQ(a->className(), "x y");
    EXPECT_EQ(a->attribute("class"), "x y");
    EXPECT_EQ(a->attribute("title"), std::nullopt);
    const auto b = document.querySelector("#b");
    EXPECT_EQ(b->className(), "");
    ASSERT_EQ(b->attributes().size(), 2u);
    EXPECT_EQ(b->attributes()[1].name, "title");
    EXPECT_EQ(b->attributes()[1].value, "T");
}

TEST(DocumentTest, ElementQueriesSearchDescendantsOnly) {
    const Document document = Document::parse(kPage);
    const auto d = document.querySelector("#d");
    EXPECT_EQ(labels(d->querySelectorAll("p")), "a b");
    EXPECT_EQ(labels(d->querySelectorAll("*")), "a b s i");
    EXPECT_EQ(label(d->querySelector("p + p")), "b");
    EXPECT_EQ(label(d->querySelector("#out")), "none");
    EXPECT_EQ(label(d->querySelector("#d")), "none");  // not its own descendant
    // As in the DOM, the selector is judged in the whole document: "div" is the scope itself.
    EXPECT_EQ(labels(d->querySelectorAll("div p")), "a b");
    EXPECT_EQ(labels(d->querySelectorAll("body > div > span > i")), "i");
    EXPECT_THROW(d->querySelectorAll("p >"), SelectorError);
    EXPECT_TRUE(document.querySelector("#i")->querySelectorAll("*").empty());
}

TEST(DocumentTest, HandlesKeepTheDocumentAlive) {
    std::optional<Element> kept;
    std::vector<Element> items;
    {
        const Document document = Document::parse(kPage);
        kept = document.querySelector("#s");
        items = document.querySelectorAll("p");
    }
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->outerHtml(), "<span id=\"s\"><i id=\"i\">3</i></span>");
    EXPECT_EQ(labels(kept->parent()->children()), "a b s");
    EXPECT_EQ(items.back().text(), "4");
    // Two handles of one element compare equal; documents parsed twice do not share elements.
    EXPECT_EQ(*kept->querySelector("i")->parent(), *kept);
    EXPECT_FALSE(*Document::parse(kPage).querySelector("#s") == *kept);
}

TEST(DocumentTest, DeeplyNestedMarkupWalksWithoutRecursion) {
    std::string markup;
    constexpr int kDepth = 3000;
    for (int i = 0; i < kDepth; ++i) markup += "<span>";
    markup += "x";
    const Document document = Document::parse(markup);
    const auto body = document.body();
    ASSERT_TRUE(body);
    EXPECT_EQ(body->text(), "x");
    EXPECT_EQ(body->innerHtml().size(), kDepth * (6 + 7) + 1u);
    EXPECT_EQ(document.querySelectorAll("span > span:only-child").size(), kDepth - 1u);
}

struct NameCase {
    const char* what;
    std::string written;  // the bytes of the tag name in the source
    std::string name;     // the element's local name
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.what;
}

class ElementNameTest : public testing::TestWithParam<NameCase> {};

// Names of elements the parser does not know are read from the source as text is: invalid
// sequences and NUL become U+FFFD and HTML names are lower-cased, so the name, the markup and a
// selector written with the same name all agree.
TEST_P(ElementNameTest, UnknownNamesAreDecodedAsTextIs) {
    const auto& c = GetParam();
    const Document document =
        Document::parse("<body><" + c.written + " id=e>" + c.written + "</" + c.written + ">");
    const auto e = document.querySelector("#e");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->localName(), c.name);
    EXPECT_EQ(e->outerHtml(), "<" + c.name + " id=\"e\">" + e->text() + "</" + c.name + ">");
    EXPECT_EQ(label(document.querySelector(c.name)), "e");
    if (c.written.find('\0') == std::string::npos) {
        // Text holds the same bytes after the same decoding (NUL is dropped from body text).
        std::string text = e->text();
        std::transform(text.begin(), text.end(), text.begin(),
                       [](char ch) { return ch >= 'A' && ch <= 'Z' ? ch + 32 : ch; });
        EXPECT_EQ(text, c.name);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, ElementNameTest,
    testing::Values(NameCase{"stray byte", "x\xFFy", "x\uFFFDy"},
                    NameCase{"upper case around it", "X\xFFY", "x\uFFFDy"},
                    NameCase{"NUL", std::string("x\0y", 3), "x\uFFFDy"},
                    NameCase{"cut two-byte form", "x\xC3y", "x\uFFFDy"},
                    NameCase{"cut three-byte form", "x\xE2\x82y", "x\uFFFDy"},
                    NameCase{"overlong form", "x\xC0\xAFy", "x\uFFFD\uFFFDy"},
                    NameCase{"surrogate", "x\xED\xA0\x80y", "x\uFFFD\uFFFD\uFFFDy"},
                    NameCase{"past U+10FFFF", "x\xF4\x90\x80\x80y", "x\uFFFD\uFFFD\uFFFD\uFFFDy"},
                    NameCase{"cut at the end", "x\xF0\x9F\x98", "x\uFFFD"},
                    NameCase{"valid CJK and emoji", "x\u4E2D\U0001F600y", "x\u4E2D\U0001F600y"}));

}  // namespace
}  // namespace quenlo::script::html
