#pragma once

#include "base/value.h"
#include "pages/player/video_player_session.h"

#include <QSize>
#include <QString>
#include <QWidget>

#include <optional>

class QListWidget;
class QTabWidget;

namespace quenlo::pages::player {

// What a track row shows. An embedded track: "自动" / "关闭" for the pseudo tracks, else its title
// or "内嵌", over its language or "未知语言" (nothing under the pseudo tracks). An external track
// takes the title and language of the first entry of the page's external list (the audio list for
// audio tracks, the subtitle list otherwise) whose "url" is the track's file, else "外挂" and
// "未知语言".
QString trackTitle(const QString& id, const std::optional<QString>& title, bool external,
                   const QString& url, const std::optional<base::ValueList>& externalList);
QString trackLanguage(const QString& id, const std::optional<QString>& language, bool external,
                      const QString& url, const std::optional<base::ValueList>& externalList);

// The panel's content size: 0.8 by 0.6 of the screen's shorter side.
QSize trackPanelSize(QSize screen);

// The track choice: three tabs (video, audio, subtitle), each a list of the player's tracks of
// that kind; the row of the selected track is marked and follows the player's selection, and a
// press selects the row's track on the player (the panel stays open). UI thread; the session
// outlives it.
class TrackPanel : public QWidget {
public:
    TrackPanel(VideoPlayerSession& session, QSize screen, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }
    // The list of a kind: 0 video, 1 audio, 2 subtitle.
    QListWidget* list(int kind) const { return m_lists[kind]; }
    QSize sizeHint() const override { return m_size; }

private:
    void rebuild();
    void markSelection();

    VideoPlayerSession& m_session;
    QSize m_size;
    QTabWidget* m_tabs;
    QListWidget* m_lists[3];
};

}  // namespace quenlo::pages::player
