#pragma once

#include "app/app_test_support.h"
#include "app/hidden_text.h"
#include "app/settings_store.h"
#include "app/shell/shell_navigation.h"
#include "app/shell/shell_pages.h"
#include "app/shell/store_settings_access.h"
#include "app/ui/app_state_notifier.h"
#include "app/ui/root_view.h"
#include "app/ui/route_table.h"
#include "app/ui/theme_controller.h"
#include "app/ui_texts.h"
#include "platform/clock.h"
#include "platform/desktop/system_bars.h"
#include "platform/process_exit.h"
#include "support/event_wait.h"
#include "toolkit/frame_scheduler.h"
#include "toolkit/icon_font.h"
#include "toolkit/provider_container.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace quenlo::app::test {

// Lets the widgets and tasks deleted or resumed later run now.
inline void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// A test clock whose waits advance it at once, recording each wait.
struct FakeTime {
    platform::ManualClock clock;
    std::vector<qint64> waits;
    std::function<QCoro::Task<void>(qint64)> waiter() {
        return [this](qint64 ms) -> QCoro::Task<void> {
            waits.push_back(ms);
            clock.advance(ms);
            co_return;
        };
    }
};

// The shell over a real settings store in a temporary database, a real root view on the
// offscreen platform and manual clocks; exits are recorded instead of ending the test.
class ShellFixture : public DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        toolkit::loadIconFonts();
        UiTextsDelegate::loadUiTexts({QStringLiteral("zh"), QStringLiteral("CN")});
        services.emplace(ShellServices{settings, access, theme, providers, frames, time.clock,
                                       sources, nullptr});
        services->wait = time.waiter();
        services->builtInAddress = QStringLiteral("assets://config/demo.json");
        registerShellPages(routes, *services);
        runTask(theme.loadThemeSettings());
    }

    // The root view, sized and shown, with its first route pushed.
    RootView& startRoot() {
        root = std::make_unique<RootView>(RootViewServices{providers, theme, routes, frames});
        root->resize(1000, 600);
        root->show();
        root->start();
        return *root;
    }
    // The root view whose splash never ends its wait, so it stays under what a test opens.
    RootView& startRootUnderSplash() {
        services->wait = [](qint64) -> QCoro::Task<void> {
            co_await QCoro::sleepFor(std::chrono::hours(1));
        };
        return startRoot();
    }
    toolkit::Navigator& navigator() { return *root->navigator(); }
    std::vector<QString> routeNames() {
        std::vector<QString> names;
        for (toolkit::Route* route : navigator().routes()) names.push_back(route->name());
        return names;
    }
    template <class T>
    T* topPage() {
        toolkit::Route* route = navigator().currentRoute();
        return route ? route->content()->findChild<T*>() : nullptr;
    }
    template <class T>
    int liveCount() {
        return int(root->findChildren<T*>().size());
    }
    QString stored(const QString& key) {
        return runTask(settings.readSetting<QString>(key, QStringLiteral("<none>")));
    }

    platform::SystemBars bars;
    ThemeRegistry registry;
    toolkit::ProviderContainer providers;
    AppStateNotifier& appState = providers.read(appStateProvider());
    SettingsStore settings{db};
    StoreSettingsAccess access{settings};
    ThemeController theme{settings, registry, bars, appState};
    FakeTime time;
    toolkit::FrameScheduler frames{time.clock, false};
    CurrentSourceConfig sources;
    RouteTable routes;
    std::optional<ShellServices> services;
    std::unique_ptr<RootView> root;
    std::vector<int> exits;
    platform::ScopedProcessExitHook exitHook{[this](int status) { exits.push_back(status); }};
};

}  // namespace quenlo::app::test
