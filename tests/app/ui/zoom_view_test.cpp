#include "app/ui/zoom_view.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace quenlo::app {
namespace {

toolkit::ScaleUpdate update(double scale, QPointF focal, QPointF delta = {}, int pointers = 2) {
    toolkit::ScaleUpdate u;
    u.scale = scale;
    u.focalPoint = u.localFocalPoint = focal;
    u.focalDelta = delta;
    u.pointerCount = pointers;
    return u;
}

// A zoom math over a 400 x 300 view filling a 400 x 300 window, recording what it asks for.
struct Harness {
    explicit Harness(ZoomMath::Settings settings, bool dragHandlers = true)
        : math(settings, handlers(dragHandlers)) {
        math.setViewSize({400, 300});
        math.setScreenSize({400, 300});
        math.animateScale = [this](double v) { scaleTargets.push_back(v); };
        math.animateOffset = [this](QPointF p) { offsetTargets.push_back(p); };
    }
    ZoomHandlers handlers(bool drags) {
        ZoomHandlers h;
        if (drags) {
            h.onHorizontalDragUpdate = [this](QPointF d, QPointF) { horizontal.push_back(d); };
            h.onHorizontalDragEnd = [this] { ++horizontalEnds; };
            h.onVerticalDragStart = [this] { ++verticalStarts; };
            h.onVerticalDragUpdate = [this](QPointF d, QPointF) { vertical.push_back(d); };
        }
        return h;
    }
    // Pinches from scale 1 to `to` in the given steps around `focal`.
    void pinch(std::vector<double> steps, QPointF focal) {
        math.gestureStart();
        math.gestureUpdate(update(1.0, focal));  // decides the kind
        for (double s : steps) math.gestureUpdate(update(s, focal));
    }
    ZoomMath math;
    std::vector<QPointF> horizontal, vertical;
    int horizontalEnds = 0, verticalStarts = 0;
    std::vector<double> scaleTargets;
    std::vector<QPointF> offsetTargets;
};

TEST(ZoomMath, ClassifiesOneFingerDragsAtNaturalSize) {
    struct Case {
        QPointF firstDelta;
        ScaleState kind;
    } cases[] = {{{5, 1}, ScaleState::HorizontalDrag},
                 {{1, 5}, ScaleState::VerticalDrag},
                 {{3, -3}, ScaleState::VerticalDrag}};  // equal magnitudes: vertical
    for (const Case& c : cases) {
        Harness h({1.0, 1.0});  // zooming off: drags still reported
        h.math.gestureStart();
        h.math.gestureUpdate(update(1.0, {10, 10}, c.firstDelta, 1));
        EXPECT_EQ(h.math.kind(), c.kind);
        h.math.gestureUpdate(update(1.0, {12, 10}, {2, 0}, 1));
        h.math.gestureUpdate(update(1.8, {12, 10}, {0, 0}, 2));  // a second finger: still a drag
        h.math.gestureEnd({});
        const bool horizontal = c.kind == ScaleState::HorizontalDrag;
        EXPECT_EQ(h.horizontal.size(), horizontal ? 2u : 0u);
        EXPECT_EQ(h.vertical.size(), horizontal ? 0u : 2u);
        EXPECT_EQ(h.horizontalEnds, horizontal ? 1 : 0);
        EXPECT_EQ(h.verticalStarts, horizontal ? 0 : 1);
        EXPECT_EQ(h.math.scale(), 1.0);
        EXPECT_EQ(h.math.offset(), QPointF());
    }
    Harness off({1.0, 1.0});
    off.pinch({1.5, 2.0}, {100, 100});
    EXPECT_EQ(off.math.scale(), 1.0);  // two fingers change nothing with zooming off
}

TEST(ZoomMath, ZoomStepFollowsTheFocalPointAndDamping) {
    Harness h({5.0, 2.0});
    h.pinch({1.0 + 1e-9, 1.5}, {100, 150});
    // First zoom update only records; the second adds 0.5 around the focal point.
    EXPECT_NEAR(h.math.scale(), 1.5, 1e-6);
    const double s = h.math.scale(), d = 0.5 - 1e-9;
    EXPECT_NEAR(h.math.offset().x(), (200 - (100 + 400 * (s - 1) / 2) / s) * d, 1e-6);
    EXPECT_NEAR(h.math.offset().y(), (150 - (150 + 300 * (s - 1) / 2) / s) * d, 1e-6);
    EXPECT_TRUE(h.math.scaled());
    EXPECT_FALSE(h.math.panned());

    // Below 1: the resistance grows towards 0.5 and release returns to 1 and the centre.
    Harness low({5.0, 2.0});
    low.pinch({0.99, 0.79, 0.59}, {200, 150});
    EXPECT_NEAR(low.math.scale(), 0.8 - 0.2 * (0.8 - 0.5), 1e-9);  // once below 1
    low.math.gestureEnd({});
    EXPECT_EQ(low.scaleTargets, std::vector<double>{1.0});
    EXPECT_EQ(low.offsetTargets, std::vector<QPointF>{QPointF(0, 0)});

    // Past the maximum the step is scaled by 2 - overshoot; release animates back to the maximum
    // and leaves the offset to the zoom steps.
    Harness high({2.0, 2.0});
    high.pinch({1.01, 2.01, 2.51, 3.01}, {200, 150});
    EXPECT_NEAR(high.math.scale(), 2.5 + 0.5 * (2 - 0.5), 1e-9);  // once past the maximum
    high.math.gestureEnd({});
    EXPECT_EQ(high.scaleTargets, std::vector<double>{2.0});
    EXPECT_TRUE(high.offsetTargets.empty());
}

TEST(ZoomMath, PanningIsDampedPastTheLimitAndThrownOnInsideIt) {
    Harness h({5.0, 2.0});
    h.pinch({1.01, 2.01}, {200, 150});
    h.math.gestureEnd({});
    ASSERT_NEAR(h.math.scale(), 2.0, 1e-6);
    h.math.setOffset({0, 0});
    // Limits at scale 2: X = (800 - 400) / 2 = 200, Y = 150.
    h.math.gestureStart();
    h.math.gestureUpdate(update(1.0, {100, 100}, {}, 1));  // kind: scale (zoomed in)
    EXPECT_EQ(h.math.kind(), ScaleState::Scale);
    h.math.gestureUpdate(update(1.0, {100, 100}, {}, 1));  // records
    h.math.gestureUpdate(update(1.0, {110, 100}, {}, 1));
    EXPECT_EQ(h.math.offset(), QPointF(20, 0));  // movement times the scale
    EXPECT_TRUE(h.horizontal.empty());           // zoomed in: no drag reports
    h.math.setOffset({210, 0});                  // 10 past the limit
    h.math.gestureUpdate(update(1.0, {120, 100}, {}, 1));
    EXPECT_NEAR(h.math.offset().x(), 210 + 20 * 0.9, 1e-9);
    h.math.gestureEnd({1000, 0});
    EXPECT_EQ(h.offsetTargets.back(), QPointF(200, 0));  // back inside, not thrown

    h.math.setOffset({100, 0});
    h.math.gestureStart();
    h.math.gestureUpdate(update(1.0, {0, 0}, {}, 1));
    h.math.gestureUpdate(update(1.0, {0, 0}, {}, 1));
    h.math.gestureUpdate(update(1.0, {0, 0}, {}, 1));
    h.math.gestureEnd({300, 1000});
    EXPECT_EQ(h.offsetTargets.back(), QPointF(160, 150));  // + 0.2 s of velocity, limited
}

TEST(ZoomMath, DoubleTapTogglesAndAnimationFramesApplyDifferences) {
    Harness h({5.0, 2.0});
    h.math.pointerDown({100, 100});
    h.math.toggleZoom();
    EXPECT_EQ(h.scaleTargets, std::vector<double>{2.0});
    // Drive the scale animation by hand: the first frame only records.
    h.math.scaleAnimationFrame(1.0);
    h.math.scaleAnimationFrame(1.5);
    h.math.scaleAnimationFrame(2.0);
    EXPECT_NEAR(h.math.scale(), 2.0, 1e-9);
    EXPECT_GT(h.math.offset().x(), 0);  // zoomed around the tapped point, left of the centre
    h.math.scaleAnimationDone();
    h.math.toggleZoom();
    EXPECT_EQ(h.scaleTargets.back(), 1.0);
    EXPECT_EQ(h.offsetTargets.back(), QPointF(0, 0));

    Harness off({1.0, 1.0});
    off.math.toggleZoom();
    EXPECT_TRUE(off.scaleTargets.empty());
}

TEST(ZoomView, LaysTheChildOutAtItsScaledPlaceAndAnimates) {
    platform::ManualClock clock;
    toolkit::FrameScheduler frames(clock, false);
    auto* child = new QLabel("page");
    ZoomView view(child, {10.0, 2.0}, {}, frames);
    view.resize(400, 300);
    view.show();
    EXPECT_EQ(child->geometry(), QRect(0, 0, 400, 300));
    view.math().pointerDown({200, 150});
    view.math().toggleZoom();
    for (int i = 0; i <= 4; ++i) {
        frames.advanceFrame();
        clock.advance(50);
    }
    frames.advanceFrame();
    EXPECT_NEAR(view.math().scale(), 2.0, 1e-9);
    EXPECT_EQ(child->geometry(), QRect(-200, -150, 800, 600));
    // A new gesture stops a running animation where it is.
    view.math().toggleZoom();
    frames.advanceFrame();
    clock.advance(100);
    frames.advanceFrame();
    const double midway = view.math().scale();
    view.math().gestureStart();
    clock.advance(500);
    frames.advanceFrame();
    EXPECT_EQ(view.math().scale(), midway);
}

}  // namespace
}  // namespace quenlo::app
