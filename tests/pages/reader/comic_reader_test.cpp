/*
 * Drives the comic reader page with posted channel events and synthetic pointer and key input,
 * then checks scroll position, picture states and the route on top of the navigator. A test opens
 * the page, which asks for its chapter over the channel, then plays the chapter source itself by
 * posting the loaded event, and spins the event loop until layout or pictures are ready. Window,
 * channel and page pointer are shared through the fixture, so the page must be opened before a
 * helper touches it. Two tests stand apart from the fixture: one reverses a sliding bar halfway,
 * the other closes a reader while its chapter load is held back.
 */
#include "pages/reader/comic_reader_page.h"

#include "reader_pages_support.h"

#include "app/text_forms.h"
#include "app/ui/zoom_view.h"
#include "pages/reader/comic_page_image.h"
#include "pages/reader/data/chapter_controller.h"
#include "pages/reader/slide_away_bar.h"
#include "toolkit/gesture_recognizer.h"

#include <QKeyEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>

namespace quenlo::pages::reader::test {
namespace {

class ComicReaderTest : public ::testing::Test {
protected:
    ComicReaderPage* open() {
        page = window.open<ComicReaderPage>("/book_comic_reader", ch.getter());
        return page;
    }
    // The chapter index comes from the digits after the first character of the name: "c3" gives
    // index 3. A name without a number there would silently give index 0, since toInt() returns 0
    // on failure.
    void answer(const QString& name, const QStringList& images, double position = 0.0) {
        ch.channel.post(AppEvent(AppEventName::BookComicLoaded,
                                 VodEpisode{"P", name.mid(1).toInt(), name, "u"}, images,
                                 position));
    }
    // The kind becomes the file name prefix, so pages(2, "q") ends in q0.jpg and q1.jpg. Chapters
    // built with different kinds share no address, which keeps their cache keys apart.
    QStringList pages(int n, const QString& kind = "p") {
        QStringList list;
        for (int i = 0; i < n; ++i)
            list << QStringLiteral("http://127.0.0.1/%1%2.jpg").arg(kind).arg(i);
        return list;
    }
    // The extent is positive once the content is taller than the view. A chapter that fits on one
    // screen would make this wait fail, so it suits chapters with enough pages.
    bool laidOut() {
        return spinUntil([&] { return page->maxExtent() > 0; });
    }
    // The test clock does not move between the two taps, so they fall within the double-tap time.
    void doubleTap(QPointF at) {
        for (int i = 0; i < 2; ++i) {
            page->gestures()->pointerDown(1, at, at);
            page->gestures()->pointerUp(1);
        }
    }
    void tap(QPointF at) {
        page->gestures()->pointerDown(1, at, at);
        page->gestures()->pointerUp(1);
        // A single tap can be told from a double tap only when the time for a second one has run
        // out, so the clock goes 10 ms past it before a frame is run.
        window.clock.advance(toolkit::GestureRecognizer::kDoubleTapMs + 10);
        window.frames.advanceFrame();
    }

    ReaderWindow window;
    RecordingChannel ch;
    // Null until open() has run; laidOut(), tap() and doubleTap() use it unchecked.
    ComicReaderPage* page = nullptr;
};

TEST_F(ComicReaderTest, AChapterShowsItsPagesFromTheTopWhateverThePosition) {
    open();
    EXPECT_EQ(ch.names(), QStringList{"book_read_replay"});
    answer("c3", pages(4), 1234.0);
    EXPECT_EQ(page->titleText(), "c3");
    ASSERT_EQ(page->pageViews().size(), 4u);
    ASSERT_TRUE(laidOut());
    EXPECT_EQ(page->pixels(), 0) << "a comic chapter opens at its top";
    // Each page as wide as the reader and as tall as its picture's ratio says, one below another.
    const auto& views = page->pageViews();
    // Being laid out is not enough for the height check: the picture's ratio is known once it has
    // loaded, hence this second wait.
    ASSERT_TRUE(spinUntil([&] { return views[0]->state() == ComicPageImage::State::Completed; }));
    EXPECT_EQ(views[0]->width(), page->scrollArea()->viewport()->width());
    // A reader 400 wide gives a page about 600 high; one pixel is allowed for rounding.
    EXPECT_NEAR(views[0]->height(), views[0]->width() * 1.5, 1.0);
    // QRect::bottom() is top + height - 1, so the + 1 names the first row below: a page at y 0 and
    // 600 high has bottom 599, and the next starts at 600.
    EXPECT_EQ(views[1]->y(), views[0]->geometry().bottom() + 1);
    EXPECT_EQ(views[0]->y(), ReaderFrame::kContentTop);

    answer("c4", {}, 300.0);
    EXPECT_TRUE(page->pageViews().empty());
    EXPECT_EQ(page->session().loadState(), ReaderLoadState::Shown) << "an empty chapter is shown";
}

TEST_F(ComicReaderTest, PageImagesLoadHoldTheirPlaceAndFailAgainOnlyIfAskedAgain) {
    open();
    answer("c1", {"http://127.0.0.1/slow.jpg", "http://127.0.0.1/bad.jpg"});
    // The second page has to fail while the first is still loading, so that both states can be
    // checked side by side.
    ASSERT_TRUE(
        spinUntil([&] { return page->pageViews()[1]->state() == ComicPageImage::State::Failed; }));
    ComicPageImage* slow = page->pageViews()[0];
    EXPECT_EQ(slow->state(), ComicPageImage::State::Loading);
    EXPECT_GE(slow->height(), page->height() / 2) << "a loading page keeps half a screen";
    ComicPageImage* bad = page->pageViews()[1];
    EXPECT_EQ(window.pictures.evicted.count(bad->cacheKey()), 1) << "the failure is not kept";
    EXPECT_EQ(bad->cacheKey(), app::textMd5Hex("http://127.0.0.1/bad.jpg"));

    // Let go and shown again: asked for again.
    page->evictComicPageImages({1});
    EXPECT_EQ(bad->state(), ComicPageImage::State::Idle);
    // Showing the chapter made the first request for this key; this call makes the second, hence
    // the count of 2 below.
    bad->load();
    EXPECT_EQ(window.pictures.asked.count(bad->cacheKey()), 2);
}

TEST_F(ComicReaderTest, PagesFarFromTheViewGiveTheirPicturesBack) {
    open();
    answer("c1", pages(12));
    ASSERT_TRUE(laidOut());
    ASSERT_TRUE(spinUntil(
        [&] { return page->pageViews()[0]->state() == ComicPageImage::State::Completed; }));
    EXPECT_EQ(page->pageViews()[11]->state(), ComicPageImage::State::Idle);
    page->jumpTo(page->maxExtent());
    // Checked without waiting: by the time jumpTo() returns, the last page must have its picture
    // and the first must have let go of its own.
    EXPECT_EQ(page->pageViews()[11]->state(), ComicPageImage::State::Completed);
    EXPECT_EQ(page->pageViews()[0]->state(), ComicPageImage::State::Idle);
    EXPECT_TRUE(window.pictures.evicted.contains(page->pageViews()[0]->cacheKey()));
}

TEST_F(ComicReaderTest, ATapOpensTheZoomablePageAndATapThereClosesIt) {
    open();
    answer("c1", pages(6, "wide"));
    ASSERT_TRUE(laidOut());
    ASSERT_TRUE(spinUntil(
        [&] { return page->pageViews()[1]->state() == ComicPageImage::State::Completed; }));
    // An offset other than 0 lets the last check tell a kept position from a reset to the top.
    page->jumpTo(40);
    // mapTo() takes the scroll offset into account, so this is the point 20 pixels inside the
    // second page as the viewport sees it after the jump.
    tap(page->pageViews()[1]->mapTo(page->scrollArea()->viewport(), QPoint(20, 20)));
    ASSERT_EQ(window.navigator->currentName(), "comicPageViewer");
    auto* viewer = qobject_cast<app::ZoomView*>(window.navigator->currentRoute()->content());
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(window.navigator->currentRoute()->barrierColor(), QColor(0, 0, 0, 191));
    // Calls the viewer's tap handler directly, so no clock or frame has to advance here.
    viewer->math().handlers().onTap();
    EXPECT_EQ(window.navigator->currentName(), "/book_comic_reader");
    EXPECT_EQ(page->pixels(), 40) << "the reader is where it was";
}

TEST_F(ComicReaderTest, DoubleTapShowsTheControlsAndArrowKeysMoveByScreenParts) {
    open();
    answer("c1", pages(8));
    ASSERT_TRUE(laidOut());
    page->jumpTo(100);
    EXPECT_FALSE(page->topBar()->isShown());
    doubleTap({200, 400});
    EXPECT_TRUE(page->topBar()->isShown());
    EXPECT_TRUE(page->session().sideButtonsVisible());
    EXPECT_EQ(window.navigator->currentName(), "/book_comic_reader") << "no viewer";

    const double h = page->viewportHeight();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(page, &down);
    // A plain key press scrolls with an animation, so the position is read after it has ended.
    // With a view 800 high it goes from 100 to 260.
    ASSERT_TRUE(spinUntil([&] { return !page->isScrolling(); }));
    EXPECT_EQ(page->pixels(), 100 + std::lround(h / 5));
    // The last argument marks an auto-repeat. Such a press moves a tenth of the view instead of a
    // fifth and does so at once: 260 becomes 340 for a view 800 high.
    QKeyEvent held(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, {}, true);
    QCoreApplication::sendEvent(page, &held);
    EXPECT_EQ(page->pixels(), 100 + std::lround(h / 5) + std::lround(h / 10));
    page->jumpTo(page->maxExtent());
    QKeyEvent atEnd(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(page, &atEnd);
    // Qt offers a key event that is not accepted to the parent widget, so at the end of the
    // chapter the key is left for others.
    EXPECT_FALSE(atEnd.isAccepted());
}

TEST_F(ComicReaderTest, TurningAChapterBringsItsPagesFromTheTop) {
    open();
    ch.channel.post(AppEvent(AppEventName::BookPlistHadNext, true));
    answer("c1", pages(8));
    ASSERT_TRUE(laidOut());
    page->jumpTo(page->maxExtent());
    // Taken before the turn, because pageViews() describes the new chapter afterwards.
    const QString lastPage = page->pageViews().back()->cacheKey();
    page->nextButton()->click();
    EXPECT_EQ(ch.named(AppEventName::BookReadNext).size(), 1u);
    EXPECT_TRUE(ch.named(AppEventName::BookReadPos).empty()) << "a comic reports no position";
    answer("c2", pages(8, "q"));
    ASSERT_TRUE(spinUntil([&] { return !page->session().requestPending(); }));
    EXPECT_EQ(page->pixels(), 0);
    EXPECT_EQ(page->titleText(), "c2");
    EXPECT_TRUE(window.pictures.evicted.contains(lastPage)) << "the old pages keep their pictures";
}

TEST(SlideAwayBar, TurnsBackFromWhereItIsAndIgnoresARepeat) {
    // The host is declared first so that the bar, also on the stack, is destroyed before it; a
    // QWidget deletes the children it still has.
    QWidget host;
    auto* content = new QWidget;
    SlideAwayBar bar(content, &host);
    bar.resize(300, 40);
    host.show();
    bar.setShown(false);
    // Progress is 0 with the bar in place and grows as it slides away. Waiting for 0.3 catches the
    // slide midway, where a restart would show as a drop.
    ASSERT_TRUE(spinUntil([&] { return bar.progress() > 0.3; }));
    const double before = bar.progress();
    bar.setShown(false);
    EXPECT_TRUE(bar.isSliding());
    EXPECT_GE(bar.progress(), before) << "a second hide does not restart the slide";
    bar.setShown(true);
    const double turned = bar.progress();
    EXPECT_GT(turned, 0.0);
    ASSERT_TRUE(spinUntil([&] { return !bar.isSliding(); }));
    EXPECT_EQ(bar.progress(), 0.0);
    EXPECT_EQ(content->y(), 0);
    bar.setShown(false);
    ASSERT_TRUE(spinUntil([&] { return !bar.isSliding(); }));
    // A content 40 high that ends at y -40 has bottom -40 + 40 - 1 = -1.
    EXPECT_EQ(content->geometry().bottom(), -1) << "fully above its place";
}

TEST(ReaderRoutes, ClosingAReaderDropsTheChapterLoadsOfItsBook) {
    ReaderWindow window;
    RecordingChannel ch;
    auto book = std::make_shared<ChapterBook>();
    book->lists = {{"V", numberedChapters("V", 3)}};
    // A site that answers only when the test lets it.
    int calls = 0;
    const base::ValuePromise gate;
    // A coroutine lambda keeps its captures in the closure object and not in the coroutine frame,
    // so the closure must outlive a call that is still suspended at the gate.
    runtime::SiteCall held = [&calls, gate](runtime::SitePtr, QString,
                                            ValueList) -> QCoro::Task<std::optional<Value>> {
        ++calls;
        co_await gate.future();
        co_return Value(ValueMap{{"content", "text"}});
    };
    ChapterController controller(ch.getter(), book, {"V", 0}, held);
    const auto watch = cancelLoadsWhenReadersClose(*window.navigator, controller);
    window.open<QWidget>("/book_novel_reader", ch.getter());
    ASSERT_EQ(window.navigator->currentName(), "/book_novel_reader");
    EXPECT_EQ(calls, 1) << "the reader asked for its chapter";

    // The reader closes before the gate opens, so its load is still in flight at that moment. In
    // the other order the answer could come rightfully.
    window.navigator->pop();
    gate.resolve(Value(true));
    // An event that must not come cannot be waited for, so the event loop runs for 100 ms to give
    // a wrong answer time to show up.
    QTimer settle;
    settle.setSingleShot(true);
    settle.start(100);
    ASSERT_TRUE(spinUntil([&] { return !settle.isActive(); }));
    EXPECT_TRUE(ch.named(AppEventName::BookPlaydataLoaded).empty())
        << "a load of a closed reader still answered";
}

}  // namespace
}  // namespace quenlo::pages::reader::test
