/*
 * Drives the audio pages from outside, as a desktop would: dbus-send calls go to the MPRIS service
 * that the fixture puts on the session bus, and the tests watch the page's state for the effect.
 * The fixture starts the handler on the audio session and passes it to each page through its
 * services. Every command is followed by a wait for its result before the next one is sent, so a
 * failure points at one command.
 */
#include "audio_test_support.h"

#include "platform/audio_session.h"
#include "platform/mpris_media_controls.h"
#include "player/background_audio_handler.h"

#include <QProcess>

#include <cstdlib>

namespace quenlo::pages::audio::test {
namespace {

// The last part has to match the name given to the fixture's MprisMediaControls, or the calls find
// no service.
const QString kService = QStringLiteral("org.mpris.MediaPlayer2.quenlo_audio_test");

// One dbus-send call as a desktop media applet makes it, with the event loop running meanwhile.
void busCall(const QStringList& args) {
    QProcess client;
    client.start(QStringLiteral("dbus-send"),
                 QStringList{"--session", "--print-reply", "--reply-timeout=4000",
                             "--dest=" + kService, "/org/mpris/MediaPlayer2"} +
                     args);
    // The service being called lives in this process and needs the event loop to answer, so a
    // blocking wait would stall the reply. The 6 s limit is longer than dbus-send's own 4 s, which
    // lets its error text show up in the failure.
    const bool done = waitUntil([&] { return client.state() == QProcess::NotRunning; }, 6s);
    EXPECT_TRUE(done && client.exitCode() == 0)
        << args.join(' ').toStdString() << ": " << client.readAllStandardError().toStdString();
}

void playerMethod(const QString& method) {
    busCall({"org.mpris.MediaPlayer2.Player." + method});
}

// The variant is in dbus-send's notation, type before value, as in "variant:boolean:true".
void setPlayerProperty(const QString& name, const QString& variant) {
    busCall({"org.freedesktop.DBus.Properties.Set", "string:org.mpris.MediaPlayer2.Player",
             "string:" + name, variant});
}

// The audio pages bound to the media controls, driven over MPRIS on a bus of their own.
class AudioMprisTest : public AudioSessionFixture {
protected:
    void SetUp() override {
        // Skipping returns before the base set-up, so no handler is started and the test body does
        // not run.
        if (!std::getenv("QUENLO_EXPECT_SESSION_BUS"))
            GTEST_SKIP() << "runs on a bus of its own, under dbus-run-session";
        AudioSessionFixture::SetUp();
        handler = quenlo::player::test::runFor(quenlo::player::startBackgroundAudio(session));
    }

    AudioPageServices boundServices() {
        AudioPageServices s = services();
        // Reads the handler when called, through the fixture, which outlives the page sessions
        // local to each test.
        s.audioHandler = [this] { return handler; };
        return s;
    }

    // Declared before the session, which is constructed from it and so is also destroyed first.
    platform::MprisMediaControls mpris{QStringLiteral("quenlo_audio_test")};
    platform::AudioSession session{mpris};
    quenlo::player::BackgroundAudioHandler* handler = nullptr;
};

TEST_F(AudioMprisTest, MediaKeysMoveThroughTheChaptersAndPause) {
    // All three chapters use the same media, so only playingIndex() tells them apart.
    fillBook(0, {testMedia().flac, testMedia().flac, testMedia().flac});
    AudioBookSession book(queue, boundServices());
    book.start();
    ASSERT_TRUE(waitUntil([&] { return book.playing.value() && book.playingIndex() == 0; }));
    EXPECT_TRUE(handler->isBound());
    playerMethod("Next");
    ASSERT_TRUE(waitUntil([&] { return book.playingIndex() == 1; })) << "Next did not arrive";
    playerMethod("Previous");
    ASSERT_TRUE(waitUntil([&] { return book.playingIndex() == 0; })) << "Previous did not arrive";
    playerMethod("Pause");
    ASSERT_TRUE(waitUntil([&] { return !book.playing.value(); })) << "Pause did not arrive";
    run(book.close());
    EXPECT_FALSE(handler->isBound()) << "a closed page leaves the controls idle";
}

TEST_F(AudioMprisTest, ShuffleAndLoopFromTheDesktopReachTheMusicPage) {
    MusicPlayback playback;
    for (int i = 0; i < 3; ++i)
        playback.items.push_back(
            {QStringLiteral("m%1").arg(i), testMedia().flac, {}, {}, {}, {}, {}});
    MusicSession music(playback, nullptr, boundServices());
    music.start();
    ASSERT_TRUE(waitUntil([&] { return music.playing.value(); }));
    setPlayerProperty("Shuffle", "variant:boolean:true");
    ASSERT_TRUE(waitUntil([&] { return music.shuffleMode.value() == MusicShuffleMode::All; }))
        << "Shuffle did not arrive";
    // MPRIS calls repeating one item "Track"; the page shows it as MusicRepeatMode::One.
    setPlayerProperty("LoopStatus", "variant:string:Track");
    ASSERT_TRUE(waitUntil([&] { return music.repeatMode.value() == MusicRepeatMode::One; }))
        << "LoopStatus did not arrive";
    run(music.close());
}

}  // namespace
}  // namespace quenlo::pages::audio::test
