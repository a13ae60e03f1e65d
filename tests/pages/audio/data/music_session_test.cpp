/*
 * Runs a MusicSession against a real player with null outputs and checks what it does to the
 * playback, its notifiers and the stored settings. The session works on the test's own
 * MusicPlayback, so the tests read the index from there while the event loop runs inside waitUntil
 * or run. Each test fills the list, starts the session, acts on it and closes it before the
 * objects it uses go away. The last test lets pieces resolve through the fixture's site call and
 * watches which addresses reach the player.
 */
#include "audio_test_support.h"

#include "app/settings_keys.h"
#include "app/settings_store.h"

#include <QUrl>

namespace quenlo::pages::audio::test {
namespace {

class MusicSessionTest : public AudioSessionFixture {
protected:
    // The pieces carry a media path of their own and a null site, so there is no site to resolve
    // them through.
    void fillMusic(int index) {
        playback.items.clear();
        for (int i = 0; i < 3; ++i)
            playback.items.push_back(
                {QStringLiteral("m%1").arg(i), mp3Chapters()[i], {}, nullptr, {}, {}, {}});
        playback.index = index;
    }
    // A stored value that is no integer reads as -1, which keeps it apart from a real 0 such as
    // the one for repeat off.
    std::int64_t stored(app::SettingKey key) {
        return quenlo::player::test::runFor(settings.readSetting(key)).intOr(-1);
    }

    app::SettingsStore settings{database};
    MusicPlayback playback;
    platform::SeededRandomSource random{11};
};

TEST_F(MusicSessionTest, PiecesFollowOneAnotherAndTheIndexIsKept) {
    fillMusic(0);
    MusicSession session(playback, &settings, services(), &random);
    session.start();
    // Both conditions are needed: the index is already 2 while the last piece still plays, and
    // completed alone could belong to an earlier piece.
    ASSERT_TRUE(
        waitUntil([&] { return playback.index == 2 && session.player()->state().completed; }, 20s))
        << "did not reach the end of the list, at " << playback.index;
    EXPECT_EQ(session.currentIndex.value(), 2);
    EXPECT_EQ(session.currentName.value(), "m2");
    EXPECT_TRUE(session.hasPrevious.value());
    EXPECT_FALSE(session.hasNext.value());
    EXPECT_EQ(stored(app::SettingKey::MusicIdx), 2);
    run(session.close());
}

TEST_F(MusicSessionTest, RepeatOnePlaysThePieceAgain) {
    fillMusic(1);
    MusicSession session(playback, &settings, services(), &random);
    session.start();
    session.toggleRepeat();
    EXPECT_EQ(session.repeatMode.value(), MusicRepeatMode::One);
    // Each start begins at 0 again after the position had gone on.
    int starts = 0;
    // A restart shows as a drop of more than 300 below the last position: 900 to 50 counts, since
    // 350 < 900, while 900 to 700 does not. The margin keeps small backward corrections from
    // counting as starts.
    std::int64_t last = 0;
    QObject::connect(&session.position, &toolkit::ChangeNotifier::changed, [&] {
        if (session.position.value() + 300 < last) ++starts;
        last = session.position.value();
    });
    ASSERT_TRUE(waitUntil([&] { return starts >= 2; }, 10s)) << "the piece did not start again";
    EXPECT_EQ(playback.index, 1);
    session.toggleRepeat();
    EXPECT_EQ(session.repeatMode.value(), MusicRepeatMode::None);
    EXPECT_EQ(stored(app::SettingKey::MusicRepeatMode), 0);
    run(session.close());
}

TEST_F(MusicSessionTest, ShuffleKeepsBothNeighboursAndPicksInTheList) {
    fillMusic(0);
    MusicSession session(playback, &settings, services(), &random);
    session.start();
    EXPECT_FALSE(session.hasPrevious.value());
    // At index 0 there is no previous piece in list order; with shuffle on, the same index has a
    // neighbour both ways.
    session.toggleShuffle();
    EXPECT_EQ(stored(app::SettingKey::MusicShuffleMode), 1);
    EXPECT_TRUE(session.hasPrevious.value());
    EXPECT_TRUE(session.hasNext.value());
    for (int i = 0; i < 3; ++i) {
        run(session.skipToNext());
        // The pick is random, so only its range is checked, and that the notifier agrees with the
        // playback.
        EXPECT_GE(playback.index, 0);
        EXPECT_LT(playback.index, 3);
        EXPECT_EQ(session.currentIndex.value(), playback.index);
    }
    run(session.close());
}

// The players' texts, noting every address the session is about to hand to its player.
class RecordingTexts final : public quenlo::player::test::Texts {
public:
    // Returning the address unchanged lets playback go on as usual; the method is const, hence the
    // mutable list.
    QString resolveLoopbackScriptUrl(const QString& address) const override {
        resolved << address;
        return address;
    }
    mutable QStringList resolved;
};

// A site names network addresses only: a file of this machine or another protocol in a play
// reply opens nothing, and the piece open before stays the player's.
TEST_F(MusicSessionTest, AReplyNamingALocalFileOrAnotherProtocolOpensNothing) {
    const QString first = served(mp3Chapters()[0]);
    // m0 brings its own address and no site. m1 has an empty address and a site, so each choice of
    // it asks "play" for u1, whose answer the test swaps through the addresses map.
    playback.items = {
        {QStringLiteral("m0"), first, {}, nullptr, {}, {}, {}},
        {QStringLiteral("m1"), QString(), {}, site, QStringLiteral("f"), QStringLiteral("u1"), {}}};
    playback.index = 0;
    RecordingTexts recording;
    AudioPageServices withRecording = services();
    // The services hold a plain pointer, so recording is declared before the session and outlives
    // it.
    withRecording.playerServices = &recording;
    MusicSession session(playback, &settings, withRecording, &random);
    session.start();
    ASSERT_TRUE(waitUntil([&] { return openedFile(*session.player()) == first; }))
        << "the first piece did not open";
    // A bare path, a file URL and two other schemes. httpx begins with the letters of http, so a
    // mere prefix comparison would let it through.
    for (const QString& address :
         {mp3Chapters()[1], QUrl::fromLocalFile(mp3Chapters()[1]).toString(),
          QStringLiteral("ftp://127.0.0.1/a.mp3"), QStringLiteral("httpx://127.0.0.1/a.mp3")}) {
        SCOPED_TRACE(address.toStdString());
        addresses[QStringLiteral("u1")] = address;
        const int callsBefore = playCalls;
        // The choice resolves the piece through the site and opens what it may, then ends: an
        // address about to be opened has been handed over by then.
        run(session.chooseMusic(1));
        // Shows that the site's reply did arrive, so that nothing opening is due to the address
        // and not to a missing call.
        EXPECT_EQ(playCalls, callsBefore + 1) << "the site was not asked";
        EXPECT_FALSE(recording.resolved.contains(address)) << "it was handed to the player";
        EXPECT_EQ(openedFile(*session.player()), first);
    }
    // A network address in the same reply opens.
    addresses[QStringLiteral("u1")] = served(mp3Chapters()[1]);
    run(session.chooseMusic(1));
    EXPECT_TRUE(recording.resolved.contains(served(mp3Chapters()[1])));
    EXPECT_TRUE(waitUntil([&] {
        return openedFile(*session.player()) == served(mp3Chapters()[1]);
    })) << openedFile(*session.player()).toStdString();
    run(session.close());
}

}  // namespace
}  // namespace quenlo::pages::audio::test
