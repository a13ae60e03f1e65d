#include "audio_test_support.h"

#include "pages/audio/audio_book_page.h"
#include "pages/audio/audio_pages.h"
#include "pages/audio/music_page.h"
#include "toolkit/icon_table.h"

#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>

namespace quenlo::pages::audio::test {
namespace {

QString glyphOf(toolkit::IconRole role) {
    return toolkit::glyphText(toolkit::iconFor(role));
}

class AudioPagesTest : public AudioSessionFixture {
protected:
    // A book of `count` chapters, all of the 3 s FLAC.
    void fillLongBook(int count, int index) {
        fillBook(index, std::vector<QString>(std::size_t(count), testMedia().flac));
    }
    // The audio pages over the fixture's queue, with a player of null outputs.
    std::unique_ptr<AudioPages> makePages() {
        AudioPagesSetup setup;
        setup.services = services();
        setup.queue = &queue;
        setup.makeSharedPlayer = [] { return nullOutputPlayer(); };
        return std::make_unique<AudioPages>(std::move(setup));
    }
    // The shown window with its overlay and a navigator at "/".
    toolkit::Navigator* showNavigator() {
        window.resize(480, 720);
        overlay = std::make_unique<toolkit::OverlayHost>(&window);
        auto* navigator = new toolkit::Navigator(
            [](const toolkit::RouteSettings&) -> QWidget* { return new QLabel("home"); }, &window);
        navigator->resize(window.size());
        window.show();
        navigator->pushNamed("/");
        return navigator;
    }
    QWidget window;
    std::unique_ptr<toolkit::OverlayHost> overlay;
};

TEST_F(AudioPagesTest, ChapterListKeepsTheCurrentRowInTheMiddle) {
    fillLongBook(20, 10);
    AudioBookPage page(queue, services());
    page.resize(400, 560);
    page.show();
    QListWidget* list = page.view().list();
    ASSERT_EQ(list->count(), 20);
    EXPECT_EQ(list->item(10)->text(), " c10") << "the current row: marker, blank, title";
    EXPECT_FALSE(list->item(10)->icon().isNull());
    EXPECT_EQ(list->item(9)->text(), "c9");
    const double centred = page.view().rowOffset(10);
    ASSERT_GT(centred, 0);
    ASSERT_TRUE(waitUntil([&] { return list->verticalScrollBar()->value() == int(centred); }))
        << list->verticalScrollBar()->value() << " instead of " << centred;
    ASSERT_TRUE(waitUntil([&] { return page.session().playingIndex() == 10; }));

    QTest::mouseClick(page.view().nextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return queue.index == 11 && list->item(11)->text() == " c11"; }));
    const int next = int(page.view().rowOffset(11));
    EXPECT_EQ(next, int(centred) + 63);
    ASSERT_TRUE(waitUntil([&] { return list->verticalScrollBar()->value() == next; }))
        << "the list did not follow to the next chapter";
    EXPECT_TRUE(page.view().previousButton()->isEnabled());

    // The last chapter stands at the end of the list, not beyond.
    list->item(19)->setSelected(true);
    emit list->itemClicked(list->item(19));
    ASSERT_TRUE(waitUntil([&] {
        return list->verticalScrollBar()->value() == list->verticalScrollBar()->maximum();
    }));
    EXPECT_EQ(page.view().rowOffset(19), 20 * 63 - list->viewport()->height());
    ASSERT_TRUE(waitUntil([&] { return !page.view().nextButton()->isEnabled(); }));
}

TEST_F(AudioPagesTest, SpeedSliderAndPlayControlsFollowThePlayer) {
    fillBook(0, {testMedia().flac});
    AudioBookPage page(queue, services());
    page.resize(400, 560);
    page.show();
    AudioPlayerView& view = page.view();
    EXPECT_EQ(view.speedButton()->text(), "x1.00");
    ASSERT_TRUE(waitUntil([&] { return view.slider()->isEnabled(); })) << "no duration came";
    EXPECT_EQ(view.slider()->maximum(), 3);
    EXPECT_EQ(view.totalLabel()->text(), "0:00:03");
    ASSERT_TRUE(waitUntil(
        [&] { return view.playButton()->text() == glyphOf(toolkit::IconRole::PlayerPause); }));

    QTest::mouseClick(view.speedButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view.speedButton()->text() == "x1.25"; }));
    EXPECT_DOUBLE_EQ(page.session().player()->state().rate, 1.25);
    emit view.speedButton()->customContextMenuRequested({});
    ASSERT_TRUE(waitUntil([&] { return view.speedButton()->text() == "x1.00"; }));

    EXPECT_TRUE(view.isCoverTurning());
    QTest::mouseClick(view.playButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view.isCoverTurning(); })) << "the cover kept turning";
    ASSERT_TRUE(waitUntil(
        [&] { return view.playButton()->text() == glyphOf(toolkit::IconRole::PlayerPlay); }));
    view.slider()->triggerAction(QAbstractSlider::SliderToMaximum);
    ASSERT_TRUE(waitUntil([&] { return page.session().player()->state().position >= 2s; }))
        << "the slider did not seek";
    EXPECT_TRUE(waitUntil([&] { return view.elapsedLabel()->text() == "0:00:03"; }))
        << view.elapsedLabel()->text().toStdString();
}

// Before a video plays the floating view goes, the playback is set back to no book and the
// sound stops.
TEST_F(AudioPagesTest, ClosingTheAudioOverlaysBeforeAVideo) {
    fillBook(0, {testMedia().flac, testMedia().flac});
    std::unique_ptr<AudioPages> made = makePages();
    AudioPages& pages = *made;
    toolkit::Navigator* navigator = showNavigator();
    ASSERT_TRUE(pages.audioBookOpener()(navigator->currentRoute()->content()));
    navigator->pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(waitUntil([&] { return pages.floatingView().isShown(); }));
    auto player = pages.sharedPlayer().current();
    ASSERT_TRUE(player);
    QTest::mouseClick(pages.floatingView().playButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return player->state().playing; })) << "the view did not play";

    pages.closeAudioOverlays();
    EXPECT_FALSE(pages.floatingView().isShown());
    EXPECT_FALSE(queue.active);
    EXPECT_TRUE(queue.chapters.empty());
    EXPECT_EQ(queue.index, -1);
    EXPECT_TRUE(waitUntil([&] { return !player->state().playing; })) << "the sound went on";
}

TEST_F(AudioPagesTest, FloatingViewCarriesTheBookAndReopensItsPage) {
    fillBook(1, {testMedia().flac, testMedia().halves, testMedia().flac});
    std::unique_ptr<AudioPages> made = makePages();
    AudioPages& pages = *made;
    toolkit::Navigator* navigator = showNavigator();
    ASSERT_TRUE(pages.audioBookOpener()(navigator->currentRoute()->content()));
    EXPECT_EQ(navigator->currentName(), kAudioBookRoute);
    ASSERT_TRUE(waitUntil([&] {
        auto player = pages.sharedPlayer().current();
        return player && player->state().playing;
    })) << "the chapter did not play";
    EXPECT_FALSE(pages.floatingView().isShown());

    navigator->pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the page goes
    ASSERT_TRUE(waitUntil([&] { return pages.floatingView().isShown(); }))
        << "no floating view after the page closed";
    EXPECT_EQ(pages.floatingView().chapterLabel()->text(), "c1");
    auto player = pages.sharedPlayer().current();
    ASSERT_TRUE(waitUntil([&] { return !player->state().playing; })) << "the player kept playing";
    QTest::mouseClick(pages.floatingView().playButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return player->state().playing; })) << "the view did not play";
    EXPECT_TRUE(waitUntil([&] {
        return pages.floatingView().playButton()->text() == glyphOf(toolkit::IconRole::PlayerPause);
    })) << "the view does not show the playing state";

    app::FloatButton* button = pages.floatingView().button();
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, button->height() / 2));
    ASSERT_TRUE(waitUntil([&] { return navigator->currentName() == kAudioBookRoute; }))
        << "the tap did not open the page";
    EXPECT_FALSE(pages.floatingView().isShown());
    auto* page = qobject_cast<AudioBookPage*>(navigator->currentRoute()->content());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->session().playingIndex(), 1) << "the page took the loaded chapter over";
    EXPECT_EQ(page->session().player(), player);
    EXPECT_EQ(playCalls, 1);
    navigator->pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the page goes
    ASSERT_TRUE(waitUntil([&] { return pages.floatingView().isShown(); }));

    // The app is ending: a page that goes with its window floats nothing.
    pages.stopFloating();
    EXPECT_FALSE(pages.floatingView().isShown());
    ASSERT_TRUE(pages.openAudioBookPage(navigator->currentRoute()->content()));
    navigator->pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle(200ms);
    EXPECT_FALSE(pages.floatingView().isShown());
}

TEST_F(AudioPagesTest, MusicPageTogglesShuffleAndRepeat) {
    MusicPlayback playback;
    for (int i = 0; i < 3; ++i)
        playback.items.push_back(
            {QStringLiteral("m%1").arg(i), mp3Chapters()[i], {}, {}, {}, {}, {}});
    MusicPage page(playback, nullptr, services());
    page.resize(400, 560);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return page.view().titleLabel()->text() == "m0"; }));
    EXPECT_EQ(page.shuffleButton()->text(), glyphOf(toolkit::IconRole::AudioShuffleNone));
    EXPECT_FALSE(page.view().previousButton()->isEnabled());
    QTest::mouseClick(page.shuffleButton(), Qt::LeftButton);
    EXPECT_EQ(playback.shuffle, MusicShuffleMode::All);
    EXPECT_EQ(page.shuffleButton()->text(), glyphOf(toolkit::IconRole::AudioShuffleAll));
    EXPECT_TRUE(page.view().previousButton()->isEnabled());
    QTest::mouseClick(page.repeatButton(), Qt::LeftButton);
    EXPECT_EQ(playback.repeat, MusicRepeatMode::One);
    EXPECT_EQ(page.repeatButton()->text(), glyphOf(toolkit::IconRole::AudioRepeatOne));
    QTest::mouseClick(page.repeatButton(), Qt::LeftButton);
    EXPECT_EQ(playback.repeat, MusicRepeatMode::None);
}

TEST_F(AudioPagesTest, SiteAlbumOpensOnTheMusicPage) {
    AudioPagesSetup setup;
    setup.services = services();
    setup.services.call = [this](runtime::SitePtr, QString function,
                                 ValueList args) -> QCoro::Task<std::optional<Value>> {
        if (function == QStringLiteral("play")) {
            ++playCalls;
            co_return Value(ValueMap{{"url", addresses.at(args.at(1).toText())}});
        }
        co_return Value(ValueMap{
            {"list", ValueList{ValueMap{{"volumes", "专辑曲目"}, {"urls", "晨光$t1#露水$t2"}}}}});
    };
    addresses = {{"t1", served(testMedia().flac)}, {"t2", served(testMedia().shortOgg)}};
    setup.queue = &queue;
    setup.makeSharedPlayer = [] { return nullOutputPlayer(); };
    AudioPages pages(std::move(setup));
    QWidget window;
    window.resize(420, 640);
    auto* navigator = new toolkit::Navigator(
        [&](const toolkit::RouteSettings&) -> QWidget* { return new QLabel("home"); }, &window);
    navigator->resize(window.size());
    window.show();
    navigator->pushNamed("/");
    ASSERT_TRUE(quenlo::player::test::runFor(
        pages.openSiteAlbum(navigator->currentRoute()->content(), site, "m1")));
    ASSERT_EQ(navigator->currentName(), kMusicRoute);
    auto* page = qobject_cast<MusicPage*>(navigator->currentRoute()->content());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->view().list()->count(), 2);
    ASSERT_TRUE(waitUntil([&] {
        return pages.sharedPlayer().current() && pages.sharedPlayer().current()->state().playing;
    })) << "the first piece did not play";
    // The sub-second piece follows the first on its natural end.
    ASSERT_TRUE(waitUntil([&] { return pages.music().index == 1 && playCalls == 2; }, 10s));
    EXPECT_EQ(page->view().titleLabel()->text(), "露水");
    navigator->pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace quenlo::pages::audio::test
