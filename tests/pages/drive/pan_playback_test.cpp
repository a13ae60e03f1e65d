#include "../../player/player_test_support.h"
#include "../../runtime/fake_http_server.h"
#include "app/detached_task.h"
#include "base/json.h"
#include "drive_test_support.h"
#include "pages/player/video_player_page.h"
#include "player/background_audio_handler.h"
#include "player/media.h"
#include "player/native_libraries.h"
#include "player/player.h"
#include "player/player_config.h"
#include "toolkit/navigator.h"

#include <QFile>
#include <QTest>

namespace quenlo::pages::drive::test {
namespace {

// The player engine; the drive's player page is named in full.
namespace player = quenlo::player;
namespace playerPage = quenlo::pages::player;

using app::AppEvent;
using app::AppEventName;

class PanPlaybackTest : public DriveFixture {
protected:
    static void SetUpTestSuite() {
        player::initPlayerNativeOnce();
        player::test::testMedia();
    }
    void TearDown() override {
        navigator.reset();
        // Every player made is disposed once its page has gone.
        for (const auto& facade : players)
            ASSERT_TRUE(spinUntil([&] { return native(*facade).isDisposed(); }))
                << "a player was not disposed";
    }
    static player::Player& native(player::PlayerFacade& facade) {
        return static_cast<player::Player&>(*facade.platformPlayer());
    }

    // A directory of three videos and a text file on drive `key`, opened in a page over a
    // navigator.
    PanHomePage* openDrive(const QString& key = "d") {
        registry.config.pan.sites.push_back(makeSite(key));
        sites.answer(key, "dir",
                     dirReply({entry("A", "/A.mp4", 10), entry("t", "/t.txt", 1),
                               entry("B", "/B.mp4", 10), entry("C", "/C.mp4", 10)}));
        sites.answerWith(key, "file", [this](const ValueList& args) {
            fileCalls << args[0].toText();
            return Value(ValueMap{{"url", fileUrl},
                                  {"header", ValueMap{{"Referer", "r"}, {"n", 1}}},
                                  {"extra", ValueMap{{"k", "v"}}}});
        });
        PanHomePage* page = showBrowser();
        EXPECT_TRUE(spinUntil([&] { return page->entryNames().size() == 4; })) << "the listing";
        return page;
    }
    // The browser as the first page of a navigator.
    PanHomePage* showBrowser() {
        navigator = std::make_unique<toolkit::Navigator>(
            [this](const toolkit::RouteSettings&) -> QWidget* { return new PanHomePage(drive); });
        navigator->resize(600, 500);
        navigator->pushNamed("/");
        navigator->show();
        return static_cast<PanHomePage*>(navigator->currentRoute()->content());
    }
    const PanFile& fileNamed(PanHomePage& page, const QString& name) {
        for (const PanFile& f : page.listSource().items())
            if (f.name == name) return f;
        throw std::runtime_error("no file " + name.toStdString());
    }
    RecordingPlayerPage* tap(PanHomePage& page, const QString& name) {
        const std::size_t before = playerPages.size();
        page.onPanFileTap(fileNamed(page, name));
        EXPECT_EQ(playerPages.size(), before + 1) << "a player page";
        if (playerPages.size() == before) return nullptr;
        players.push_back(playerPages.back()->player);
        return playerPages.back();
    }
    // Waits for the next "pan_start_play" after `count` of them.
    bool startsReach(RecordingPlayerPage& p, int count) {
        return spinUntil([&] { return p.names().count("pan_start_play") >= count; });
    }

    QString fileUrl = "http://127.0.0.1:1/clip.mp4";
    QStringList fileCalls;
    std::unique_ptr<toolkit::Navigator> navigator;
    std::vector<std::shared_ptr<player::PlayerFacade>> players;
};

TEST_F(PanPlaybackTest, TheTappedVideoPlaysWithItsNeighboursAndTheListDoesNotWrap) {
    PanHomePage* page = openDrive();
    RecordingPlayerPage* player = tap(*page, "B");
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(startsReach(*player, 1));
    EXPECT_EQ(player->names(),
              (QStringList{"pan_stop_play", "pan_file_loaded", "pan_plist_had_prev",
                           "pan_plist_had_next", "pan_start_play"}));
    EXPECT_TRUE(player->last(AppEventName::PanPlistHadPrev)->item<bool>(1));
    EXPECT_TRUE(player->last(AppEventName::PanPlistHadNext)->item<bool>(1));
    const AppEvent& start = *player->last(AppEventName::PanStartPlay);
    EXPECT_EQ(start.item<ValueMap>(1), (ValueMap{{"SRC", fileUrl}}));
    EXPECT_EQ(start.item<ValueMap>(2), (ValueMap{{"Referer", "r"}})) << "texts only";
    EXPECT_EQ(start.item<ValueMap>(3), (ValueMap{{"k", "v"}}));
    EXPECT_EQ(start.item<PanFile>(4).path, "/B.mp4");
    EXPECT_EQ(start.item<std::int64_t>(7), 0);
    EXPECT_EQ(page->playback().playList().size(), 3u) << "the videos only";
    EXPECT_EQ(page->playback().playIndex(), 1);

    player->post(AppEvent(AppEventName::PanPlayNext));
    ASSERT_TRUE(startsReach(*player, 2));
    EXPECT_EQ(player->last(AppEventName::PanStartPlay)->item<PanFile>(4).path, "/C.mp4");
    EXPECT_FALSE(player->last(AppEventName::PanPlistHadNext)->item<bool>(1));
    player->post(AppEvent(AppEventName::PanPlayCompleted));  // at the end: nothing
    player->post(AppEvent(AppEventName::PanPlayPrev));
    player->post(AppEvent(AppEventName::PanPlayPrev));
    ASSERT_TRUE(spinUntil([&] { return fileCalls.size() == 4; }));
    ASSERT_TRUE(startsReach(*player, 3));
    // After two moves the last file is the one played.
    ASSERT_TRUE(spinUntil([&] {
        return player->last(AppEventName::PanStartPlay)->item<PanFile>(4).path == "/A.mp4";
    }));
    EXPECT_EQ(fileCalls, (QStringList{"/B.mp4", "/C.mp4", "/B.mp4", "/A.mp4"}));
    player->post(AppEvent(AppEventName::PanPlayPrev));  // at the start: nothing
    // A retry after it plays the file it left current: the first, had it wrapped around the
    // last one (with a play of its own before).
    player->post(AppEvent(AppEventName::PanPlayRetry));
    ASSERT_TRUE(spinUntil([&] { return fileCalls.size() >= 5; })) << "the retry";
    EXPECT_EQ(fileCalls.mid(4), QStringList{"/A.mp4"});
    EXPECT_EQ(page->playback().playIndex(), 0);
}

TEST_F(PanPlaybackTest, AFailingFileIsRetriedThreeTimesThenGivenUp) {
    PanHomePage* page = openDrive();
    RecordingPlayerPage* player = tap(*page, "A");
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(startsReach(*player, 1));
    std::vector<std::int64_t> attempts;
    for (int i = 0; i < 4; ++i) player->post(AppEvent(AppEventName::PanPlayRetry));
    ASSERT_TRUE(spinUntil([&] { return player->last(AppEventName::PanPlayRetryOver) != nullptr; }));
    for (const AppEvent& e : player->events)
        if (e.is(AppEventName::PanPlayRetryStart)) attempts.push_back(e.item<std::int64_t>(1));
    EXPECT_EQ(attempts, (std::vector<std::int64_t>{1, 2, 3}));
    ASSERT_TRUE(spinUntil([&] { return fileCalls.size() >= 4; })) << "the first play and 3 retries";
    // A replay starts counting again; its play is the fifth: the fourth retry played nothing.
    player->post(AppEvent(AppEventName::PanPlayReplay));
    ASSERT_TRUE(spinUntil([&] { return page->playback().retryCount(0) == 0; }));
    ASSERT_TRUE(startsReach(*player, 5));
    EXPECT_EQ(fileCalls.size(), 5);
    EXPECT_EQ(page->playback().retryCount(0), 0);
    player->post(AppEvent(AppEventName::PanPlayRetry));
    ASSERT_TRUE(spinUntil([&] { return page->playback().retryCount(0) == 1; }));
}

TEST_F(PanPlaybackTest, TheVideosOfEveryLoadedPageAreInThePlayList) {
    registry.config.pan.sites = {makeSite("p")};
    sites.answerWith("p", "dir", [](const ValueList& args) {
        const int page = int(args[1].toInt());
        return dirReply({entry(QString("v%1").arg(page), QString("/v%1.mp4").arg(page), 10)}, page,
                        2);
    });
    sites.answer("p", "file", ValueMap{{"url", "http://127.0.0.1:1/v.mp4"}});
    PanHomePage* page = showBrowser();
    ASSERT_TRUE(spinUntil([&] { return page->entryNames().size() == 2; })) << "two pages";
    RecordingPlayerPage* player = tap(*page, "v1");
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(startsReach(*player, 1));
    EXPECT_EQ(page->playback().playList().size(), 2u);
    EXPECT_EQ(page->playback().playIndex(), 0);
    EXPECT_TRUE(player->last(AppEventName::PanPlistHadNext)->item<bool>(1));
}

// Positions are kept per drive and path; a position saved before that (by path alone) is still
// used; position 0 removes the entry; the skips are one pair for all files.
TEST_F(PanPlaybackTest, PositionsAndSkipsAreSavedAndResumed) {
    runTask(settings.writeSetting("pan_vp_progress", Value(R"({"/C.mp4": 4000})")));
    PanHomePage* page = openDrive();
    RecordingPlayerPage* player = tap(*page, "B");
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(startsReach(*player, 1));
    const PanFile b = fileNamed(*page, "B");
    player->post(AppEvent(AppEventName::PanPlayPos, b, 1000, 2000, 7000));
    ASSERT_TRUE(spinUntil([&] { return stored("pan_vp_progress").contains("7000"); }));
    EXPECT_EQ(stored("pan_vp_progress"), R"({"/C.mp4":4000,"d###/B.mp4":7000})");
    EXPECT_EQ(runTask(settings.readSetting<std::int64_t>("pan_vp_start", 0)), 1000);
    EXPECT_EQ(runTask(settings.readSetting<std::int64_t>("pan_vp_end", 0)), 2000);
    player->post(AppEvent(AppEventName::PanPlayNext));
    ASSERT_TRUE(startsReach(*player, 2));
    const AppEvent& c = *player->last(AppEventName::PanStartPlay);
    EXPECT_EQ(c.item<std::int64_t>(5), 1000);
    EXPECT_EQ(c.item<std::int64_t>(6), 2000);
    EXPECT_EQ(c.item<std::int64_t>(7), 4000) << "the older entry of the path";
    player->post(AppEvent(AppEventName::PanPlayPrev));
    ASSERT_TRUE(startsReach(*player, 3));
    EXPECT_EQ(player->last(AppEventName::PanStartPlay)->item<std::int64_t>(7), 7000);
    player->post(AppEvent(AppEventName::PanPlayPos, b, 1000, 2000, 0));
    ASSERT_TRUE(spinUntil([&] { return !stored("pan_vp_progress").contains("7000"); }));
    EXPECT_EQ(stored("pan_vp_progress"), R"({"/C.mp4":4000})");

    // Another drive with a file at the same path does not share its position.
    PanPlayPositions positions;
    positions.load(R"({"d###/B.mp4": 5})");
    PanFile other = b;
    other.site = makeSite("e");
    EXPECT_EQ(positions.resumeOf(b), 5);
    EXPECT_EQ(positions.resumeOf(other), 0);
    positions.load("[1]");  // not an object: nothing
    EXPECT_EQ(positions.resumeOf(b), 0);
}

// The drive's per-file positions on the real player page: a file left for the next one keeps
// where it was, and the next one starts where it was left earlier.
TEST_F(PanPlaybackTest, MovingToTheNextFileKeepsThePositionOfEachFile) {
    runtime::test::FakeHttpServer media([](const runtime::test::SeenHttpRequest&) {
        QFile file(player::test::longClip());
        if (!file.open(QIODevice::ReadOnly)) return runtime::test::FakeAnswer{404, "no clip"};
        return runtime::test::FakeAnswer{200, file.readAll(), {{"Content-Type", "video/mp4"}}};
    });
    fileUrl = media.url("/clip.mp4");
    playerPage::PlayerPageHolder holder{playerPage::PlayerPageKind::Pan};
    playerPage::VideoPlayerPage* shown = nullptr;
    drive.playerPage = [&](std::shared_ptr<player::PlayerFacade> facade,
                           player::VideoControllerHost*, app::EventChannelGetter channel) {
        players.push_back(facade);
        for (const char* output : {"ao", "vo"})
            app::runDetached(facade->setOption(QString::fromLatin1(output), "null"),
                             QStringLiteral("test player option"));
        playerPage::VideoPlayerInputs inputs;
        inputs.holder = &holder;
        inputs.player = std::move(facade);
        inputs.openerChannel = std::move(channel);
        return shown = new playerPage::VideoPlayerPage(std::move(inputs));
    };
    runTask(settings.writeSetting("pan_vp_progress", Value(R"({"d###/B.mp4": 5000})")));
    PanHomePage* page = openDrive();
    const auto savedMs = [&](const char* key) {
        const Value all = base::parseJson(stored("pan_vp_progress"));
        return all.isMap() ? all.toMap().at(QString::fromLatin1(key)).intOr(0) : 0;
    };
    const auto playing = [&](const QString& path, std::int64_t pastMs) {
        return spinUntil(
            [&] {
                const auto* file = std::any_cast<PanFile>(&holder.currentItem.value());
                return shown && file && file->path == path && shown->session().playing.value() &&
                       shown->session().positionMs.value() > pastMs;
            },
            std::chrono::seconds(20));
    };
    page->onPanFileTap(fileNamed(*page, "A"));
    ASSERT_TRUE(playing("/A.mp4", 200));
    app::runDetached(shown->session().player()->seek(std::chrono::milliseconds(12000)),
                     QStringLiteral("test seek"));
    ASSERT_TRUE(spinUntil([&] { return savedMs("d###/A.mp4") >= 11500; }, std::chrono::seconds(15)))
        << stored("pan_vp_progress").toStdString();

    shown->session().playNext();
    ASSERT_TRUE(playing("/B.mp4", 5000)) << "the next file did not resume where it was left";
    quenlo::test::runLoopFor(std::chrono::milliseconds(500));
    EXPECT_GE(savedMs("d###/A.mp4"), 11500) << stored("pan_vp_progress").toStdString();
    EXPECT_EQ(savedMs("d###/B.mp4"), 5000) << stored("pan_vp_progress").toStdString();
}

TEST_F(PanPlaybackTest, AddressesOfTheFileReply) {
    struct Case {
        Value url;
        ValueMap addresses;
    };
    const Case cases[] = {
        {"https://h/v.mp4", {{"SRC", "https://h/v.mp4"}}},
        {"js2p://_WEB_/v", {{"SRC", "js2p://_WEB_/v"}}},
        {"file:///etc/passwd", {}},
        {ValueList{"line1", "http://a", "local", "/etc/passwd", "line3", "data:x"},
         {{"line1", "http://a"}, {"line3", "data:x"}}},
        {7, {}},
    };
    PanHomePage* page = openDrive();
    RecordingPlayerPage* player = tap(*page, "A");
    ASSERT_NE(player, nullptr);
    int starts = 1;
    for (const Case& c : cases) {
        sites.answer("d", "file", ValueMap{{"url", c.url}});
        player->post(AppEvent(AppEventName::PanPlayReplay));
        ASSERT_TRUE(startsReach(*player, ++starts));
        EXPECT_EQ(player->last(AppEventName::PanStartPlay)->item<ValueMap>(1), c.addresses)
            << base::toJsonText(c.url).toStdString();
    }
    // The player of drive files reaches the network only: no local files.
    const QStringList protocols = drivePlayerConfig(texts).protocolWhitelist;
    EXPECT_FALSE(protocols.contains("file"));
    EXPECT_TRUE(protocols.contains("http") && protocols.contains("https"));
}

// A page that goes while a file's play data or a drive's opening is on its way: the late answers
// reach nothing.
TEST_F(PanPlaybackTest, LateAnswersAfterThePageHasGoneReachNothing) {
    PanHomePage* page = openDrive();
    sites.answer("d", "file", ValueMap{{"url", fileUrl}}, 80);
    RecordingPlayerPage* player = tap(*page, "A");
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(spinUntil([&] { return sites.inFlight() == 1; })) << "the play data on its way";
    QPointer<RecordingPlayerPage> shown(player);
    const auto dirCalls = [&] {
        int n = 0;
        for (const auto& call : sites.calls()) n += call.function == "dir";
        return n;
    };
    const int listed = dirCalls();
    page->loadPanSite(registry.config.pan.sites[0]);  // an opening pending too
    navigator.reset();                                // the browser and the player page go
    EXPECT_TRUE(shown.isNull());
    ASSERT_TRUE(spinUntil([&] { return sites.inFlight() == 0; })) << "the late answer";
    // Waits for the listing call that the opening would make, had it not been called off.
    EXPECT_FALSE(spinUntil([&] { return dirCalls() != listed; }, std::chrono::milliseconds(300)))
        << "the opening of a page that went never ran";
}

// The hand-off over the real player: a page that opens what "pan_start_play" names plays the
// clip from a local server and reports its position; closing it disposes the player, and the
// next tap makes a new one.
TEST_F(PanPlaybackTest, ARealPlayerPlaysTheFileAndIsDisposedWithItsPage) {
    QFile clip(player::test::testMedia().clip);
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    const QByteArray bytes = clip.readAll();
    runtime::test::FakeHttpServer server([&](const runtime::test::SeenHttpRequest&) {
        return runtime::test::FakeAnswer(200, bytes, {{"content-type", "video/mp4"}});
    });
    fileUrl = server.url("/clip.mp4");
    PanHomePage* page = openDrive();
    RecordingPlayerPage* shown = tap(*page, "B");
    ASSERT_NE(shown, nullptr);
    std::shared_ptr<player::PlayerFacade> facade = shown->player;
    QPointer<RecordingPlayerPage> guard(shown);
    shown->onEvent = [guard, facade](const AppEvent& e) {
        if (!e.is(AppEventName::PanStartPlay)) return;
        const QString address = e.item<ValueMap>(1).at("SRC").toText();
        [](std::shared_ptr<player::PlayerFacade> f, QString a) -> QCoro::Task<> {
            co_await f->setOption("ao", "null");
            co_await f->setOption("vo", "null");
            co_await f->open(player::initMedia(a));
            co_await f->play();
        }(facade, address);
    };
    ASSERT_TRUE(spinUntil([&] { return facade->state().position > player::Duration(0); },
                          std::chrono::milliseconds(10000)))
        << "the clip plays";
    const PanFile b = fileNamed(*page, "B");
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(facade->state().position);
    shown->post(AppEvent(AppEventName::PanPlayPos, b, 0, 0, std::int64_t(ms.count())));
    ASSERT_TRUE(spinUntil([&] { return stored("pan_vp_progress").contains("d###/B.mp4"); }));
    EXPECT_EQ(page->playback().player(), facade);

    navigator->pop();  // the player page closes
    // The test's loop runs outside an event loop, where deferred deletes wait to be sent.
    ASSERT_TRUE(spinUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !guard;
    })) << "the page went";
    ASSERT_TRUE(spinUntil([&] { return native(*facade).isDisposed(); })) << "disposed";
    EXPECT_EQ(page->playback().player(), nullptr);
    RecordingPlayerPage* again = tap(*page, "A");
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->player, facade) << "a new player per tap";
    EXPECT_EQ(page->playback().retryCount(0), 0);
}

// An audio page playing when a drive file starts is paused before "pan_start_play" goes out,
// through the app's audio handler bound to that page's real player.
TEST_F(PanPlaybackTest, APlayingAudioPageIsPausedBeforeTheFileStarts) {
    player::PlayerFacade audio(player::audioPlayerConfig(texts));
    player::test::run(audio.setOption("ao", "null"));
    player::test::run(audio.setOption("vo", "null"));
    player::test::run(audio.open(player::initMedia(player::test::testMedia().flac)));
    player::test::run(audio.play());
    ASSERT_TRUE(spinUntil([&] { return audio.state().playing; }, std::chrono::milliseconds(8000)))
        << "the audio plays";
    player::BackgroundAudioHandler handler;
    player::initBackgroundAudioHandler(handler, audio);
    drive.audioHandler = [&handler] { return &handler; };

    PanHomePage* page = openDrive();
    RecordingPlayerPage* shown = tap(*page, "A");
    ASSERT_NE(shown, nullptr);
    std::optional<bool> playingAtStart;
    shown->onEvent = [&](const AppEvent& e) {
        if (e.is(AppEventName::PanStartPlay)) playingAtStart = audio.state().playing;
    };
    ASSERT_TRUE(spinUntil([&] { return playingAtStart.has_value(); })) << "pan_start_play";
    EXPECT_FALSE(*playingAtStart) << "the audio still played when the file started";

    // A paused audio page is left as it is; the file starts all the same.
    playingAtStart.reset();
    shown->post(AppEvent(AppEventName::PanPlayNext));
    ASSERT_TRUE(spinUntil([&] { return playingAtStart.has_value(); })) << "the next file";
    EXPECT_FALSE(*playingAtStart);
    player::publishIdleAudioState(handler);
    player::test::run(audio.dispose());
}

}  // namespace
}  // namespace quenlo::pages::drive::test
