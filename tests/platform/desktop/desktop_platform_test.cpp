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

TEST(SystemBars, APaletteTheAppSetsIsNotThePlatformsBrightness) {
    // The platform's own palette (the app has set none) is light on this platform.
    const QPalette original = QApplication::palette();
    QApplication::setPalette(QPalette());
    ASSERT_EQ(QApplication::palette().resolveMask(), 0u);
    SystemBars bars;
    int calls = 0;
    bars.setBrightnessChangedCallback([&] { ++calls; });
    EXPECT_EQ(bars.platformBrightness(), Brightness::Light);
    // The app's dark theme: the platform stays light, so following it again gives light.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    QApplication::setPalette(dark);
    EXPECT_EQ(bars.platformBrightness(), Brightness::Light);
    EXPECT_EQ(calls, 0);
    QApplication::setPalette(QPalette());
    EXPECT_EQ(bars.platformBrightness(), Brightness::Light);
    EXPECT_EQ(calls, 0);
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
