/*
 * Turns text with bracket tags into a rich-text label. The parse cuts the text at its tags into
 * spans, the spans become HTML in which a link carries a number, and the label looks that number
 * up in its own list of targets when the link is tapped. Callers may enter with markup, with spans
 * or with finished HTML. HTML and targets must come from the same run, or the numbers point at the
 * wrong targets.
 */
#include "pages/detail/markup_text.h"

#include <QRegularExpression>

#include <array>
#include <string_view>

namespace quenlo::pages::detail {

namespace {

// Every tag, openers and closers alike; the leftmost match is the next tag. "[b|i|u]" matches a
// vertical bar as well, so "[|]" and "[/|]" are tags that change nothing.
const QRegularExpression& markupTagPattern() {
    // Built once, on first use. A valued opener ends at "/]", not at a bare bracket, so
    // "[color=red]" runs on to the next "/]" of its line if there is one. The "=" is optional:
    // "[colorred/]" is cut from the text as a tag too, but changes no style.
    static const QRegularExpression pattern(QStringLiteral(
        R"(\[[/]{0,1}[b|i|u]\]|(\[color[=]{0,1}.+?/\])|\[/color\]|(\[a[=]{0,1}.+?/\])|\[/a\])"));
    return pattern;
}

struct NamedColor {
    std::string_view name;
    QRgb argb;
};

// The primary shades of the Material palette (500, accents A200), black with its standard
// alphas, white and transparent.
constexpr std::array<NamedColor, 43> kNamedColors = {{
    {"amber", 0xFFFFC107},
    {"amberAccent", 0xFFFFD740},
    {"black", 0xFF000000},
    {"black12", 0x1F000000},
    {"black26", 0x42000000},
    {"black38", 0x61000000},
    {"black45", 0x73000000},
    {"black54", 0x8A000000},
    {"black87", 0xDD000000},
    {"blue", 0xFF2196F3},
    {"blueAccent", 0xFF448AFF},
    {"blueGrey", 0xFF607D8B},
    {"brown", 0xFF795548},
    {"cyan", 0xFF00BCD4},
    {"cyanAccent", 0xFF18FFFF},
    {"deepOrangeAccent", 0xFFFF6E40},
    {"deepPurple", 0xFF673AB7},
    {"deepPurpleAccent", 0xFF7C4DFF},
    {"green", 0xFF4CAF50},
    {"greenAccent", 0xFF69F0AE},
    {"grey", 0xFF9E9E9E},
    {"indigo", 0xFF3F51B5},
    {"indigoAccent", 0xFF536DFE},
    {"lightBlue", 0xFF03A9F4},
    {"lightBlueAccent", 0xFF40C4FF},
    {"lightGreen", 0xFF8BC34A},
    {"lightGreenAccent", 0xFFB2FF59},
    {"lime", 0xFFCDDC39},
    {"limeAccent", 0xFFEEFF41},
    {"orange", 0xFFFF9800},
    {"orangeAccent", 0xFFFFAB40},
    {"pink", 0xFFE91E63},
    {"pinkAccent", 0xFFFF4081},
    {"purple", 0xFF9C27B0},
    {"purpleAccent", 0xFFE040FB},
    {"red", 0xFFF44336},
    {"redAccent", 0xFFFF5252},
    {"teal", 0xFF009688},
    {"tealAccent", 0xFF64FFDA},
    {"transparent", 0x00000000},
    {"white", 0xFFFFFFFF},
    {"yellow", 0xFFFFEB3B},
    {"yellowAccent", 0xFFFFFF00},
}};

// The open kinds with their values, in the order their kinds were first opened.
using StyleState = std::vector<std::pair<MarkupTag, QString>>;

// The value of an opener "[color=v/]" or "[a=v/]": between the prefix and the first "/]".
QString openerValue(const QString& tag, qsizetype prefixLength) {
    // For "[color=red/]" the prefix is 7 long and "/]" is found at 10, so 3 characters are taken.
    const qsizetype end = tag.indexOf(QStringLiteral("/]"), prefixLength);
    return tag.mid(prefixLength, end - prefixLength);
}

// Updates the open kinds for the text that follows. A kind is either open or closed, with no
// depth, so one "[/b]" ends "[b][b]"; closers may come in any order.
void applyTag(StyleState& state, const QString& tag) {
    struct Literal {
        const char* text;
        MarkupTag kind;
        bool valued;
    };
    static constexpr std::array<Literal, 5> kOpeners = {{{"[b]", MarkupTag::Bold, false},
                                                         {"[i]", MarkupTag::Italic, false},
                                                         {"[u]", MarkupTag::Underline, false},
                                                         {"[color=", MarkupTag::Color, true},
                                                         {"[a=", MarkupTag::Link, true}}};
    static constexpr std::array<Literal, 5> kClosers = {{{"[/b]", MarkupTag::Bold, false},
                                                         {"[/i]", MarkupTag::Italic, false},
                                                         {"[/u]", MarkupTag::Underline, false},
                                                         {"[/color]", MarkupTag::Color, false},
                                                         {"[/a]", MarkupTag::Link, false}}};
    const auto findKind = [&](MarkupTag kind) {
        return std::find_if(state.begin(), state.end(),
                            [&](const auto& e) { return e.first == kind; });
    };
    if (tag.startsWith(QStringLiteral("[/"))) {
        for (const Literal& closer : kClosers) {
            if (tag != QLatin1String(closer.text)) continue;
            if (auto it = findKind(closer.kind); it != state.end()) state.erase(it);
            return;
        }
        return;
    }
    for (const Literal& opener : kOpeners) {
        const QLatin1String literal(opener.text);
        if (!tag.startsWith(literal)) continue;
        // While a kind is open its first value stays: in "[color=red/][color=blue/]x[/color]" the
        // x is red.
        if (findKind(opener.kind) == state.end())
            state.emplace_back(opener.kind,
                               opener.valued ? openerValue(tag, literal.size()) : QString());
        return;
    }
}

void appendStyled(std::vector<MarkupSpan>& spans, const QString& text, const StyleState& state) {
    MarkupSpan span;
    span.text = text;
    span.styled = true;
    for (const auto& [kind, value] : state) {
        switch (kind) {
            case MarkupTag::Bold:
                span.bold = true;
                break;
            case MarkupTag::Italic:
                span.italic = true;
                break;
            case MarkupTag::Underline:
                span.underline = true;
                break;
            case MarkupTag::Color:
                // A value that names no colour leaves the colour as it is.
                if (const auto color = namedMarkupColor(value)) span.color = color;
                break;
            case MarkupTag::Link:
                // Kinds are applied in the order they were opened, so a link wipes the styles
                // opened before it and keeps those opened after: t is not bold in "[b][a=x/]t[/a]"
                // but is in "[a=x/][b]t[/b]".
                span.bold = span.italic = span.underline = false;
                span.color.reset();
                span.link = true;
                span.target = value;
                break;
        }
    }
    const bool tappable = !span.target.isEmpty();
    // Copied before the move empties span. The tail keeps the style but loses the target, so it is
    // written as a span element and not as an anchor.
    MarkupSpan tail = span;
    spans.push_back(std::move(span));
    if (tappable) {
        // The zero-width space after a link ends its tap area with the text.
        tail.text = QString(QChar(0x200B));
        tail.target.clear();
        spans.push_back(std::move(tail));
    }
}

QString htmlStyle(const MarkupSpan& span, QColor linkColor) {
    QStringList parts;
    if (span.bold) parts << QStringLiteral("font-weight:600");
    if (span.link && !span.bold) parts << QStringLiteral("font-weight:500");
    if (span.italic) parts << QStringLiteral("font-style:italic");
    // Written even without an underline, since rich text underlines an anchor by default.
    parts << (span.underline ? QStringLiteral("text-decoration:underline")
                             : QStringLiteral("text-decoration:none"));
    // The span's own colour wins over the link colour. Alpha is written as a fraction: 0x8A is 138
    // / 255, about 0.54.
    if (span.color) {
        const QColor c = QColor::fromRgba(*span.color);
        parts << QStringLiteral("color:rgba(%1,%2,%3,%4)")
                     .arg(c.red())
                     .arg(c.green())
                     .arg(c.blue())
                     .arg(c.alphaF());
    } else if (span.link) {
        parts << QStringLiteral("color:%1").arg(linkColor.name());
    }
    return parts.join(QLatin1Char(';'));
}

}  // namespace

// Tries the names, then hex after "0x", then decimal: "4280391411" and "0xFF2196F3" give the same
// colour. The low 32 bits are kept, so "-1" becomes 0xFFFFFFFF. Hex without alpha digits, such as
// "0xFF0000", has alpha 0 and is fully transparent; "#ff0000" is no number and gives none.
std::optional<QRgb> namedMarkupColor(const QString& value) {
    for (const NamedColor& named : kNamedColors)
        if (value == QLatin1String(named.name.data(), qsizetype(named.name.size())))
            return named.argb;
    bool ok = false;
    qlonglong number = 0;
    if (value.startsWith(QStringLiteral("0x")))
        number = qlonglong(value.mid(2).toULongLong(&ok, 16));
    else
        number = value.toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return QRgb(quint32(quint64(number) & 0xFFFFFFFFu));
}

QString escapeMarkupText(const QString& text) {
    QString escaped = text;
    // U+2060 has no width, so "[b]" looks the same, but the pattern finds no tag because the
    // letter no longer follows the bracket directly.
    escaped.replace(QLatin1Char('['), QStringLiteral("[\u2060"));
    return escaped;
}

QString markupLink(const QString& target, const QString& text) {
    // "id7" and "Next" give "[a=id7/]Next[/a]".
    return QStringLiteral("[a=") + escapeMarkupText(target) + QStringLiteral("/]") +
           escapeMarkupText(text) + QStringLiteral("[/a]");
}

// In "a[b]c[/b]d" the a and d are plain spans and c is bold. Text after the last tag is plain even
// when a kind is still open, so "[b]c" alone shows no bold; text between two tags counts as styled
// even when nothing is open.
std::vector<MarkupSpan> MarkupText::parseMarkupSpans(const QString& text) {
    // The state is the parse's own: nothing carries over from an earlier text.
    StyleState state;
    std::vector<MarkupSpan> spans;
    qsizetype position = 0;
    bool afterTag = false;
    QRegularExpressionMatchIterator tags = markupTagPattern().globalMatch(text);
    while (tags.hasNext()) {
        const QRegularExpressionMatch tag = tags.next();
        const QString segment = text.mid(position, tag.capturedStart() - position);
        if (!segment.isEmpty()) {
            if (afterTag)
                appendStyled(spans, segment, state);
            else
                spans.push_back({.text = segment});
        }
        // Applied after the segment before it is stored, because a tag governs the text that
        // follows it.
        applyTag(state, tag.captured());
        position = tag.capturedEnd();
        afterTag = true;
    }
    const QString rest = text.mid(position);
    if (!rest.isEmpty()) spans.push_back({.text = rest});
    return spans;
}

QString markupSpansToHtml(const std::vector<MarkupSpan>& spans, QColor linkColor,
                          std::vector<QString>* targets) {
    QString html;
    for (const MarkupSpan& span : spans) {
        QString text = span.text.toHtmlEscaped();
        // Must come after the escape, which would otherwise turn the inserted break into visible
        // text.
        text.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
        if (!span.styled) {
            html += text;
            continue;
        }
        const QString style = htmlStyle(span, linkColor);
        if (!span.target.isEmpty()) {
            // The list's size before the target is added is the target's place in it, so the first
            // link is 0. The target itself stays out of the HTML. Without a list each link gets 0.
            const std::size_t index = targets ? targets->size() : 0;
            if (targets) targets->push_back(span.target);
            // Style and text go in through one arg call, so a "%1" inside the text is left as it
            // is.
            html += QStringLiteral("<a href=\"link:%1\" style=\"%2\">%3</a>")
                        .arg(index)
                        .arg(style, text);
        } else {
            html += QStringLiteral("<span style=\"%1\">%2</span>").arg(style, text);
        }
    }
    return html;
}

QLabel* MarkupText::buildMarkupText(const QString& text, const QFont& baseFont, QColor linkColor,
                                    QWidget* parent) {
    return buildMarkupLabel(parseMarkupSpans(text), baseFont, linkColor, parent);
}

QLabel* MarkupText::buildMarkupLabel(const std::vector<MarkupSpan>& spans, const QFont& baseFont,
                                     QColor linkColor, QWidget* parent) {
    std::vector<QString> targets;
    const QString html = markupSpansToHtml(spans, linkColor, &targets);
    return buildLinkedLabel(html, std::move(targets), baseFont, parent);
}

QLabel* MarkupText::buildLinkedLabel(const QString& html, std::vector<QString> given,
                                     const QFont& baseFont, QWidget* parent) {
    auto targets = std::make_shared<std::vector<QString>>(std::move(given));
    auto* label = new QLabel(parent);
    label->setFont(baseFont);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setText(html);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // Links have to reach linkActivated and not be opened by the desktop: a "link:" number has a
    // meaning just for this label's targets.
    label->setOpenExternalLinks(false);
    label->setProperty("markupTargets", QStringList(targets->begin(), targets->end()));
    // The tap handler is copied as it is now, so a later change of m_onLinkTap does not reach
    // labels already built. The shared target list lives as long as this connection.
    QObject::connect(label, &QLabel::linkActivated, label,
                     [targets, tap = m_onLinkTap](const QString& address) {
                         bool ok = false;
                         // Skips the five characters of "link:", so "link:12" gives 12; an address
                         // that does not parse, or a number past the list, is ignored.
                         const auto index = address.mid(5).toULongLong(&ok);
                         if (!ok || index >= targets->size() || !tap) return;
                         tap((*targets)[index]);
                     });
    return label;
}

}  // namespace quenlo::pages::detail
