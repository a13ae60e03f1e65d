#pragma once

// The video detail page ("/video_detail", argument: the VideoItem tapped): the cover or the
// embedded player at the top, the information beside or below it, and the play-source and
// episode panel below that. The page owns its event channel; the panel and the embedded playback
// talk to it only through the channel. It loads the detail, restores and saves the watch record,
// asks the site for the play data of the chosen episode and plays it in the embedded view.
//
// UI worker. Every load the page starts is cancelled when the page goes, and nothing that
// arrives later touches it. The player is disposed after the page has gone.

#include "app/event_channel.h"
#include "pages/detail/detail_layout.h"
#include "pages/detail/detail_services.h"
#include "pages/detail/video_detail_data.h"
#include "player/view/video_view.h"
#include "runtime/cancelable_load.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QToolButton;

namespace quenlo::player {
class PlayerFacade;
class VideoControllerHost;
}  // namespace quenlo::player

namespace quenlo::pages::detail {

class EpisodePanel;
class VideoInfoView;
class EmbeddedPlayback;
class NavigatorRoutePage;

class VideoDetailPage : public QWidget {
    Q_OBJECT
public:
    VideoDetailPage(DetailServices services, runtime::VideoItem item, QWidget* parent = nullptr);
    ~VideoDetailPage() override;

    // 0 loading, 1 loaded.
    int loadState() const { return m_loadState; }
    const VideoDetail& detail() const { return *m_detail; }
    app::EventChannel* channel() const { return m_channel; }
    app::EventChannelGetter channelGetter() const;
    const DetailLayout& layoutValues() const { return m_layout; }
    const app::HistoryRecordPtr& record() const { return m_record; }
    const std::optional<VodEpisode>& currentEpisode() const { return m_currentEpisode; }

    QWidget* body() const { return m_body; }
    QWidget* topArea() const { return m_topArea; }
    VideoInfoView* infoView() const { return m_info; }
    VideoInfoView* compactInfo() const { return m_compact; }
    QToolButton* expandButton() const { return m_expand; }
    QToolButton* backButton() const { return m_back; }
    EpisodePanel* panel() const { return m_panel; }
    QWidget* listArea() const { return m_listArea; }
    quenlo::player::view::VideoView* playerView() const { return m_videoView; }
    quenlo::player::PlayerFacade* player() const { return m_player.get(); }
    // Expires once the player has been disposed after the page went.
    std::weak_ptr<quenlo::player::PlayerFacade> playerRef() const { return m_player; }

    // The controls' actions.
    void reloadVideoDetail();
    void searchFromVideoDetail();
    void closeDetailPage();
    // The information sheet of the collapsed layout; the sheet widget (over the navigator).
    QWidget* openVideoInfoSheet();
    void openLike(const runtime::VideoItem& like);
    void onLinkTap(const QString& target);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshVideoDetail();
    void handlePageEvent(const app::AppEvent& event);
    void handleDetailEvent(const app::AppEvent& event);
    void onPlistSelect(const app::AppEvent& event);
    void onPlayPos(const app::AppEvent& event);
    void onPlaydataLoaded(const app::AppEvent& event);
    void loadVideoPlayData(VodEpisode episode);
    void restoreRecord();
    void saveRecord();
    void ensurePlayer();
    // Shows the player's picture in the top area (once the engine handle exists).
    void attachVideoView(mpv_handle* handle);
    void rebuildBody();
    void rebuildListArea();
    void placeLayers();
    bool handleTextReply(const QString& text);

    DetailServices m_services;
    std::shared_ptr<VideoDetail> m_detail;
    app::EventChannel* m_channel;
    app::EventSubscription m_pageSubscription;
    app::EventSubscription m_bodySubscription;
    int m_loadState = 0;
    DetailLayout m_layout;
    app::HistoryRecordPtr m_record;
    std::optional<VodEpisode> m_currentEpisode;
    std::shared_ptr<runtime::CancelableLoad<bool>> m_detailLoad;
    std::shared_ptr<runtime::CancelableLoad<app::HistoryRecordPtr>> m_recordLoad;
    std::shared_ptr<runtime::CancelableLoad<base::ValueMap>> m_playLoad;
    std::shared_ptr<quenlo::player::PlayerFacade> m_player;
    std::unique_ptr<EmbeddedPlayback> m_playback;
    std::shared_ptr<NavigatorRoutePage> m_routePage;  // the link router holds it weakly

    QPointer<QWidget> m_body;
    QWidget* m_topArea = nullptr;
    QWidget* m_statusStrip = nullptr;
    QWidget* m_infoArea = nullptr;
    VideoInfoView* m_info = nullptr;
    VideoInfoView* m_compact = nullptr;
    QToolButton* m_expand = nullptr;
    QToolButton* m_back = nullptr;
    QWidget* m_listArea = nullptr;
    EpisodePanel* m_panel = nullptr;
    QPointer<quenlo::player::view::VideoView> m_videoView;
    quenlo::player::VideoControllerHost* m_host = nullptr;
};

}  // namespace quenlo::pages::detail
