/*
 * Drives the background audio session from outside, over a D-Bus session bus, and checks both
 * directions: player changes must show up as MPRIS properties, and MPRIS method calls must change
 * the player. Each bus call runs a child process while this thread's event loop keeps turning to
 * answer it. The fixture starts the handler and a player with null outputs, and the test then
 * binds the two together. Without the environment variable that announces a private bus, the tests
 * skip themselves.
 */
#include "player/background_audio_handler.h"
#include "player/media_services.h"
#include "player/native_libraries.h"
#include "player/player_facade.h"

#include "player_test_support.h"

#include "platform/mpris_media_controls.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>

namespace quenlo::player {
namespace {

using namespace test;
using namespace platform;

// The last part must equal the name the fixture gives to MprisMediaControls, so change the two
// together.
const QString kService = QStringLiteral("org.mpris.MediaPlayer2.quenlo_test");

// One call of the dbus-send client, with our own event loop running meanwhile (the service
// answers from this thread). Returns its printed reply.
QString busCall(const QStringList& args) {
    QProcess client;
    client.start(QStringLiteral("dbus-send"),
                 QStringList{"--session", "--print-reply", "--reply-timeout=4000"} + args);
    // Six seconds is longer than the client's own reply timeout of 4000 ms, so an unanswered call
    // ends with the client's error text and not with this wait running out.
    const bool done = waitUntil([&] { return client.state() == QProcess::NotRunning; }, 6s);
    EXPECT_TRUE(done && client.exitCode() == 0)
        << args.join(' ').toStdString() << ": " << client.readAllStandardError().toStdString();
    return QString::fromUtf8(client.readAllStandardOutput());
}

// Returns the whole printed reply, in which string values stand in double quotes. Callers
// therefore search for the quoted value.
QString playerProperty(const QString& name) {
    return busCall({"--dest=" + kService, "/org/mpris/MediaPlayer2",
                    "org.freedesktop.DBus.Properties.Get", "string:org.mpris.MediaPlayer2.Player",
                    "string:" + name});
}

void playerMethod(const QString& method, const QStringList& args = {}) {
    busCall(QStringList{"--dest=" + kService, "/org/mpris/MediaPlayer2",
                        "org.mpris.MediaPlayer2.Player." + method} +
            args);
}

// The background audio session shown over MPRIS on a session bus of its own (the test runs under
// dbus-run-session), driven by dbus-send as a desktop media applet would.
class MprisTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        initPlayerNativeOnce();
        testMedia();
    }

    void SetUp() override {
        if (!std::getenv("QUENLO_EXPECT_SESSION_BUS"))
            GTEST_SKIP() << "runs on a bus of its own, under dbus-run-session";
        // After a skip this is not reached and facade stays null, which TearDown tests, since it
        // runs for skipped tests too.
        handler = runFor(startBackgroundAudio(session));
        facade = std::make_unique<PlayerFacade>(audioPlayerConfig(Texts()));
        run(facade->setOption("ao", "null"));
        run(facade->setOption("vo", "null"));
    }

    void TearDown() override {
        if (!facade) return;
        // The session goes idle first, while the player that the handler may be bound to still
        // exists.
        publishIdleAudioState(*handler);
        run(facade->dispose());
    }

    bool statusBecomes(const QString& status) {
        return waitUntil(
            [&] { return playerProperty("PlaybackStatus").contains('"' + status + '"'); }, 5s);
    }

    // Members are built from top to bottom and destroyed in reverse: session is built from mpris,
    // so mpris must come first. The handler is a plain pointer that the fixture does not delete.
    MprisMediaControls mpris{QStringLiteral("quenlo_test")};
    AudioSession session{mpris};
    BackgroundAudioHandler* handler = nullptr;
    std::unique_ptr<PlayerFacade> facade;
};

TEST_F(MprisTest, AppletsSeeThePlayerAndDriveIt) {
    EXPECT_EQ(mpris.serviceName(), kService);
    EXPECT_TRUE(busCall({"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus.ListNames"})
                    .contains(kService));
    EXPECT_TRUE(statusBecomes("Stopped"));

    int nexts = 0;
    AudioHandlerBinding binding;
    binding.skipToNext = [&] { ++nexts; };
    initBackgroundAudioHandler(*handler, *facade, binding);
    base::ValueMap item{{"id", "book###1"}, {"title", "Book Chapter 1"}, {"artist", "Reader"}};
    run(facade->open(initMedia(testMedia().flac, MediaExtras{{"audio_service", item}})));
    run(facade->play());
    ASSERT_TRUE(statusBecomes("Playing"));
    // The item follows once the player reports the chapter's duration.
    QString metadata;
    // The condition stores each reply in metadata, so that a failure prints the last one seen.
    EXPECT_TRUE(waitUntil(
        [&] { return (metadata = playerProperty("Metadata")).contains("\"Book Chapter 1\""); }, 5s))
        << metadata.toStdString();
    EXPECT_TRUE(metadata.contains("\"Reader\"")) << metadata.toStdString();
    EXPECT_TRUE(metadata.contains("mpris:length")) << metadata.toStdString();

    playerMethod("Pause");
    ASSERT_TRUE(waitUntil([&] { return !facade->state().playing; }, 5s)) << "Pause did not arrive";
    EXPECT_TRUE(statusBecomes("Paused"));
    // An MPRIS Seek is an offset in microseconds: 1500000 moves 1.5 s forward from the paused
    // position, so at least 1 s is reached wherever the pause fell.
    playerMethod("Seek", {"int64:1500000"});
    ASSERT_TRUE(waitUntil([&] { return facade->state().position >= std::chrono::seconds(1); }, 5s))
        << "Seek did not arrive";
    playerMethod("Play");
    ASSERT_TRUE(waitUntil([&] { return facade->state().playing; }, 5s)) << "Play did not arrive";
    // Next is answered by the callback in the binding, so the counter is what shows its arrival.
    playerMethod("Next");
    ASSERT_TRUE(waitUntil([&] { return nexts == 1; }, 5s)) << "Next did not arrive";

    publishIdleAudioState(*handler);
    EXPECT_TRUE(statusBecomes("Stopped"));
}

// Start-up's media services on Linux: the app's handler appears on the bus as "quenlo".
TEST(MprisStartupTest, StartUpShowsTheAppHandlerOnTheBus) {
    if (!std::getenv("QUENLO_EXPECT_SESSION_BUS"))
        GTEST_SKIP() << "runs on a bus of its own, under dbus-run-session";
    MediaServices media;
    run(media.initMediaServices(PlatformKind::Linux));
    ASSERT_NE(media.handler(), nullptr);
    const QString reply = busCall({"--dest=org.mpris.MediaPlayer2.quenlo",
                                   "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties.Get",
                                   "string:org.mpris.MediaPlayer2", "string:Identity"});
    EXPECT_TRUE(reply.contains("\"Quenlo\"")) << reply.toStdString();
}

}  // namespace
}  // namespace quenlo::player
