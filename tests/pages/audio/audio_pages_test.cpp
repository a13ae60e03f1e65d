#include "audio_test_support.h"

#include "pages/audio/audio_book_page.h"
#include "pages/audio/audio_pages.h"
#include "pages/audio/audio_sheet.h"
#include "pages/audio/music_page.h"
#include "pages/browse/cached_picture_loader.h"
#include "player/state_sink.h"
#include "runtime/image_cache.h"
#include "runtime/image_loader.h"
#include "toolkit/icon_table.h"

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <iterator>
#include <vector>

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
    // A music list of pieces "m0".. playing the files, at its first piece.
    template <class Files>
    static MusicPlayback musicList(const Files& files) {
        MusicPlayback playback;
        for (const QString& file : files)
            playback.items.push_back(
                {QStringLiteral("m%1").arg(playback.items.size()), file, {}, {}, {}, {}, {}});
        return playback;
    }
    // Taps the face of a mini player; the sheet it opened, or null.
    static AudioSheet* tapFace(FloatingAudioView& mini) {
        app::FloatButton* button = mini.button();
        if (!button) return nullptr;
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, button->height() / 2));
        return mini.sheet();
    }
    // The player view of a sheet's panel, where the mini player's controls are.
    static AudioPlayerView* sheetView(AudioSheet* sheet) {
        return sheet ? sheet->panel()->findChild<AudioPlayerView*>() : nullptr;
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

// The last chapter played to its end shows the end: the slider full and the elapsed time the
// total, though the engine's last position report falls short of the duration.
TEST_F(AudioPagesTest, LastChapterEndsWithTheSliderAtItsEnd) {
    fillBook(0, {testMedia().flac});
    AudioBookPage page(queue, services());
    page.resize(400, 560);
    page.show();
    AudioPlayerView& view = page.view();
    ASSERT_TRUE(waitUntil([&] { return view.slider()->isEnabled(); })) << "no duration came";
    ASSERT_TRUE(waitUntil([&] { return page.session().player()->state().completed; }))
        << "the chapter did not end";
    EXPECT_TRUE(waitUntil([&] { return view.slider()->value() == view.slider()->maximum(); }))
        << view.slider()->value() << " of " << view.slider()->maximum();
    EXPECT_EQ(view.elapsedLabel()->text(), view.totalLabel()->text());
    EXPECT_EQ(view.totalLabel()->text(), "0:00:03");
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
    AudioPlayerView* controls = sheetView(tapFace(pages.floatingView()));
    ASSERT_NE(controls, nullptr) << "the tap opened no sheet";
    ASSERT_TRUE(waitUntil([&] { return controls->slider()->isEnabled(); })) << "no duration came";
    QTest::mouseClick(controls->playButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return player->state().playing; })) << "the sheet did not play";

    pages.closeAudioOverlays();
    EXPECT_FALSE(pages.floatingView().isShown());
    EXPECT_FALSE(pages.floatingView().sheet()) << "the sheet stayed";
    EXPECT_FALSE(queue.active);
    EXPECT_TRUE(queue.chapters.empty());
    EXPECT_EQ(queue.index, -1);
    EXPECT_TRUE(waitUntil([&] { return !player->state().playing; })) << "the sound went on";
}

// A tap on the mini player slides it off the edge and opens the book's panel as a sheet over
// the page, which takes the loaded chapter over; a tap while the sheet is open does nothing; the
// sheet's close brings the button back, and the chapter it chose plays on.
TEST_F(AudioPagesTest, MiniPlayerOpensTheChapterSheetOnceAndComesBackWhenItCloses) {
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
    FloatingAudioView& mini = pages.floatingView();
    ASSERT_TRUE(waitUntil([&] { return mini.isShown(); })) << "no mini player after the page";
    auto player = pages.sharedPlayer().current();
    ASSERT_TRUE(waitUntil([&] { return !player->state().playing; })) << "the player kept playing";

    std::vector<app::OperateEvent> requests;
    QObject::connect(&mini.requests(), &app::OperateEventStream::sent,
                     [&](app::OperateEvent e) { requests.push_back(e); });
    app::FloatButton* button = mini.button();
    const QPoint face(10, button->height() / 2);
    const std::size_t routes = navigator->routes().size();
    QTest::mouseClick(button, Qt::LeftButton, {}, face);
    EXPECT_EQ(requests, std::vector{app::OperateEvent::OperateHide});
    ASSERT_EQ(navigator->routes().size(), routes + 1);
    auto* sheet = qobject_cast<AudioSheet*>(navigator->currentRoute()->content());
    ASSERT_NE(sheet, nullptr) << "the tap opened no sheet";
    EXPECT_EQ(navigator->currentRoute()->kind(), toolkit::Route::Kind::Dialog);
    EXPECT_TRUE(mini.isShown()) << "the mini player stays while its sheet is open";
    auto* panel = qobject_cast<AudioBookPage*>(sheet->panel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->session().playingIndex(), 1) << "the sheet took the loaded chapter over";
    EXPECT_EQ(panel->view().list()->count(), 3);
    EXPECT_EQ(panel->view().list()->item(1)->text(), " c1") << "the sheet names the chapter";
    EXPECT_EQ(playCalls, 1);
    // The play control is the sheet's.
    ASSERT_TRUE(waitUntil([&] { return panel->view().slider()->isEnabled(); }))
        << "no duration came";
    QTest::mouseClick(panel->view().playButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return player->state().playing; })) << "the sheet did not play";
    EXPECT_TRUE(waitUntil([&] {
        return panel->view().playButton()->text() == glyphOf(toolkit::IconRole::PlayerPause);
    })) << "the sheet does not show the playing state";
    ASSERT_TRUE(waitUntil([&] { return button->state() == app::FloatButtonState::Hide; }))
        << "the button did not slide off the edge";
    EXPECT_LT(sheet->panel()->height(), sheet->height()) << "the panel is a part of the window";
    EXPECT_EQ(sheet->panel()->mapTo(sheet, QPoint(0, sheet->panel()->height())).y(),
              sheet->height())
        << "the panel lies at the bottom";

    // The strip left visible still takes taps: they do nothing while the sheet is open.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() - 2, face.y()));
    settle(100ms);
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(navigator->routes().size(), routes + 1) << "a second sheet opened";

    QTest::mouseClick(panel->view().nextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return panel->session().playingIndex() == 2; }))
        << "the sheet's controls do not play";
    // A tap beside the panel closes the sheet.
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(requests,
              (std::vector{app::OperateEvent::OperateHide, app::OperateEvent::OperateShow}));
    EXPECT_FALSE(mini.isSheetOpen());
    EXPECT_EQ(navigator->routes().size(), routes);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the sheet goes
    ASSERT_TRUE(waitUntil([&] { return button->state() == app::FloatButtonState::Show; }))
        << "the button did not come back";
    settle(300ms);
    EXPECT_TRUE(player->state().playing) << "the chapter chosen in the sheet stopped with it";

    // The next tap opens the sheet again, at the chapter the last one chose.
    QTest::mouseClick(button, Qt::LeftButton, {}, face);
    auto* again = qobject_cast<AudioSheet*>(navigator->currentRoute()->content());
    ASSERT_TRUE(again);
    EXPECT_EQ(requests.size(), 3u);
    ASSERT_NE(sheetView(again), nullptr);
    EXPECT_EQ(sheetView(again)->list()->item(2)->text(), " c2");

    // The app is ending: the mini player and its sheet go, and a page that goes with its window
    // floats nothing.
    pages.stopFloating();
    EXPECT_FALSE(pages.floatingView().isShown());
    EXPECT_EQ(navigator->routes().size(), routes);
    ASSERT_TRUE(pages.openAudioBookPage(navigator->currentRoute()->content()));
    navigator->pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle(200ms);
    EXPECT_FALSE(pages.floatingView().isShown());
}

// Music goes on in its own mini player when its page closes; it and the audio-book one take
// turns over the shared player, and both go before a video.
TEST_F(AudioPagesTest, MusicMiniPlayerFloatsAndGoesWithTheAudioOverlays) {
    std::unique_ptr<AudioPages> made = makePages();
    AudioPages& pages = *made;
    toolkit::Navigator* navigator = showNavigator();
    QWidget* home = navigator->currentRoute()->content();
    auto pieces = [] { return musicList(std::vector{testMedia().flac, testMedia().flac}).items; };
    auto popPage = [&] {
        navigator->pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    FloatingAudioView& music = pages.floatingMusicView();
    pages.openMusicList(home, pieces(), 1);
    ASSERT_EQ(navigator->currentName(), kMusicRoute);
    ASSERT_TRUE(waitUntil([&] {
        auto player = pages.sharedPlayer().current();
        return player && player->state().playing;
    })) << "the piece did not play";
    EXPECT_FALSE(music.isShown());
    popPage();
    ASSERT_TRUE(waitUntil([&] { return music.isShown(); })) << "no music mini player";
    EXPECT_EQ(music.button()->parentWidget(), &window) << "it floats in the window's overlay";
    // It starts at the right edge, 3 px in, at the top of its band below the top bar: clear of
    // the covers and titles that pages put at their left.
    EXPECT_EQ(music.button()->geometry(), QRect(window.width() - 50 - 3, 56 + 3, 50, 50));

    QTest::mouseClick(music.button(), Qt::LeftButton, {}, QPoint(10, music.button()->height() / 2));
    auto* sheet = qobject_cast<AudioSheet*>(navigator->currentRoute()->content());
    ASSERT_NE(sheet, nullptr) << "the tap opened no music sheet";
    auto* panel = qobject_cast<MusicPage*>(sheet->panel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->view().list()->count(), 2);
    EXPECT_EQ(panel->session().currentIndex.value(), 1);
    EXPECT_EQ(panel->view().list()->item(1)->text(), " m1") << "the sheet names the piece";
    EXPECT_TRUE(music.isSheetOpen());
    navigator->maybePop();  // the back key
    EXPECT_FALSE(music.isSheetOpen());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A chapter of an audio book chosen: the music mini player goes.
    fillBook(0, {testMedia().flac});
    ASSERT_TRUE(pages.audioBookOpener()(home));
    EXPECT_FALSE(music.isShown());
    popPage();
    ASSERT_TRUE(waitUntil([&] { return pages.floatingView().isShown(); }));
    // Music again: the audio book's playback and mini player go.
    pages.openMusicList(home, pieces(), 0);
    EXPECT_FALSE(pages.floatingView().isShown());
    EXPECT_FALSE(queue.active);
    popPage();
    ASSERT_TRUE(waitUntil([&] { return music.isShown(); }));
    auto player = pages.sharedPlayer().current();
    AudioPlayerView* controls = sheetView(tapFace(music));
    ASSERT_NE(controls, nullptr) << "the tap opened no music sheet";
    ASSERT_TRUE(waitUntil([&] { return controls->slider()->isEnabled(); })) << "no duration came";
    QTest::mouseClick(controls->playButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return player->state().playing; })) << "the sheet did not play";

    pages.closeAudioOverlays();
    EXPECT_FALSE(music.isShown());
    EXPECT_FALSE(pages.floatingView().isShown());
    EXPECT_TRUE(waitUntil([&] { return !player->state().playing; })) << "the music went on";
}

// A mini player's face is a round 50 x 50 button: the current item's picture through the app's
// picture loader, the player's mark in a filled circle without one. The music face follows the
// piece; the audio-book face keeps the book's cover from chapter to chapter.
TEST_F(AudioPagesTest, MiniPlayerFaceIsARoundPictureOfTheCurrentItem) {
    auto pictureFile = [&](const char* name, QColor colour) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(image.save(path, "PNG"));
        return served(path);
    };
    const QString red = pictureFile("red.png", Qt::red);
    const QString blue = pictureFile("blue.png", Qt::blue);
    std::unique_ptr<runtime::ImageCaches> caches = runtime::setupImageCaches({});
    runtime::ImageLoader images{*caches, dir.filePath(QStringLiteral("pictures"))};
    browse::CachedPictureLoader loader{images, *caches, [] { return std::optional<int>(); }};
    AudioPagesSetup setup;
    setup.services = services();
    setup.queue = &queue;
    setup.makeSharedPlayer = [] { return nullOutputPlayer(); };
    setup.pictures = &loader;
    AudioPages pages(std::move(setup));
    toolkit::Navigator* navigator = showNavigator();
    QWidget* home = navigator->currentRoute()->content();
    auto popPage = [&] {
        navigator->pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // What the face paints, on a transparent ground.
    auto painted = [](AudioFace& face) {
        QImage image(face.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        face.render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    };
    auto shows = [&](FloatingAudioView& mini, QColor colour) {
        return mini.face() && mini.face()->hasPicture() &&
               painted(*mini.face()).pixelColor(25, 25) == colour;
    };

    MusicPlayback list =
        musicList(std::vector{testMedia().flac, testMedia().flac, testMedia().flac});
    list.items[0].picture = red;
    list.items[1].picture = blue;
    pages.openMusicList(home, list.items, 0);
    popPage();
    FloatingAudioView& music = pages.floatingMusicView();
    ASSERT_TRUE(waitUntil([&] { return music.isShown(); })) << "no music mini player";
    EXPECT_EQ(music.button()->size(), QSize(50, 50));
    EXPECT_EQ(music.face()->size(), QSize(50, 50));
    ASSERT_TRUE(waitUntil([&] { return shows(music, Qt::red); })) << "the picture did not come";
    const QImage round = painted(*music.face());
    for (const QPoint corner : {QPoint(0, 0), QPoint(49, 0), QPoint(0, 49), QPoint(49, 49)})
        EXPECT_EQ(qAlpha(round.pixel(corner)), 0) << "the face is not round at " << corner.x();
    EXPECT_EQ(round.pixelColor(25, 2), QColor(Qt::red)) << "the picture fills the circle";

    // Another piece chosen in the sheet: its picture; a piece without one: the mark.
    AudioPlayerView* controls = sheetView(tapFace(music));
    ASSERT_NE(controls, nullptr) << "the tap opened no music sheet";
    ASSERT_TRUE(waitUntil([&] { return controls->nextButton()->isEnabled(); }));
    QTest::mouseClick(controls->nextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shows(music, Qt::blue); }))
        << "the face did not follow the piece";
    ASSERT_TRUE(waitUntil([&] { return controls->nextButton()->isEnabled(); }));
    QTest::mouseClick(controls->nextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !music.face()->hasPicture(); }))
        << "the last piece's picture stayed";
    navigator->maybePop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(music.face()->mark(), toolkit::IconRole::AudioFloatingMusic);
    const QImage mark = painted(*music.face());
    EXPECT_EQ(qAlpha(mark.pixel(0, 0)), 0);
    EXPECT_EQ(mark.pixelColor(25, 2), music.face()->palette().color(QPalette::AlternateBase))
        << "no filled circle under the mark";

    // The audio book's face is its cover, whatever the chapter.
    fillBook(0, {testMedia().flac, testMedia().flac});
    std::any_cast<runtime::BookItem>(&queue.book.item)->pic = red;
    ASSERT_TRUE(pages.audioBookOpener()(home));
    popPage();
    FloatingAudioView& book = pages.floatingView();
    ASSERT_TRUE(waitUntil([&] { return book.isShown(); }));
    EXPECT_EQ(book.button()->size(), QSize(50, 50));
    ASSERT_TRUE(waitUntil([&] { return shows(book, Qt::red); })) << "no cover on the face";
    controls = sheetView(tapFace(book));
    ASSERT_NE(controls, nullptr);
    ASSERT_TRUE(waitUntil([&] { return controls->nextButton()->isEnabled(); }));
    QTest::mouseClick(controls->nextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        return queue.index == 1 && pages.sharedPlayer().current() &&
               pages.sharedPlayer().current()->state().playing;
    }));
    EXPECT_TRUE(shows(book, Qt::red)) << "the cover changed with the chapter";
}

TEST_F(AudioPagesTest, MusicPageTogglesShuffleAndRepeat) {
    MusicPlayback playback = musicList(mp3Chapters());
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

// The music page's progress slider (the audio-book page's view): a click on its track seeks the
// paused piece to the clicked second, and the slider and the elapsed time stay at that second
// after the player has reported where it landed.
TEST_F(AudioPagesTest, MusicSliderClickSeeksThePausedPieceToTheClickedSecond) {
    MusicPlayback playback = musicList(std::vector<QString>{testMedia().flac});
    MusicPage page(playback, nullptr, services());
    page.resize(400, 560);
    page.show();
    AudioPlayerView& view = page.view();
    QSlider* slider = view.slider();
    ASSERT_TRUE(waitUntil([&] { return slider->isEnabled(); })) << "no duration came";
    ASSERT_EQ(slider->maximum(), 3);
    ASSERT_TRUE(waitUntil([&] { return page.session().playing.value(); }));
    run(page.session().player()->pause());
    ASSERT_TRUE(waitUntil([&] { return !page.session().playing.value(); }));
    ASSERT_LT(page.session().player()->state().position, 1s);

    std::vector<std::int64_t> reports;
    quenlo::player::Subscription watch = page.session().player()->streams().position.listen(
        [&](std::chrono::microseconds at) { reports.push_back(at.count() / 1000); });
    // Forward, then back: a late report of where the player stood must not show either.
    for (int second : {2, 1}) {
        SCOPED_TRACE(second);
        reports.clear();
        // The spot of the second on the track, as the style lays the handle out there.
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = slider->orientation();
        option.maximum = slider->maximum();
        option.sliderPosition = option.sliderValue = second;
        const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option,
                                                             QStyle::SC_SliderHandle, slider);
        QTest::mouseClick(slider, Qt::LeftButton, {}, handle.center());
        // The player reports the spot asked for, then where it landed.
        const std::int64_t spot = second * 1000;
        ASSERT_TRUE(waitUntil([&] {
            const auto asked = std::find(reports.begin(), reports.end(), spot);
            return asked != reports.end() && std::next(asked) != reports.end();
        })) << testing::PrintToString(reports);
        EXPECT_GT(reports.back(), spot - 1000);
        EXPECT_LE(reports.back(), spot);
        EXPECT_EQ(slider->value(), second);
        EXPECT_EQ(view.elapsedLabel()->text(), QStringLiteral("0:00:0%1").arg(second));
        EXPECT_FALSE(page.session().playing.value());
    }
    // Playing on, the slider follows the reports again past the sought second.
    run(page.session().playOrPause());
    EXPECT_TRUE(waitUntil([&] { return slider->value() == 2; }))
        << "the slider stayed at " << slider->value();
}

// The menu of pieces is filled from the list when it opens, one entry of 48 per piece; choosing
// one plays it, and every change of the index empties the menu.
TEST_F(AudioPagesTest, MusicMenuOffersTheListAndPlaysTheChosenPiece) {
    MusicPlayback playback = musicList(mp3Chapters());
    MusicPage page(playback, nullptr, services());
    page.resize(400, 560);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return page.session().player()->state().playing; }));
    auto names = [&] {
        QStringList shown;
        for (QAction* action : page.menu()->actions()) shown << action->text();
        return shown;
    };
    EXPECT_TRUE(page.session().menuItems().empty()) << "the menu is filled before it opens";
    EXPECT_TRUE(page.menu()->isEmpty());

    QTest::mouseClick(page.menuButton(), Qt::LeftButton);
    EXPECT_EQ(names(), (QStringList{"m0", "m1", "m2"}));
    ASSERT_TRUE(waitUntil([&] { return page.menu()->isVisible(); })) << "the menu did not open";
    EXPECT_EQ(page.menu()->actionGeometry(page.menu()->actions().at(1)).height(),
              MusicPage::kMenuItemHeight);
    page.menu()->actions().at(2)->trigger();
    EXPECT_TRUE(page.session().menuItems().empty()) << "the index changed: the menu empties";
    EXPECT_TRUE(page.menu()->isEmpty());
    EXPECT_FALSE(page.menu()->isVisible());
    ASSERT_TRUE(waitUntil([&] {
        return playback.index == 2 && openedFile(*page.session().player()) == mp3Chapters()[2] &&
               page.session().player()->state().playing;
    })) << "the chosen piece did not play";
    EXPECT_EQ(page.view().titleLabel()->text(), "m2");

    QTest::mouseClick(page.menuButton(), Qt::LeftButton);
    ASSERT_EQ(page.session().menuItems().size(), 3u);
    QTest::mouseClick(page.view().previousButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page.session().currentIndex.value() == 1; }));
    EXPECT_TRUE(page.session().menuItems().empty());
    EXPECT_TRUE(page.menu()->isEmpty());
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
