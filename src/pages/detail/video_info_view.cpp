/*
 * Turns the name, site and texts of a detail into spans, then HTML, then a column of labels. The
 * view and the height estimate build their rows through the same videoInfoRowSpans, but the
 * estimate lays them out in a QTextDocument without any widget. The spacings and rounding are
 * therefore written twice, and a change to the full arrangement has to be made in both places.
 */
#include "pages/detail/video_info_view.h"

#include "app/ui_texts.h"
#include "toolkit/icon_table.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

namespace quenlo::pages::detail {

namespace {

// The glyph travels as an ordinary one-character span, which metaLineHtml recognises by its code.
// This works for code points that fit one UTF-16 unit; a larger one would become two units and be
// treated as text.
MarkupSpan iconSpan(toolkit::IconRole role) {
    const toolkit::IconGlyph glyph = toolkit::iconFor(role);
    MarkupSpan span;
    span.text = QString::fromUcs4(&glyph.codePoint, 1);
    span.styled = true;
    return span;
}

// The runs between the icons share `targets`, so the line's links are numbered as one.
QString metaLineHtml(const std::vector<MarkupSpan>& spans, QColor linkColor,
                     const QString& iconFamily, std::vector<QString>& targets) {
    // Private-use characters are the icons: written in the icon font, 18 px.
    QString html;
    std::vector<MarkupSpan> run;
    // Writes out the text gathered so far and empties the run. It is called before each icon to
    // keep the order and once after the loop for the text behind the last icon. For a site name, "
    // / ", an icon, a blank and "2020", the first two form one run and the last two another.
    const auto flush = [&] {
        html += markupSpansToHtml(run, linkColor, &targets);
        run.clear();
    };
    for (const MarkupSpan& span : spans) {
        const bool icon = span.text.size() == 1 && span.text[0].unicode() >= 0xE000 &&
                          span.text[0].unicode() <= 0xF8FF;
        if (!icon) {
            run.push_back(span);
            continue;
        }
        flush();
        // The two-argument form of arg replaces both places in one pass, so a percent sign in the
        // family name is not taken for a place marker.
        html += QStringLiteral("<span style=\"font-family:'%1';font-size:18px\">%2</span>")
                    .arg(iconFamily, span.text);
    }
    flush();
    return html;
}

}  // namespace

QString videoInfoRowMarkup(const QString& label, const QString& value) {
    return QStringLiteral("[b]") + escapeMarkupText(label) + QStringLiteral("：[/b]") + value;
}

std::vector<MarkupSpan> videoInfoRowSpans(MarkupText& markup, const QString& label,
                                          const QString& value) {
    std::vector<MarkupSpan> spans = markup.parseMarkupSpans(
        QStringLiteral("[b]") + escapeMarkupText(label) + QStringLiteral("：[/b]"));
    for (MarkupSpan& span : markup.parseMarkupSpans(value)) spans.push_back(std::move(span));
    return spans;
}

InfoContent videoInfoContent(const VideoDetail& detail) {
    const app::UiTexts& texts = app::currentUiTexts();
    // The name and rows are copies, but texts points at the detail passed in, so the content must
    // not be kept beyond it.
    return {.name = detail.item.name,
            .siteName = detail.item.site ? detail.item.site->name : QString(),
            .texts = &detail,
            .rows = {{texts.infoDirector(), detail.director},
                     {texts.infoActor(), detail.actor},
                     {texts.infoRelated(), detail.related},
                     {texts.infoDesc(), detail.content}}};
}

std::vector<MarkupSpan> videoMetaLineSpans(MarkupText& markup, const InfoContent& content) {
    const DetailTexts& detail = *content.texts;
    std::vector<MarkupSpan> spans;
    const auto append = [&](std::vector<MarkupSpan> more) {
        for (MarkupSpan& s : more) spans.push_back(std::move(s));
    };
    append(markup.parseMarkupSpans(content.siteName));
    const std::pair<toolkit::IconRole, const QString*> parts[] = {
        {toolkit::IconRole::InfoType, &detail.type},
        {toolkit::IconRole::InfoYear, &detail.year},
        {toolkit::IconRole::InfoArea, &detail.area},
        {toolkit::IconRole::InfoLanguage, &detail.language}};
    for (const auto& [role, text] : parts) {
        if (text->isEmpty()) continue;
        // The separator depends on what is already in the line, not on the position in the table.
        // Site "S", no type, year "2020" and area "X" give S / icon 2020 / icon X; if nothing
        // precedes the first present part, the line begins with its icon.
        if (!spans.empty())
            spans.push_back({.text = QStringLiteral(" / "), .styled = true, .bold = true});
        spans.push_back(iconSpan(role));
        spans.push_back({.text = QStringLiteral(" "), .styled = true, .bold = true});
        append(markup.parseMarkupSpans(*text));
    }
    return spans;
}

QFont videoInfoTitleFont(const QFont& base) {
    QFont title = base;
    title.setPixelSize(18);
    title.setWeight(QFont::DemiBold);
    return title;
}

VideoInfoView::VideoInfoView(const InfoContent& detail, VideoInfoOptions options,
                             MarkupText::LinkTap onLinkTap, QWidget* parent)
    : QWidget(parent), m_markup(std::move(onLinkTap)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QColor linkColor = palette().color(QPalette::Link);
    // A rows-only view still gets a title when an inset is given: an inset of 40 shows the name
    // with 40 free at the right, while the default of -1 shows none.
    if (options.titleInset > 0 || !options.rowsOnly) {
        m_title = new QLabel(detail.name, this);
        m_title->setObjectName(QStringLiteral("infoTitle"));
        m_title->setFont(videoInfoTitleFont(font()));
        // Kept to one line, which is also what measureVideoInfoHeight counts for the name.
        m_title->setWordWrap(false);
        m_title->setContentsMargins(0, 0, options.titleInset > 0 ? int(options.titleInset) : 0, 0);
        column->addWidget(m_title);
    }
    if (!options.rowsOnly) {
        column->addSpacing(5);
        const std::vector<MarkupSpan> meta = videoMetaLineSpans(m_markup, detail);
        if (!meta.empty()) {
            std::vector<QString> targets;
            // A statement of its own, because it fills targets, which the next call moves away.
            // Within a single call the order of evaluating the arguments would not be fixed.
            const QString html = metaLineHtml(
                meta, linkColor, toolkit::iconFor(toolkit::IconRole::InfoType).family, targets);
            m_meta = m_markup.buildLinkedLabel(html, std::move(targets), font(), this);
            m_meta->setObjectName(QStringLiteral("infoMeta"));
            m_meta->setWordWrap(false);
            column->addWidget(m_meta);
        }
    }
    if (!options.compact) {
        for (const auto& [label, value] : detail.rows) {
            // Empty values make no label, so a position in m_rows can differ from the one in
            // detail.rows.
            if (value.isEmpty()) continue;
            // The full arrangement puts 5 before each row, the rows-only one 8 after it.
            if (!options.rowsOnly) column->addSpacing(5);
            QLabel* row = m_markup.buildMarkupLabel(videoInfoRowSpans(m_markup, label, value),
                                                    font(), linkColor, this);
            m_rows.push_back(row);
            column->addWidget(row);
            if (options.rowsOnly) column->addSpacing(8);
        }
    }
    // Takes up spare height so that the labels stay together at the top.
    column->addStretch(1);
}

double measureVideoInfoHeight(const InfoContent& content, const QFont& titleFont,
                              const QFont& bodyFont, double width) {
    const QString probe = QStringLiteral("奥");
    // Each part is rounded up by itself. A probe height of 16.4 and a body line of 19.2 give 17 +
    // 5 + 20 + 5 = 47, and a row of 38.4 adds 39 + 5, making 91.
    double e = std::ceil(QFontMetricsF(titleFont).boundingRect(probe).height()) + 5 +
               std::ceil(QFontMetricsF(bodyFont).height()) + 5;
    MarkupText markup;
    for (std::size_t i = 0; i < content.rows.size(); ++i) {
        const auto& [label, value] = content.rows[i];
        if (value.isEmpty()) continue;
        QTextDocument document;
        document.setDefaultFont(bodyFont);
        // The default document margin would otherwise be added to every row.
        document.setDocumentMargin(0);
        document.setTextWidth(width);
        // The link colour has no effect on the height, and no targets are collected because
        // nothing here can be tapped.
        document.setHtml(
            markupSpansToHtml(videoInfoRowSpans(markup, label, value), Qt::blue, nullptr));
        // Last means the final position in content.rows, whether or not it has a value. If that
        // row is empty, the one before it still adds its 5.
        const bool last = i + 1 == content.rows.size();
        e += std::ceil(document.size().height()) + (last && !content.gapAfterLastRow ? 0 : 5);
    }
    return e;
}

}  // namespace quenlo::pages::detail
