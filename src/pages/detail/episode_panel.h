#pragma once

// The play-source and episode panel of the video detail page: a header (source menu, order and
// width switches, jump menu), the episode buttons of the chosen source in one scrolling row (when
// the detail has likes) or a grid, and the guess-you-like grid below them. Every choice is posted
// as "vod_plist_select" on the page's channel; the player's moves come back over it. Buttons are
// made only for the episodes near the view and dropped when scrolled away; the selection lives
// in the panel's model. UI worker; the page owns the panel and the detail outlives it.

#include "app/event_channel.h"
#include "pages/browse/picture_loader.h"
#include "pages/detail/episode_panel_model.h"
#include "pages/detail/video_detail_data.h"
#include "toolkit/frame_scheduler.h"
#include "toolkit/icon_table.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVariantAnimation;

namespace quenlo::pages::detail {

struct EpisodePanelStart {
    QString flag{};
    std::int64_t index = 0;
    bool wide = false;
    bool sort = false;
    // Whether the selected episode is asked to play after the first layout: a panel made again for
    // a new page layout while its episode plays leaves the player alone.
    bool play = true;
};

class ChapterToolbar;
class EntryButtonArea;

class EpisodePanel : public QWidget {
    Q_OBJECT
public:
    using OpenLike = std::function<void(const runtime::VideoItem& like)>;
    // `detail` must have a play list. The selected episode's marquee runs on `frames` (null: the
    // app's shared scheduler).
    EpisodePanel(app::EventChannelGetter channelOf, std::shared_ptr<const VideoDetail> detail,
                 EpisodePanelStart start, browse::PictureLoader* pictures, OpenLike openLike,
                 bool desktop, toolkit::FrameScheduler* frames = nullptr,
                 QWidget* parent = nullptr);
    ~EpisodePanel() override;

    const EpisodePanelModel& model() const { return m_model; }
    const EpisodeLayout& layoutValues() const;
    QToolButton* sourceButton() const;
    QToolButton* orderButton() const;
    QToolButton* widthButton() const;
    QToolButton* jumpButton() const;
    QMenu* sourceMenu() const;
    QMenu* jumpMenu() const;
    QScrollArea* episodeArea() const;
    QWidget* likesArea() const { return m_likes; }
    QLabel* likesTitle() const { return m_likesTitle; }
    // The buttons made now, by displayed position.
    const std::map<int, QPointer<QPushButton>>& episodeButtons() const;
    // The shown source name of the header.
    QString shownSource() const;
    // The scroll offset of the episodes (horizontal in the row, vertical in the grid).
    int scrollOffset() const;

    // The header's callbacks and a tap, as the user would run them.
    void chooseSource(const QString& name);
    void toggleWide();
    void toggleSort();
    void jumpTo(int index);
    void selectEpisode(std::int64_t index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    EpisodeLayout layoutFor(double screenWidth) const;
    void afterPanelLayout();
    void refreshSelection();
    void scrollToEpisode(int index, bool animate);
    void handlePanelEvent(const app::AppEvent& event);
    void post(app::AppEvent event);
    QPushButton* makeButton(int index, const VodEpisode& episode, QWidget* content);

    app::EventChannelGetter m_channelOf;
    std::shared_ptr<const VideoDetail> m_detail;
    EpisodePanelModel m_model;
    EpisodeList m_shown;
    bool m_desktop;
    toolkit::FrameScheduler& m_frames;
    ChapterToolbar* m_toolbar;
    EntryButtonArea* m_episodes;
    QLabel* m_likesTitle = nullptr;
    QWidget* m_likes = nullptr;
    bool m_layoutScheduled = false;
    app::EventSubscription m_subscription;
};

}  // namespace quenlo::pages::detail
