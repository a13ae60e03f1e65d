/*
 * Checks where overlay entries land and how long they stay, using a shown root widget whose
 * overlay host takes both toasts and a widget that follows a target. The toast test drives time by
 * hand: it moves a manual clock and then runs frames, so the fades need no real waiting. Positions
 * are compared in pixels.
 */
#include "toolkit/toast_host.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace quenlo::toolkit {
namespace {

TEST(ToastHost, DefaultCentredDarkAndPositionedToastsKeepTheirPlace) {
    QWidget root;
    root.resize(800, 600);
    root.show();
    OverlayHost overlay(&root);
    platform::ManualClock clock;
    FrameScheduler frames(clock, false);
    ToastHost host(overlay, frames);
    EXPECT_EQ(host.defaults().background, QColor(0, 0, 0, 222));
    EXPECT_EQ(host.defaults().animationMs, 250);

    struct Case {
        ToastOptions options;
        QPoint expectedTopLeft;  // of a 100 x 40 box
    } cases[] = {
        {{}, {350, 280}},
        {{.alignment = Qt::AlignBottom | Qt::AlignHCenter, .offset = {0, -30}},
         {350, 600 - 40 - 30}},
        {{.alignment = Qt::AlignTop | Qt::AlignLeft, .offset = {10, 10}}, {10, 10}},
    };
    for (const Case& c : cases) {
        // The offset is added to the aligned place. Without one, the centred box starts at (800 -
        // 100) / 2 = 350 and (600 - 40) / 2 = 280.
        const QRect box = host.placeFor({100, 40}, c.options);
        EXPECT_EQ(box, QRect(c.expectedTopLeft, QSize(100, 40)));
    }

    QLabel* toast = host.show("hello");
    EXPECT_EQ(host.toasts(), std::vector<QLabel*>{toast});
    EXPECT_EQ(ToastHost::of(toast), &host);
    EXPECT_LE((toast->geometry().center() - root.rect().center()).manhattanLength(), 1);
    // Fade in (250), display (2000), fade out (250): then the toast is gone.
    for (int step : {0, 250, 2000, 250}) {
        // The steps add up to 2500 ms; the first adds nothing, so frames also run at the starting
        // time.
        clock.advance(step);
        frames.advanceFrame();
        frames.advanceFrame();
    }
    EXPECT_TRUE(host.toasts().empty());
}

TEST(OverlayHost, FollowingEntryMovesWithItsTarget) {
    QWidget root;
    root.resize(400, 400);
    auto* target = new QWidget(&root);
    target->setGeometry(20, 30, 100, 20);
    root.show();
    OverlayHost overlay(&root);
    auto* entry = new QWidget;
    entry->resize(100, 50);
    overlay.insertFollowing(entry, {target, {0, 20}});
    EXPECT_EQ(entry->pos(), QPoint(20, 50));
    // No events are processed before the next check, so the entry has to move within this call: 60
    // + 20 = 80.
    target->move(40, 60);
    EXPECT_EQ(entry->pos(), QPoint(40, 80));
    EXPECT_EQ(OverlayHost::of(target), &overlay);
    overlay.remove(entry);
    EXPECT_FALSE(overlay.contains(entry));
}

}  // namespace
}  // namespace quenlo::toolkit
