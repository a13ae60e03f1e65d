#pragma once

// The small square-bracket markup of site texts: [b], [i], [u], [color=<name or ARGB>/] and
// [a=<target>/] with their closers. MarkupText turns one text into styled spans and into a
// rich-text label whose links call the tap handler with their target. Pure parsing plus one
// widget; UI worker.

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace quenlo::pages::detail {

// The style kinds, in the order the parser applies them.
enum class MarkupTag { Bold, Italic, Underline, Color, Link };

// One span of a parsed text. A plain span carries no style of its own (the base style); a styled
// span starts from the base style and applies the open kinds; a link span takes the link style
// (losing the kinds opened before the link) and is followed by a zero-width space.
struct MarkupSpan {
    QString text{};
    bool styled = false;
    bool bold = false;  // weight 600
    bool italic = false;
    bool underline = false;
    std::optional<QRgb> color{};  // ARGB
    bool link = false;            // in the link style
    QString target{};             // non-empty: a tap calls the handler with it
    bool operator==(const MarkupSpan&) const = default;
};

// The ARGB colour of a colour text: one of the 43 palette names (exact case), else an integer
// (decimal with optional sign, or hexadecimal after "0x") whose low 32 bits are the colour;
// none for anything else.
std::optional<QRgb> namedMarkupColor(const QString& value);

// The text made safe to place inside markup: every "[" is followed by a word joiner (U+2060), so
// no tag can start inside it. Shows the same; used for site-given texts that we put into markup
// of our own (labels, link texts and targets).
QString escapeMarkupText(const QString& text);
// "[a=<target>/]<text>[/a]" with both parts escaped.
QString markupLink(const QString& target, const QString& text);

class MarkupText {
public:
    using LinkTap = std::function<void(const QString& target)>;
    explicit MarkupText(LinkTap onLinkTap = {}) : m_onLinkTap(std::move(onLinkTap)) {}

    // The spans of the text. The style state starts empty for every text, so a tag left open in
    // one text never styles or links the next one.
    std::vector<MarkupSpan> parseMarkupSpans(const QString& text);

    // A label showing the text (word-wrapped, links clickable) over `baseFont`, links in
    // `linkColor`. The label is the caller's.
    QLabel* buildMarkupText(const QString& text, const QFont& baseFont, QColor linkColor,
                            QWidget* parent = nullptr);
    // The same for spans made elsewhere (several texts composed into one line).
    QLabel* buildMarkupLabel(const std::vector<MarkupSpan>& spans, const QFont& baseFont,
                             QColor linkColor, QWidget* parent = nullptr);
    // The same over rich text made by markupSpansToHtml, whose link targets it gave in
    // `targets` (several calls may fill one list: the links count on across them).
    QLabel* buildLinkedLabel(const QString& html, std::vector<QString> targets,
                             const QFont& baseFont, QWidget* parent = nullptr);

    const LinkTap& onLinkTap() const { return m_onLinkTap; }

private:
    LinkTap m_onLinkTap;
};

// The spans as rich text (HTML) over the base style; link i of the spans gets the address
// "link:<i>", and `targets` receives the targets in that order.
QString markupSpansToHtml(const std::vector<MarkupSpan>& spans, QColor linkColor,
                          std::vector<QString>* targets);

}  // namespace quenlo::pages::detail
