#pragma once

// What a detail says about its video or book: its name, the line of site, type, year, area and
// language, and the labelled texts (director or author, actor or reader, related, description) in
// the site's markup, whose links go to the tap handler. Three arrangements: compact (name and
// line), full, and rows only (the labelled texts, for the information sheet). UI worker; rebuilt
// by its page.

#include "pages/detail/markup_text.h"
#include "pages/detail/video_detail_data.h"

#include <QWidget>

#include <vector>

class QLabel;

namespace quenlo::pages::detail {

struct VideoInfoOptions {
    double titleInset = -1;  // above 0: the name line keeps this much free at its right
    bool compact = false;    // no labelled texts
    bool rowsOnly = false;   // the labelled texts alone (and the name when titleInset > 0)
};

// The texts of the block, whichever kind of item it shows.
struct InfoContent {
    QString name, siteName;
    const DetailTexts* texts = nullptr;  // never null; outlives the content
    // The labelled rows in order, each with its value (shown only when not empty).
    std::vector<std::pair<QString, QString>> rows;
    // Whether the height estimate adds 5 after the last row (the description) as after the
    // others: the video block does, the book block does not.
    bool gapAfterLastRow = true;
};
InfoContent videoInfoContent(const VideoDetail& detail);

// The markup of one labelled row: the bold label with its full-width colon, then the site's
// text. The label is ours and escaped; the site's text keeps its own markup.
QString videoInfoRowMarkup(const QString& label, const QString& value);
// The spans of a labelled row: label and value are parsed apart, so that nothing in the site's
// text can close, restyle or retarget the label.
std::vector<MarkupSpan> videoInfoRowSpans(MarkupText& markup, const QString& label,
                                          const QString& value);
// The meta line's spans: the site's name, then type, year, area and language with their icons,
// " / " between two present parts. Icons are spans in the icon font (`iconFamily`).
std::vector<MarkupSpan> videoMetaLineSpans(MarkupText& markup, const InfoContent& content);

class VideoInfoView : public QWidget {
    Q_OBJECT
public:
    VideoInfoView(const InfoContent& content, VideoInfoOptions options,
                  MarkupText::LinkTap onLinkTap, QWidget* parent = nullptr);
    VideoInfoView(const VideoDetail& detail, VideoInfoOptions options,
                  MarkupText::LinkTap onLinkTap, QWidget* parent = nullptr)
        : VideoInfoView(videoInfoContent(detail), options, std::move(onLinkTap), parent) {}

    QLabel* titleLabel() const { return m_title; }
    QLabel* metaLabel() const { return m_meta; }
    // The labelled rows shown, in order.
    const std::vector<QLabel*>& rowLabels() const { return m_rows; }

private:
    MarkupText m_markup;
    QLabel* m_title = nullptr;
    QLabel* m_meta = nullptr;
    std::vector<QLabel*> m_rows;
};

// The estimated height of the full block at `width`: the name line and the meta line (each a
// line of "奥" plus 5), and each present labelled row laid out at that width plus 5 (not after
// the last row when the content says so).
double measureVideoInfoHeight(const InfoContent& content, const QFont& titleFont,
                              const QFont& bodyFont, double width);
inline double measureVideoInfoHeight(const VideoDetail& detail, const QFont& titleFont,
                                     const QFont& bodyFont, double width) {
    return measureVideoInfoHeight(videoInfoContent(detail), titleFont, bodyFont, width);
}

// The fonts of the block, from the widget's font: the name at 18 px weight 600, the rest as is.
QFont videoInfoTitleFont(const QFont& base);

}  // namespace quenlo::pages::detail
