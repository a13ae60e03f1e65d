// Random malformed markup and random selector texts, in a fixed number of rounds from a fixed
// seed: every selector either compiles or is a SelectorError, and what the queries and the
// serialiser give keeps the invariants the callers rely on.
#include "script/html/document.h"
#include "script/html/selector.h"

#include <gtest/gtest.h>

#include <random>
#include <string_view>

namespace quenlo::script::html {
namespace {

using namespace std::string_view_literals;

// Unclosed tags, stray end tags, lone quotes and a byte that is not UTF-8, so that joined pieces
// break off in odd places. The last two need the sv suffix because they contain NUL: built from a
// plain char pointer they would end at the first one.
constexpr std::string_view kMarkupPieces[] = {
    "<div>",
    "</div>",
    "<p class='a b'>",
    "</p>",
    "<ul><li>",
    "<li id=b>",
    "</ul>",
    "<table>",
    "<tr><td>",
    "</table>",
    "<b>",
    "</i>",
    "<i>",
    "<a href=\"x&amp;y\">",
    "</a>",
    "text ",
    "&nbsp;",
    "&lt;",
    "&",
    "<!--c-->",
    "<!--",
    "<br>",
    "<img src=x>",
    "<svg viewBox='0 0 1 1'>",
    "</svg>",
    "<![CDATA[x<y]]>",
    "<template><p>t</template>",
    "<script>a<b</script>",
    "<style>",
    "<select>",
    "<option>",
    "<textarea>",
    "<frameset>",
    "<html a=1>",
    "<body b=2>",
    "<math><mi>",
    "\"",
    "'",
    "<",
    ">",
    "=",
    "</",
    "<x-custom data-v=\"1\">",
    "\xC2\xA0",
    "\xE4\xB8\xAD",
    "\xFF",
    "\n",
    "<p a=\0>x\0y"sv,
    "<script>\0</script>"sv,
};

// Whole simple selectors stand beside single characters of the grammar, so joined texts can fall
// on either side. Adding or moving an entry changes the texts that the same seed yields.
constexpr std::string_view kSelectorPieces[] = {
    "div",
    "p",
    "li",
    "a",
    "svg",
    "*",
    ".a",
    ".b",
    "#b",
    "[href]",
    "[data-v=\"1\"]",
    "[class~=a]",
    "[href*=x i]",
    ":first-child",
    ":last-of-type",
    ":nth-child(2n+1)",
    ":nth-last-of-type(-n+2)",
    ":empty",
    ":root",
    ":only-child",
    ":not(",
    ")",
    " ",
    " > ",
    " + ",
    " ~ ",
    ", ",
    "[",
    "]",
    "(",
    ":",
    "::",
    "|",
    "=",
    "\\",
    "\\31 ",
    "'",
    "\"",
    "n",
    "-",
    "+",
    "0",
    "\xE4\xB8\xAD",
    "\xFF",
    "\0"sv,
};

template <size_t N>
std::string randomText(std::mt19937& random, const std::string_view (&pieces)[N], int maxPieces) {
    std::string text;
    // Both ends are included, so a count of 0 gives an empty document or an empty selector, which
    // is a SelectorError.
    const int count = std::uniform_int_distribution<int>(0, maxPieces)(random);
    for (int i = 0; i < count; ++i) text += pieces[random() % N];
    return text;
}

// Compares the query methods with each other and with matches(), as no expected list exists for
// random input. A failed ASSERT returns from this function only, so the caller has to ask for the
// failure itself.
void checkQueries(const Document& document, const std::shared_ptr<const Selector>& selector) {
    const auto all = document.querySelectorAll(selector->text());
    for (size_t i = 0; i < all.size(); ++i) {
        ASSERT_TRUE(selector->matches(all[i])) << selector->text();
        // Strictly rising indices prove document order and the absence of duplicates in one check.
        if (i > 0) {
            ASSERT_LT(all[i - 1].index(), all[i].index()) << selector->text();
        }
    }
    const auto first = document.querySelector(selector->text());
    ASSERT_EQ(first.has_value(), !all.empty());
    if (first) {
        ASSERT_TRUE(*first == all.front());
    }

    // A query from an element gives the document's matches that lie inside it.
    const auto elements = document.querySelectorAll("*");
    // The root exists even for empty input, so the list is never empty. With just html, head and
    // body the index is 3 / 2 = 1, the head.
    const Element& scope = elements[elements.size() / 2];
    std::vector<uint32_t> inside;
    for (const Element& e : all) {
        // The walk starts at the parent, so the scope does not count as lying inside itself.
        for (auto a = e.parent(); a; a = a->parent()) {
            if (*a == scope) {
                inside.push_back(e.index());
                break;
            }
        }
    }
    std::vector<uint32_t> scoped;
    for (const Element& e : scope.querySelectorAll(selector->text())) scoped.push_back(e.index());
    ASSERT_EQ(scoped, inside) << selector->text();
}

void checkElement(const Element& e) {
    const std::string outer = e.outerHtml();
    // Each byte of text stands in the markup as itself or as a longer reference, so the text
    // cannot be the longer of the two.
    ASSERT_LE(e.text().size(), outer.size());
    ASSERT_NE(outer.find(e.innerHtml()), std::string::npos);
    const auto children = e.children();
    for (size_t i = 0; i < children.size(); ++i) {
        ASSERT_TRUE(*children[i].parent() == e);
        if (i > 0) {
            ASSERT_TRUE(*children[i].previousElementSibling() == children[i - 1]);
        }
    }
    // firstChild is empty when the first child node is text or a comment, even if elements follow,
    // so only a present value is compared.
    if (const auto first = e.firstChild()) {
        ASSERT_TRUE(*first == children.front());
    }
}

TEST(RobustnessTest, RandomMarkupAndSelectors) {
    std::mt19937 random(20261231);
    int compiled = 0;
    int rejected = 0;
    for (int round = 0; round < 150; ++round) {
        const Document document = Document::parse(randomText(random, kMarkupPieces, 60));
        for (const Element& e : document.querySelectorAll("*")) checkElement(e);
        for (int s = 0; s < 30; ++s) {
            const std::string text = randomText(random, kSelectorPieces, 8);
            std::shared_ptr<const Selector> selector;
            try {
                selector = Selector::compile(text);
            } catch (const SelectorError& error) {
                // An offset equal to the size is allowed: the fault may be that the text ends too
                // soon.
                ASSERT_LE(error.offset(), text.size());
                ++rejected;
                continue;
            }
            ++compiled;
            checkQueries(document, selector);
            // Ends the whole test after a fatal failure in checkQueries, or in an earlier
            // checkElement call.
            if (HasFatalFailure()) return;
        }
    }
    // Both paths were exercised, so the invariants above were checked on real matches too.
    EXPECT_GT(compiled, 100);
    EXPECT_GT(rejected, 100);
}

}  // namespace
}  // namespace quenlo::script::html
