#include "app/ui/float_button.h"
#include "platform/platform_kind.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace quenlo::app {
namespace {

using State = FloatButtonState;

class FloatButtonTest : public ::testing::Test {
protected:
    FloatButtonTest() : frames(clock, false) {
        area.resize(400, 800);
        area.show();
        button = new FloatButton({.face = new QLabel("o"),
                                  .requests = &requests,
                                  .onTap = [this] { ++taps; },
                                  .topInset = 24,
                                  .bottomInset = 10},
                                 &area, frames);
    }
    void send(OperateEvent e) {
        requests.add(e);
        QCoreApplication::processEvents();  // requests arrive through the event loop
    }
    // Runs the current 300 ms movement to its end.
    void finishMove() {
        frames.advanceFrame();
        clock.advance(150);
        frames.advanceFrame();
        clock.advance(150);
        frames.advanceFrame();
    }
    void settlePendingShow() { QCoreApplication::processEvents(); }

    platform::ManualClock clock;
    toolkit::FrameScheduler frames;
    QWidget area;
    OperateEventStream requests;
    FloatButton* button = nullptr;
    int taps = 0;
};

TEST_F(FloatButtonTest, GeometryAndStartPlace) {
    const FloatButtonGeometry& g = button->limits();
    EXPECT_EQ(g, (FloatButtonGeometry{200, 24 + 56 + 3, 800 - 50 - 3 - 10, 3, 400 - 53, -45, 395}));
    EXPECT_EQ(button->position(), QPointF(3, 83));
    EXPECT_EQ(button->state(), State::Show);
    EXPECT_EQ(button->pos(), QPoint(3, 83));
}

TEST_F(FloatButtonTest, AButtonAskedToStartAtTheRightRestsThereAndHidesToTheRight) {
    FloatButton right({.face = new QLabel("o"),
                       .requests = &requests,
                       .topInset = 24,
                       .bottomInset = 10,
                       .startAtRightEdge = true},
                      &area, frames);
    EXPECT_EQ(right.position(), QPointF(400 - 50 - 3, 83));
    EXPECT_EQ(right.pos(), QPoint(347, 83));
    right.handleRequest(OperateEvent::OperateHide);
    finishMove();
    EXPECT_EQ(right.position(), QPointF(395, 83)) << "5 px stay visible at the right edge";
}

TEST_F(FloatButtonTest, DropGlidesToTheNearerSideInsideTheBand) {
    struct Case {
        QPointF drop;
        QPointF rest;
    } cases[] = {
        {{175, 400}, {3, 400}},    // centre exactly on the middle: left
        {{176, 400}, {347, 400}},  // right of the middle
        {{100, 10}, {3, 83}},      // above minTop
        {{300, 790}, {347, 737}},  // below maxTop
    };
    for (const Case& c : cases) {
        button->startDrag();
        EXPECT_EQ(button->state(), State::DragInProgress);
        send(OperateEvent::OperateHide);  // lost during a drag
        button->attachAfterDrop(c.drop);
        EXPECT_EQ(button->state(), State::AutoAttackInProgress);
        send(OperateEvent::OperateHide);  // lost during the glide
        frames.advanceFrame();
        clock.advance(150);
        frames.advanceFrame();
        EXPECT_EQ(button->position(), (c.drop + c.rest) / 2);
        clock.advance(150);
        frames.advanceFrame();
        EXPECT_EQ(button->state(), State::Show);
        EXPECT_EQ(button->position(), c.rest);
    }
}

TEST_F(FloatButtonTest, HideAndShowRequests) {
    send(OperateEvent::OperateShow);  // already shown
    EXPECT_EQ(button->state(), State::Show);
    send(OperateEvent::OperateHide);
    EXPECT_EQ(button->state(), State::AnimHideInProgress);
    finishMove();
    EXPECT_EQ(button->state(), State::Hide);
    EXPECT_EQ(button->position(), QPointF(-45, 83));

    // While hidden: not draggable, but a tap on the visible strip reaches the owner.
    EXPECT_FALSE(button->isDraggable());
    button->startDrag();
    EXPECT_EQ(button->state(), State::Hide);
    QTest::mouseClick(button, Qt::LeftButton, {}, {47, 25});
    EXPECT_EQ(taps, 1);

    // A show waits for the 0 ms delay; a hide handled before it fires cancels it.
    button->handleRequest(OperateEvent::OperateShow);
    EXPECT_TRUE(button->hasPendingShow());
    EXPECT_EQ(button->state(), State::Hide);
    button->handleRequest(OperateEvent::OperateHide);
    EXPECT_FALSE(button->hasPendingShow());
    settlePendingShow();
    EXPECT_EQ(button->state(), State::Hide);
    button->handleRequest(OperateEvent::OperateShow);
    settlePendingShow();
    EXPECT_EQ(button->state(), State::AnimShowInProgress);
    finishMove();
    EXPECT_EQ(button->state(), State::Show);
    EXPECT_EQ(button->position(), QPointF(3, 83));
}

TEST_F(FloatButtonTest, OnlyTheLastRequestDuringAMovementCounts) {
    send(OperateEvent::OperateHide);
    send(OperateEvent::OperateShow);
    send(OperateEvent::OperateHide);
    send(OperateEvent::OperateShow);
    finishMove();  // hidden, then the last request (show) slides it back
    settlePendingShow();
    EXPECT_EQ(button->state(), State::AnimShowInProgress);
    finishMove();
    EXPECT_EQ(button->state(), State::Show);

    send(OperateEvent::OperateHide);
    send(OperateEvent::OperateHide);  // the same as the movement: nothing after it
    finishMove();
    settlePendingShow();
    EXPECT_EQ(button->state(), State::Hide);
}

TEST_F(FloatButtonTest, ShrinkingDesktopWindowKeepsTheButtonInside) {
    button->startDrag();
    button->attachAfterDrop({300, 700});
    finishMove();
    EXPECT_EQ(button->position(), QPointF(347, 700));
    area.resize(300, 500);
    EXPECT_EQ(button->limits().rightX, 247);
    EXPECT_EQ(button->position(), QPointF(247, 437));
    EXPECT_TRUE(area.rect().contains(button->geometry()));
}

TEST_F(FloatButtonTest, PhonesKeepTheLimitsOfCreation) {
    platform::ScopedPlatformKind android(platform::PlatformKind::Android);
    const FloatButtonGeometry before = button->limits();
    area.resize(300, 500);
    EXPECT_EQ(button->limits(), before);
}

}  // namespace
}  // namespace quenlo::app
