#pragma once

// The video detail page ("/video_detail", argument: the VideoItem tapped): the cover or the
// embedded player page at the top, the information beside or below it, and the play-source and
// episode panel below that. The page owns its event channel; the panel and the embedded player
// page talk to it only through the channel. It loads the detail, restores and saves the watch
// record, asks the site for the play data of the chosen episode and hands it to the player page.
//
// UI worker. Every load the page starts is cancelled when the page goes, and nothing that
// arrives later touches it. The player is disposed after the page has gone.

#include "pages/detail/detail_page_base.h"
#include "pages/detail/video_detail_data.h"
#include "runtime/cancelable_load.h"

#include <QPointer>

#include <memory>
#include <optional>

class QLabel;
class QToolButton;

namespace quenlo::player {
class PlayerFacade;
}

namespace quenlo::pages::detail {

class EpisodePanel;
class VideoInfoView;
class NavigatorRoutePage;

class VideoDetailPage : public DetailPageBase {
    Q_OBJECT
public:
    VideoDetailPage(DetailServices services, runtime::VideoItem item, QWidget* parent = nullptr);
    ~VideoDetailPage() override;

    const VideoDetail& detail() const { return *m_detail; }
    const app::HistoryRecordPtr& record() const { return m_record; }
    const std::optional<VodEpisode>& currentEpisode() const { return m_currentEpisode; }

    EpisodePanel* panel() const { return m_panel; }
    // The embedded player page (made by the services' builder with the player), or null.
    QWidget* playerPage() const { return m_playerPage; }
    quenlo::player::PlayerFacade* player() const { return m_player.get(); }
    // Expires once the player has been disposed after the page went.
    std::weak_ptr<quenlo::player::PlayerFacade> playerRef() const { return m_player; }

    // The controls' actions.
    void reloadVideoDetail() { postReload(); }
    void searchFromVideoDetail();
    QWidget* openVideoInfoSheet() { return openInfoSheet(); }
    void openLike(const runtime::VideoItem& like);
    void onLinkTap(const QString& target) override;

private:
    void rebuildBody() override;
    void refreshDetail() override;
    void closeOnReply() override;
    InfoContent infoContent() const override;
    bool hasPlayer() const override { return !m_detail->playLists.empty(); }
    bool hasRecord() const override { return m_record != nullptr; }
    void rebuildListArea() override;
    // Also places the black strip above the top area.
    void placeLayers() override;
    void handleDetailEvent(const app::AppEvent& event);
    void onPlistSelect(const app::AppEvent& event);
    void onPlayPos(const app::AppEvent& event);
    void onPlaydataLoaded(const app::AppEvent& event);
    void loadVideoPlayData(VodEpisode episode);
    void restoreRecord();
    void saveRecord();
    void ensurePlayer();

    std::shared_ptr<VideoDetail> m_detail;
    app::EventSubscription m_bodySubscription;
    app::HistoryRecordPtr m_record;
    std::optional<VodEpisode> m_currentEpisode;
    std::shared_ptr<runtime::CancelableLoad<app::HistoryRecordPtr>> m_recordLoad;
    std::shared_ptr<runtime::CancelableLoad<base::ValueMap>> m_playLoad;
    std::shared_ptr<quenlo::player::PlayerFacade> m_player;
    std::shared_ptr<NavigatorRoutePage> m_routePage;  // the link router holds it weakly

    QWidget* m_statusStrip = nullptr;
    EpisodePanel* m_panel = nullptr;
    QPointer<QWidget> m_playerPage;
};

}  // namespace quenlo::pages::detail
