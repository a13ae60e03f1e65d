/*
 * Runs the player against a real libmpv engine with generated media and checks what users of the
 * facade see: state, streams, error messages and the order in which commands take effect. Commands
 * are coroutines, run to their end on this thread, while engine reports arrive through the event
 * loop, so many checks poll the state until it changes. The fixture silences sound and video and
 * disposes the players a test hands over, and other tests dispose their own in order to examine
 * disposal. A small local HTTP server shows which headers go out with a request. Later groups
 * cover saved audio positions, load hooks, a video output that does not come and listeners that
 * throw.
 */
#include "player/player.h"
#include "base/app_log.h"
#include "player/async_lock.h"
#include "player/audio_item.h"
#include "player/mpv_bindings.h"
#include "player/native_libraries.h"
#include "player/player_errors.h"
#include "player/player_facade.h"
#include "player/property_conversion.h"

#include "player_test_support.h"

#include "platform/platform_kind.h"

#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <optional>
#include <vector>

namespace quenlo::player {
namespace {

using namespace test;

// A facade over a real engine with null audio and video outputs.
class PlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        initPlayerNativeOnce();
        testMedia();
    }

    std::unique_ptr<PlayerFacade> makePlayer(PlayerConfig config = audioPlayerConfig(Texts())) {
        auto facade = std::make_unique<PlayerFacade>(config);
        // With null outputs the tests need neither a sound device nor a window. Both options are
        // set before a file is opened.
        run(facade->setOption("ao", "null"));
        run(facade->setOption("vo", "null"));
        return facade;
    }

    // Returns when both commands have finished, which does not mean that playback has advanced.
    // Callers wait for a position or a duration.
    void openAndPlay(PlayerFacade& facade, const QString& location) {
        run(facade.open(initMedia(location)));
        run(facade.play());
    }

    // The cast is unchecked: use it only for a facade whose platform player is a real Player, not
    // for the web stub or a facade without one.
    static Player& native(PlayerFacade& facade) {
        return static_cast<Player&>(*facade.platformPlayer());
    }

    void TearDown() override {
        for (auto& f : m_disposeLater) {
            // A second dispose fails with "Already disposed.", so players a test has already
            // disposed are passed over.
            if (!native(*f).isDisposed()) run(f->dispose());
        }
    }

    // Players the test leaves to the fixture to dispose.
    PlayerFacade& keep(std::unique_ptr<PlayerFacade> facade) {
        // The vector owns pointers, so the returned reference stays valid when later calls make it
        // grow.
        m_disposeLater.push_back(std::move(facade));
        return *m_disposeLater.back();
    }

    std::vector<std::unique_ptr<PlayerFacade>> m_disposeLater;
};

// A machine without a sound device: no sound server to reach and an ALSA configuration with no
// device at all. An audio piece plays on (silently) instead of ending at once, and the missing
// device is logged once.
TEST_F(PlayerTest, WithoutASoundDeviceAnAudioPieceStillAdvancesAndOneWarningIsLogged) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    QFile emptyAlsa(scratch.filePath("alsa.conf"));
    ASSERT_TRUE(emptyAlsa.open(QIODevice::WriteOnly));
    emptyAlsa.close();
    // Each variable points its sound system at something useless: an empty ALSA configuration,
    // socket names that do not exist in the new folder, and the folder itself as the runtime
    // directory.
    const std::pair<const char*, QString> noDevice[] = {
        {"ALSA_CONFIG_PATH", emptyAlsa.fileName()},
        {"PULSE_SERVER", "unix:" + scratch.filePath("no-pulse")},
        {"PIPEWIRE_REMOTE", scratch.filePath("no-pipewire")},
        {"XDG_RUNTIME_DIR", scratch.path()},
    };
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved;
    for (const auto& [name, value] : noDevice) {
        // A variable that was not set is remembered as absent, so that it is later removed and not
        // left behind as an empty string.
        saved.emplace_back(name, qEnvironmentVariableIsSet(name)
                                     ? std::optional<QByteArray>(qgetenv(name))
                                     : std::nullopt);
        qputenv(name, value.toLocal8Bit());
    }
    base::LogCapture log;
    // makePlayer would ask for the null output itself, and asking for null is not a missing
    // device, so no warning would be logged. The player is therefore built directly and only the
    // video output is silenced.
    auto& p = keep(std::make_unique<PlayerFacade>(audioPlayerConfig(Texts())));
    run(p.setOption("vo", "null"));
    std::vector<int> completed;
    auto ends = p.streams().completed.listen([&](int v) { completed.push_back(v); });
    openAndPlay(p, testMedia().flac);
    // The result is kept and checked after the environment has been restored, so a failure here
    // cannot leak the changed variables into later tests.
    const bool advanced = waitUntil([&] { return p.state().position > 1s; }, 10s);
    for (const auto& [name, value] : saved) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    EXPECT_TRUE(advanced) << "stayed at " << p.state().position.count() << " us";
    // Code 0 is the natural end of a file, which a sound output that fails to open must not bring
    // about early.
    EXPECT_EQ(std::count(completed.begin(), completed.end(), 0), 0) << "ended at once";
    // A second piece on the same player logs nothing more.
    openAndPlay(p, testMedia().clip);
    EXPECT_TRUE(waitUntil([&] { return p.state().position > 500ms; }, 10s));
    // Both pieces are covered by this one list, so a size of one shows that the warning came once
    // for the player, not once per file.
    const QStringList warnings =
        log.messages(base::LogLevel::Error).filter(QStringLiteral("no sound device"));
    ASSERT_EQ(warnings.size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_EQ(warnings.front(),
              "Player: warning: no sound device opened (asked for pipewire,pulse,alsa,null); "
              "playing on without sound");
}

TEST_F(PlayerTest, OpenAndPlayPublishesTheFileState) {
    auto& p = keep(makePlayer(videoPlayerConfig(Texts())));
    std::vector<bool> playing;
    std::vector<int> completed;
    std::optional<Tracks> tracks;
    std::optional<std::int64_t> width;
    auto s1 = p.streams().playing.listen([&](bool v) { playing.push_back(v); });
    auto s2 = p.streams().completed.listen([&](int v) { completed.push_back(v); });
    auto s3 = p.streams().tracks.listen([&](const Tracks& t) {
        // Shorter lists come before the file has been examined. One with more than two audio
        // entries includes the clip's own track.
        if (t.audio.size() > 2) tracks = t;
    });
    auto s4 = p.streams().width.listen([&](const std::optional<std::int64_t>& w) {
        // The stream also carries empty values while there is no picture, and only a real width is
        // kept.
        if (w) width = w;
    });

    // The video output part turns video on; without one the engine starts with vid=no.
    run(native(p).setProperty("vid", "auto"));
    openAndPlay(p, testMedia().clip);
    ASSERT_TRUE(waitUntil([&] { return p.state().position > Duration(200000) && width; }));
    const PlayerState& s = p.state();
    EXPECT_TRUE(s.playing);
    // The duration is given in microseconds, so the clip must be between 2.9 and 3.2 s long. The
    // margins allow for container rounding.
    EXPECT_GT(s.duration, Duration(2900000));
    EXPECT_LT(s.duration, Duration(3200000));
    ASSERT_EQ(s.playlist.medias.size(), 1u);
    EXPECT_EQ(s.playlist.medias[0].uri(), testMedia().clip);
    ASSERT_TRUE(tracks);
    EXPECT_EQ(tracks->video.size(), 3u);
    EXPECT_EQ(*width, 320);
    EXPECT_EQ(p.state().videoParams.dh, 240);
    EXPECT_EQ(p.state().track.audio.id, "1");
    // The open's stop reports not playing and not ended; the play then reports playing.
    ASSERT_GE(playing.size(), 2u);
    EXPECT_FALSE(playing.front());
    EXPECT_TRUE(playing.back());
    ASSERT_FALSE(completed.empty());
    // The first code is -1, meaning not ended. It comes from the stop that is part of every open.
    EXPECT_EQ(completed.front(), -1);
}

TEST_F(PlayerTest, CommandsChangeTheirFieldsAndTheEngine) {
    auto& p = keep(makePlayer());
    openAndPlay(p, testMedia().clip);
    ASSERT_TRUE(waitUntil([&] { return p.state().duration > Duration(0); }));

    run(p.seek(Duration(2000000)));
    // The position counts as reached from 1.9 s on, as a seek to 2 s may come out slightly early.
    ASSERT_TRUE(waitUntil([&] { return p.state().position >= Duration(1900000); }));

    run(p.rate(1.5));
    EXPECT_EQ(p.state().rate, 1.5);
    // Zero is refused as well as negative values, and the error names the argument. The rate of
    // 1.5 set before must survive both attempts.
    for (double bad : {0.0, -1.0}) {
        try {
            run(p.rate(bad));
            ADD_FAILURE() << "rate " << bad << " accepted";
        } catch (const PlayerArgumentError& e) {
            EXPECT_EQ(e.message(), "Must be greater than 0.0");
            EXPECT_EQ(e.name(), "rate");
        }
    }
    EXPECT_EQ(p.state().rate, 1.5);

    auto& player = native(p);
    // Mute is switched on behind the volume command's back, so that the engine's flag can show the
    // command clearing it.
    run(player.setProperty("mute", "yes"));
    run(p.volume(55.0));
    ASSERT_TRUE(waitUntil([&] { return p.state().volume == 55.0; }));
    // A second set of bindings to the same library reads the engine directly, so these checks do
    // not depend on what the player believes. The handle belongs to the player and is only good
    // until its disposal.
    MpvBindings engine(libmpvPath());
    auto* handle = runFor(p.handle());
    EXPECT_EQ(engine.getPropertyFlag(handle, "mute"), false);  // the volume command unmutes
    // The three-argument entries give the engine's status as it is.
    EXPECT_EQ(engine.setPropertyString(handle, "no-such-property", "1"),
              MPV_ERROR_PROPERTY_NOT_FOUND);
    EXPECT_EQ(engine.setOptionString(handle, "no-such-option", "1"), MPV_ERROR_OPTION_NOT_FOUND);

    run(p.pause());
    EXPECT_FALSE(p.state().playing);
    // The state alone could have been changed without the engine, so the engine's own pause
    // property is read too.
    EXPECT_EQ(engine.getPropertyFlag(handle, "pause"), true);
}

TEST_F(PlayerTest, TrackSelectionFollowsTheCommandAndTheEngine) {
    auto& p = keep(makePlayer(videoPlayerConfig(Texts())));
    openAndPlay(p, testMedia().multi);
    ASSERT_TRUE(waitUntil([&] { return p.state().tracks.audio.size() == 4; }));
    EXPECT_EQ(p.state().tracks.subtitle.size(), 3u);
    // The file's tracks come last in the list: index 3 of four entries is the second audio track.
    EXPECT_EQ(p.state().tracks.audio[3].title, "second");

    struct Case {
        const char* audio;
        const char* subtitle;
    } cases[] = {{"2", "no"}, {"1", "1"}};
    // The second case differs from the first in both audio and subtitle, so its waits cannot be
    // satisfied by what the first one left.
    for (const auto& c : cases) {
        run(p.setAudioTrack(AudioTrack::withId(c.audio)));
        run(p.setSubtitleTrack(SubtitleTrack::withId(c.subtitle)));
        // The command updates the state itself, before the engine has confirmed anything. It also
        // empties both subtitle lines, so no text of the old track lingers.
        EXPECT_EQ(p.state().track.audio.id, c.audio);
        EXPECT_EQ(p.state().subtitle, (QStringList{QString(), QString()}));
        // The engine's own report confirms the choice (its track list marks it selected).
        MpvBindings engine(libmpvPath());
        auto* handle = runFor(p.handle());
        ASSERT_TRUE(
            waitUntil([&] { return engine.getPropertyString(handle, "aid") == QString(c.audio); }));
        ASSERT_TRUE(waitUntil(
            [&] { return engine.getPropertyString(handle, "sid") == QString(c.subtitle); }));
        // Checked again after the engine has switched: a late report of the former track must not
        // have undone the choice for good.
        ASSERT_TRUE(waitUntil([&] { return p.state().track.audio.id == c.audio; }));
    }
}

TEST_F(PlayerTest, StopResetsTheStateButKeepsVolumeAndRate) {
    auto& p = keep(makePlayer());
    openAndPlay(p, testMedia().clip);
    run(p.rate(1.5));
    run(p.volume(40.0));
    // The volume is waited for because it comes back through the engine. The position must have
    // moved, or its reset to zero would prove nothing.
    ASSERT_TRUE(
        waitUntil([&] { return p.state().volume == 40.0 && p.state().position > Duration(0); }));
    std::optional<MediaPlaylist> playlist;
    // Subscribed after the open has finished, so the list received here is the empty one from the
    // stop.
    auto sub = p.streams().playlist.listen([&](const MediaPlaylist& l) { playlist = l; });
    run(p.stop());
    const PlayerState& s = p.state();
    EXPECT_EQ(s.volume, 40.0);
    EXPECT_EQ(s.rate, 1.5);
    EXPECT_FALSE(s.playing);
    EXPECT_EQ(s.position, Duration(0));
    EXPECT_EQ(s.duration, Duration(0));
    EXPECT_EQ(s.tracks, Tracks{});
    EXPECT_FALSE(s.width);
    EXPECT_EQ(s.subtitle, (QStringList{QString(), QString()}));
    ASSERT_TRUE(waitUntil([&] { return playlist.has_value(); }));
    EXPECT_TRUE(playlist->medias.empty());
}

// The codes on the completed stream for a natural end, a stop, a replaced file and a failure.
TEST_F(PlayerTest, EndOfFileCodes) {
    // A case with an end code runs until that code arrives. A case without one must supply after,
    // because the loop calls it unchecked.
    struct Case {
        const char* name;
        std::function<QString()> location;
        std::function<void(PlayerFacade&)> after;
        std::optional<int> endCode;  // the code other than -1 that must (or must not) arrive
    } cases[] = {
        {"natural end", [] { return testMedia().shortOgg; }, nullptr, 0},
        {"failure", [] { return testMedia().missing; }, nullptr, 4},
        {"stop", [] { return testMedia().clip; }, [](PlayerFacade& f) { run(f.stop()); },
         std::nullopt},
        {"replaced", [] { return testMedia().clip; },
         [](PlayerFacade& f) { run(f.open(initMedia(testMedia().flac))); }, std::nullopt},
    };
    // Each case gets a player of its own and disposes it at the end, so codes of one case cannot
    // turn up in the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = makePlayer();
        std::vector<int> codes;
        auto sub = p->streams().completed.listen([&](int v) { codes.push_back(v); });
        openAndPlay(*p, c.location());
        if (c.endCode) {
            // The expected codes are libmpv's reasons for an end: 0 for end of file and 4 for an
            // error.
            ASSERT_TRUE(waitUntil([&] { return !codes.empty() && codes.back() == *c.endCode; }));
            EXPECT_TRUE(p->state().completed);
            EXPECT_FALSE(p->state().playing);
        } else {
            ASSERT_TRUE(waitUntil([&] { return p->state().position > Duration(0); }));
            c.after(*p);
            // A later command's engine round trip lets any end report of the old file arrive first.
            run(p->volume(70.0));
            ASSERT_TRUE(waitUntil([&] { return p->state().volume == 70.0; }));
            // A stop or a replacement is not an end. If code 0 came through here, a listener that
            // moves on to the next item would skip one.
            for (int code : codes) EXPECT_EQ(code, -1);
            EXPECT_FALSE(p->state().completed);
        }
        run(p->dispose());
    }
}

// A tiny HTTP server on 127.0.0.1 that serves one file and records each request's header lines.
class RecordingServer {
public:
    // The sockets live on the test's own thread, so requests are answered only while the event
    // loop turns, for example inside waitUntil.
    explicit RecordingServer(QByteArray body) : m_body(std::move(body)) {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (auto* socket = m_server.nextPendingConnection()) {
                // Every connection has its own buffer, because a request may arrive in several
                // pieces. It is shared with the lambda and freed along with it.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    const auto end = buffer->indexOf("\r\n\r\n");
                    // The headers are complete once the blank line has arrived. Until then the
                    // bytes are only collected.
                    if (end < 0) return;
                    // The cut is made before the blank line, so the last header in a record has no
                    // line break after it. Checks on a header that may come last must not expect
                    // one.
                    m_requests << QString::fromLatin1(buffer->left(end));
                    buffer->clear();
                    // The answer is the whole file every time, whatever range was asked for, with
                    // a length that lets the engine know the size.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: " +
                                  QByteArray::number(m_body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + m_body);
                    // Closing this way still sends what is waiting to be written, so the body is
                    // not cut short.
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system choose a free port, which url then reads back. Test runs side by
        // side do not collide.
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_server.serverPort()).arg(path);
    }
    // Requests whose first line names the path.
    QStringList requestsFor(const QString& path) const {
        QStringList out;
        for (const auto& r : m_requests) {
            // The path is searched with a slash before it and a blank on each side, as in "GET
            // /first.mp4 HTTP/1.1". A longer path that merely starts the same does not match.
            if (r.section("\r\n", 0, 0).contains(" /" + path + " ")) out << r;
        }
        return out;
    }

private:
    QTcpServer m_server;
    QByteArray m_body;
    QStringList m_requests;
};

TEST_F(PlayerTest, RequestHeadersOfOneFileDoNotReachTheNext) {
    QFile clip(testMedia().clip);
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    RecordingServer server(clip.readAll());
    auto& p = keep(makePlayer());

    // The headers belong to this media only. The second file has a different address and gets
    // none, so whatever it sends must have been left over in the engine.
    run(p.open(
        initMedia(server.url("first.mp4"), std::nullopt,
                  HttpHeaders{{"Referer", "http://site.example/"}, {"X-Site-Token", "abc"}})));
    run(p.play());
    ASSERT_TRUE(waitUntil([&] { return p.state().position > Duration(0); }));
    run(p.open(initMedia(server.url("second.mp4"))));
    run(p.play());
    ASSERT_TRUE(waitUntil([&] { return p.state().position > Duration(0); }));

    const QStringList first = server.requestsFor("first.mp4");
    const QStringList second = server.requestsFor("second.mp4");
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_TRUE(first.front().contains("\r\nReferer: http://site.example/\r\n"));
    // No line break is required after the value, since this header may be the last one in the
    // record.
    EXPECT_TRUE(first.front().contains("\r\nX-Site-Token: abc"));
    // One file can cause several requests, and every one of them has to be free of the first
    // file's headers.
    for (const auto& r : second) {
        EXPECT_FALSE(r.contains("X-Site-Token")) << r.toStdString();
        EXPECT_FALSE(r.contains("Referer")) << r.toStdString();
    }
}

TEST_F(PlayerTest, DisposeWhileEventsAreInFlight) {
    auto p = makePlayer();
    auto& player = native(*p);
    bool positionDone = false;
    // The second callback of listen runs when the stream ends, which the dispose has to bring
    // about.
    auto sub = p->streams().position.listen([](Duration) {}, [&] { positionDone = true; });
    openAndPlay(*p, testMedia().clip);
    // Events of the starting file are still arriving while dispose runs.
    run(p->dispose());
    EXPECT_TRUE(player.isDisposed());
    EXPECT_EQ(player.state().track, (SelectedTracks{VideoTrack::noTrack(), AudioTrack::noTrack(),
                                                    SubtitleTrack::noTrack()}));
    EXPECT_TRUE(positionDone);
    // A repeated dispose is refused like any other command, and the refusal is the same text for
    // all of them.
    EXPECT_EQ(failureOf(p->dispose()), "Already disposed.");
    EXPECT_EQ(failureOf(p->play()), "Already disposed.");
    EXPECT_EQ(failureOf(p->setOption("ao", "null")), "Already disposed.");
    // The engine is torn down separately and may still exist when dispose returns, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return player.engineDestroyed().isCompleted(); }));
}

TEST_F(PlayerTest, CommandsQueuedBeforeDisposeFailAfterIt) {
    auto p = makePlayer();
    bool disposed = false;
    // The player and the flag are passed as parameters because this lambda object is gone after
    // the statement. Captures would be lost with it, while parameters live on in the coroutine.
    auto disposing = [](PlayerFacade& f, bool& done) -> QCoro::Task<> {
        co_await f.dispose();
        done = true;
    }(*p, disposed);
    // The dispose has begun and taken its place first. The pause was accepted while the player
    // still lived, but must find it disposed when its turn comes.
    std::optional<QString> failure = failureOf(p->pause());  // queued after the dispose
    EXPECT_TRUE(disposed);
    EXPECT_EQ(failure, "Already disposed.");
}

// A disposal counts from its dispose until its engine is destroyed; a player living on
// undisposed, and a dispose refused as a repeat, do not count.
TEST_F(PlayerTest, ADisposalCountsUntilItsEngineIsDestroyed) {
    // This player stays undisposed until the fixture ends, to show that merely existing does not
    // add to the count.
    keep(makePlayer());
    auto p = makePlayer();
    openAndPlay(*p, testMedia().clip);
    const Player& player = native(*p);
    // The count is static and shared by every player in the process, so the test makes sure that
    // it begins at zero.
    ASSERT_EQ(Player::disposalsInFlight(), 0);
    // The dispose waits behind a body that holds the players' lock.
    std::optional<AsyncLockGuard> held;
    // The guard is handed out through the optional, so the lock outlives this coroutine and is
    // released exactly at the reset below.
    run([](std::optional<AsyncLockGuard>& out) -> QCoro::Task<> {
        out = co_await playerLock().lock();
    }(held));
    bool disposed = false;
    auto disposing = [](PlayerFacade& f, bool& done) -> QCoro::Task<> {
        co_await f.dispose();
        done = true;
    }(*p, disposed);
    EXPECT_FALSE(disposed);
    // The dispose is still waiting for the lock and counts already: counting begins with the call,
    // not with the work.
    EXPECT_EQ(Player::disposalsInFlight(), 1);
    held.reset();
    // The count is read only after the engine is gone, as the end of dispose alone does not lower
    // it.
    ASSERT_TRUE(waitUntil([&] { return player.engineDestroyed().isCompleted(); }));
    EXPECT_TRUE(disposed);
    EXPECT_EQ(Player::disposalsInFlight(), 0);
    // This counts objects, not engines, so the disposed player is still included while p holds it.
    EXPECT_GE(Player::liveCount(), 2) << "both players still exist";
    EXPECT_EQ(failureOf(p->dispose()), "Already disposed.");
    EXPECT_EQ(Player::disposalsInFlight(), 0) << "a refused dispose still counts";
}

TEST_F(PlayerTest, AnEngineThatCannotStartFailsEveryCommandAtOnce) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<Player>()> make;
    } cases[] = {
        // libmpv refuses to create an engine unless LC_NUMERIC is "C".
        {"mpv_create fails",
         [] {
             EXPECT_TRUE(std::setlocale(LC_NUMERIC, "C.utf8"));
             auto player = Player::create(audioPlayerConfig(Texts()));
             // The wait has to end before the locale is put back, or the engine might be created
             // under "C" after all and the start would succeed.
             EXPECT_TRUE(waitUntil([&] { return player->initialization().isCompleted(); }))
                 << "the start did not end";
             std::setlocale(LC_NUMERIC, "C");
             return player;
         }},
        {"no library",
         [] { return Player::create(audioPlayerConfig(Texts()), "/nonexistent/libmpv.so"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The facade is built around the finished Player here, so that a player with a chosen
        // library path or a start that has already failed can be put behind it.
        PlayerFacade p(c.make());
        auto& player = native(p);
        ASSERT_TRUE(waitUntil([&] { return player.initialization().isCompleted(); }));
        EXPECT_FALSE(player.initialization().succeeded());
        // The commands must report the reason the start failed, not some general message, so they
        // are compared with this text.
        const auto expected = player.initialization().failure();
        // At once: nothing is waited for, so each failure comes within a bound far below any
        // wait of the player's own (a failed run reports "task did not finish").
        for (auto* command : {+[](PlayerFacade& f) { return f.play(); },
                              +[](PlayerFacade& f) { return f.open(initMedia(testMedia().clip)); },
                              +[](PlayerFacade& f) { return f.seek(Duration(0)); },
                              +[](PlayerFacade& f) { return f.setOption("ao", "null"); },
                              +[](PlayerFacade& f) { return f.stop(); }}) {
            // Each command is a plain function pointer: the unary plus gives lambdas of different
            // types one common type, as the list requires. The 500 ms limit is what turns a hidden
            // wait into a failure.
            EXPECT_EQ(failureOf(command(p), 500ms), expected);
        }
        // Asking for the handle does not fail, it gives null. Callers must check it before passing
        // it to the engine.
        EXPECT_EQ(runFor(p.handle()), nullptr);
        // Disposing succeeds although there was never a working engine, so owners can clean up in
        // the same way after a failed start.
        run(p.dispose(), 5s);
        EXPECT_TRUE(player.isDisposed());
    }
}

TEST_F(PlayerTest, CommandsRightAfterConstructionRunAfterTheStartInOrder) {
    PlayerFacade p(audioPlayerConfig(Texts()));
    std::vector<int> order;
    // Notes its number when its command is done. The task is taken by value, so the coroutine owns
    // it for as long as it waits.
    auto step = [](QCoro::Task<> t, std::vector<int>& out, int n) -> QCoro::Task<> {
        co_await t;
        out.push_back(n);
    };
    // All three commands are issued before the start has finished and without waiting for one
    // another, so only the player's own queueing can give the order 1, 2, 3.
    auto a = step(p.setOption("ao", "null"), order, 1);
    auto b = step(p.volume(30.0), order, 2);
    auto c = step(p.rate(2.0), order, 3);
    ASSERT_TRUE(waitUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(native(p).ready().succeeded());
    EXPECT_EQ(p.state().rate, 2.0);
    run(p.dispose());
}

TEST_F(PlayerTest, LocalFlacBitRateComesFromTheFileSize) {
    auto& p = keep(makePlayer());
    openAndPlay(p, testMedia().flac);
    ASSERT_TRUE(waitUntil([&] { return p.state().audioBitrate.has_value(); }));
    // Bits divided by seconds, with the duration turned from microseconds into seconds: a file of
    // 1000000 bytes lasting 10 s would give 800000 bits per second. The check allows one percent
    // either way.
    const double expected = double(QFileInfo(testMedia().flac).size()) * 8.0 /
                            (double(p.state().duration.count()) / 1e6);
    EXPECT_NEAR(*p.state().audioBitrate, expected, expected * 0.01);
}

TEST(PlayerFacadeTest, PlatformsWithoutTheNativePlayer) {
    {
        platform::ScopedPlatformKind other(platform::PlatformKind::Fuchsia);
        // On an unsupported platform the facade has nothing behind it. Commands then do nothing
        // and succeed, but the state has no value to give and throws.
        PlayerFacade none(audioPlayerConfig(Texts()));
        EXPECT_FALSE(none.platformPlayer());
        run(none.play());
        run(none.volume(10));
        run(none.dispose());
        EXPECT_THROW(none.state(), std::logic_error);
    }
    PlayerFacade web(std::make_shared<WebPlayerStub>(audioPlayerConfig(Texts())));
    struct Case {
        // Commands are wrapped in functions so that each one starts only when its turn in the loop
        // comes and its failure is met by failureOf.
        std::function<QCoro::Task<>()> command;
        const char* message;
    } cases[] = {
        {[&] { return web.open(initMedia("/nonexistent/web.mp4")); }, "[open] is not implemented"},
        {[&] { return web.volume(1); }, "[volume] is not implemented"},
        {[&] { return web.setSubtitleTrack(SubtitleTrack::noTrack()); },
         "[setSubtitleTrack] is not implemented"},
        {[&] { return web.stop(); }, "[stop] is not implemented"},
    };
    for (const auto& c : cases) EXPECT_EQ(failureOf(c.command()), c.message);
    // The stub accepts dispose, unlike the commands above, so an owner can release it normally.
    run(web.dispose());
}

}  // namespace
}  // namespace quenlo::player

namespace quenlo::player {
namespace {

using namespace test;

TEST(AudioItem, StartAndEndOptions) {
    struct Case {
        std::int64_t saved, start, end;
        const char* startOption;
        const char* endOption;
    } cases[] = {
        {125, 10, 30, "+125", "-30"},
        {0, 10, 0, "+10", "none"},
        {0, 0, 0, "none", "none"},
    };
    // A saved position goes before the start offset: with 125 saved and an offset of 10 the result
    // is "+125". Zero counts as not set, so 0 and 10 give "+10", and two zeros give "none". In mpv
    // a leading minus counts from the end, so "-30" leaves out the last 30 seconds.
    for (const auto& c : cases) {
        AudioChapterRequest r;
        r.savedPosition = c.saved;
        r.startOffset = c.start;
        r.endOffset = c.end;
        EXPECT_EQ(chapterFileOptions(r),
                  (FileOptions{{"start", c.startOption}, {"end", c.endOption}}));
    }
}

// The saved position applies to the chapter it was given with, and not to the next file. The
// chapter's last positions may still be queued when the next file opens: they are dropped, not
// published as the new file's (the page would save them under the new item).
TEST_F(PlayerTest, AudioItemStartsAtItsSavedPositionOnly) {
    auto& p = keep(makePlayer());
    AudioChapterRequest r;
    r.bookKey = "site###1";
    r.bookName = "Book";
    r.chapterName = "One";
    r.address = testMedia().flac;
    // Given in whole seconds, while positions come back in microseconds.
    r.savedPosition = 2;
    std::optional<Duration> firstPosition;
    auto sub = p.streams().position.listen([&](Duration d) {
        // Zeros published while the file is being opened are passed over. The first real position
        // shows where playback began.
        if (!firstPosition && d > Duration(0)) firstPosition = d;
    });
    run(openAudioItem(p, r, Texts()));
    ASSERT_TRUE(waitUntil([&] { return firstPosition.has_value(); }));
    EXPECT_GE(*firstPosition, Duration(1900000));  // started at the saved position
    ASSERT_EQ(p.state().playlist.medias.size(), 1u);
    const auto extras = p.state().playlist.medias[0].extras();
    ASSERT_TRUE(extras);
    // The title is the book's name and the chapter's name joined by a blank.
    EXPECT_EQ(extras->at("audio_service")["title"], base::Value("Book One"));

    run(p.open(initMedia(testMedia().clip)));
    // Subscribed once the open has run: what this listener gets was published after it (values
    // published earlier reach only the listeners subscribed then).
    std::vector<Duration> afterOpen;
    auto next = p.streams().position.listen([&](Duration d) { afterOpen.push_back(d); });
    run(p.play());
    ASSERT_TRUE(waitUntil([&] { return p.state().position > Duration(0); }));
    // If the start option had stayed in the engine, the clip would begin at about 2 s. A position
    // below 1.9 s shows that it was cleared.
    EXPECT_LT(p.state().position, Duration(1900000));
    for (Duration d : afterOpen) EXPECT_LT(d, Duration(1900000)) << "a position of the chapter";
}

}  // namespace
}  // namespace quenlo::player

namespace quenlo::player {
namespace {

using namespace test;

// A pause after the file has ended only pauses: it does not seek back and reload the item.
TEST_F(PlayerTest, PauseOnAFinishedItemDoesNotReplayIt) {
    auto& p = keep(makePlayer());
    openAndPlay(p, testMedia().shortOgg);
    ASSERT_TRUE(waitUntil([&] { return p.state().completed; }));
    run(p.pause());
    // A seek back would have cleared completed, so its staying set shows that the item was left at
    // its end.
    EXPECT_TRUE(p.state().completed);
    EXPECT_FALSE(p.state().playing);
}

}  // namespace
}  // namespace quenlo::player

namespace quenlo::player {
namespace {

using namespace test;

QCoro::Task<> failingHook() {
    // The co_return below is never reached, but it makes this function a coroutine. The exception
    // is therefore kept in the task and appears when the hook is awaited, not when it is called.
    throw std::runtime_error("hook failed");
    co_return;
}

// A failing load hook is reported and the file still loads: the engine is always told to go on.
TEST_F(PlayerTest, AFailingLoadHookDoesNotBlockTheFile) {
    auto& p = keep(makePlayer());
    int ran = 0;
    // The failing hook is registered first, so the counter of the second also shows that the
    // remaining hooks still run.
    native(p).onLoadHooks().push_back(failingHook);
    native(p).onLoadHooks().push_back([&ran]() -> QCoro::Task<> {
        ++ran;
        co_return;
    });
    openAndPlay(p, testMedia().clip);
    ASSERT_TRUE(waitUntil([&] { return p.state().position > Duration(0); }));
    EXPECT_EQ(ran, 1);
}

// A video output that never reports holds commands up for a bounded time only.
TEST_F(PlayerTest, AnAbsentVideoOutputDoesNotHoldCommandsForEver) {
    auto& p = keep(makePlayer(videoPlayerConfig(Texts())));
    // Announces a video output that nothing in this test provides, so the commands below have to
    // outlast the player's own limit.
    native(p).expectVideoOutput();
    // The 30 s are the test's patience and must stay longer than the time the player waits for the
    // output.
    run(p.volume(20.0), 30s);
    EXPECT_TRUE(native(p).videoOutputReady().isCompleted());
    run(p.rate(1.25));  // the output now counts as ready: no further wait
    EXPECT_EQ(p.state().rate, 1.25);
}

TEST_F(PlayerTest, AThrowingListenerNeitherStopsTheOthersNorTheEngineRelease) {
    base::LogCapture log(base::LogLevel::Error);
    auto facade = makePlayer();
    openAndPlay(*facade, testMedia().clip);
    // The engine's report of the play is in before the listeners come.
    ASSERT_TRUE(waitUntil([&] { return facade->state().position > Duration(0); }, 5s));
    std::vector<bool> seen;
    bool ended = false;
    // Registered before the well-behaved listener, and throwing both on a value and at the end, so
    // either exception could cut off the one that follows.
    auto throwing =
        facade->streams().playing.listen([](bool) { throw std::runtime_error("listener broke"); },
                                         [] { throw std::runtime_error("end broke"); });
    auto other =
        facade->streams().playing.listen([&](bool v) { seen.push_back(v); }, [&] { ended = true; });
    run(facade->dispose());
    ASSERT_TRUE(waitUntil([&] { return ended; }, 5s)) << "the second listener got no end";
    ASSERT_FALSE(seen.empty());
    EXPECT_FALSE(seen.back()) << "the dispose's pause did not reach the second listener";
    // The engine's release comes after the listeners have been told, so an exception that escaped
    // from one of them could have prevented it.
    ASSERT_TRUE(waitUntil([&] { return native(*facade).engineDestroyed().isCompleted(); }, 5s));
    const QStringList errors = log.messages(base::LogLevel::Error);
    // The exceptions are caught and logged with their text, one entry for the value callback and
    // one for the end callback.
    EXPECT_TRUE(errors.contains("State listener failed: listener broke"))
        << errors.join('|').toStdString();
    EXPECT_TRUE(errors.contains("State listener failed: end broke"))
        << errors.join('|').toStdString();
}

}  // namespace
}  // namespace quenlo::player
