#pragma once

#include "pages/detail/markup_text.h"
#include "pages/player/video_player_session.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace quenlo::pages::player {

// What the media information shows.
struct MediaInfo {
    std::optional<QString> itemId;  // the video-site page's item id
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
    std::optional<double> aspect;
    QString address;  // "-" without lines
    QString headers;  // the request headers as JSON text
};
// The media information of a page now: the played line's address (the first line's when there is
// one line, the selected line's with more) and its headers, the video size and aspect.
MediaInfo mediaInfo(const VideoPlayerSession& session);
// The sheet's text in the detail pages' square-bracket markup: every value escaped, so a site's
// id or address cannot close, add or retarget a tag, and the address and headers breakable
// anywhere. Links "cp1" (address), "cp2" (headers) and "cp3" (item id) copy their value.
QString mediaInfoMarkup(const MediaInfo& info);

// The media information sheet, one markup text: follows the video parameters; a link copies its
// value to the
// clipboard (on the video-site page with the toast "复制成功!"). UI thread; the session outlives
// it.
class InfoSheet : public QWidget {
public:
    explicit InfoSheet(VideoPlayerSession& session, QWidget* parent = nullptr);
    QLabel* text() const { return m_text; }
    // What a link press does.
    void copyLink(const QString& link);

private:
    void refresh();

    VideoPlayerSession& m_session;
    detail::MarkupText m_markup;
    QVBoxLayout* m_layout = nullptr;
    QLabel* m_text = nullptr;
};

}  // namespace quenlo::pages::player
