/*
 * Checks how text with bracketed tags becomes styled spans, and how links in such text reach a tap
 * handler. The table cases flatten every span into a short string, so a whole result compares as
 * one list. The other tests cover what a table cannot show: two parses by one parser, escaped link
 * text, and taps sent to a label by emitting linkActivated.
 */
#include "pages/detail/markup_text.h"

#include "app/ui_texts.h"
#include "pages/detail/video_info_view.h"

#include <gtest/gtest.h>

#include <vector>

namespace quenlo::pages::detail {
namespace {

// A compact picture of one span: "text|flags" with b, i, u, #colour, L (link style), >target.
std::string describe(const MarkupSpan& s) {
    std::string out = s.text.toStdString();
    // An unstyled span comes out bare, while a styled one keeps the bar even when no flag follows,
    // so "x" and "x|" are different results.
    if (!s.styled) return out;
    out += "|";
    if (s.bold) out += "b";
    if (s.italic) out += "i";
    if (s.underline) out += "u";
    // Appended piece by piece: GCC 12 inlines `"#" + std::string` into a memcpy that a Release
    // build's -Werror=restrict wrongly flags.
    if (s.color) {
        out += '#';
        out += QString::number(*s.color, 16).toUpper().toStdString();
    }
    if (s.link) out += "L";
    if (!s.target.isEmpty()) {
        out += '>';
        out += s.target.toStdString();
    }
    return out;
}

std::vector<std::string> parsed(const QString& text) {
    MarkupText markup;
    std::vector<std::string> out;
    for (const MarkupSpan& s : markup.parseMarkupSpans(text)) out.push_back(describe(s));
    return out;
}

// The table expects a span with this character after a closed link that has a target; it has the
// link style but no target itself. With an empty target, as in [a=/]x[/a], no such span follows.
const std::string kZwsp = "\u200B";

struct Case {
    const char* text;
    std::vector<std::string> spans;
};

class MarkupSpans : public ::testing::TestWithParam<Case> {};

TEST_P(MarkupSpans, SplitIntoStyledSpans) {
    EXPECT_EQ(parsed(QString::fromUtf8(GetParam().text)), GetParam().spans) << GetParam().text;
}

// An opener without its closer styles nothing but still splits the text, as x[b]y gives x and y.
// Tags may overlap: in [b][i]x[/b]y[/i]z, y stays italic. Closing an inner colour does not bring
// back the outer one, hence x| after the blue b. The decimal 4294198070 is 0xFFF44336, the same
// value as red. Bold around a link is dropped, bold inside it is kept, and a line break inside a
// tag leaves the tag as plain text.
INSTANTIATE_TEST_SUITE_P(
    Tags, MarkupSpans,
    ::testing::Values(Case{"", {}}, Case{"plain", {"plain"}}, Case{"[b]x", {"x"}},
                      Case{"x[b]y", {"x", "y"}}, Case{"a[/b]b", {"a", "b"}},
                      Case{"pre[b]bold[/b]post", {"pre", "bold|b", "post"}},
                      Case{"A[b]B[i]C[/i]D[/b]E", {"A", "B|b", "C|bi", "D|b", "E"}},
                      Case{"[b][i]x[/b]y[/i]z", {"x|bi", "y|i", "z"}}, Case{"[u]x[/u]", {"x|u"}},
                      Case{"[color=red/]r[color=blue/]b[/color]x[/color]y",
                           {"r|#FFF44336", "b|#FFF44336", "x|", "y"}},
                      Case{"[color=4294198070/]n[/color]", {"n|#FFF44336"}},
                      Case{"[color=0x80FF0000/]h[/color]", {"h|#80FF0000"}},
                      Case{"[color=black54/]k[/color]", {"k|#8A000000"}},
                      Case{"[color=rose/]k[/color]", {"k|"}},
                      Case{"[a=t/]x[/a]", {"x|L>t", kZwsp + "|L"}},
                      Case{"[b][a=t/]x[/a][/b]", {"x|L>t", kZwsp + "|L"}},
                      Case{"[a=t/][b]x[/b][/a]", {"x|bL>t", kZwsp + "|bL"}},
                      Case{"[a=/]x[/a]", {"x|L"}}, Case{"[|]x[/|]", {"x|"}},
                      Case{"[colorred/]x", {"x"}}, Case{"[color=re\nd/]x", {"[color=re\nd/]x"}},
                      Case{"作者：[a=ss:Tom/]Tom[/a] / [b]Ann[/b]",
                           {"作者：", "Tom|L>ss:Tom", kZwsp + "|L", " / |", "Ann|b"}}));

TEST(MarkupText, AnOpenerLeftOpenInOneTextStylesNothingInTheNext) {
    MarkupText markup;
    // Both parses go through the same object, so a link or colour kept from this text would show
    // up on the spans below.
    markup.parseMarkupSpans(QStringLiteral("x[a=d:evil/]y[color=red/]z"));
    std::vector<std::string> next;
    for (const MarkupSpan& s : markup.parseMarkupSpans(QStringLiteral("q[b]w[/b]e")))
        next.push_back(describe(s));
    EXPECT_EQ(next, (std::vector<std::string>{"q", "w|b", "e"}));
}

TEST(MarkupText, EscapedTextCannotOpenOrCloseTags) {
    MarkupText markup;
    const QString evil = QStringLiteral("[/a][a=d:x/]t");
    const QString text = markupLink(QStringLiteral("d:1"), evil);
    const std::vector<MarkupSpan> spans = markup.parseMarkupSpans(text);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].target, "d:1");
    // Escaping puts U+2060 characters into the text, so they are taken out before the comparison.
    EXPECT_EQ(QString(spans[0].text).remove(QChar(0x2060)), evil);
}

TEST(MarkupText, ALabelTapCallsTheHandlerWithTheTarget) {
    QStringList tapped;
    MarkupText markup([&](const QString& t) { tapped << t; });
    std::unique_ptr<QLabel> label(markup.buildMarkupText(
        QStringLiteral("a[a=s:one/]1[/a] [a=d:two/]2[/a]"), QFont(), Qt::blue));
    EXPECT_EQ(label->property("markupTargets").toStringList(), (QStringList{"s:one", "d:two"}));
    // The number indexes markupTargets, so link:1 is d:two; link:7 is past the two targets and
    // must call nothing.
    emit label->linkActivated(QStringLiteral("link:1"));
    emit label->linkActivated(QStringLiteral("link:7"));
    EXPECT_EQ(tapped, QStringList{"d:two"});
}

// The meta line's links (in the site name and the type, year, area and language texts) call the
// view's tap handler with their targets, in line order, as the labelled rows' links do.
TEST(VideoInfoViewLinks, TheMetaLinesLinksCallTheHandlerWithTheirTargets) {
    app::UiTextsDelegate::loadUiTexts(app::UiLocale{QStringLiteral("zh"), {}});
    VideoDetail detail;
    detail.item.name = QStringLiteral("A video");
    detail.type = QStringLiteral("[a=s:科幻/]科幻[/a]");
    detail.year = QStringLiteral("2022");
    detail.area = QStringLiteral("[a=c:{\"id\":\"1\"}/]大陆[/a]");
    QStringList tapped;
    VideoInfoView view(detail, {}, [&](const QString& target) { tapped << target; });
    ASSERT_NE(view.metaLabel(), nullptr);
    EXPECT_FALSE(view.metaLabel()->wordWrap()) << "one line";
    // Links are numbered across the joined line, not per field: the type has 0, the year has none
    // and the area has 1.
    emit view.metaLabel()->linkActivated(QStringLiteral("link:1"));
    emit view.metaLabel()->linkActivated(QStringLiteral("link:0"));
    emit view.metaLabel()->linkActivated(QStringLiteral("link:2"));  // no such link
    EXPECT_EQ(tapped, (QStringList{"c:{\"id\":\"1\"}", "s:科幻"}));
}

}  // namespace
}  // namespace quenlo::pages::detail
