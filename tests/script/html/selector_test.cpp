/*
 * Takes selectors from text to matches and checks both the answers and what they cost. Table cases
 * query one shared page and compare the ids found, and a further table holds texts that must throw
 * a SelectorError with a reason and an offset. The later tests mostly use Selector directly, for
 * its limits, its error offset, its cache and its matching. The cost tests pass a Work counter to
 * select and judge by compounds checked and memo bytes, not by the clock, so they do not depend on
 * the machine's speed. The last test installs an interrupt poll for its own scope.
 */
#include "script/html/selector.h"

#include "html_test_support.h"

#include <gtest/gtest.h>

namespace quenlo::script::html {
namespace {

using test::labels;

// The tables list ids in document order, so an element added here can change many of them. Small
// differences carry cases: e1 is empty, e2 holds only a comment and e3 a space, l4 lacks the class
// its siblings have, and some ids and classes start with a digit or contain a dot or colon.
constexpr const char* kPage = R"(<!DOCTYPE html>
<html><head><title>t</title></head>
<body id="body">
<div id="d1" class="box main" lang="en-US" data-x="Hello World">
  <p id="p1" class="intro">One</p>
  <p id="p2" class="Intro note">Two <span id="s1">in</span></p>
  <ul id="u1">
    <li id="l1" class="item">a</li>
    <li id="l2" class="item odd-one">b</li>
    <li id="l3" class="item">c</li>
    <li id="l4">d</li>
    <li id="l5" class="item last">e</li>
  </ul>
  <a id="a1" href="https://example.com/page.html" title="x">link</a>
  <a id="a2" href="/local.PDF" rel="nofollow  noopener">doc</a>
</div>
<div id="d2" class="box"><em id="e1"></em><em id="e2"><!--c--></em><em id="e3"> </em></div>
<section id="sec"><h2 id="h1">T</h2><p id="p3">x</p><h2 id="h2">U</h2><p id="p4">y</p><p id="p5">z</p></section>
<svg id="g"><foreignObject id="f"></foreignObject><clipPath id="c" viewBox="0 0 1 1"></clipPath></svg>
<div id="esc" class="x:y 2col 中文 a.b"><p id="123" data-q='say "hi"'></p><i id="a.b"></i></div>
</body></html>)";

struct QueryCase {
    const char* selector;
    const char* expected;  // labels of the matches in document order
};

void PrintTo(const QueryCase& c, std::ostream* os) {
    *os << c.selector;
}

class SelectorQueryTest : public testing::TestWithParam<QueryCase> {
protected:
    // A function-local static, so the page is parsed at the first case and then shared. It is
    // const and the cases only query it, so their order does not matter.
    static const Document& page() {
        static const Document document = Document::parse(kPage);
        return document;
    }
};

TEST_P(SelectorQueryTest, MatchesInDocumentOrder) {
    const auto& c = GetParam();
    EXPECT_EQ(labels(page().querySelectorAll(c.selector)), c.expected) << c.selector;
    const auto first = page().querySelector(c.selector);
    const std::string expected = c.expected;
    // Cuts the expected list at its first space, so "l1 l2 l3" becomes "l1". Without a space find
    // gives npos and substr keeps the whole text, which covers a single id and also the empty
    // list, where no match is written as "".
    EXPECT_EQ(first ? labels({*first}) : "", expected.substr(0, expected.find(' '))) << c.selector;
}

// An empty value matches nothing with ~=, ^= or *=, though every string contains the empty one.
// The operator ~= compares whole words, so a value with a space in it cannot match, and |= wants
// the full value or a prefix that ends at a hyphen: "en" fits "en-US", "e" does not. A list of
// selectors yields document order without repeats, so "li.last, p.intro" gives p1 before l5. In
// "#sec > :not(h2 + p)" p3 and p4 drop out as they follow an h2, while p5 follows p4 and stays.
INSTANTIATE_TEST_SUITE_P(
    SimpleForms, SelectorQueryTest,
    testing::Values(
        QueryCase{"li", "l1 l2 l3 l4 l5"}, QueryCase{"#u1 > *", "l1 l2 l3 l4 l5"},
        QueryCase{".item", "l1 l2 l3 l5"}, QueryCase{".intro", "p1"}, QueryCase{"#p2", "p2"},
        QueryCase{"#nope", ""}, QueryCase{"li.item.odd-one", "l2"}, QueryCase{"*.box.main", "d1"},
        QueryCase{"p.intro, li.last, p.intro", "p1 l5"}, QueryCase{"li.last, p.intro", "p1 l5"},
        QueryCase{"[href]", "a1 a2"}, QueryCase{"[rel~=noopener]", "a2"},
        QueryCase{"[rel~='']", ""}, QueryCase{"[rel~='nofollow noopener']", ""},
        QueryCase{"[lang|=en]", "d1"}, QueryCase{"[lang|=en-US]", "d1"}, QueryCase{"[lang|=e]", ""},
        QueryCase{"[href^='https:']", "a1"}, QueryCase{"[href^='']", ""},
        QueryCase{"[href$='.pdf']", ""}, QueryCase{"[href$=\".pdf\" i]", "a2"},
        QueryCase{"[href*=example]", "a1"}, QueryCase{"[href*='']", ""},
        QueryCase{"[title=x]", "a1"}, QueryCase{"[ data-x = 'hello world' i ]", "d1"},
        QueryCase{"[data-x=Hello]", ""}, QueryCase{"[data-x=\"Hello World\"]", "d1"},
        QueryCase{"#d1 > :not(p):not(ul)", "a1 a2"}, QueryCase{"#u1 > li:not(.item)", "l4"},
        QueryCase{"#u1 :not(.item, #l4)", ""}, QueryCase{"#sec > :not(h2 + p)", "h1 h2 p5"},
        QueryCase{"#d2 :not(:not(#e3))", "e3"}, QueryCase{"#d1 :not(:not(div p))", "p1 p2"},
        QueryCase{"li:not(#u1 > .odd-one)", "l1 l3 l4 l5"},
        QueryCase{"p:not(section > h2 + p, div p)", "p5"}, QueryCase{"em:empty", "e1 e2"},
        QueryCase{":root", "html"}, QueryCase{"p:first-child", "p1 123"},
        QueryCase{"p:last-child", "p5"}, QueryCase{"span:only-child", "s1"},
        QueryCase{"h2:first-of-type", "h1"}, QueryCase{"p:last-of-type", "p2 p5 123"},
        QueryCase{"ul:only-of-type", "u1"}, QueryCase{"em:only-of-type", ""}));

// In "html body div ul > li.item + li" l4 matches because l3 has the class, but l5 does not
// because l4 lacks it. In "h2 + p + h2 ~ p" the chain h1, p3, h2 is found first, and then p4 and
// p5 as later siblings. White space around a combinator changes nothing, and a newline or tab
// counts as a space.
INSTANTIATE_TEST_SUITE_P(
    Combinators, SelectorQueryTest,
    testing::Values(QueryCase{"div p", "p1 p2 123"}, QueryCase{"div > p", "p1 p2 123"},
                    QueryCase{"div>p", "p1 p2 123"}, QueryCase{"div \n >\t p", "p1 p2 123"},
                    QueryCase{"body > * > p", "p1 p2 p3 p4 p5 123"}, QueryCase{"h2 + p", "p3 p4"},
                    QueryCase{"h2 ~ p", "p3 p4 p5"}, QueryCase{"#h1 ~ h2", "h2"},
                    QueryCase{"div span", "s1"}, QueryCase{"div > span", ""},
                    QueryCase{"ul li + li + li", "l3 l4 l5"}, QueryCase{"#d1 a ~ a", "a2"},
                    QueryCase{"div li", "l1 l2 l3 l4 l5"},
                    QueryCase{"body div:not(#d1) em:first-child + em", "e2"},
                    QueryCase{"html body div ul > li.item + li", "l2 l3 l4"},
                    QueryCase{"section > h2 ~ p + p", "p5"}, QueryCase{"head title", "title"},
                    QueryCase{"div ~ section", "sec"}, QueryCase{"ul ~ *", "a1 a2"},
                    QueryCase{"p + ul li", "l1 l2 l3 l4 l5"}, QueryCase{"p ~ a", "a1 a2"},
                    QueryCase{"div > p + p span", "s1"}, QueryCase{"h2 + p + h2 ~ p", "p4 p5"},
                    QueryCase{"#d1 > p ~ ul > li:nth-child(2) ~ li", "l3 l4 l5"},
                    QueryCase{"body > div ~ div em + em", "e2 e3"},
                    QueryCase{"#sec h2 + p ~ p", "p4 p5"}, QueryCase{"section p + h2", "h2"}));

// A position counted from 1 matches when it equals an+b for some n from 0 up. With five items
// -2n+5 gives 5, 3 and 1, and +3n gives 0, 3 and 6, of which only 3 exists. The "last" forms count
// from the end, so 2n takes the second and fourth from there, l4 and l2. The "of-type" forms count
// each element name separately, so position 1 in the section is both h1 and p3. A number beyond 32
// bits matches nothing and is not an error.
INSTANTIATE_TEST_SUITE_P(NthForms, SelectorQueryTest,
                         testing::Values(QueryCase{"#u1 > :nth-child(odd)", "l1 l3 l5"},
                                         QueryCase{"#u1 > :nth-child(EVEN)", "l2 l4"},
                                         QueryCase{"#u1 > :nth-child(2n+1)", "l1 l3 l5"},
                                         QueryCase{"#u1 > :nth-child( 2n - 1 )", "l1 l3 l5"},
                                         QueryCase{"#u1 > :nth-child(-n+2)", "l1 l2"},
                                         QueryCase{"#u1 > :nth-child(-2n+5)", "l1 l3 l5"},
                                         QueryCase{"#u1 > :nth-child(3)", "l3"},
                                         QueryCase{"#u1 > :nth-child(+3n)", "l3"},
                                         QueryCase{"#u1 > :nth-child(n)", "l1 l2 l3 l4 l5"},
                                         QueryCase{"#u1 > :nth-child(n+4)", "l4 l5"},
                                         QueryCase{"#u1 > :nth-child(0n+0)", ""},
                                         QueryCase{"#u1 > :nth-child(-3)", ""},
                                         QueryCase{"#u1 > :nth-child(99999999999)", ""},
                                         QueryCase{"#u1 > :nth-last-child(1)", "l5"},
                                         QueryCase{"#u1 > :nth-last-child(-n+2)", "l4 l5"},
                                         QueryCase{"#u1 > :nth-last-child(2n)", "l2 l4"},
                                         QueryCase{"#sec > p:nth-of-type(2)", "p4"},
                                         QueryCase{"#sec > :nth-of-type(1)", "h1 p3"},
                                         QueryCase{"#sec > p:nth-last-of-type(1)", "p5"},
                                         QueryCase{"#sec > :nth-last-of-type(2)", "h1 p4"},
                                         QueryCase{"#sec > :nth-of-type(odd)", "h1 p3 p5"}));

// Type and attribute names ignore case on HTML elements, while ids, classes and values do not,
// unless a value carries the i flag. Elements inside svg, and svg itself, are compared as written,
// so "foreignobject" and "[viewbox]" find nothing.
INSTANTIATE_TEST_SUITE_P(
    CaseRules, SelectorQueryTest,
    testing::Values(QueryCase{"DIV.box", "d1 d2"}, QueryCase{"Ul > LI:First-Child", "l1"},
                    QueryCase{"[ID=p1]", "p1"}, QueryCase{"[HREF^=https]", "a1"},
                    QueryCase{"#P1", ""}, QueryCase{".BOX", ""}, QueryCase{"[title=X]", ""},
                    QueryCase{"[title=X I]", "a1"}, QueryCase{"SVG", ""}, QueryCase{"svg", "g"},
                    QueryCase{"foreignObject", "f"}, QueryCase{"foreignobject", ""},
                    QueryCase{"clipPath[viewBox]", "c"}, QueryCase{"[viewbox]", ""}));

// The C++ literal halves the backslashes first. A hex escape takes at most six digits and swallows
// one space after it: in "#a\2e b" that space is no combinator, and "\00002eb" stops after six
// digits and leaves the b as a letter. A backslash before a newline inside quotes vanishes
// together with the newline. A leading digit is accepted after "#" and "." both bare and escaped.
INSTANTIATE_TEST_SUITE_P(
    Escapes, SelectorQueryTest,
    testing::Values(
        QueryCase{"#a\\.b", "a.b"}, QueryCase{"#a\\2e b", "a.b"}, QueryCase{"#\\61\\2E b", "a.b"},
        QueryCase{"#a\\00002eb", "a.b"}, QueryCase{".x\\:y", "esc"}, QueryCase{".a\\.b", "esc"},
        QueryCase{".\\32 col", "esc"}, QueryCase{".2col", "esc"}, QueryCase{".中文", "esc"},
        QueryCase{".\\4e2d\\6587", "esc"}, QueryCase{"#\\31 23", "123"}, QueryCase{"#123", "123"},
        QueryCase{"[data-q=\"say \\\"hi\\\"\"]", "123"}, QueryCase{"[data-q='say \"hi\"']", "123"},
        QueryCase{"[data-q='say \\\n\"hi\"']", "123"},
        QueryCase{"[data-q=say\\ \\\"hi\\\"]", "123"}, QueryCase{"\\70", "p1 p2 p3 p4 p5 123"}));

struct InvalidCase {
    const char* selector;
    const char* reason;  // part of the message
};

void PrintTo(const InvalidCase& c, std::ostream* os) {
    *os << c.selector;
}

class InvalidSelectorTest : public testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidSelectorTest, ThrowsTypedErrorWithReason) {
    const auto& c = GetParam();
    const Document document = Document::parse("<p>x</p>");
    // Only SelectorError is caught, so an exception of another type escapes and gtest reports the
    // case as failed.
    try {
        document.querySelectorAll(c.selector);
        ADD_FAILURE() << "accepted: " << c.selector;
    } catch (const SelectorError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("invalid selector"), std::string::npos) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        // The offset may equal the length, for a text such as "p >" that ends where more is
        // needed.
        EXPECT_LE(error.offset(), std::string(c.selector).size());
    }
}

// An unknown pseudo-class such as ":hover" is an error and not a selector without matches. The
// reason depends on the place: "p >" lacks something after a combinator, while "> p" lacks a
// selector at the start. A sign may not be parted from its number in "+ 2", although "2n - 1" is
// accepted, because there the sign joins two terms.
INSTANTIATE_TEST_SUITE_P(
    Syntax, InvalidSelectorTest,
    testing::Values(
        InvalidCase{"", "empty"}, InvalidCase{"  \t", "empty"}, InvalidCase{"div,", "expected"},
        InvalidCase{",div", "expected"}, InvalidCase{"div,,p", "expected"},
        InvalidCase{"> p", "expected"}, InvalidCase{"p >", "after a combinator"},
        InvalidCase{"p ~ ", "after a combinator"}, InvalidCase{"p + + a", "after a combinator"},
        InvalidCase{"[", "attribute name"}, InvalidCase{"[href", "unterminated"},
        InvalidCase{"[href=]", "attribute value"}, InvalidCase{"[href=\"x]", "unterminated"},
        InvalidCase{"[href='a\nb']", "newline"}, InvalidCase{"[href=.pdf]", "attribute value"},
        InvalidCase{"[1a]", "attribute name"}, InvalidCase{"[b=c d]", "flag"},
        InvalidCase{"[b=c i x]", "\"]\""}, InvalidCase{"[b!=c]", "operator"},
        InvalidCase{"[ns|b]", "namespace"}, InvalidCase{"ns|div", "namespace"},
        InvalidCase{":hover", ":hover"}, InvalidCase{":nth-child(x)", "an+b"},
        InvalidCase{":nth-child(2n+)", "number"}, InvalidCase{":nth-child()", "an+b"},
        InvalidCase{":nth-child(+ 2)", "an+b"}, InvalidCase{":nth-child(2n 1)", "\")\""},
        InvalidCase{":not()", "expected a selector"}, InvalidCase{":not(p", "\")\""},
        InvalidCase{":first-child()", "unsupported"}, InvalidCase{":not", "unsupported"},
        InvalidCase{"p::before", "pseudo-elements"}, InvalidCase{"p:before", "pseudo-elements"},
        InvalidCase{"div*", "must come first"}, InvalidCase{"*div", "must come first"},
        InvalidCase{"#", "after \"#\""}, InvalidCase{".", "after \".\""},
        InvalidCase{"..a", "after \".\""}, InvalidCase{"a)", "unexpected"},
        InvalidCase{"'p'", "expected a selector"}, InvalidCase{"a!", "unexpected"},
        InvalidCase{"-1a", "expected a selector"}, InvalidCase{"a\\\nb", "unexpected"}));

// The numbers only bracket the limits: 40 nested negations and a chain of 201 compounds must be
// refused, and a chain of 21 must pass.
TEST(SelectorLimitTest, DeepNestingAndLongChainsAreErrors) {
    std::string nested;
    for (int i = 0; i < 40; ++i) nested += ":not(";
    nested += "a";
    for (int i = 0; i < 40; ++i) nested += ")";
    // The braces matter: as a statement, Selector(nested) would declare a new variable called
    // nested and never read the text.
    EXPECT_THROW(Selector{nested}, SelectorError);

    std::string chain = "a";
    for (int i = 0; i < 200; ++i) chain += " > a";
    EXPECT_THROW(Selector{chain}, SelectorError);

    std::string moderate = "a";
    for (int i = 0; i < 20; ++i) moderate += " b";
    EXPECT_NO_THROW(Selector{moderate});
}

TEST(SelectorErrorTest, OffsetPointsAtTheFault) {
    try {
        Selector selector("div > p:hover");
        FAIL() << "accepted";
    } catch (const SelectorError& error) {
        // Counted from 0, "div > p" fills offsets 0 to 6 and the colon is at 7, so 8 is the first
        // letter of the unsupported name.
        EXPECT_EQ(error.offset(), 8u);
        EXPECT_NE(std::string(error.what()).find("at offset 8"), std::string::npos);
    }
}

TEST(SelectorCacheTest, SameTextCompilesOnce) {
    const auto first = Selector::compile("ul > li.item");
    // Compares the shared pointers and not the texts: equality means the same compiled object came
    // back.
    EXPECT_EQ(Selector::compile("ul > li.item"), first);
    EXPECT_NE(Selector::compile("ul > li"), first);
    // Far more texts than the cache holds: old entries go, the held one stays usable.
    for (int i = 0; i < 500; ++i) Selector::compile("#x" + std::to_string(i));
    // The shared pointer in first owns the selector, so it stays valid whether or not the cache
    // still has its entry.
    EXPECT_EQ(first->text(), "ul > li.item");
    const Document document = Document::parse("<ul><li class=item id=k></ul>");
    EXPECT_TRUE(first->matches(*document.querySelector("#k")));
}

TEST(SelectorMatchTest, BacktrackingOverDeepTreesStaysLinear) {
    // Every ancestor is a "div", none is a "span": each candidate must fail fast, not try all
    // ways of placing the compounds on its ancestors.
    std::string markup;
    for (int i = 0; i < 400; ++i) markup += "<div>";
    const Document document = Document::parse(markup);
    EXPECT_EQ(document.querySelectorAll("span div div div div div div div div div div").size(), 0u);
    // Ten compounds need nine ancestors that are divs. The outermost nine of the 400 have too few,
    // which leaves 400 - 9 = 391.
    EXPECT_EQ(document.querySelectorAll("div div div div div div div div div div").size(), 391u);
}

struct WorkCase {
    std::string selector;
    int depth;       // nested <b> elements, none of them inside an <a>
    size_t matches;  // of the nested <b>
};

void PrintTo(const WorkCase& c, std::ostream* os) {
    *os << c.selector << " over " << c.depth;
}

// Compounds in the selector text, the inner ones of :not() included.
uint64_t compoundCount(const std::string& selector) {
    // Starts at one for the first compound, then adds one for each opening bracket and for each
    // space that does not follow one. For ":not(:not(a b)) b" that is 1 + 2 + 2 = 5.
    uint64_t count = 1;
    for (size_t i = 0; i < selector.size(); ++i) {
        // Relies on texts whose only combinator is a single space: "a > b" would count as 3. The
        // text must not start with a space either, since the character before it is read.
        if (selector[i] == '(' || (selector[i] == ' ' && selector[i - 1] != '(')) ++count;
    }
    return count;
}

// ":not(:not(…) b) b" nested `levels` times around "a b".
std::string nestedNegations(int levels) {
    // One level turns "a b" into ":not(:not(a b) b) b", so each level adds two nested negations
    // and four compounds. Three levels nest six deep and hold 2 + 3 x 4 = 14 compounds.
    std::string selector = "a b";
    for (int i = 0; i < levels; ++i) selector = ":not(:not(" + selector + ") b) b";
    return selector;
}

class SelectorWorkTest : public testing::TestWithParam<WorkCase> {};

// A complex selector inside :not() is searched once per element and query, so the work stays
// within (elements x depth x compounds) however deep the negations nest. Searching it again from
// every element that asks costs a further factor of the depth per level: 4.7 million checks
// for the first case and 40 million for the second, against bounds of 0.46 and 0.026 million.
TEST_P(SelectorWorkTest, NegatedCombinatorsAreSearchedOncePerElement) {
    const auto& c = GetParam();
    std::string markup;
    for (int i = 0; i < c.depth; ++i) markup += "<b>";
    const Document document = Document::parse(markup);
    // A reference into the tree that the document holds, so the document has to outlive the select
    // call.
    const detail::DocumentTree& tree = document.documentElement().tree();

    const Selector selector(c.selector);
    std::vector<uint32_t> found;
    Selector::Work work;
    selector.select(tree, 0, tree.size(), false, found, &work);

    EXPECT_EQ(found.size(), c.matches);
    const uint64_t elements = tree.size();
    // More than one check per element shows that the counter really runs; a counter stuck at zero
    // would meet the upper bound too.
    EXPECT_GT(work.compoundChecks, elements);
    // The element count stands in for the depth as well, since nearly all elements lie on one
    // path. The first case has 300 elements plus html, head and body: 303 x 303 x 5 = 459,045.
    EXPECT_LE(work.compoundChecks, elements * elements * compoundCount(c.selector));
}

// With no a element on the page "a b" matches nothing, so its negation matches everything and the
// double negation nothing, hence 0. In the second case html and body are left over by the outer
// negation at each level and are ancestors of all 40 elements, so all 40 match.
INSTANTIATE_TEST_SUITE_P(DeepTrees, SelectorWorkTest,
                         testing::Values(WorkCase{":not(:not(a b)) b", 300, 0},
                                         WorkCase{nestedNegations(3), 40, 40}));

// ":not(x y, …)" with `count` entries; `distinct` gives each its own type name ("x0 y", "x1 y").
std::string longNegation(int count, bool distinct) {
    // Two distinct entries give "*:not(x0 y,x1 y)". The comma has no space after it, so the first
    // entry starts at character 6, which the budget test below relies on.
    std::string selector = "*:not(";
    for (int i = 0; i < count; ++i) {
        if (i > 0) selector += ',';
        selector += distinct ? "x" + std::to_string(i) + " y" : "x y";
    }
    return selector + ")";
}

struct NegationRun {
    size_t matches = 0;
    Selector::Work work;
};

// Each run has its own Work, so the counts of two runs can be compared directly. What is found is
// a list of plain indices, so the temporary Selector may go once select returns.
NegationRun runOver(const Document& document, const std::string& text) {
    const detail::DocumentTree& tree = document.documentElement().tree();
    std::vector<uint32_t> found;
    NegationRun run;
    Selector(text).select(tree, 0, tree.size(), false, found, &run.work);
    run.matches = found.size();
    return run;
}

// A page of 4,503 elements: 1,500 "y" elements inside "x" ones, and as many "p".
constexpr size_t kYInX = 1500;
// Each round adds three elements, 4,500 in all, and the parser supplies html, head and body.
Document negationPage() {
    std::string markup;
    for (size_t i = 0; i < kYInX; ++i) markup += "<x><y></y></x><p></p>";
    return Document::parse(markup);
}

// Equal complex selectors of a long :not() list count once, so 4,096 copies of "x y" cost what
// one does, with one memo slot.
TEST(SelectorMemoTest, EqualEntriesOfANegationCostWhatOneDoes) {
    const Document document = negationPage();
    const NegationRun one = runOver(document, longNegation(1, false));
    const NegationRun many = runOver(document, longNegation(4096, false));
    const uint64_t elements = document.documentElement().tree().size();
    EXPECT_EQ(one.matches, elements - kYInX);  // every element but the "y" in an "x"
    EXPECT_EQ(many.matches, one.matches);
    // Exact equality, not a margin: the other 4,095 copies must not add a single check.
    EXPECT_EQ(many.work.compoundChecks, one.work.compoundChecks);
    EXPECT_EQ(many.work.memoBytes, elements);
}

// 4,096 distinct entries: the memo stays within its budget of 16 MiB (one byte per slot and
// element, 4,096 x 4,503 would be 17.6 MiB), and the answer is the same as with the memo.
TEST(SelectorMemoTest, DistinctEntriesKeepTheMemoWithinItsBudget) {
    const Document document = negationPage();
    const NegationRun many = runOver(document, longNegation(4096, true));
    EXPECT_LE(many.work.memoBytes, uint64_t{16} << 20);
    // The lower bound shows that a list too large for the budget still uses much of the memo
    // instead of giving it up altogether.
    EXPECT_GT(many.work.memoBytes, uint64_t{8} << 20);
    // "x0 y" is one of the entries: its "y" elements are left out.
    const uint64_t elements = document.documentElement().tree().size();
    // The page has elements named x but none named x0 to x4095, so no entry matches and nothing is
    // excluded.
    EXPECT_EQ(many.matches, elements);
    // Characters 6 to 9 are the first entry, "x0 y". Replacing them with "x y" makes one of the
    // 4,096 entries match, so an answer that ignored part of the list could show here.
    const std::string withX = longNegation(4096, true).replace(6, 4, "x y");
    EXPECT_EQ(runOver(document, withX).matches, elements - kYInX);
}

// A long match asks the thread's interrupt poll now and then and stops when it says so.
TEST(SelectorMemoTest, ALongMatchStopsWhenTheInterruptPollSaysSo) {
    const Document document = negationPage();
    int polls = 0;
    // The lambda captures nothing and gets its counter through the void pointer. It asks to stop
    // from the third call on. The scope is a named local because a temporary would end before the
    // match starts.
    const MatchInterruptScope scope([](void* count) { return ++*static_cast<int*>(count) >= 3; },
                                    &polls);
    try {
        // The entries have to be distinct: equal ones count once, which would leave a much shorter
        // match.
        runOver(document, longNegation(4096, true));
        FAIL() << "the match was not stopped";
    } catch (const SelectorInterrupted& e) {
        EXPECT_STREQ(e.what(), "InternalError: interrupted in a selector match");
    }
    // Exactly 3 means that the match stopped at the first yes and did not poll again.
    EXPECT_EQ(polls, 3);
    // A short match is never asked.
    polls = 0;
    // The poll is still installed here, so a count of 0 means that it was not called, and not that
    // it was absent.
    EXPECT_EQ(runOver(document, "x > y").matches, kYInX);
    EXPECT_EQ(polls, 0);
}

}  // namespace
}  // namespace quenlo::script::html
