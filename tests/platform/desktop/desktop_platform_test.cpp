#include "platform/desktop/desktop_window_control.h"
#include "platform/desktop/system_bars.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

namespace quenlo::platform {
namespace {

TEST(DesktopWindowControl, KeepsRatioMinimumAndCentres) {
    QWidget window;
    window.show();
    DesktopWindowControl control;
    control.setSize({500, 500});  // before initialise: nothing to control
    control.initialise(&window);
    control.setAspectRatio(16.0 / 9.0);
    control.setMinimumSize({800, 450});
    control.setSize({1280, 1000});
    EXPECT_EQ(window.size(), QSize(1280, 720));
    window.resize(960, 300);  // a resize by the user keeps the width
    EXPECT_EQ(window.size(), QSize(960, 540));
    control.centre();
    const QRect area = DesktopWindowControl::primaryDisplayVisibleArea();
    ASSERT_FALSE(area.isEmpty());
    EXPECT_LE((window.frameGeometry().center() - area.center()).manhattanLength(), 1);
}

TEST(SystemBars, BrightnessFollowsPaletteAndCallsBack) {
    const QPalette original = QApplication::palette();
    QPalette light;
    light.setColor(QPalette::Window, Qt::white);
    QApplication::setPalette(light);
    SystemBars bars;
    int calls = 0;
    bars.setBrightnessChangedCallback([&] { ++calls; });
    EXPECT_EQ(bars.platformBrightness(), Brightness::Light);
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    QApplication::setPalette(dark);
    EXPECT_EQ(bars.platformBrightness(), Brightness::Dark);
    EXPECT_EQ(calls, 1);
    QApplication::setPalette(dark);  // same brightness: no call
    EXPECT_EQ(calls, 1);
    QApplication::setPalette(original);

    bars.setSystemUiMode(SystemUiMode::ImmersiveSticky);
    BarsStyle style;
    style.statusBarIconBrightness = Brightness::Light;
    bars.setOverlayStyle(style);
    EXPECT_EQ(bars.requestedMode(), SystemUiMode::ImmersiveSticky);
    EXPECT_EQ(bars.requestedStyle(), style);
}

}  // namespace
}  // namespace quenlo::platform
