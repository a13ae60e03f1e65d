#include "startup/app_services.h"

#include "startup_fixture.h"

#include "../runtime/fake_http_server.h"
#include "../runtime/runtime_test_support.h"
#include "app/app_enums.h"
#include "app/shell/main_page.h"
#include "app/ui/app_state_notifier.h"
#include "app/ui/theme_background.h"
#include "app/ui/theme_controller.h"
#include "base/app_log.h"
#include "pages/audio/audio_book_page.h"
#include "pages/audio/audio_pages.h"
#include "pages/audio/data/audio_book_session.h"
#include "pages/browse/history_page.h"
#include "pages/browse/home_page.h"
#include "pages/detail/book_chapter_panel.h"
#include "pages/detail/book_detail_page.h"
#include "pages/detail/entry_button_area.h"
#include "pages/detail/video_detail_page.h"
#include "pages/drive/pan_home_page.h"
#include "pages/player/video_player_page.h"
#include "pages/reader/comic_reader_page.h"
#include "pages/reader/data/chapter_controller.h"
#include "pages/reader/novel_reader_page.h"
#include "platform/process_exit.h"
#include "player/native_libraries.h"
#include "player/player.h"
#include "support/event_wait.h"
#include "support/temp_home.h"
#include "toolkit/icon_font.h"
#include "toolkit/navigator.h"
#include "toolkit/paged_list_view.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

namespace quenlo::startup {
namespace {

using namespace std::chrono_literals;
using test::finish;
using test::writeFile;

// A configuration of one video site and one comic site, whose scripts are in the bundle.
constexpr char kConfig[] = R"({
  "video": {"sites": [{"key": "vsite", "name": "Local Video", "api": "assets://js/vsite.js",
                       "type": 1}]},
  "comic": {"sites": [{"key": "csite", "name": "Local Comic", "api": "assets://js/vsite.js",
                       "type": 20}]}
})";

// A site script of a few lines: two categories, one page of items each.
constexpr char kSiteScript[] = R"(
let key = '';
export function init(args) { key = args.skey; }
export function home() {
  return JSON.stringify({class: [{type_id: '1', type_name: 'Films ' + key},
                                 {type_id: '2', type_name: 'Series'}]});
}
export function category(tid, pg) {
  return {list: [{vod_id: tid + '-' + pg, vod_name: 'Item ' + tid, vod_pic: ''}], page: pg, pagecount: 1};
}
)";

// The start script marks that it ran, with the globals the installer set.
constexpr char kStartScript[] =
    "globalThis.startedWith = [typeof req, typeof js2Proxy, typeof JSFile].join(',');";

// The players' texts: the defaults, addresses as they are.
class PlainTexts final : public player::PlayerAppServices {
public:
    QString lookupUiText(const QString& defaultText, const QString&) const override {
        return defaultText;
    }
    QString resolveLoopbackScriptUrl(const QString& address) const override { return address; }
};

class AppStartupTest : public test::StartupFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(bundle.isValid());
        // "assets://x" is the bundle's "asset/x".
        writeFile(bundle.filePath("asset/config/local.json"), kConfig);
        writeFile(bundle.filePath("asset/js/vsite.js"), kSiteScript);
        writeFile(bundle.filePath("asset/js/app.js"), kStartScript);
        options.bundleFolder = bundle.path();
        options.initPlayerNative = [this] { native << "opened"; };
    }

    QTemporaryDir bundle{quenlo::test::isolatedHome() + "/bundle-XXXXXX"};
    QStringList native;
};

// The whole sequence: script host with its APIs and loopback server, the start script, the
// image caches, the media handler; then the splash loads the configuration and the main page
// shows its video site's home with the categories its script gave.
TEST_F(AppStartupTest, ALocalConfigurationLoadsAndTheMainPageShowsItsSites) {
    // The same document from the bundle and from a server on this machine.
    runtime::test::FakeHttpServer server([](const runtime::test::SeenHttpRequest&) {
        return runtime::test::FakeAnswer{200, QByteArray(kConfig)};
    });
    for (const QString& address :
         {QStringLiteral("assets://config/local.json"), server.url("/local.json")}) {
        SCOPED_TRACE(address.toStdString());
        native.clear();
        AppServices services(options);
        ASSERT_EQ(start(services, address), 0) << reports.join('\n').toStdString();
        EXPECT_TRUE(reports.isEmpty());
        EXPECT_EQ(native, QStringList{"opened"});

        runtime::ScriptHostClient* client = services.scriptHost().client();
        ASSERT_NE(client, nullptr);
        EXPECT_GT(services.installedScriptApis().loopbackPort, 0);
        EXPECT_EQ(services.loopbackHealth().port(), services.installedScriptApis().loopbackPort);
        EXPECT_EQ(finish(client->evaluateInScriptHost("startedWith")).toText(),
                  "function,function,function");
        ASSERT_NE(services.imageCaches(), nullptr);
        EXPECT_NE(services.imageCaches()->cache("img_c"), nullptr);
        EXPECT_NE(services.browseServices().pictures, nullptr);
        EXPECT_NE(services.media().handler(), nullptr);
        EXPECT_NE(services.audioPages(), nullptr);
        for (const char* route :
             {"/video_detail", "/book_detail", "/book_novel_reader", "/book_comic_reader",
              "/video_subcate", "/book_history", "/video_search", "/book_search"})
            EXPECT_TRUE(services.routes().hasPage(QString::fromLatin1(route))) << route;

        app::MainPage* main = mainPage(services);
        ASSERT_NE(main, nullptr) << "the splash did not give way to the main page";
        ASSERT_TRUE(services.currentConfig().config);
        EXPECT_EQ(services.currentConfig().config->video.sites.size(), 1u);

        ASSERT_NE(main, nullptr);
        EXPECT_EQ(main->currentModule(), app::ModuleName::Video);
        auto* video = qobject_cast<pages::browse::HomePage*>(main->modulePage(0));
        ASSERT_NE(video, nullptr) << "the video module shows no home page";
        EXPECT_EQ(video->titleText(), "Local Video");
        ASSERT_TRUE(quenlo::test::spinUntil([&] { return video->tabBar()->count() == 2; }))
            << "the site's categories did not arrive";
        EXPECT_EQ(video->tabBar()->tabText(0), "Films vsite");
        auto* comic = qobject_cast<pages::browse::HomePage*>(main->modulePage(2));
        ASSERT_NE(comic, nullptr);
        EXPECT_EQ(comic->titleText(), "Local Comic");
        EXPECT_NE(qobject_cast<pages::drive::PanHomePage*>(main->modulePage(3)), nullptr)
            << "the cloud-drive module shows no drive browser";
    }
}

// A colour theme with a network picture: the pages' background layer gets the picture through the
// picture loader, and a second build of the layer takes the kept copy instead of asking again.
TEST_F(AppStartupTest, AThemeWithANetworkPictureShowsItUnderThePages) {
    QImage png(8, 6, QImage::Format_RGB32);
    png.fill(QColor(200, 40, 40));
    QByteArray pngBytes;
    {
        QBuffer buffer(&pngBytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(png.save(&buffer, "PNG"));
    }
    std::atomic<int> asked{0};
    runtime::test::FakeHttpServer server([&](const runtime::test::SeenHttpRequest&) {
        ++asked;
        return runtime::test::FakeAnswer{200, pngBytes};
    });
    AppServices services(options);
    ASSERT_EQ(start(services, QStringLiteral("assets://config/local.json")), 0);
    ASSERT_NE(mainPage(services), nullptr);

    base::ValueMap colours{{"bg", server.url("/bg.png")}, {"bgMask", "0x00000000"}};
    const auto pair = services.theme().registry().parseThemeColorPair(
        base::Value(base::ValueMap{{"light", colours}, {"dark", colours}}));
    ASSERT_TRUE(pair);
    auto pictureShown = [&] {
        for (auto* layer : services.root().findChildren<app::ThemeBackgroundView*>())
            if (!layer->picture().isNull()) return layer->picture().pixelColor(0, 0);
        return QColor();
    };
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        finish(services.theme().applyCustomTheme(*pair, mode));
        ASSERT_TRUE(quenlo::test::spinUntil([&] { return pictureShown().isValid(); }))
            << "the background layer never got its picture";
        EXPECT_EQ(pictureShown(), QColor(200, 40, 40));
    }
    EXPECT_EQ(asked.load(), 1) << "the second layer did not use the kept copy";
}

// The demo configuration over the program's own bundle and the real engine (null audio, the
// software picture): a video's detail page plays its first episode in the embedded player page,
// full screen opens the copy over the same player, a step forward there seeks, and back on the
// detail page the embedded player plays on from there, with the position in the watch record.
// The program ends with a detail page playing: its player is disposed before the services are
// gone, although the event loop that would have run its disposal has ended.
TEST_F(AppStartupTest, EndingWithAPlayingDetailPageDisposesItsPlayer) {
    options.bundleFolder = QStringLiteral(QUENLO_BUNDLE);
    useRealEngine();
    {
        AppServices services(options);
        ASSERT_NE(startDemo(services), nullptr);
        const runtime::SiteList& sites = services.currentConfig().config->video.sites;
        ASSERT_FALSE(sites.empty());
        services.root().navigator()->pushNamed(
            QStringLiteral("/video_detail"),
            runtime::initVideoItem(QStringLiteral("v01"), QString(), sites.front()));
        ASSERT_TRUE(quenlo::test::spinUntil([] { return player::Player::liveCount() > 0; }, 20s))
            << "the detail page made no player";
    }
    EXPECT_EQ(player::Player::liveCount(), 0) << "a player outlived the program's services";
}

// A player that its owner still holds undisposed when the services go is no disposal the
// program's end waits for: the end reports nothing left running.
TEST_F(AppStartupTest, TheEndWaitsForNoPlayerThatIsNotBeingDisposed) {
    player::initPlayerNativeOnce();
    auto kept = std::make_shared<player::PlayerFacade>(player::audioPlayerConfig(PlainTexts()));
    finish(kept->setOption(QStringLiteral("ao"), QStringLiteral("null")));
    {
        const base::LogCapture log(base::LogLevel::Error);
        { AppServices services(options); }
        const QStringList errors = log.messages(base::LogLevel::Error);
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    }
    finish(kept->dispose());
}

TEST_F(AppStartupTest, ADemoEpisodePlaysIntoFullScreenAndBackWithItsPositionInTheWatchRecord) {
    options.bundleFolder = QStringLiteral(QUENLO_BUNDLE);
    useRealEngine();
    AppServices services(options);
    ASSERT_NE(startDemo(services), nullptr);
    ASSERT_TRUE(services.currentConfig().config);
    const runtime::SiteList& sites = services.currentConfig().config->video.sites;
    ASSERT_FALSE(sites.empty());

    toolkit::Navigator& navigator = *services.root().navigator();
    navigator.pushNamed(QStringLiteral("/video_detail"),
                        runtime::initVideoItem(QStringLiteral("v01"), QString(), sites.front()));
    // The root view's pages sit in a frame of their own.
    QWidget* content = navigator.currentRoute()->content();
    auto* detail = qobject_cast<pages::detail::VideoDetailPage*>(content);
    if (detail == nullptr) detail = content->findChild<pages::detail::VideoDetailPage*>();
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(quenlo::test::spinUntil([&] { return detail->playerPage() != nullptr; }, 20s))
        << "the detail page made no player page";
    auto* embedded = dynamic_cast<pages::player::VideoPlayerPage*>(detail->playerPage());
    ASSERT_NE(embedded, nullptr);
    pages::player::VideoPlayerSession& session = embedded->session();
    // The remembered episode (the first one of a new record) starts by itself.
    ASSERT_TRUE(quenlo::test::spinUntil(
        [&] { return session.playing.value() && session.positionMs.value() > 300; }, 20s))
        << "the first episode did not play";
    // The title reads the detail page's video and episode.
    const QString title = embedded->findChild<QLabel*>(QStringLiteral("title"))->text();
    EXPECT_TRUE(title.endsWith(QStringLiteral(" 第1集"))) << title.toStdString();
    EXPECT_GT(title.size(), 4) << "no video name";

    // A hover shows the controls; then the full-screen button.
    QTest::mouseMove(embedded, QPoint(50, 50));
    ASSERT_TRUE(quenlo::test::spinUntil([&] { return session.controlsVisible.value(); }));
    QTest::mouseClick(embedded->findChild<QToolButton*>(QStringLiteral("fullScreen")),
                      Qt::LeftButton);
    ASSERT_EQ(navigator.currentName(), QLatin1String(pages::player::kFullScreenRoute.data()));
    pages::player::VideoPlayerPage* copy = embedded->fullScreenCopy();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->inputs().player, embedded->inputs().player);
    QTest::mouseClick(copy->findChild<QToolButton*>(QStringLiteral("seekForward")), Qt::LeftButton);
    ASSERT_TRUE(
        quenlo::test::spinUntil([&] { return copy->session().positionMs.value() > 10000; }, 20s))
        << "the step forward on the full-screen copy did not seek";

    QTest::keyClick(copy, Qt::Key_Escape);
    ASSERT_TRUE(quenlo::test::spinUntil([&] { return navigator.currentName() == "/video_detail"; }))
        << "Escape did not leave full screen";
    EXPECT_FALSE(embedded->fullScreenOpen());
    const std::int64_t returnedAt = session.positionMs.value();
    EXPECT_GT(returnedAt, 10000);
    EXPECT_TRUE(quenlo::test::spinUntil([&] {
        return session.playing.value() && session.positionMs.value() > returnedAt + 300;
    })) << "the embedded player did not play on";

    const QString key = QStringLiteral("demo_video");
    ASSERT_TRUE(quenlo::test::spinUntil(
        [&] {
            const app::HistoryRecordPtr record =
                services.records().video.findRecord(key, QStringLiteral("v01"));
            if (!record) return false;
            const base::Value& positions = record->extra.at(QStringLiteral("pc"));
            return positions.isMap() &&
                   positions.toMap().at(QStringLiteral("高清_0")).intOr(0) > 10000;
        },
        10s))
        << "the watch record does not hold the position";

    // The next detail page's player page starts with nothing of this one's: its new player
    // opens nothing until its own page hands something over.
    auto next = std::make_shared<player::PlayerFacade>(player::videoPlayerConfig(PlainTexts()));
    finish(next->setOption(QStringLiteral("ao"), QStringLiteral("null")));
    QTest::keyClick(embedded, Qt::Key_Space);  // pauses: the engines need not share the time
    std::unique_ptr<QWidget> page(services.vodPlayerPage(next, {}));
    (void)quenlo::test::spinUntil([] { return false; }, 1500ms);
    EXPECT_TRUE(next->state().playlist.medias.empty()) << "the last page's episode was opened";
    page.reset();
    finish(next->dispose());
}

TEST_F(AppStartupTest, AnAddressThatGivesNoConfigurationStillOpensTheMainPage) {
    AppServices services(options);
    ASSERT_EQ(start(services, QStringLiteral("ftp://nowhere/config.json")), 0);
    app::MainPage* main = mainPage(services);
    ASSERT_NE(main, nullptr) << "the splash did not give way to the main page";
    EXPECT_FALSE(services.currentConfig().config);
    auto* video = qobject_cast<pages::browse::HomePage*>(main->modulePage(0));
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->tabBar()->count(), 0);

    // The settings page's storage reset empties both picture caches of this process.
    QImage picture(4, 4, QImage::Format_RGB32);
    for (const char* name : {"img_c", "image_cc"})
        services.imageCaches()->cache(name)->insert("p", picture);
    const runtime::ScriptStorageReset reset = services.storageReset();
    reset.clearMemoryImageCache();
    for (const char* name : {"img_c", "image_cc"})
        EXPECT_EQ(services.imageCaches()->cache(name)->imageCount(), 0) << name;
    EXPECT_EQ(reset.filesBase, services.installedScriptApis().documentsDirectory);
}

// Both player pages start with the seek speed-up a user turned on or off in an earlier run.
TEST_F(AppStartupTest, ThePlayerPagesStartWithTheStoredSeekSpeedUp) {
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "stored on" : "stored off");
        storedSettings = {{app::SettingKey::SeekSpu, base::Value(stored)}};
        AppServices services(options);
        ASSERT_EQ(start(services, QStringLiteral("assets://config/local.json")), 0)
            << reports.join('\n').toStdString();
        for (const auto kind :
             {pages::player::PlayerPageKind::Pan, pages::player::PlayerPageKind::Vod})
            EXPECT_EQ(services.playerPageHolder(kind).seekSpeedUp.value(), stored);
        EXPECT_EQ(services.settings().seekSpuSetting(), stored);
    }
}

TEST_F(AppStartupTest, AMissingPlayerLibraryEndsStartUpBeforeAnyPageWithItsMessage) {
    options.initPlayerNative = [] {
        throw std::runtime_error("Cannot find libmpv at the usual places.");
    };
    AppServices services(options);
    EXPECT_EQ(start(services, QStringLiteral("assets://config/local.json")), 1);
    EXPECT_EQ(reports,
              QStringList{"quenlo: start-up failed: Cannot find libmpv at the usual places."});
    EXPECT_FALSE(services.root().isVisible());
    EXPECT_TRUE(services.root().navigator()->routes().empty());
    EXPECT_EQ(services.media().handler(), nullptr);
}

// The demo configuration of the bundle beside the program: a demo novel and a demo comic are
// opened from their detail pages, read across a chapter in their readers, and found on their
// bookshelves at the chapter reached.
class BookDemoTest : public AppStartupTest {
protected:
    void SetUp() override {
        AppStartupTest::SetUp();
        options.bundleFolder =
            QFileInfo(QStringLiteral(QUENLO_PROGRAM)).absolutePath() + "/data/assets";
    }

    // The page on top of the navigator (the root view's routes hold their pages inside a
    // frame).
    template <class Page>
    static Page* currentPage(AppServices& services) {
        QWidget* content = services.root().navigator()->currentRoute()->content();
        if (auto* page = qobject_cast<Page*>(content)) return page;
        return content->findChild<Page*>();
    }

    // The detail page of a demo book, once its chapter panel shows.
    pages::detail::BookDetailPage* openDetail(AppServices& services, app::BookType kind,
                                              const QString& id, const QString& name) {
        const runtime::SourceConfig& config = *services.currentConfig().config;
        const runtime::SitePtr site =
            kind == app::BookType::Read ? config.read.sites.front() : config.comic.sites.front();
        toolkit::Navigator& navigator = *services.root().navigator();
        navigator.pushNamed(
            "/book_detail",
            app::bookRouteArgument("book", runtime::initBookItem(id, name, site), kind));
        auto* page = currentPage<pages::detail::BookDetailPage>(services);
        EXPECT_TRUE(page) << navigator.currentName().toStdString();
        if (!page) return nullptr;
        EXPECT_TRUE(quenlo::test::spinUntil([&] { return page->panel() != nullptr; }, 10s))
            << "the chapter panel did not come";
        return page;
    }
    // The chapter button at `index` of the panel, once it is made.
    static QPushButton* chapterButton(pages::detail::BookDetailPage* page, int index) {
        QPushButton* button = nullptr;
        EXPECT_TRUE(quenlo::test::spinUntil([&] {
            const auto& buttons = page->panel()->chapterArea()->buttons();
            const auto it = buttons.find(index);
            button = it == buttons.end() ? nullptr : it->second.data();
            return button != nullptr;
        }));
        return button;
    }
    // The cards of the bookshelf of a kind, as its page shows them.
    static std::size_t shelfCards(AppServices& services, app::BookType kind) {
        toolkit::Navigator& navigator = *services.root().navigator();
        navigator.pushNamed("/book_history", kind);
        auto* shelf = currentPage<pages::browse::HistoryPage>(services);
        if (!shelf) return 0;
        (void)quenlo::test::spinUntil([&] { return !shelf->listView()->itemWidgets().empty(); });
        const std::size_t cards = shelf->listView()->itemWidgets().size();
        navigator.pop();
        return cards;
    }
};

TEST_F(BookDemoTest, ADemoNovelIsReadAcrossAChapterAndShelvedAtIt) {
    AppServices services(options);
    ASSERT_NE(startDemo(services), nullptr);
    services.root().resize(360, 420);
    pages::detail::BookDetailPage* page =
        openDetail(services, app::BookType::Read, "b1", QStringLiteral("灯塔守夜人"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->detail().volumes.size(), 1u);
    QPushButton* first = chapterButton(page, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text(), QStringLiteral("第一章 雾夜"));
    first->click();

    toolkit::Navigator& navigator = *services.root().navigator();
    auto* reader = currentPage<pages::reader::NovelReaderPage>(services);
    ASSERT_TRUE(reader) << "the chapter opened no novel reader";
    ASSERT_TRUE(quenlo::test::spinUntil([&] { return !reader->paragraphViews().empty(); }, 10s))
        << "the first chapter did not come";
    EXPECT_EQ(reader->titleText(), QStringLiteral("第一章 雾夜"));
    // Reading on past the end of the short chapter brings the next one below it.
    ASSERT_TRUE(quenlo::test::spinUntil(
        [&] {
            if (reader->chapterPlaces().size() < 2) reader->jumpTo(reader->maxExtent());
            return reader->chapterPlaces().size() == 2 && !reader->session().requestPending();
        },
        10s))
        << "the next chapter did not follow";
    ASSERT_TRUE(quenlo::test::spinUntil([&] { return page->controller()->currentIndex() == 1; }));
    ASSERT_TRUE(quenlo::test::spinUntil([&] {
        reader->jumpTo(reader->maxExtent());
        return reader->titleText() == QStringLiteral("第二章 来船");
    })) << "the title did not follow the chapter in view";
    ASSERT_TRUE(quenlo::test::spinUntil([&] {
        const app::HistoryRecordPtr record = page->record();
        return record && record->extra.at("urlName").textOr({}) == QStringLiteral("第二章 来船");
    })) << "the record did not follow the chapter read";
    navigator.pop();
    ASSERT_TRUE(quenlo::test::spinUntil(
        [&] { return currentPage<pages::detail::BookDetailPage>(services) == page; }));
    EXPECT_TRUE(page->panel() && page->controller()->isHighlighted(1));
    navigator.pop();

    const app::HistoryRecordPtr shelved = services.records().read.findRecord("demo_novel", "b1");
    ASSERT_TRUE(shelved) << "the novel read is not on the shelf";
    EXPECT_EQ(shelved->extra.at("pIdx").intOr(-1), 1);
    EXPECT_EQ(shelved->extra.at("keep").intOr(0), 1);
    EXPECT_EQ(shelfCards(services, app::BookType::Read), 1u);
}

// The demo audio book: a chapter tapped on its detail page plays on the audio-book page (real
// engine, null audio), the detail page's chapter follows the page's next chapter, and the record
// holds the chapter played.
TEST_F(BookDemoTest, ADemoAudioBookChapterPlaysOnTheAudioBookPage) {
    useRealEngine();
    AppServices services(options);
    ASSERT_NE(startDemo(services), nullptr);
    pages::detail::BookDetailPage* page =
        openDetail(services, app::BookType::Read, "a1", QStringLiteral("山海小记（有声）"));
    ASSERT_TRUE(page);
    QPushButton* second = chapterButton(page, 1);
    ASSERT_TRUE(second);
    second->click();

    toolkit::Navigator& navigator = *services.root().navigator();
    auto* audio = currentPage<pages::audio::AudioBookPage>(services);
    ASSERT_TRUE(audio) << "the chapter opened " << navigator.currentName().toStdString();
    EXPECT_EQ(navigator.currentName(), QString::fromLatin1(pages::audio::kAudioBookRoute));
    EXPECT_TRUE(services.audioBookQueue().active);
    EXPECT_EQ(services.audioBookQueue().chapters.size(), 3u);
    EXPECT_EQ(services.audioBookQueue().index, 1);
    pages::audio::AudioBookSession& session = audio->session();
    ASSERT_TRUE(quenlo::test::spinUntil(
        [&] {
            return session.playingIndex() == 1 && session.duration.value() > player::Duration(0);
        },
        10s))
        << "the chapter did not load";
    EXPECT_TRUE(session.hasNext.value());
    EXPECT_TRUE(session.hasPrevious.value());
    // Its natural end moves on to the last chapter, and the detail page's panel follows.
    ASSERT_TRUE(quenlo::test::spinUntil([&] { return session.playingIndex() == 2; }, 10s))
        << "the next chapter did not follow the end of the first";
    ASSERT_TRUE(quenlo::test::spinUntil([&] { return page->controller()->currentIndex() == 2; }));
    ASSERT_TRUE(quenlo::test::spinUntil([&] {
        const app::HistoryRecordPtr record = page->record();
        return record && record->extra.at("urlName").textOr({}) == QStringLiteral("第三回");
    })) << "the record did not follow the chapter played";
    navigator.pop();
    ASSERT_TRUE(quenlo::test::spinUntil(
        [&] { return currentPage<pages::detail::BookDetailPage>(services) == page; }));

    // A video started now closes the audio book's floating view and its playback.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the page goes
    ASSERT_TRUE(quenlo::test::spinUntil([&] {
        return services.audioPages()->floatingView().isShown();
    })) << "no floating view after the audio-book page closed";
    navigator.pushNamed(
        QStringLiteral("/video_detail"),
        runtime::initVideoItem(QStringLiteral("v01"), QString(),
                               services.currentConfig().config->video.sites.front()));
    ASSERT_TRUE(quenlo::test::spinUntil([&] { return !services.audioBookQueue().active; }, 20s))
        << "the audio book stayed active under the video";
    EXPECT_FALSE(services.audioPages()->floatingView().isShown());
}

TEST_F(BookDemoTest, ADemoComicIsPagedIntoItsNextChapterAndShelvedAtIt) {
    AppServices services(options);
    ASSERT_NE(startDemo(services), nullptr);
    services.root().resize(360, 640);
    pages::detail::BookDetailPage* page =
        openDetail(services, app::BookType::Comic, "c1", QStringLiteral("机器人小满"));
    ASSERT_TRUE(page);
    QPushButton* first = chapterButton(page, 0);
    ASSERT_TRUE(first);
    first->click();

    toolkit::Navigator& navigator = *services.root().navigator();
    auto* reader = currentPage<pages::reader::ComicReaderPage>(services);
    ASSERT_TRUE(reader) << "the chapter opened no comic reader";
    ASSERT_TRUE(quenlo::test::spinUntil([&] { return reader->pageViews().size() == 2; }, 10s))
        << "the pages of the first chapter did not come";
    EXPECT_EQ(reader->titleText(), QStringLiteral("第1话 开机"));
    ASSERT_TRUE(quenlo::test::spinUntil([&] { return reader->session().hasNext(); }));
    reader->jumpTo(reader->maxExtent());
    reader->nextButton()->click();
    ASSERT_TRUE(quenlo::test::spinUntil(
        [&] { return reader->titleText() == QStringLiteral("第2话 面条"); }, 10s))
        << "the next chapter did not open";
    ASSERT_TRUE(quenlo::test::spinUntil([&] { return reader->pageViews().size() == 2; }));
    EXPECT_EQ(reader->pixels(), 0) << "a new chapter starts at its top";
    navigator.pop();
    navigator.pop();

    ASSERT_TRUE(quenlo::test::spinUntil([&] {
        const app::HistoryRecordPtr r = services.records().comic.findRecord("demo_comic", "c1");
        return r && r->extra.at("pIdx").intOr(-1) == 1;
    })) << "the comic read is not on the shelf at its second chapter";
    EXPECT_EQ(shelfCards(services, app::BookType::Comic), 1u);
}

// The program itself: a documents folder that cannot hold the records database ends it with
// the message and a non-zero status, without a window.
TEST(AppProgramTest, AFailingStartUpStepPrintsItsMessageAndExitsNonZero) {
    QTemporaryDir home(quenlo::test::isolatedHome() + "/home-XXXXXX");
    writeFile(home.filePath("Documents"), "a file where the folder should be");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
    env.insert("XDG_DATA_HOME", home.filePath(".local/share"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("UI_TEST");  // the program finds the engine in itself
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(QUENLO_PROGRAM), {});
    ASSERT_TRUE(app.waitForFinished(20000)) << "the program did not end";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 1);
    EXPECT_TRUE(app.readAllStandardError().contains("quenlo: start-up failed: "));
}

}  // namespace
}  // namespace quenlo::startup
