// The audio-book session over a real site script: the chapters' play data comes from a script
// on a real script host, and the chapters play in the real player.

#include "audio_test_support.h"

#include "../../reader/data/reader_data_support.h"

#include "base/json.h"

namespace quenlo::pages::audio::test {
namespace {

class AudioSiteScriptTest : public AudioSessionFixture {};

TEST_F(AudioSiteScriptTest, ChaptersResolveThroughTheSiteScriptAndPlayOneAfterAnother) {
    // The script answers "u<i>" with the test's files, and nothing for any other id.
    const QString files = base::toJsonText(
        Value(ValueMap{{"u0", served(mp3Chapters()[0])}, {"u1", served(mp3Chapters()[1])}}));
    reader::test::ScriptedSite scripted(
        QStringLiteral("//bc\nconst files = ") + files +
            QStringLiteral(";\nexport function init(args) {}\n"
                           "export function play(flag, id, flags) {\n"
                           "  return {url: files[id] || '', header: {'X-Flag': flag}};\n"
                           "}\n"),
        QStringLiteral("demo_novel"));
    site = scripted.site;
    fillBook(0, {mp3Chapters()[0], mp3Chapters()[1], testMedia().flac});
    AudioPageServices s = services();
    s.call = scripted.scripts.siteCall();
    AudioBookSession session(queue, s);
    session.start();
    ASSERT_TRUE(waitUntil([&] { return session.playingIndex() == 1; }, 15s))
        << "the first chapter did not lead to the second";
    const auto& list = session.player()->state().playlist;
    ASSERT_EQ(list.medias.size(), 1u);
    EXPECT_TRUE(list.medias[0].uri().endsWith("chapter_1.mp3"));
    ASSERT_TRUE(list.medias[0].httpHeaders());
    EXPECT_EQ(list.medias[0].httpHeaders()->at("X-Flag").textOr(""), "g");
    // The script has nothing for the third chapter: it stays unopened after the second ends.
    ASSERT_TRUE(waitUntil([&] { return queue.index == 2; }, 10s));
    settle(500ms);
    EXPECT_EQ(session.playingIndex(), -1);
    EXPECT_TRUE(openedFile(*session.player()).endsWith("chapter_1.mp3"));
    run(session.close());
}

}  // namespace
}  // namespace quenlo::pages::audio::test
