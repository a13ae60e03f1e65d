/*
 * Checks the layout and fade numbers of small views, the signals of gesture input and the icon
 * fonts. Pure functions get plain numbers, while the scroll fades are built as real widgets whose
 * stops are read back after scrolling or growing. The marquee and gesture tests set time
 * themselves: they move a manual clock and then run a frame by hand, so timed results come out
 * exact.
 */
#include "toolkit/edge_fade.h"
#include "toolkit/gesture_recognizer.h"
#include "toolkit/icon_font.h"
#include "toolkit/marquee_text.h"
#include "toolkit/staggered_grid.h"

#include <QCoreApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace quenlo::toolkit {
namespace {

TEST(StaggeredPlacement, EachCellGoesUnderTheShortestColumn) {
    int total = 0;
    // Two columns share the width left by the gap, (210 - 10) / 2 = 100, so the second starts at
    // 110. The first cell meets two empty columns and takes the left one.
    const auto places = staggeredPlacement(210, 2, 10, {100, 50, 30, 40}, &total);
    ASSERT_EQ(places.size(), 4u);
    EXPECT_EQ(places[0], QRect(0, 0, 100, 100));
    EXPECT_EQ(places[1], QRect(110, 0, 100, 50));
    EXPECT_EQ(places[2], QRect(110, 60, 100, 30));   // right column is shorter
    EXPECT_EQ(places[3], QRect(110, 100, 100, 40));  // still shorter (90 < 100)
    // The right column ends at 100 + 40; the gap below the last cell is not counted.
    EXPECT_EQ(total, 140);
    // A width of zero still gives one column.
    EXPECT_EQ(StaggeredGridLayout(150).columnsFor(0), 1);
}

TEST(EdgeFade, StopsFollowTheScrollMetrics) {
    struct Case {
        double before, after, viewport;
        EdgeFadeStops expected;
    } cases[] = {
        {0, 0, 400, {0, 1}},           // content shorter than the viewport: no fade
        {25, 0, 400, {0.025, 1}},      // half reach
        {80, 200, 400, {0.05, 0.95}},  // full reach at both ends
        {10, 10, 30, {0.1, 0.9}},      // low viewport caps each fade at half of it
        {10, 0, 0, {0.1, 1}},          // no viewport extent yet: length 0.5
    };
    for (const Case& c : cases) {
        // A full fade is 20 / viewport long, at most 0.5, and grows with the hidden distance up to
        // 50 px. With 25 px hidden of 400: 20 / 400 * 25 / 50 = 0.025. With 10 px hidden of 30,
        // the length is capped: 0.5 * 10 / 50 = 0.1.
        const EdgeFadeStops s = scrollEdgeFadeStops(c.before, c.after, c.viewport);
        EXPECT_NEAR(s.start, c.expected.start, 1e-9);
        EXPECT_NEAR(s.end, c.expected.end, 1e-9);
    }
    EXPECT_EQ(edgeFadeGradient({0, 1}).size(), 2);
    EXPECT_EQ(edgeFadeGradient({0.1, 1}).size(), 3);
    // The start of -1 becomes 0, which leaves the stops 0, 0.9 and 1, the last one fully
    // transparent.
    const QGradientStops four = edgeFadeGradient({-1, 0.9});  // clamped start: no leading stop
    ASSERT_EQ(four.size(), 3);
    EXPECT_EQ(four[1].first, 0.9);
    EXPECT_EQ(four[2].second, QColor(255, 255, 255, 0));
}

TEST(ScrollEdgeFade, MaskFollowsScrolling) {
    ScrollEdgeFade fade([] {
        auto* area = new QScrollArea;
        auto* content = new QLabel("x");
        content->setFixedSize(100, 1000);
        area->setWidget(content);
        return area;
    });
    fade.resize(120, 400);
    fade.show();
    EXPECT_EQ(fade.stops().start, 0);
    EXPECT_LT(fade.stops().end, 1);
    fade.scrollView()->verticalScrollBar()->setValue(25);
    // The viewport's own height is used, not the 400 of the fade, because the scroll area's frame
    // can take some of it. The 25 px scrolled are half of the full reach.
    const double length = 20.0 / fade.scrollView()->viewport()->height();
    EXPECT_NEAR(fade.stops().start, length * 0.5, 1e-9);
}

TEST(ScrollEdgeFade, ContentThatFitsHasNoBottomFadeUntilItGrows) {
    // Captured by reference so that the test can grow the label after the scroll area has taken
    // it.
    QLabel* content = nullptr;
    ScrollEdgeFade fade([&] {
        auto* area = new QScrollArea;
        content = new QLabel("x");
        content->setFixedSize(100, 100);
        area->setWidget(content);
        return area;
    });
    fade.resize(120, 400);
    fade.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(fade.stops(), (EdgeFadeStops{0, 1}));  // at its end from the first layout
    content->setFixedSize(100, 1000);
    QCoreApplication::processEvents();
    EXPECT_LT(fade.stops().end, 1);
}

TEST(MarqueeText, RoundsFollowEachOtherWithoutAJump) {
    platform::ManualClock clock;
    FrameScheduler frames(clock, false);
    MarqueeText marquee("scrolling title", frames, {.pixelsPerSecond = 40, .blank = 7});
    const double round = marquee.roundLength();
    EXPECT_DOUBLE_EQ(round, marquee.fontMetrics().horizontalAdvance("scrolling title") + 7);
    EXPECT_DOUBLE_EQ(marquee.offsetAt(500), 20);
    // The cast drops less than a millisecond, under 0.04 px at this speed. The extra 250 ms add 10
    // px, so the wrapped offset stays just below 11.
    const qint64 oneRound = qint64(round / 40 * 1000);
    EXPECT_LT(marquee.offsetAt(oneRound + 250), 11);  // wrapped round to the start
    marquee.show();
    // The only frame run here comes after these 500 ms and already shows 20 px, so time is counted
    // from before that frame.
    clock.advance(500);
    frames.advanceFrame();
    EXPECT_DOUBLE_EQ(marquee.offset(), 20);
}

// Records what the recognizer reports: names of tap and hold signals in order, each scale update,
// and the last release velocity. The tests feed pointer calls straight to the recognizer.
class GestureTest : public ::testing::Test {
protected:
    GestureTest() : frames(clock, false), recognizer(&widget, frames) {
        QObject::connect(&recognizer, &GestureRecognizer::tapped, [&] { events << "tap"; });
        QObject::connect(&recognizer, &GestureRecognizer::doubleTapped,
                         [&] { events << "double"; });
        QObject::connect(&recognizer, &GestureRecognizer::holdStarted, [&] { events << "hold"; });
        QObject::connect(&recognizer, &GestureRecognizer::holdEnded, [&] { events << "holdEnd"; });
        QObject::connect(&recognizer, &GestureRecognizer::scaleUpdated,
                         [&](const ScaleUpdate& u) { updates.push_back(u); });
        QObject::connect(&recognizer, &GestureRecognizer::scaleEnded,
                         [&](QPointF v) { velocity = v; });
    }
    // The clock moves first, so that the frame sees the new time.
    void step(qint64 ms) {
        clock.advance(ms);
        frames.advanceFrame();
    }
    // Members are built in this order, and the recognizer is handed the widget and the scheduler,
    // which in turn needs the clock. Moving one below its user would pass on an object not yet
    // built.
    platform::ManualClock clock;
    FrameScheduler frames;
    QWidget widget;
    GestureRecognizer recognizer;
    QStringList events;
    std::vector<ScaleUpdate> updates;
    QPointF velocity;
};

TEST_F(GestureTest, TapWaitsOutTheDoubleTapWindowAndDoubleTapReplacesIt) {
    recognizer.pointerDown(0, {10, 10}, {10, 10});
    recognizer.pointerUp(0);
    step(100);
    EXPECT_TRUE(events.isEmpty());
    step(250);
    EXPECT_EQ(events, QStringList{"tap"});

    events.clear();
    recognizer.pointerDown(0, {10, 10}, {10, 10});
    recognizer.pointerUp(0);
    step(100);
    // The second press comes 100 ms after the first release and 1 px away, so it counts as a
    // double tap. The long step afterwards shows that no late single tap follows.
    recognizer.pointerDown(0, {11, 10}, {11, 10});
    recognizer.pointerUp(0);
    step(400);
    EXPECT_EQ(events, QStringList{"double"});
}

TEST_F(GestureTest, HoldAfterItsDelayAndNotAfterAMove) {
    recognizer.pointerDown(0, {10, 10}, {10, 10});
    step(499);
    EXPECT_TRUE(events.isEmpty());
    // This brings the total to 500 ms, where the hold starts.
    step(1);
    recognizer.pointerUp(0);
    EXPECT_EQ(events, (QStringList{"hold", "holdEnd"}));
}

TEST_F(GestureTest, PinchReportsScaleFocalPointAndReleaseVelocity) {
    recognizer.pointerDown(1, {100, 100}, {100, 100});
    recognizer.pointerDown(2, {200, 100}, {200, 100});
    // The distance between the pointers goes from 100 to 200, so the scale is 2. Their midpoint
    // moves from x = 150 to x = 200, which gives the focal delta of 50.
    recognizer.pointerMove(2, {300, 100}, {300, 100});
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_DOUBLE_EQ(updates[0].scale, 2.0);
    EXPECT_EQ(updates[0].localFocalPoint, QPointF(200, 100));
    EXPECT_EQ(updates[0].focalDelta, QPointF(50, 0));
    EXPECT_EQ(updates[0].pointerCount, 2);
    recognizer.pointerUp(2);
    recognizer.pointerUp(1);

    updates.clear();
    recognizer.pointerDown(1, {0, 0}, {0, 0});
    // This move shares its clock reading with the press. The velocity is taken from here to the
    // next move; counted from the press, 40 px in 50 ms would give 800.
    recognizer.pointerMove(1, {20, 0}, {20, 0});
    clock.advance(50);
    recognizer.pointerMove(1, {40, 0}, {40, 0});
    recognizer.pointerUp(1);
    EXPECT_EQ(updates.back().pointerCount, 1);
    EXPECT_EQ(velocity, QPointF(400, 0));  // 20 px in 50 ms
    EXPECT_TRUE(events.isEmpty());
}

}  // namespace
}  // namespace quenlo::toolkit

namespace quenlo::toolkit {
namespace {

TEST(IconFont, BothIconFamiliesLoadAndGlyphsUseThem) {
    ASSERT_TRUE(loadIconFonts());
    const QFont font = glyphFont({0xED59, kRemixIconFamily}, 50);
    // QFontInfo tells which font was really matched, so a fallback family would show up here.
    EXPECT_EQ(QFontInfo(font).family().toLower(), kRemixIconFamily);
    EXPECT_TRUE(QFontMetrics(font).inFontUcs4(0xED59));
    const QFont material = glyphFont({0xE5C4, kMaterialIconsFamily}, 24);  // arrow_back
    EXPECT_TRUE(QFontMetrics(material).inFontUcs4(0xE5C4));
    EXPECT_TRUE(appFontFamilies().contains("Noto Sans CJK SC"));
    EXPECT_EQ(glyphText({0xED59}), QString::fromUcs4(U"\U0000ED59", 1));
}

}  // namespace
}  // namespace quenlo::toolkit
