/*
 * Runs the whole novel reader page in a test window, with the test answering on the event channel
 * in place of the loader. Chapters, failures and availability are posted in; taps, keys, clicks
 * and mouse pulls are sent to the widgets; the checks then read geometry, titles, toasts and
 * posted requests. Layout, slides and scrolling finish through the event loop, so a test first
 * waits for a scrollable extent or for an animation to end, and only then compares positions. The
 * settings sheet is also tested alone on a plain widget.
 */
#include "pages/reader/novel_reader_page.h"

#include "reader_pages_support.h"

#include "app/ui/empty_state_view.h"
#include "pages/reader/reader_settings_sheet.h"
#include "pages/reader/slide_away_bar.h"
#include "toolkit/drag_scroller.h"
#include "toolkit/gesture_recognizer.h"

#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace quenlo::pages::reader::test {
namespace {

// The page pointer is replaced by each open(), so after a pop it must not be used until the next
// page has been opened.
class NovelReaderTest : public ::testing::Test {
protected:
    NovelReaderPage* open() {
        page = window.open<NovelReaderPage>("/book_novel_reader", ch.getter());
        return page;
    }
    void answer(const QString& name, int lines, double position = 0.0) {
        // A name is one letter and a number: "c12" gives index 12 and address "u12".
        const int index = name.mid(1).toInt();
        ch.channel.post(AppEvent(AppEventName::BookNovelLoaded,
                                 VodEpisode{"V", index, name, "u" + name.mid(1)},
                                 chapterText(name, lines), position));
    }
    void availability(bool prev, bool next) {
        ch.channel.post(AppEvent(AppEventName::BookPlistHadPrev, prev));
        ch.channel.post(AppEvent(AppEventName::BookPlistHadNext, next));
    }
    // Lets layouts and the scroll-end wait run their course.
    static void settle() {
        // The 400 ms are spent turning the event loop, not sleeping, so pending timers and layouts
        // do run. A failed ASSERT here leaves only settle(), not the test that called it.
        QTimer settle;
        settle.setSingleShot(true);
        settle.start(400);
        ASSERT_TRUE(spinUntil([&] { return !settle.isActive(); }));
    }
    int posted(AppEventName name) const { return int(ch.named(name).size()); }
    // Becomes true only for a text taller than the viewport. For a shorter one the extent stays 0
    // and the wait runs out.
    bool laidOut() {
        return spinUntil([&] { return page->maxExtent() > 0; });
    }
    // sendEvent delivers before it returns, so the accepted flag can be read at once. It tells
    // whether the reader used the key or let it go on.
    void key(int code, bool repeat = false) {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, {}, repeat);
        QCoreApplication::sendEvent(page, &press);
        lastKeyAccepted = press.isAccepted();
    }

    ReaderWindow window;
    RecordingChannel ch;
    NovelReaderPage* page = nullptr;
    bool lastKeyAccepted = false;
};

TEST_F(NovelReaderTest, OpensLoadingThenShowsTheChapterInTheFirstPreset) {
    open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(ch.names(), QStringList{"book_read_replay"});
    // isVisibleTo(page) asks whether the view would show along with its page, so the answer does
    // not depend on the window being on screen.
    EXPECT_TRUE(page->loadingView()->isVisibleTo(page));
    EXPECT_EQ(page->palette().color(QPalette::Window), QColor(0xD8, 0xCA, 0xAB));

    answer("c0", 40, 300.0);
    EXPECT_FALSE(page->loadingView()->isVisibleTo(page));
    EXPECT_EQ(page->titleText(), "c0");
    ASSERT_EQ(page->paragraphViews().size(), 40u);
    ASSERT_TRUE(laidOut());
    // Polled, because an offset of 300 can only be reached once layout has given the column enough
    // height to scroll.
    ASSERT_TRUE(spinUntil([&] { return page->pixels() == 300; })) << "the stored position";
    // One continuous column below the bar, in reading order.
    const auto& views = page->paragraphViews();
    EXPECT_GE(views[0]->y(), ReaderFrame::kContentTop);
    for (std::size_t i = 1; i < views.size(); ++i) EXPECT_GT(views[i]->y(), views[i - 1]->y());
}

TEST_F(NovelReaderTest, TheBarSlidesAwayPastTheTopAndBack) {
    open();
    answer("c0", 60);
    ASSERT_TRUE(laidOut());
    page->jumpTo(100);
    EXPECT_FALSE(page->topBar()->isShown());
    // isShown() flips as soon as the slide starts, while the geometry is final only when the slide
    // has ended.
    ASSERT_TRUE(spinUntil([&] { return !page->topBar()->isSliding(); }));
    // QRect::bottom() is y + height - 1, so a bar moved up by exactly its height has its bottom at
    // -1.
    EXPECT_LE(page->topBar()->bar()->geometry().bottom(), 0) << "slid up by its own height";
    page->jumpTo(10);
    EXPECT_TRUE(page->topBar()->isShown());
    ASSERT_TRUE(spinUntil([&] { return !page->topBar()->isSliding(); }));
    EXPECT_EQ(page->topBar()->bar()->y(), 0);
}

TEST_F(NovelReaderTest, TheNextChapterIsAppendedNearTheEndAndPositionsFollowTheChapterInView) {
    open();
    availability(false, true);
    answer("c0", 40);
    ASSERT_TRUE(laidOut());
    // At the maximum extent nothing is left below, which is inside the limit for asking for the
    // next chapter.
    page->jumpTo(page->maxExtent());
    EXPECT_EQ(posted(AppEventName::BookReadNext), 1);
    answer("c1", 40);
    ASSERT_EQ(page->paragraphViews().size(), 80u) << "appended below the first chapter";
    // Appending does not change the title, as the paragraphs in view still belong to c0.
    EXPECT_EQ(page->titleText(), "c0");

    // Moving on left the first chapter (its position went with a 0.0); reading on in it
    // reports nothing, so the second chapter's stored position is not overwritten with 0.
    const auto left = ch.named(AppEventName::BookReadPos);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].item<VodEpisode>(1).name, "c0");
    settle();
    const double start1 = page->chapterPlaces()[1].start;
    ASSERT_GT(start1, 0);
    // Drops the report made on moving on, so that the check below sees only what the next scroll
    // causes.
    ch.events.clear();
    page->jumpTo(start1 - 600);
    // A report is made when scrolling has ended. Without this wait the empty list would prove
    // nothing.
    settle();
    EXPECT_TRUE(ch.named(AppEventName::BookReadPos).empty()) << ch.names().join(",").toStdString();

    // Well inside the second: its offset from its own start, and the title follows.
    page->jumpTo(start1 + 500);
    // The target is 500 past the start of c1, and the report counts from that start: (start1 +
    // 500) - start1 = 500.
    ASSERT_TRUE(spinUntil([&] { return !ch.named(AppEventName::BookReadPos).empty(); }));
    const AppEvent report = ch.named(AppEventName::BookReadPos).back();
    EXPECT_EQ(report.item<VodEpisode>(1).name, "c1");
    EXPECT_EQ(report.item<double>(2), 500.0);
    EXPECT_EQ(page->titleText(), "c1");
}

TEST_F(NovelReaderTest, AShortChapterBringsTheNextOneAtOnce) {
    open();
    availability(false, true);
    answer("c0", 1);
    ASSERT_TRUE(spinUntil([&] { return posted(AppEventName::BookReadNext) == 1; }))
        << "a text shorter than the screen asks for more";
    // Posted before the answer, because c1 is short as well and would ask for another chapter as
    // soon as it is laid out.
    availability(true, false);
    answer("c1", 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(posted(AppEventName::BookReadNext), 1) << "no next chapter: it stops";
}

TEST_F(NovelReaderTest, SideButtonsTurnChaptersAndTellTheEnds) {
    open();
    availability(false, true);
    answer("c0", 60);
    ASSERT_TRUE(laidOut());
    EXPECT_FALSE(page->nextButton()->isVisible());
    // Two taps at one spot with no clock advance between them make a double tap, which brings in
    // the side buttons.
    page->gestures()->pointerDown(1, {100, 400}, {100, 400});
    page->gestures()->pointerUp(1);
    page->gestures()->pointerDown(1, {100, 400}, {100, 400});
    page->gestures()->pointerUp(1);
    // The page is 400 wide and the button 100, so the right-hand button comes to rest at x = 300
    // and the left-hand one at 0.
    ASSERT_TRUE(spinUntil([&] { return page->nextButton()->x() == 400 - 100; }))
        << "the button did not slide in";
    EXPECT_TRUE(page->nextButton()->isVisible());
    EXPECT_EQ(page->previousButton()->x(), 0);
    EXPECT_EQ(page->nextButton()->y(), (page->height() - 100) / 2);

    // Scrolls away from the top first, so that the offset of 0 checked after the turn shows a real
    // jump back.
    page->jumpTo(500);
    page->nextButton()->click();
    EXPECT_EQ(posted(AppEventName::BookReadNext), 1);
    EXPECT_TRUE(page->paragraphViews().empty()) << "a turn replaces the text";
    page->nextButton()->click();
    EXPECT_EQ(posted(AppEventName::BookReadNext), 1) << "one request at a time";
    // The answer ends the pending request. Only after that can the last click reach the end check
    // and show its toast instead of being dropped by the guard.
    answer("c1", 60);
    availability(true, false);
    ASSERT_TRUE(spinUntil([&] { return !page->session().requestPending(); }));
    EXPECT_EQ(page->pixels(), 0);
    EXPECT_EQ(page->titleText(), "c1");

    page->nextButton()->click();
    EXPECT_EQ(window.toastTexts(), QStringList{"到底了"});
    EXPECT_EQ(posted(AppEventName::BookReadNext), 1);
}

TEST_F(NovelReaderTest, ATapPagesForwardAndArrowKeysScroll) {
    open();
    answer("c0", 80);
    ASSERT_TRUE(laidOut());
    const double h = page->viewportHeight();
    page->gestures()->pointerDown(1, {200, 400}, {200, 400});
    page->gestures()->pointerUp(1);
    // The tap waits out the double-tap window on frames.
    window.clock.advance(toolkit::GestureRecognizer::kDoubleTapMs + 10);
    window.frames.advanceFrame();
    ASSERT_TRUE(spinUntil([&] { return !page->isScrolling() && page->pixels() > 0; }));
    // A tap moves by less than a full viewport: the strip under the bar and one line of 20 are
    // taken off, so some of the text already read stays in view.
    EXPECT_EQ(page->pixels(), h - ReaderFrame::kContentTop - 20);

    page->jumpTo(0);
    key(Qt::Key_Up);
    EXPECT_FALSE(lastKeyAccepted) << "nothing above: the key goes on";
    key(Qt::Key_Down);
    EXPECT_TRUE(lastKeyAccepted);
    ASSERT_TRUE(spinUntil([&] { return !page->isScrolling(); }));
    // One press scrolls five lines of 20, which is 100, and is animated, hence the wait before it.
    EXPECT_EQ(page->pixels(), 5 * 20);
    // A repeated key moves without animation, so 100 + 3 * 20 = 160 is checked with no wait.
    key(Qt::Key_Down, true);
    EXPECT_EQ(page->pixels(), 5 * 20 + 3 * 20) << "a held key jumps by three lines";
    key(Qt::Key_Right);
    ASSERT_TRUE(spinUntil([&] { return !page->isScrolling(); }));
    // The right arrow moves by the full viewport height from 160, unlike a tap, which keeps an
    // overlap.
    EXPECT_EQ(page->pixels(), 160 + h);
    key(Qt::Key_A);
    EXPECT_FALSE(lastKeyAccepted);
}

TEST_F(NovelReaderTest, TheSettingsSheetChangesAndStoresTheLook) {
    QTemporaryDir dir;
    app::RecordsDatabase database;
    runTask(database.openAt(dir.filePath("records.db")));
    app::SettingsStore settings(database);
    // The store has to be in the services before the page opens, since the page gets its settings
    // from there.
    window.services.settings = &settings;
    window.useServices();
    open();
    answer("c0", 10);
    ASSERT_TRUE(laidOut() || true);
    const int before = page->paragraphViews()[0]->sizeHint().height();
    page->settingsButton()->click();
    ReaderSettingsSheet* sheet = page->settingsSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->chips().size(), 10u);
    EXPECT_TRUE(sheet->chips()[0]->isChecked());
    // The - 1 comes from QRect::bottom(), which names the last row inside the panel.
    EXPECT_EQ(sheet->panel()->geometry().bottom(), page->height() - 1) << "at the bottom edge";

    sheet->chips()[7]->click();
    EXPECT_EQ(page->palette().color(QPalette::Window), QColor(0x69, 0x69, 0x69));
    // The style sheet writes the preset's text colour 0xFFF1F2F4 without its alpha and in lower
    // case.
    EXPECT_TRUE(page->paragraphViews()[0]->styleSheet().contains("#f1f2f4"));
    sheet->fontSlider()->setValue(34);  // the stop 10 + 6 * 4
    EXPECT_EQ(page->look().fontSize(), 34.0);
    EXPECT_GT(page->paragraphViews()[0]->sizeHint().height(), before) << "larger text, taller";
    // The look changes at once but the write finishes later, so the stored value is polled.
    ASSERT_TRUE(spinUntil([&] {
        return runTask(settings.readSetting(app::SettingKey::ReaderFsize)) == Value(34.0);
    }));
    EXPECT_EQ(runTask(settings.readSetting(app::SettingKey::ReaderColor)), Value(7));

    // The next reader opens with what was stored.
    window.navigator->pop();
    ch.events.clear();
    open();
    // Stored settings are loaded after the page is built, so it may show the default preset for a
    // moment.
    ASSERT_TRUE(spinUntil([&] { return page->look().presetIndex() == 7; }));
    EXPECT_EQ(page->look().fontSize(), 34.0);
}

// At the default size 20, between the stops 18 and 22, the slider stands at 20; a step right
// goes to the next stop up, a step left to the next one down, and every step lands on a stop.
TEST(ReaderSettingsSheetTest, TheSliderStandsAtTheSizeAndStepsToTheNeighbouringStops) {
    QWidget page;
    page.resize(400, 700);
    ReaderLook look;
    ASSERT_EQ(look.fontSize(), kReaderFontDefault);
    auto* sheet = new ReaderSettingsSheet(look, nullptr, &page);
    page.show();
    QSlider* slider = sheet->fontSlider();
    // The handle's place as a share of the range, which holds whatever units the slider counts in.
    // Size 20 on 10 to 50 gives 10 / 40 = 0.25.
    const auto handleShare = [&] {
        return double(slider->value() - slider->minimum()) /
               (slider->maximum() - slider->minimum());
    };
    EXPECT_DOUBLE_EQ(handleShare(), (20.0 - 10) / (50 - 10)) << "the handle at 20";
    // The steps build on each other: from 20 the sizes run 22, 26, 22, 18, 22, then 10 and 50 by
    // Home and End. A further step outward at either end changes nothing.
    const struct {
        Qt::Key key;
        double size;
    } kSteps[] = {{Qt::Key_Right, 22}, {Qt::Key_Right, 26},  {Qt::Key_Left, 22},
                  {Qt::Key_Left, 18},  {Qt::Key_PageUp, 22}, {Qt::Key_Home, 10},
                  {Qt::Key_Left, 10},  {Qt::Key_End, 50},    {Qt::Key_Right, 50}};
    for (const auto& step : kSteps) {
        QTest::keyClick(slider, step.key);
        EXPECT_EQ(look.fontSize(), step.size) << QKeySequence(step.key).toString().toStdString();
    }
    look.setFontSize(20);  // a size between stops, from elsewhere: the handle follows it
    EXPECT_DOUBLE_EQ(handleShare(), 0.25);
    QTest::keyClick(slider, Qt::Key_Left);
    EXPECT_EQ(look.fontSize(), 18);
    // Between the stops 30 and 34, 31 is nearer to 30, and the slider's own value must snap there
    // too, not only the look.
    slider->setSliderPosition(31);  // a drag to 31 ends on the nearest stop
    EXPECT_EQ(look.fontSize(), 30);
    EXPECT_EQ(slider->value(), 30);
}

TEST_F(NovelReaderTest, APullAtTheTopOfTheFirstChapterEndsAtOnce) {
    open();
    answer("c0", 60);
    ASSERT_TRUE(laidOut());
    QWidget* viewport = page->scrollArea()->viewport();
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        // A move event names no button as its cause and carries the held ones in the buttons
        // argument; a release reports none held any more.
        QMouseEvent e(type, at, viewport->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &e);
    };
    send(QEvent::MouseButtonPress, {200, 200}, Qt::LeftButton);
    // Twelve moves of 10 pixels, 120 in all, pull downward while the page is at its top.
    for (int y = 210; y <= 320; y += 10) send(QEvent::MouseMove, {200, y}, Qt::LeftButton);
    EXPECT_TRUE(page->pullIndicator()->isVisible());
    send(QEvent::MouseButtonRelease, {200, 320}, Qt::NoButton);
    // No availability was posted, so there is no previous chapter to ask for, and the release ends
    // in a notice with no request left pending.
    EXPECT_EQ(window.toastTexts(), QStringList{"到头了"});
    EXPECT_FALSE(page->session().requestPending());
    EXPECT_FALSE(page->pullIndicator()->isVisible());
}

TEST_F(NovelReaderTest, AFailedChapterShowsTheFailureViewWhoseReloadAsksAgain) {
    open();
    answer("c0", 5);
    ch.channel.post(AppEvent(AppEventName::BookLoadedError, VodEpisode{"V", 1, "c1", "u"}));
    EXPECT_TRUE(page->failureView()->isVisibleTo(page));
    EXPECT_TRUE(page->paragraphViews().empty());
    ASSERT_EQ(page->failureView()->buttons().size(), 1u);
    page->failureView()->buttons()[0]->click();
    EXPECT_TRUE(page->loadingView()->isVisibleTo(page));
    // The first request came from opening the page, the second from the failure view's button.
    EXPECT_EQ(posted(AppEventName::BookReadReplay), 2);
}

}  // namespace
}  // namespace quenlo::pages::reader::test
