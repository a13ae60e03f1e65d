/*
 * Drives the detail page as a chain of asynchronous steps joined by its event channel. Each
 * rebuild makes a new body, subscribes to the channel and starts restoring the watch record; the
 * record's arrival is posted as an event that fills the list area. A chosen episode then leads to
 * a play-data request, whose reply comes back as another event and ends in VodStartPlay for the
 * embedded player page. m_record stays null until the restore delivers and gates both the panel
 * and the saving. The player and its page are kept across rebuilds and outlast the page itself
 * until disposal ends.
 */
#include "pages/detail/video_detail_page.h"

#include "app/detached_task.h"
#include "app/ui/empty_state_view.h"
#include "app/ui/list_status_views.h"
#include "app/ui/route_table.h"
#include "app/ui/show_toast.h"
#include "app/ui_texts.h"
#include "base/app_log.h"
#include "pages/browse/cover_card.h"
#include "pages/browse/item_card_layout.h"
#include "pages/detail/detail_cover.h"
#include "pages/detail/detail_navigation.h"
#include "pages/detail/detail_page_parts.h"
#include "pages/detail/episode_panel.h"
#include "pages/detail/video_info_view.h"
#include "pages/detail/watch_records.h"
#include "player/player_facade.h"
#include "runtime/site_play.h"
#include "toolkit/icon_table.h"
#include "toolkit/navigator.h"

#include <QApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quenlo::pages::detail {

namespace {

using app::AppEvent;
using app::AppEventName;

// Wraps a task's value in an optional, the form the cancelable loads here are started with. An
// exception from the task passes through the co_await unchanged.
template <class T>
QCoro::Task<std::optional<T>> asOptional(QCoro::Task<T> task) {
    co_return co_await std::move(task);
}

// Both arguments are taken by value so that the coroutine frame holds them while it is suspended.
// The widget is deleted after the disposal, and if it went in the meantime the QPointer is null
// and the delete does nothing.
QCoro::Task<void> disposeWithPage(std::shared_ptr<player::PlayerFacade> facade,
                                  QPointer<QWidget> page) {
    co_await player::disposePlayer(facade);
    delete page.data();
}

}  // namespace

// Keeps the general video configuration except for "file" in the protocol whitelist, since the
// addresses this page plays come from site replies.
player::PlayerConfig detailPlayerConfig(const player::PlayerAppServices& services) {
    player::PlayerConfig config = player::videoPlayerConfig(services);
    config.protocolWhitelist.removeAll(QStringLiteral("file"));
    return config;
}

// The body is first built from the tapped item alone, before the detail load starts. Both calls
// are virtual and belong in this constructor: made from the base constructor they would not reach
// the overrides of this class.
VideoDetailPage::VideoDetailPage(DetailServices services, runtime::VideoItem item, QWidget* parent)
    : DetailPageBase(std::move(services),
                     {AppEventName::VodDetailLoaded, AppEventName::VodDetailRealod}, parent),
      m_detail(std::make_shared<VideoDetail>(initVideoDetail(std::move(item)))),
      m_routePage(std::make_shared<NavigatorRoutePage>(this)) {
    setObjectName(QStringLiteral("videoDetailPage"));
    rebuildBody();
    refreshDetail();
}

VideoDetailPage::~VideoDetailPage() {
    // Nothing that arrives after this reaches the page.
    stopPageEvents();
    if (m_recordLoad) m_recordLoad->cancel();
    if (m_playLoad) m_playLoad->cancel();
    // The handler captures a plain this, so the subscription has to end before the members it uses
    // are gone.
    m_bodySubscription.cancel();
    if (m_player) {
        // The player goes after the page's teardown; nobody waits for it.
        // The player page with its picture goes with it: it is let go only once the engine has
        // stopped drawing into its output.
        std::shared_ptr<player::PlayerFacade> facade = std::move(m_player);
        QPointer<QWidget> page = m_playerPage;
        if (page) {
            // Taking the widget out of the parent chain keeps Qt from deleting it together with
            // this page while the player may still be drawing.
            page->hide();
            page->setParent(nullptr);
        }
        // The application is the timer's context because a timer bound to this page would be
        // dropped with it. The lambda's copies keep the facade alive until the next turn of the
        // event loop.
        QTimer::singleShot(0, qApp, [facade, page] {
            app::runDetached(disposeWithPage(facade, page), QStringLiteral("detail player"));
        });
    }
}

void VideoDetailPage::closeOnReply() {
    m_routePage->popWhile(runtime::RouteTest::ThisDetail);
}

void VideoDetailPage::refreshDetail() {
    startDetailLoad(loadVideoDetail(m_services.call, m_detail, textReplies()));
}

void VideoDetailPage::searchFromVideoDetail() {
    toolkit::Navigator* navigator = toolkit::Navigator::of(this);
    if (!navigator) return;
    pushRemovingWhile(*navigator, runtime::RouteTest::DetailAndSearch,
                      QStringLiteral("/video_search"),
                      app::RouteArgumentMap{{QStringLiteral("wd"), m_detail->item.name}});
}

void VideoDetailPage::openLike(const runtime::VideoItem& like) {
    toolkit::Navigator* navigator = toolkit::Navigator::of(this);
    if (!navigator) return;
    pushRemovingWhile(*navigator, runtime::RouteTest::DetailAndSearch,
                      QStringLiteral("/video_detail"), like);
}

void VideoDetailPage::onLinkTap(const QString& target) {
    app::runDetached(
        runtime::routeVideoItemId(m_services.call, m_routePage, m_detail->item, target),
        QStringLiteral("detail link"));
}

InfoContent VideoDetailPage::infoContent() const {
    return videoInfoContent(*m_detail);
}

// Creates the player at most once, on the first body that has play lists. Without a page builder
// or player services it does nothing, and callers must cope with a null m_playerPage.
void VideoDetailPage::ensurePlayer() {
    if (m_player || !m_services.playerPage || !m_services.playerServices) return;
    m_player =
        std::make_shared<player::PlayerFacade>(detailPlayerConfig(*m_services.playerServices));
    // The options are started before the builder receives the player, but they run detached and
    // nothing here waits for them.
    for (const auto& [name, value] : m_services.playerOptions)
        app::runDetached(m_player->setOption(name, value), QStringLiteral("detail player option"));
    // The player page binds the player to its video output, shows its picture with the
    // controls, and plays what the page hands over on its channel.
    m_playerPage = m_services.playerPage(m_player, channelGetter());
    if (m_playerPage) {
        // Parked hidden under the page until rebuildBody puts it into the top area's layout.
        m_playerPage->setParent(this);
        m_playerPage->hide();
    }
}

void VideoDetailPage::rebuildBody() {
    // The player page outlives the body it sits in: the player and its output stay across
    // reloads.
    if (m_playerPage) {
        // Moved out of the old top area before clearBody, because a Qt parent deletes its children
        // and would take the player page along.
        m_playerPage->hide();
        m_playerPage->setParent(this);
    }
    clearBody();
    // These two are plain pointers into the old body and would dangle once it is gone.
    m_panel = nullptr;
    m_statusStrip = nullptr;
    m_bodySubscription.cancel();
    // Leaving here means no subscription and no record load; an existing player page stays parked
    // and hidden.
    if (!makeBody()) return;
    const bool player = hasPlayer();
    if (player) ensurePlayer();

    m_statusStrip = new QWidget(m_body);
    m_statusStrip->setStyleSheet(QStringLiteral("background:black"));
    QVBoxLayout* topLayout = makeTopArea();
    if (player) {
        // Black where the picture goes, also before the first frame.
        QPalette black = m_topArea->palette();
        black.setColor(QPalette::Window, Qt::black);
        m_topArea->setPalette(black);
        m_topArea->setAutoFillBackground(true);
    }
    // With play lists but no player page neither branch applies and the area just stays black. The
    // cover is used only for a detail without play lists.
    if (player && m_playerPage) {
        m_playerPage->setParent(m_topArea);
        topLayout->addWidget(m_playerPage);
        m_playerPage->show();
    } else if (!player) {
        topLayout->addWidget(new CoverView(m_detail->item,
                                           browse::videoCoverPlaceholderText(m_detail->item),
                                           m_services.pictures, m_topArea));
    }
    m_bodySubscription =
        m_channel->subscribe([this](const AppEvent& event) { handleDetailEvent(event); });
    finishBody();
    // Clearing the record first makes rebuildListArea show the loading state, and a save asked for
    // in the meantime does nothing. The subscription above must already exist when restoreRecord
    // posts its event.
    m_record.reset();
    rebuildListArea();
    restoreRecord();
}

void VideoDetailPage::placeLayers() {
    DetailPageBase::placeLayers();
    // The strip is null while rebuildBody replaces the body and after a rebuild that made none.
    if (m_statusStrip) m_statusStrip->setGeometry(0, 0, width(), int(m_layout.statusStrip));
}

void VideoDetailPage::rebuildListArea() {
    if (!m_listArea) return;
    m_panel = nullptr;
    QVBoxLayout* column = startListColumn();
    // The record is tested before the lists, so even a detail without play lists shows the loading
    // state until the restore has finished.
    if (!m_record) {
        addListLoading(*column);
    } else if (m_detail->playLists.empty()) {
        addListEmptyNotice(
            *column, app::currentUiTexts().playlistEmpty(), [this] { reloadVideoDetail(); },
            [this] { searchFromVideoDetail(); });
    } else {
        // The likes decide the wide layout only when the record holds no choice of its own.
        // m_currentEpisode is never cleared, so a panel made after a reload does not start
        // playback again either.
        const PanelStart start = panelStartOf(*m_record, !m_detail->likes.empty());
        m_panel = new EpisodePanel(
            channelGetter(), m_detail,
            // A panel made again for a new layout does not restart what already plays.
            {start.flag, start.index, start.wide, start.sort, !m_currentEpisode},
            m_services.pictures, [this](const runtime::VideoItem& like) { openLike(like); },
            m_services.desktop, m_services.frames, m_listArea);
        column->addWidget(m_panel, 1);
    }
    showListColumn();
}

void VideoDetailPage::restoreRecord() {
    if (!m_services.records) return;
    // An earlier restore is cancelled so that its result cannot replace the record of the present
    // body.
    if (m_recordLoad) m_recordLoad->cancel();
    m_recordLoad = runtime::CancelableLoad<app::HistoryRecordPtr>::start(
        asOptional(restoreVideoRecord(m_services.records->video, m_detail)));
    // The lambda captures nothing and gets its state as parameters, which are copied into the
    // coroutine frame. Captures would live in the temporary lambda, which is destroyed while the
    // coroutine is still suspended.
    app::runDetached(
        [](QPointer<VideoDetailPage> self,
           std::shared_ptr<runtime::CancelableLoad<app::HistoryRecordPtr>> load)
            -> QCoro::Task<void> {
            const std::optional<app::HistoryRecordPtr> record =
                co_await runtime::awaitCancelable(load);
            if (!record || !self) co_return;
            // Set before the event is posted, since the handler rebuilds the list area from
            // m_record.
            self->m_record = *record;
            app::postAppEvent(self->channelGetter()(),
                              AppEvent(AppEventName::VodDetailRecordLoaded));
        }(this, m_recordLoad),
        QStringLiteral("watch record"));
}

void VideoDetailPage::saveRecord() {
    if (!m_record || !m_services.records) return;
    app::runDetached(app::saveRecord(m_services.records->video, m_record),
                     QStringLiteral("watch record save"));
}

// Other events on the channel are ignored, among them VodPlaydataLoadStart and VodStartPlay, which
// this page posts for other listeners.
void VideoDetailPage::handleDetailEvent(const AppEvent& event) {
    if (event.is(AppEventName::VodDetailRecordLoaded))
        rebuildListArea();
    else if (event.is(AppEventName::VodPlistSelect))
        onPlistSelect(event);
    else if (event.is(AppEventName::VodPlayPos))
        onPlayPos(event);
    else if (event.is(AppEventName::VodPlaydataLoaded))
        onPlaydataLoaded(event);
}

void VideoDetailPage::onPlistSelect(const AppEvent& event) {
    // Payload items count from 1, the first argument after the event name.
    const QString& flag = event.item<QString>(1);
    const std::int64_t index = event.item<std::int64_t>(2);
    const bool wide = event.item<bool>(3);
    const bool sort = event.item<bool>(4);
    const bool play = event.item<bool>(5);
    const EpisodeList* list = findPlayList(m_detail->playLists, flag);
    // The index is a position in the displayed order, not the episode's own parsed index. For a
    // list of 12 it may run from 0 to 11; 12 or an unknown flag drops the event.
    if (!list || index < 0 || index >= std::int64_t(list->size())) return;
    const VodEpisode episode = displayedEpisodes(*list, sort)[std::size_t(index)];
    // The choice is stored even when play is false, so a mere change of sort or layout is
    // remembered too.
    if (m_record) {
        recordEpisodeChoice(*m_record, flag, index, wide, sort, episode.name);
        saveRecord();
    }
    if (!play) return;
    // Must be set before the load, because the reply is compared with it.
    m_currentEpisode = episode;
    loadVideoPlayData(episode);
}

void VideoDetailPage::onPlayPos(const AppEvent& event) {
    if (!m_record) return;
    recordPlayPosition(*m_record, event.item<VodEpisode>(1), event.item<std::int64_t>(2),
                       event.item<std::int64_t>(3), event.item<std::int64_t>(4));
    saveRecord();
}

void VideoDetailPage::loadVideoPlayData(VodEpisode episode) {
    // Announced before the request starts, so that listeners on the channel can react during the
    // wait.
    app::postAppEvent(channelGetter()(), AppEvent(AppEventName::VodPlaydataLoadStart));
    auto load = runtime::CancelableLoad<base::ValueMap>::start(asOptional(
        runtime::callSitePlay(m_services.call, m_detail->item.site, episode.flag, episode.url)));
    m_playLoad = load;
    app::runDetached(
        [](QPointer<VideoDetailPage> self,
           std::shared_ptr<runtime::CancelableLoad<base::ValueMap>> load,
           VodEpisode episode) -> QCoro::Task<void> {
            const std::optional<base::ValueMap> reply = co_await runtime::awaitCancelable(load);
            if (!reply || !self) co_return;
            // A reply for an episode that is no longer the current one is dropped.
            if (self->m_currentEpisode != episode) co_return;
            app::postAppEvent(self->channelGetter()(),
                              AppEvent(AppEventName::VodPlaydataLoaded, *reply, episode));
        }(this, load, episode),
        QStringLiteral("play data"));
}

void VideoDetailPage::onPlaydataLoaded(const AppEvent& event) {
    const PlayReply reply = parsePlayReply(event.item<base::ValueMap>(1));
    const VodEpisode& episode = event.item<VodEpisode>(2);
    // With parse at 1 or more only the toast appears and no VodStartPlay follows.
    if (reply.parse >= 1) {
        app::showToast(QStringLiteral("sniff not support now!"), this);
        return;
    }
    // Without a record all three times are 0 and the episode plays from its beginning.
    const PlayStart start = playStartOf(m_record.get(), episode);
    // Line name -> address and header name -> value, in the site's order, as the player pages
    // read them.
    base::ValueMap urls;
    for (const auto& [name, address] : reply.urls) urls[name] = address;
    base::ValueMap headers;
    for (const auto& [name, value] : reply.headers) headers[name] = value;
    if (m_services.closeAudioOverlays) m_services.closeAudioOverlays();
    // Listeners read the payload by position, so the order of these arguments has to match what
    // the player page expects.
    app::postAppEvent(channelGetter()(),
                      AppEvent(AppEventName::VodStartPlay, urls, headers, reply.extra, episode,
                               start.openingMs, start.endingMs, start.positionMs, m_detail->item));
}

}  // namespace quenlo::pages::detail
