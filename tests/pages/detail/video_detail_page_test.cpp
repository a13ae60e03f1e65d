/*
 * Drives the detail page with a real script host, a local HTTP server and the real player, and
 * checks layout, navigation, episode choice and saved positions. The fixture puts a small site
 * script behind a wrapper that can delay chosen replies, and its navigator builds real detail
 * pages but plain labels for other routes. Opening a page waits for the detail and then for its
 * record or panel, since these arrive on the event loop. The last tests walk several ways of
 * leaving an episode and read the positions back from the database.
 */
#include "pages/detail/video_detail_page.h"

#include "../../runtime/fake_http_server.h"
#include "../browse/browse_test_support.h"
#include "app/detached_task.h"
#include "app/ui/empty_state_view.h"
#include "base/json.h"
#include "pages/browse/item_card.h"
#include "pages/detail/episode_panel.h"
#include "pages/detail/video_info_view.h"
#include "pages/detail/watch_records.h"
#include "pages/player/video_player_page.h"
#include "player/native_libraries.h"
#include "player/player_facade.h"
#include "player/video_output.h"
#include "player/view/video_view.h"
#include "player_test_support.h"
#include "runtime/script_host_access.h"
#include "runtime/script_host_client.h"
#include "runtime/site_scripts.h"
#include "runtime/source_loaders.h"
#include "toolkit/navigator.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <set>

namespace quenlo::pages::detail {
namespace {

using namespace std::chrono_literals;
using base::Value;
using base::ValueList;
using base::ValueMap;
using browse::test::runTask;
using quenlo::test::runLoopFor;
using quenlo::test::spinUntil;
using runtime::test::FakeAnswer;
using runtime::test::FakeHttpServer;
using runtime::test::SeenHttpRequest;

// A site of twenty lines: details by id, and a play reply pointing at the test server's clip.
const QString kSite = QStringLiteral(R"(//bc
let base = '';
export function init(args) { base = args.ext; }
export function detail(id) {
  if (id === 'close' || id === 'reload') return id;
  const eps = id === 'many' ? Array.from({length: 300}, (_, i) => 'e' + i + '$c' + i).join('#')
                            : 'e1$c1#e2$c2#e3$c3';
  const record = {vod_id: id, vod_name: 'Video ' + id, vod_pic: '', vod_year: '2024',
    vod_type: 'Drama', vod_actor: '[a=d:x/]Ann[/a]', vod_content: 'A long plot.',
    detail: id === 'inline' ? 1 : 0};
  if (id !== 'none') { record.vod_play_from = 'HD$$$SD'; record.vod_play_url = eps + '$$$s1$c1'; }
  if (id === 'liked') record.likes = [{vod_id: 'like1', vod_name: 'Liked', vod_pic: ''}];
  return {list: [record]};
}
export function play(flag, id) { return {url: base + '/clip.mp4', header: {'X-Ep': id}}; }
)");

// The site call with some replies held back: the real host answers, the edge delays.
QCoro::Task<std::optional<Value>> heldBack(runtime::SiteCall call, runtime::SitePtr site,
                                           QString function, ValueList args,
                                           std::chrono::milliseconds hold) {
    // The real call runs first and only its answer waits, so a held reply has the same content as
    // a prompt one. The parameters are taken by value because the coroutine outlives the caller's
    // temporaries across its suspensions.
    std::optional<Value> reply = co_await call(std::move(site), function, std::move(args));
    if (hold.count() > 0) co_await QCoro::sleepFor(hold);
    co_return reply;
}

// Serves a clip long enough for position reports, with byte ranges, as a video host does.
FakeAnswer serveClip(const SeenHttpRequest& request) {
    QFile file(quenlo::player::test::longClip());
    if (!file.open(QIODevice::ReadOnly)) return {404, "no clip"};
    const QByteArray bytes = file.readAll();
    const QString range = request.header(QStringLiteral("Range"));
    qsizetype start = 0;
    // Only the start of the range is read and the answer runs to the end of the file: "bytes=500-"
    // gives 500. A suffix range such as "bytes=-500" has nothing before the dash, so it reads as 0
    // and gets the whole file.
    if (range.startsWith(QStringLiteral("bytes=")))
        start = range.mid(6).section(QLatin1Char('-'), 0, 0).toLongLong();
    std::vector<std::pair<QString, QString>> headers{{"Content-Type", "video/mp4"},
                                                     {"Accept-Ranges", "bytes"}};
    if (start <= 0) return {200, bytes, headers};
    // For a start of 500 in a file of 1000 bytes this gives "bytes 500-999/1000"; the last
    // position is inclusive, hence the size less one.
    headers.emplace_back(
        "Content-Range",
        QStringLiteral("bytes %1-%2/%3").arg(start).arg(bytes.size() - 1).arg(bytes.size()));
    return {206, bytes.mid(start), headers};
}

// Fixture for the page tests. Members are destroyed in reverse order of declaration, so what a
// member refers to stands above it: failing outlives the server whose handler reads it, and the
// script host outlives the scripts built on it. The services hold plain pointers into the fixture,
// so the pages that use them have to be gone before the members are.
class VideoDetailPageTest : public browse::test::BrowseFixture {
protected:
    // GoogleTest runs this once per suite, and the derived position suite inherits it, so both
    // calls here may happen more than once in one process.
    static void SetUpTestSuite() {
        quenlo::player::initPlayerNativeOnce();
        quenlo::player::test::longClip();
    }

    VideoDetailPageTest()
        : server([this](const SeenHttpRequest& request) {
              // An episode whose address no longer answers, as a dead mirror does.
              for (const auto& [name, values] : request.headers)
                  if (name.compare(QLatin1String("X-Ep"), Qt::CaseInsensitive) == 0 &&
                      failing.count(values.join(QLatin1Char(','))))
                      return FakeAnswer{404, "gone"};
              return serveClip(request);
          }),
          scripts(host, scriptSettings) {
        // Set for the whole process, ahead of the worker and of the first page, and not unset
        // afterwards.
        setenv("UI_TEST", "true", 1);
        host.install(std::make_unique<runtime::ScriptHostClient>(loaders.scriptSourceLoader()))
            .spawnScriptHostWorker();
        site = browse::test::makeSite("demo", "演示站");
        site->api = kSite;
        // The script's init gets this as args.ext and keeps it as its base, so play answers with
        // this server's address followed by /clip.mp4.
        site->ext = server.url("");
        outputs->setPath(quenlo::player::VideoOutputPath::Software);
        // Taken once and captured by value, because the wrapper below is called long after the
        // constructor has returned.
        const runtime::SiteCall real = scripts.siteCall();
        services.call = [this, real](runtime::SitePtr s, QString function, ValueList args) {
            // A hold is keyed by function and argument, and the argument may be the first or the
            // second. A detail call has the id first, giving "detail:slow"; a play call has the
            // flag first and the episode address second, giving "play:c1".
            const QString first = args.empty() ? QString() : args.front().textOr({});
            const auto hold = held.count(function + ":" + first) ? 400ms : 0ms;
            if (!args.empty() && args.size() > 1) {
                const QString second = args[1].textOr({});
                if (held.count(function + ":" + second)) {
                    // The second argument decides here by itself, so a play reply is delayed even
                    // though its flag is not in the set.
                    return heldBack(real, std::move(s), function, std::move(args), 400ms);
                }
            }
            return heldBack(real, std::move(s), function, std::move(args), hold);
        };
        services.records = &stores;
        services.pictures = &pictures;
        services.playerServices = &texts;
        services.playerPage = [this](std::shared_ptr<quenlo::player::PlayerFacade> facade,
                                     app::EventChannelGetter channel) -> QWidget* {
            pages::player::VideoPlayerInputs in;
            in.holder = &holder;
            in.player = std::move(facade);
            in.openerChannel = std::move(channel);
            in.videoOutputs = outputs;
            return new pages::player::VideoPlayerPage(std::move(in));
        };
        // The null audio output lets mpv play without a sound device.
        services.playerOptions = {{"ao", "null"}};
        navigator = std::make_unique<toolkit::Navigator>(
            [this](const toolkit::RouteSettings& route) -> QWidget* {
                // Every route the navigator builds is noted, which lets a test see that a new page
                // was made even when it takes the place of another and the route count stays the
                // same.
                opened.push_back(route.name);
                if (route.name == QLatin1String("/video_detail"))
                    return new VideoDetailPage(services,
                                               std::any_cast<runtime::VideoItem>(route.arguments));
                auto* page = new QLabel(route.name);
                page->setObjectName(route.name);
                return page;
            });
        // Home lies under every detail page, so an open detail means two routes and a closed one
        // leaves a single route.
        navigator->pushNamed(QStringLiteral("/home"));
    }
    ~VideoDetailPageTest() override {
        // The navigator is already null when a test has taken the pages down itself. Otherwise the
        // players of pages still open are collected now, since pages that a test reached through a
        // link or a card did not come through open().
        if (navigator)
            for (toolkit::Route* route : navigator->routes())
                if (auto* page = qobject_cast<VideoDetailPage*>(route->content()))
                    if (!page->playerRef().expired()) players.push_back(page->playerRef());
        // Deletes the pages that are still there. Their players can only expire after that, so the
        // wait below has to follow.
        navigator.reset();
        // Players of closed pages are disposed after the page; that ends before the outputs go.
        EXPECT_TRUE(spinUntil(
            [&] {
                // Processing events does not by itself carry out deleteLater from an outer level,
                // so the deferred deletions are sent explicitly; without them the wait could run
                // to its limit.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return std::all_of(players.begin(), players.end(),
                                   [](const auto& p) { return p.expired(); });
            },
            15s))
            << "a player was not disposed";
        // The script host is closed last, after the pages that call it are gone.
        runTask(host.client()->sendCloseRequest());
    }

    VideoDetailPage* open(const QString& id, QSize size) {
        navigator->resize(size);
        navigator->show();
        navigator->pushNamed(QStringLiteral("/video_detail"),
                             runtime::initVideoItem(id, "Video " + id, site));
        auto* page = qobject_cast<VideoDetailPage*>(navigator->currentRoute()->content());
        EXPECT_TRUE(spinUntil([&] { return page->loadState() == 1; })) << "the detail never loaded";
        // A detail with play lists is ready once its panel exists. One without lists has no panel
        // to wait for, so its watch record stands in as the sign.
        EXPECT_TRUE(spinUntil([&] {
            return page->detail().playLists.empty() ? page->record() != nullptr
                                                    : page->panel() != nullptr;
        })) << "the record never came";
        // Kept as a weak reference, so the fixture can wait for the player's disposal without
        // keeping it alive.
        if (page->player()) players.push_back(page->playerRef());
        return page;
    }
    // The embedded player page and its picture's view, or null.
    static pages::player::VideoPlayerPage* playerPageOf(VideoDetailPage* page) {
        return dynamic_cast<pages::player::VideoPlayerPage*>(page->playerPage());
    }
    static quenlo::player::view::VideoView* viewOf(VideoDetailPage* page) {
        pages::player::VideoPlayerPage* playerPage = playerPageOf(page);
        return playerPage ? playerPage->picture()->view() : nullptr;
    }
    // Every event posted on the page's channel from now on.
    std::shared_ptr<std::vector<app::AppEvent>> record(VideoDetailPage* page) {
        auto events = std::make_shared<std::vector<app::AppEvent>>();
        // The callback holds its own share of the vector, so late events have somewhere to go even
        // if the test has dropped its copy. The subscription is stored in the fixture so that
        // recording goes on after this method returns.
        subscriptions.push_back(
            page->channel()->subscribe([events](const app::AppEvent& e) { events->push_back(e); }));
        return events;
    }
    static std::vector<const app::AppEvent*> named(const std::vector<app::AppEvent>& events,
                                                   app::AppEventName name) {
        // The pointers lead into the caller's vector. Another recorded event may move its
        // elements, so use the result before the event loop runs again, or ask anew.
        std::vector<const app::AppEvent*> out;
        for (const app::AppEvent& e : events)
            if (e.is(name)) out.push_back(&e);
        return out;
    }

    std::set<QString> failing;  // episode addresses whose media answers 404
    FakeHttpServer server;
    runtime::SourceLoaders loaders;
    runtime::test::StoreSettings scriptSettings;
    runtime::ScriptHostAccess host;
    runtime::SiteScripts scripts;
    runtime::SitePtr site;
    std::set<QString> held;  // "function:argument" replies held back 400 ms
    browse::test::RecordingPictures pictures;
    std::shared_ptr<quenlo::player::VideoOutputManager> outputs =
        std::make_shared<quenlo::player::VideoOutputManager>(quenlo::player::libmpvPath());
    quenlo::player::test::Texts texts;
    pages::player::PlayerPageHolder holder{pages::player::PlayerPageKind::Vod};
    DetailServices services;
    std::vector<QString> opened;
    std::vector<app::EventSubscription> subscriptions;
    std::vector<std::weak_ptr<quenlo::player::PlayerFacade>> players;
    std::unique_ptr<toolkit::Navigator> navigator;
};

TEST_F(VideoDetailPageTest, LayoutsOfBothOrientationsWithCoverOrPlayer) {
    // A square window, 600 by 600, counts as portrait. The "none" video has no play lists, so it
    // gets no player and shows a back button on the page instead, in a corner that depends on the
    // orientation. The "inline" video has detail set to 1 in its record, which keeps the full
    // information in portrait.
    struct Case {
        const char* id;
        QSize size;
        bool landscape, collapsed, player;
        BackButtonCorner back;
    } cases[] = {
        {"v", {1000, 600}, true, false, true, BackButtonCorner::None},
        {"none", {1000, 600}, true, false, false, BackButtonCorner::TopRight},
        {"v", {400, 800}, false, true, true, BackButtonCorner::None},
        {"inline", {400, 800}, false, false, true, BackButtonCorner::None},
        {"none", {600, 600}, false, true, false, BackButtonCorner::TopLeft},
    };
    // The cases share one navigator and home route, so each one must close its page before the
    // next opens.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.size.width()));
        VideoDetailPage* page = open(c.id, c.size);
        const DetailLayout& layout = page->layoutValues();
        EXPECT_EQ(layout.landscape, c.landscape);
        EXPECT_EQ(layout.collapsed, c.collapsed);
        EXPECT_EQ(layout.back, c.back);
        EXPECT_EQ(page->backButton() != nullptr, c.back != BackButtonCorner::None);
        EXPECT_EQ(page->player() != nullptr, c.player);
        EXPECT_EQ(page->infoView() != nullptr, !c.collapsed);
        EXPECT_EQ(page->compactInfo() != nullptr, c.collapsed);
        // A window 1000 wide leaves d = 980. The player side is 3 * 980 / 7 - 10 = 410 wide and
        // 0.5625 * 410 = 230.625 high, which is 16:9, and the information side is 4 * 980 / 7 - 10
        // = 550 wide.
        const double d = c.size.width() - 20;
        if (c.landscape && c.player) {
            EXPECT_DOUBLE_EQ(layout.topArea.width(), 3 * d / 7 - 10);
            EXPECT_DOUBLE_EQ(layout.topArea.height(), 0.5625 * (3 * d / 7 - 10));
            EXPECT_DOUBLE_EQ(layout.infoArea.width(), 4 * d / 7 - 10);
        } else if (c.landscape) {
            // Without a player the top area has a fixed width of 150, and the height follows from
            // the ratio 0.7, about 214.3.
            EXPECT_DOUBLE_EQ(layout.topArea.width(), 150);
            EXPECT_DOUBLE_EQ(layout.topArea.height(), 150 / 0.7);
        } else {
            // In portrait the top area spans the full width at 16:9, so 400 gives 225 and 600
            // gives 337.5.
            EXPECT_DOUBLE_EQ(layout.topArea.height(), 0.5625 * c.size.width());
            EXPECT_LE(layout.infoArea.height(), layout.topArea.height());
        }
        if (c.player) {
            EXPECT_TRUE(spinUntil([&] { return viewOf(page) != nullptr; }))
                << "no embedded player view";
        }
        // The short loop run after the pop lets the closed page be taken down before the next case
        // starts.
        navigator->pop();
        runLoopFor(50ms);
    }
}

TEST_F(VideoDetailPageTest, CollapsedModeShowsTheCompactBlockAndItsSheet) {
    VideoDetailPage* page = open("v", {400, 800});
    ASSERT_TRUE(page->compactInfo());
    EXPECT_TRUE(page->compactInfo()->rowLabels().empty());
    ASSERT_TRUE(page->expandButton());
    page->expandButton()->click();
    // Home, the detail and the sheet: the sheet is a route of its own, so it is found as the
    // current route's content.
    ASSERT_EQ(navigator->routes().size(), 3u);
    QWidget* sheet = navigator->currentRoute()->content();
    auto* lines = sheet->findChild<VideoInfoView*>();
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->titleLabel(), nullptr);
    ASSERT_EQ(lines->rowLabels().size(), 2u);  // actor and description
    EXPECT_EQ(lines->rowLabels()[0]->property("markupTargets").toStringList(), QStringList{"d:x"});
}

TEST_F(VideoDetailPageTest, ALinkInTheInformationOpensThatVideoInPlaceOfThisOne) {
    VideoDetailPage* page = open("v", {1000, 600});
    ASSERT_TRUE(page->infoView());
    ASSERT_EQ(page->infoView()->rowLabels().size(), 2u);
    emit page->infoView()->rowLabels()[0]->linkActivated(QStringLiteral("link:0"));
    // The third build is the new detail, after home and the first one. The route count cannot
    // serve as the sign, because it is 2 before and after the replacement.
    ASSERT_TRUE(spinUntil([&] { return opened.size() >= 3; }));
    runLoopFor(50ms);
    EXPECT_EQ(navigator->routes().size(), 2u);
    auto* next = qobject_cast<VideoDetailPage*>(navigator->currentRoute()->content());
    ASSERT_TRUE(next);
    // The actor text links to d:x, and the part after the prefix is the id of the video that
    // opens.
    EXPECT_EQ(next->detail().item.id, "x");
}

TEST_F(VideoDetailPageTest, NoPlayListsShowTheNoticeWithReloadAndSearch) {
    VideoDetailPage* page = open("none", {1000, 600});
    ASSERT_TRUE(spinUntil([&] { return page->listArea()->findChild<app::EmptyStateView*>(); }));
    auto* notice = page->listArea()->findChild<app::EmptyStateView*>();
    const QList<QPushButton*> buttons = notice->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->text(), "重新加载");
    EXPECT_EQ(buttons[1]->text(), "搜索");
    EXPECT_EQ(page->player(), nullptr);
    buttons[0]->click();
    // State 0 is seen first to prove that the load really started again; waiting for 1 alone would
    // pass at once on the old state.
    EXPECT_TRUE(spinUntil([&] { return page->loadState() == 0; }));
    EXPECT_TRUE(spinUntil([&] { return page->loadState() == 1; }));
    // The page, its list area and the notice are looked up afresh after the reload, since widgets
    // found before it may have been replaced.
    page = qobject_cast<VideoDetailPage*>(navigator->currentRoute()->content());
    ASSERT_TRUE(spinUntil(
        [&] { return page->listArea() && page->listArea()->findChild<app::EmptyStateView*>(); }));
    page->listArea()->findChild<app::EmptyStateView*>()->findChildren<QPushButton*>()[1]->click();
    EXPECT_EQ(navigator->currentName(), "/video_search");
    EXPECT_EQ(navigator->routes().size(), 2u);  // the detail went
}

TEST_F(VideoDetailPageTest, OpeningPlaysTheRememberedEpisodeAndASourceSwitchClampsIt) {
    auto stored = app::recordForItem({"demo", "v", "Video v", "", {}});
    // The index counts from 0, so 2 is the third HD episode, e3 with the address c3. The record
    // has to be saved before the page opens, because the page restores its choice from it.
    stored->extra = {{"flag", "HD"}, {"pIdx", 2}};
    runTask(app::saveRecord(stores.video, stored));
    VideoDetailPage* page = open("v", {1000, 600});
    auto events = record(page);
    EpisodePanel* panel = page->panel();
    EXPECT_EQ(panel->model().flag(), "HD");
    EXPECT_EQ(panel->model().selectedIndex(), 2);
    EXPECT_EQ(panel->layoutValues().columns, 6);
    ASSERT_TRUE(spinUntil([&] { return page->currentEpisode().has_value(); }));
    EXPECT_EQ(page->currentEpisode()->url, "c3");

    panel->chooseSource("SD");
    // The flag is compared and not the address alone, because the first HD episode and the only SD
    // one both have the address c1.
    ASSERT_TRUE(spinUntil([&] { return page->currentEpisode()->flag == "SD"; }))
        << "the shorter source did not play";
    EXPECT_EQ(page->currentEpisode()->url, "c1");
    // SD has a single episode, so the remembered index 2 is cut down to 0.
    EXPECT_EQ(panel->model().selectedIndex(), 0);
    ASSERT_TRUE(spinUntil(
        [&] { return stores.video.findRecord("demo", "v")->extra.at("flag") == Value("SD"); }));
    EXPECT_EQ(page->record()->extra.at("pIdx").intOr(-1), 0);
    const auto selects = named(*events, app::AppEventName::VodPlistSelect);
    ASSERT_FALSE(selects.empty());
    EXPECT_EQ(selects.back()->item<std::int64_t>(2), 0);

    // The order toggle keeps the position and plays nothing.
    panel->chooseSource("HD");
    // Going back to HD starts from the cut index 0 and not from the earlier 2, which is why c1 is
    // expected below.
    ASSERT_TRUE(spinUntil([&] { return page->currentEpisode()->flag == "HD"; }));
    panel->toggleSort();
    ASSERT_TRUE(spinUntil([&] { return page->record()->extra.at("sort") == Value(true); }));
    EXPECT_EQ(page->currentEpisode()->url, "c1");
    // The reversed list shows e3 first while e1, with the address c1, is still the current
    // episode.
    EXPECT_EQ(panel->model().displayed()[0].name, "e3");
}

TEST_F(VideoDetailPageTest, EpisodeButtonsAreMadeNearTheViewAndReadTheModel) {
    VideoDetailPage* page = open("many", {1000, 600});
    EpisodePanel* panel = page->panel();
    const auto& buttons = panel->episodeButtons();
    // The map is keyed by episode index and holds just the buttons that exist at the moment, so
    // look an index up before using it.
    EXPECT_LT(buttons.size(), 300u);
    ASSERT_TRUE(buttons.count(0));
    EXPECT_TRUE(buttons.at(0)->isChecked());
    // A QPointer turns null when the button is deleted, so the wait below can tell deletion from
    // mere hiding.
    QPointer<QPushButton> first = buttons.at(0);
    panel->selectEpisode(299);
    ASSERT_TRUE(spinUntil([&] { return panel->episodeButtons().count(299) > 0; }));
    EXPECT_TRUE(spinUntil([&] { return first.isNull(); })) << "a scrolled-away button stayed";
    EXPECT_TRUE(panel->episodeButtons().at(299)->isChecked());
    EXPECT_TRUE(spinUntil([&] {
        return panel->scrollOffset() == panel->episodeArea()->verticalScrollBar()->maximum();
    })) << "the last episode is not scrolled into view";
    // Jumping scrolls without choosing. Episode 299 stays selected, so the button made anew for 0
    // must come up unchecked.
    panel->jumpTo(0);
    ASSERT_TRUE(spinUntil([&] { return panel->episodeButtons().count(0) > 0; }));
    EXPECT_FALSE(panel->episodeButtons().at(0)->isChecked());
    panel->episodeButtons().at(1)->click();
    EXPECT_EQ(panel->model().selectedIndex(), 1);
    // In this long list the address number equals the index, so index 1 is c1, unlike in the
    // three-episode list, where it is c2.
    EXPECT_TRUE(spinUntil([&] { return page->currentEpisode()->url == "c1"; }));
}

TEST_F(VideoDetailPageTest, AGuessYouLikeCardReplacesTheDetail) {
    VideoDetailPage* page = open("liked", {1000, 600});
    EpisodePanel* panel = page->panel();
    ASSERT_TRUE(panel->likesTitle());
    EXPECT_EQ(panel->likesTitle()->text(), "猜你喜欢");
    EXPECT_TRUE(panel->layoutValues().singleRow);
    EXPECT_DOUBLE_EQ(panel->layoutValues().itemWidth, 105.6);  // wide without a stored choice
    auto* card = panel->likesArea()->findChild<browse::ItemCard*>();
    ASSERT_TRUE(card);
    QTest::mouseClick(card, Qt::LeftButton);
    ASSERT_EQ(navigator->routes().size(), 2u);
    auto* next = qobject_cast<VideoDetailPage*>(navigator->currentRoute()->content());
    ASSERT_TRUE(next);
    EXPECT_EQ(next->detail().item.id, "like1");
    // The liked video's page took the place of the old detail, so home lies directly under it.
    EXPECT_EQ(navigator->routes()[0]->name(), "/home");
}

TEST_F(VideoDetailPageTest, OnlyTheReplyOfTheCurrentEpisodeIsHandedOver) {
    // The key uses the episode address, the second argument of the play call.
    held.insert("play:c1");
    VideoDetailPage* page = open("v", {1000, 600});
    auto events = record(page);
    EpisodePanel* panel = page->panel();
    // The first episode becomes current while its reply is still held, so the switch below happens
    // with that reply under way.
    ASSERT_TRUE(spinUntil([&] { return page->currentEpisode().has_value(); }));
    panel->selectEpisode(1);  // c2 answers at once, c1 400 ms later
    ASSERT_TRUE(
        spinUntil([&] { return !named(*events, app::AppEventName::VodStartPlay).empty(); }));
    // Longer than the 400 ms hold, so a late reply for c1 has had time to arrive and would show up
    // as a second start event.
    runLoopFor(600ms);
    const auto starts = named(*events, app::AppEventName::VodStartPlay);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0]->item<VodEpisode>(4).url, "c2");
    const auto& headers = starts[0]->item<ValueMap>(2);
    // Every episode of the site gets the same clip address, so the header, which repeats the
    // episode's id, is what proves which reply was handed over.
    EXPECT_EQ(headers.at("X-Ep").textOr({}), "c2");
    EXPECT_EQ(starts[0]->item<ValueMap>(1).at("SRC").textOr({}), server.url("/clip.mp4"));
}

TEST_F(VideoDetailPageTest, ALayoutChangeKeepsThePlayingEpisodeGoing) {
    VideoDetailPage* page = open("v", {1000, 600});
    ASSERT_TRUE(spinUntil([&] { return page->currentEpisode().has_value(); }));
    // Lets the events of the first start pass before recording begins, as the test expects no
    // start event at all afterwards.
    runLoopFor(300ms);
    auto events = record(page);
    EpisodePanel* before = page->panel();
    // Portrait: the collapsed layout makes the list area, and its panel, again.
    navigator->resize(400, 800);
    // The old panel is compared by address and not read, because it may be gone by now.
    ASSERT_TRUE(spinUntil([&] { return page->panel() && page->panel() != before; }));
    runLoopFor(300ms);
    for (const app::AppEvent* select : named(*events, app::AppEventName::VodPlistSelect))
        EXPECT_FALSE(select->item<bool>(5)) << "the new panel asked to play again";
    EXPECT_TRUE(named(*events, app::AppEventName::VodStartPlay).empty());
}

TEST_F(VideoDetailPageTest, PlaysInThePageToItsFirstFrameAndSavesThePosition) {
    VideoDetailPage* page = open("v", {1000, 600});
    ASSERT_TRUE(spinUntil([&] { return viewOf(page) != nullptr; }));
    quenlo::player::view::VideoView* view = viewOf(page);
    ASSERT_TRUE(spinUntil(
        [&] { return view->pictureReady() && view->output()->framesRendered() > 0; }, 15s))
        << "no first frame";
    // A step forward of the player page's controls moves the position past the report step.
    playerPageOf(page)->session().stepSeek(true);
    ASSERT_TRUE(spinUntil(
        [&] {
            // Reads the database and not the store in memory, so the wait ends once the position
            // has really been written.
            for (const auto& row : app::loadHistoryRecordsNow(database, "vod_records")) {
                // Positions are kept in milliseconds under the flag and the episode index, so HD_0
                // is the first HD episode.
                const Value& pc = row->extra.at("pc");
                if (pc.isMap() && pc.toMap().at("HD_0").intOr(0) > 10000) return true;
            }
            return false;
        },
        15s))
        << "the position was not saved";
    EXPECT_EQ(stores.video.records().front()->vid, "v");
}

TEST_F(VideoDetailPageTest, AClosedPageIsLeftAloneByItsLateLoads) {
    held.insert("detail:slow");
    navigator->resize(1000, 600);
    // Pushed directly, because open() would wait for the detail that is meant to arrive too late.
    navigator->pushNamed(QStringLiteral("/video_detail"),
                         runtime::initVideoItem("slow", "S", site));
    QPointer<QWidget> page = navigator->currentRoute()->content();
    navigator->pop();
    // Enough for the popped page to be deleted, yet well short of the 400 ms hold, so the reply is
    // still on its way when the page goes.
    runLoopFor(100ms);
    ASSERT_TRUE(page.isNull());
    // Outlasts the hold, so the late reply has come by the time the store and the database are
    // checked.
    runLoopFor(700ms);
    // The detail came after the page went: no record was restored or saved for it.
    EXPECT_TRUE(app::loadHistoryRecordsNow(database, "vod_records").empty());
    EXPECT_EQ(stores.video.findRecord("demo", "slow"), nullptr);
}

TEST_F(VideoDetailPageTest, ATextReplyClosesOrReloads) {
    navigator->resize(1000, 600);
    // For this id the script returns the bare text "close" in place of a record, and the page pops
    // itself.
    navigator->pushNamed(QStringLiteral("/video_detail"),
                         runtime::initVideoItem("close", "C", site));
    ASSERT_TRUE(spinUntil([&] { return navigator->routes().size() == 1; }))
        << "the detail page did not close itself";
    EXPECT_EQ(navigator->currentName(), "/home");
}

// The roads that touch an episode's saved position, each on the real player over the clip made by
// ffmpeg, checked in the stored record's position map afterwards. A key expected absent has the
// bounds 0..0 (an absent key reads as 0).
struct PositionBound {
    const char* key;
    std::int64_t atLeast;
    std::int64_t atMost;
};
// Declared ahead because a road holds a pointer to a function that takes the test, while the test
// class is itself parameterised by the road.
class WatchPositionRoadTest;
struct PositionRoad {
    const char* name;
    // Positions stored before the page opens.
    ValueMap stored;
    void (*walk)(WatchPositionRoadTest&);
    std::vector<PositionBound> expected;
};

// GoogleTest finds this by argument type, so it has to stay in the namespace of PositionRoad.
// Without it a failure would print the parameter as raw bytes.
void PrintTo(const PositionRoad& road, std::ostream* out) {
    *out << road.name;
}

// The walks are free functions and cannot reach the fixture's protected members, so the ones they
// need are made public here.
class WatchPositionRoadTest : public VideoDetailPageTest,
                              public ::testing::WithParamInterface<PositionRoad> {
public:
    using VideoDetailPageTest::failing;
    using VideoDetailPageTest::navigator;
    // The saved position map of the video as the database holds it.
    ValueMap storedPositions() {
        for (const auto& row : app::loadHistoryRecordsNow(database, "vod_records"))
            if (row->vid == "v" && row->extra.at("pc").isMap()) return row->extra.at("pc").toMap();
        // No record, or one without a position map, counts as no positions, and every key then
        // reads as 0.
        return {};
    }
    std::int64_t storedMs(const char* key) { return storedPositions().at(key).intOr(0); }

    // Needs the embedded player page to exist; the test body waits for it before it calls anything
    // that uses the session.
    pages::player::VideoPlayerSession& session() { return playerPageOf(page)->session(); }
    // The page's player plays the episode of that flag and address, `atLeastMs` in.
    void waitPlaying(const QString& flag, const QString& url, std::int64_t atLeastMs) {
        // A failed ASSERT only returns from the function it stands in, so callers wrap these
        // helpers in ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(spinUntil(
            [&] {
                // The pointer form of any_cast gives null when the holder has no episode, so the
                // wait goes on polling instead of throwing.
                const auto* episode = std::any_cast<VodEpisode>(&holder.currentItem.value());
                return episode && episode->flag == flag && episode->url == url &&
                       session().playing.value() && session().positionMs.value() > atLeastMs;
            },
            20s))
            << "not playing " << flag.toStdString() << " " << url.toStdString() << " past "
            << atLeastMs << "; at " << session().positionMs.value();
    }
    // Seeks the playing episode and waits until its report reached the database.
    void seekAndSave(const char* key, std::int64_t ms) {
        // The seek runs on its own, and its effect is awaited through the stored value. A seek to
        // 12000 counts as saved from 11500 on, which allows for a landing half a second short.
        app::runDetached(page->player()->seek(std::chrono::milliseconds(ms)),
                         QStringLiteral("test seek"));
        ASSERT_TRUE(spinUntil([&] { return storedMs(key) >= ms - 500; }, 15s))
            << key << " stored " << storedMs(key) << ", position " << session().positionMs.value();
    }
    // The players of every page are gone (the page closed, or all pages with the app's end).
    void waitPlayersGone() {
        ASSERT_TRUE(spinUntil(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return std::all_of(players.begin(), players.end(),
                                   [](const auto& p) { return p.expired(); });
            },
            15s));
    }

    // Not owned. It dangles once a walk has closed the page or reset the navigator, so the checks
    // after the walk use the database alone.
    VideoDetailPage* page = nullptr;
};

void seekThenSwitchEpisode(WatchPositionRoadTest& t) {
    ASSERT_NO_FATAL_FAILURE(t.seekAndSave("HD_0", 12000));
    t.page->panel()->selectEpisode(1);
    // One second of the second episode is played, and the table still expects nothing stored for
    // HD_1.
    ASSERT_NO_FATAL_FAILURE(t.waitPlaying("HD", "c2", 1000));
}

void switchEpisodeAndBack(WatchPositionRoadTest& t) {
    ASSERT_NO_FATAL_FAILURE(seekThenSwitchEpisode(t));
    t.page->panel()->selectEpisode(0);
    // The first episode goes on where it was left.
    ASSERT_NO_FATAL_FAILURE(t.waitPlaying("HD", "c1", 11500));
}

void switchPlaySource(WatchPositionRoadTest& t) {
    // Index 1 is chosen first so that the later switch to the one-episode source has something to
    // cut down.
    t.page->panel()->selectEpisode(1);
    ASSERT_NO_FATAL_FAILURE(t.waitPlaying("HD", "c2", 200));
    ASSERT_NO_FATAL_FAILURE(t.seekAndSave("HD_1", 12000));
    // The new source plays the same place in its list, or its last episode when it is shorter
    // (here its only one).
    t.page->panel()->chooseSource("SD");
    ASSERT_NO_FATAL_FAILURE(t.waitPlaying("SD", "c1", 1000));
    EXPECT_EQ(t.page->panel()->model().selectedIndex(), 0);
}

void leaveThePage(WatchPositionRoadTest& t) {
    ASSERT_NO_FATAL_FAILURE(t.seekAndSave("HD_0", 12000));
    t.navigator->pop();
    // Waiting for the disposal makes sure that whatever the closing player still saves is in
    // before the positions are checked.
    ASSERT_NO_FATAL_FAILURE(t.waitPlayersGone());
}

void theAppsEnd(WatchPositionRoadTest& t) {
    ASSERT_NO_FATAL_FAILURE(t.seekAndSave("HD_0", 12000));
    // The app's end takes every page down at once, the playing one among them.
    t.navigator.reset();
    ASSERT_NO_FATAL_FAILURE(t.waitPlayersGone());
}

void naturalEndMovesOn(WatchPositionRoadTest& t) {
    // The first episode resumes 3 s before its end, plays out and the next one starts at its own
    // saved position.
    ASSERT_NO_FATAL_FAILURE(t.waitPlaying("HD", "c2", 5000));
    EXPECT_EQ(t.page->panel()->model().selectedIndex(), 1);
}

void failedOpenOfTheNextEpisode(WatchPositionRoadTest& t) {
    ASSERT_NO_FATAL_FAILURE(t.seekAndSave("HD_0", 12000));
    // Must come before the selection. The server matches the X-Ep header against this set, so from
    // here on requests for c2 get a 404 while c1 is still served.
    t.failing.insert("c2");
    t.page->panel()->selectEpisode(1);
    // Three retries, then the page gives up.
    ASSERT_TRUE(spinUntil([&] { return t.session().message.text.value() == "播放失败!"; }, 30s))
        << t.session().message.text.value().toStdString();
}

TEST_P(WatchPositionRoadTest, KeepsEveryEpisodesSavedPosition) {
    const PositionRoad& road = GetParam();
    // With nothing stored no record is made, so the road starts as a first visit. A stored road
    // names HD and index 0, because the wait below expects c1.
    if (!road.stored.empty()) {
        auto stored = app::recordForItem({"demo", "v", "Video v", "", {}});
        stored->extra = {{"flag", "HD"}, {"pIdx", 0}, {"pc", road.stored}};
        runTask(app::saveRecord(stores.video, stored));
    }
    page = open("v", {1000, 600});
    ASSERT_TRUE(spinUntil([&] { return playerPageOf(page) != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(waitPlaying("HD", "c1", 200));
    ASSERT_NO_FATAL_FAILURE(road.walk(*this));
    runLoopFor(500ms);  // reports still on their way would land now
    // One snapshot serves all the bounds, so they are judged against the same moment and the
    // failure text shows the same map.
    const ValueMap positions = storedPositions();
    for (const PositionBound& bound : road.expected) {
        const std::int64_t ms = positions.at(bound.key).intOr(0);
        const std::string all = base::toJsonText(Value(positions)).toStdString();
        EXPECT_GE(ms, bound.atLeast) << bound.key << " in " << all;
        EXPECT_LE(ms, bound.atMost) << bound.key << " in " << all;
    }
}

// The lower bound 11500 is the seek to 12000 less the half second allowed. The upper bound 24000
// matches the clip's end, as 21000 resumes 3 s before it. Equal bounds of 5000 demand that a
// stored position is left exactly as it was, which a start from zero or a failed open would break
// if it were saved.
const PositionRoad kPositionRoads[] = {
    {"SeekThenSwitchEpisode", {}, seekThenSwitchEpisode, {{"HD_0", 11500, 24000}, {"HD_1", 0, 0}}},
    {"SwitchEpisodeAndBack", {}, switchEpisodeAndBack, {{"HD_0", 11500, 24000}, {"HD_1", 0, 0}}},
    {"SwitchPlaySource",
     {},
     switchPlaySource,
     {{"HD_1", 11500, 24000}, {"HD_0", 0, 0}, {"SD_0", 0, 0}}},
    {"LeaveThePage", {}, leaveThePage, {{"HD_0", 11500, 24000}}},
    {"TheAppsEnd", {}, theAppsEnd, {{"HD_0", 11500, 24000}}},
    // A played-out episode starts again next time; the next one keeps its place.
    {"NaturalEndMovesOn",
     ValueMap{{"HD_0", 21000}, {"HD_1", 5000}},
     naturalEndMovesOn,
     {{"HD_0", 0, 0}, {"HD_1", 5000, 5000}}},
    {"FailedOpenOfTheNextEpisode",
     ValueMap{{"HD_1", 5000}},
     failedOpenOfTheNextEpisode,
     {{"HD_0", 11500, 24000}, {"HD_1", 5000, 5000}}},
};
// The road's name becomes part of the test's name, so names have to be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Roads, WatchPositionRoadTest, ::testing::ValuesIn(kPositionRoads),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quenlo::pages::detail
