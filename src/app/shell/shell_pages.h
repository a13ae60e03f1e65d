#pragma once

#include "app/shell/main_page.h"
#include "app/shell/settings_page.h"
#include "app/shell/splash_page.h"

#include <QNetworkAccessManager>

#include <functional>
#include <optional>

namespace quenlo::app {

class RouteTable;
class StartupNotices;

// The configuration the pages read: none until a load made one current; a failed reload keeps
// the one before. UI thread.
struct CurrentSourceConfig {
    std::optional<runtime::SourceConfig> config;
};

// What the shell's pages are built with; made once by the start-up code, outliving the pages.
struct ShellServices {
    SettingsStore& settings;
    runtime::SettingsAccess& settingsAccess;
    ThemeController& theme;
    toolkit::ProviderContainer& providers;
    toolkit::FrameScheduler& frames;
    const platform::Clock& clock;
    CurrentSourceConfig& sources;
    StartupNotices* notices = nullptr;
    // Loads the configuration document; none when no configuration could be made.
    std::function<QCoro::Task<std::optional<runtime::SourceConfig>>()> loadSourceConfig{};
    // Fetches the next start's poem (empty: none fetched).
    std::function<QCoro::Task<void>()> fetchStartPoem{};
    // The splash's timer (empty: a real timer).
    std::function<QCoro::Task<void>(qint64)> wait{};
    std::function<runtime::ScriptStorageReset()> storageReset{};
    QString builtInAddress{};
    // The module pages built by other parts of the app, by module position; the settings page
    // is the shell's own. Empty entries give the fallback page.
    ModulePageBuilders modulePages{};
};

// Registers "/splashPage" and "/appMain" (whose settings module is the settings page).
void registerShellPages(RouteTable& routes, ShellServices& services);

}  // namespace quenlo::app
