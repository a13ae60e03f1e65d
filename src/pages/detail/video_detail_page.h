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

    QWidget* body() const { return m_body; }
    QWidget* topArea() const { return m_topArea; }
    VideoInfoView* infoView() const { return m_info; }
    VideoInfoView* compactInfo() const { return m_compact; }
    QToolButton* expandButton() const { return m_expand; }
    QToolButton* backButton() const { return m_back; }
    EpisodePanel* panel() const { return m_panel; }
    QWidget* listArea() const { return m_listArea; }
    // The embedded player page (made by the services' builder with the player), or null.
    QWidget* playerPage() const { return m_playerPage; }
    quenlo::player::PlayerFacade* player() const { return m_player.get(); }
    // Expires once the player has been disposed after the page went.
    std::weak_ptr<quenlo::player::PlayerFacade> playerRef() const { return m_player; }

    // The controls' actions.
    void reloadVideoDetail() { postReload(); }
    void searchFromVideoDetail();
    // The information sheet of the collapsed layout; the sheet widget (over the navigator).
    QWidget* openVideoInfoSheet();
    void openLike(const runtime::VideoItem& like);
    void onLinkTap(const QString& target);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildBody() override;
    void refreshDetail() override;
    void closeOnReply() override;
    void handleDetailEvent(const app::AppEvent& event);
    void onPlistSelect(const app::AppEvent& event);
    void onPlayPos(const app::AppEvent& event);
    void onPlaydataLoaded(const app::AppEvent& event);
    void loadVideoPlayData(VodEpisode episode);
    void restoreRecord();
    void saveRecord();
    void ensurePlayer();
    void rebuildListArea();
    void placeLayers();

    std::shared_ptr<VideoDetail> m_detail;
    app::EventSubscription m_bodySubscription;
    app::HistoryRecordPtr m_record;
    std::optional<VodEpisode> m_currentEpisode;
    std::shared_ptr<runtime::CancelableLoad<app::HistoryRecordPtr>> m_recordLoad;
    std::shared_ptr<runtime::CancelableLoad<base::ValueMap>> m_playLoad;
    std::shared_ptr<quenlo::player::PlayerFacade> m_player;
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
    QPointer<QWidget> m_playerPage;
};

}  // namespace quenlo::pages::detail
