#pragma once

#include "platform/platform_kind.h"
#include "runtime/script_host_access.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace quenlo::platform {
class DesktopWindowControl;
}

namespace quenlo::app {

class SettingsStore;

// The steps of the program's start, each reached at its platform edge; the sequence runs them in
// its fixed order. A step that is empty is skipped.
struct StartupSteps {
    std::function<void()> initPlayerNative;
    std::function<QCoro::Task<void>()> setupImageCaches;  // prepares the window, then the caches
    std::function<void()> lockPortraitOnPhones;           // not awaited
    std::function<QCoro::Task<void>()> openRecordsDatabase;
    std::function<QCoro::Task<void>()> startScriptHost;
    std::function<QCoro::Task<void>()> loadThemeSettings;
    std::function<QCoro::Task<void>()> applySystemUiStyle;
    std::function<void()> followPlatformBrightness;
    std::function<QCoro::Task<void>()> loadGeneralSettings;
    std::function<QCoro::Task<void>()> initMediaServices;
    std::function<void()> runRootView;
};

// The player's native libraries, the app services, the media services, then the root view.
// Throws what a step throws; the later steps then do not run.
QCoro::Task<void> appMain(const StartupSteps& steps);
// The services' part, in order: image caches (after the window), portrait lock, records
// database, script host, theme, system bars, brightness callback, general settings.
QCoro::Task<void> initAppServices(const StartupSteps& steps);

// Runs appMain and gives the exit status it leaves: 0 when the root view runs, 1 when a step
// failed, after `report` got the failure's message ("quenlo: start-up failed: ..."). Never throws.
QCoro::Task<int> runStartup(const StartupSteps& steps,
                            std::function<void(const QString&)> report = {});

// On the desktops: control the window, a 16:9 aspect ratio and an 800 x 450 minimum; on Linux
// and macOS also 1280 x 720, centred on the primary display. Elsewhere nothing.
void prepareDesktopWindow(platform::DesktopWindowControl& control, QWidget* window,
                          platform::PlatformKind kind);

// Reads `orientation`, `seek_spu` and `auto_clean_cache` into the settings kept for the process;
// when cleaning is on, starts `startCacheCleaning` without waiting for it.
QCoro::Task<void> loadGeneralSettings(SettingsStore& settings,
                                      std::function<void()> startCacheCleaning);

// Makes the script host client once: a later call finds it in the slot and does nothing. The
// new client is kept in the slot, then `installScriptApis` is awaited on it (the first request
// starts the host worker).
QCoro::Task<void> startScriptHost(
    runtime::ScriptHostAccess& access,
    std::function<std::unique_ptr<runtime::ScriptHostClient>()> makeClient,
    std::function<QCoro::Task<void>(runtime::ScriptHostClient&)> installScriptApis);

}  // namespace quenlo::app
