#include "audio_test_support.h"

#include "app/settings_keys.h"
#include "app/settings_store.h"

namespace quenlo::pages::audio::test {
namespace {

class MusicSessionTest : public AudioSessionFixture {
protected:
    void fillMusic(int index) {
        playback.items.clear();
        for (int i = 0; i < 3; ++i)
            playback.items.push_back(
                {QStringLiteral("m%1").arg(i), mp3Chapters()[i], {}, nullptr, {}, {}, {}});
        playback.index = index;
    }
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
    session.toggleShuffle();
    EXPECT_EQ(stored(app::SettingKey::MusicShuffleMode), 1);
    EXPECT_TRUE(session.hasPrevious.value());
    EXPECT_TRUE(session.hasNext.value());
    for (int i = 0; i < 3; ++i) {
        run(session.skipToNext());
        EXPECT_GE(playback.index, 0);
        EXPECT_LT(playback.index, 3);
        EXPECT_EQ(session.currentIndex.value(), playback.index);
    }
    run(session.close());
}

}  // namespace
}  // namespace quenlo::pages::audio::test
