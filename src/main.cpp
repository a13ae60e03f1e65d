// The program's entry: makes the process-wide services once, runs the start-up sequence in its
// fixed order, and shows the root view, whose first route is the splash page.
#include "app/addresses.h"
#include "app/detached_task.h"
#include "app/record_store.h"
#include "app/records_database.h"
#include "app/settings_store.h"
#include "app/shell/poem_record.h"
#include "app/shell/shell_pages.h"
#include "app/shell/startup_notices.h"
#include "app/shell/startup_report.h"
#include "app/shell/startup_sequence.h"
#include "app/shell/store_settings_access.h"
#include "app/ui/app_state_notifier.h"
#include "app/ui/root_view.h"
#include "app/ui/route_table.h"
#include "app/ui/theme_controller.h"
#include "base/app_log.h"
#include "platform/app_directories.h"
#include "platform/clock.h"
#include "platform/desktop/desktop_window_control.h"
#include "platform/desktop/system_bars.h"
#include "platform/platform_kind.h"
#include "player/native_libraries.h"
#include "runtime/config_address_history.h"
#include "runtime/script_host_access.h"
#include "runtime/script_host_client.h"
#include "toolkit/frame_scheduler.h"
#include "toolkit/icon_font.h"
#include "toolkit/provider_container.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QThreadPool>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

using namespace quenlo;

constexpr const char* kAppName = "Quenlo";

// Script sources by address come from the site runtime's loaders, which this build does not
// have yet: every module request fails with this message and the script sees the failure.
QCoro::Task<QString> loadScriptSource(QString address) {
    throw std::runtime_error(QStringLiteral("no loader for script sources yet: %1")
                                 .arg(app::maskedAddress(address))
                                 .toStdString());
    co_return QString();
}

// Installs the script APIs in the host, tells it the files root, has it start the loopback
// server and evaluates "assets://js/app.js". The script API installer fills this step; until
// then it only starts the host worker.
QCoro::Task<void> installScriptApis(runtime::ScriptHostClient& client) {
    client.spawnScriptHostWorker();
    co_return;
}

// Loads the configuration document. The configuration loaders (how an address is fetched)
// are not in this build: no configuration becomes current, and the splash says so.
QCoro::Task<std::optional<runtime::SourceConfig>> loadSourceConfig() {
    base::logError("configuration: no loader for configuration addresses in this build");
    co_return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", kAppName, QUENLO_VERSION);
            return 0;
        }
    }
    // Makes the toolkit ready; it precedes every platform call.
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(kAppName));
    QApplication::setApplicationVersion(QStringLiteral(QUENLO_VERSION));
    // libmpv refuses to start under any other numeric locale.
    std::setlocale(LC_NUMERIC, "C");
    toolkit::loadIconFonts();
    toolkit::applyAppFont();
    app::StartupReport::installIfAsked(&application);

    const platform::Clock& clock = platform::systemClock();
    toolkit::FrameScheduler& frames = toolkit::FrameScheduler::shared();
    toolkit::ProviderContainer providers;
    app::AppStateNotifier& appState = providers.read(app::appStateProvider());
    app::RecordsDatabase database;
    app::SettingsStore settings(database);
    app::RecordStores recordStores(database);
    app::StoreSettingsAccess settingsAccess(settings);
    runtime::ScriptHostAccess scriptHost;
    app::ThemeRegistry themeRegistry;
    platform::SystemBars systemBars;
    app::ThemeController theme(settings, themeRegistry, systemBars, appState);
    platform::DesktopWindowControl windowControl;
    QNetworkAccessManager network;
    app::StartupNotices notices(settings, app::StartupNotices::systemClock());
    app::CurrentSourceConfig sources;

    app::ShellServices shell{settings, settingsAccess, theme,   providers,
                             frames,   clock,          sources, &notices};
    shell.loadSourceConfig = loadSourceConfig;
    shell.fetchStartPoem = [&] { return app::fetchStartPoem(settings, network); };
    shell.builtInAddress = app::builtInConfigAddress();
    shell.storageReset = [&] {
        return runtime::ScriptStorageReset{
            // No picture cache in memory exists in this build: nothing to empty.
            [] {},
            [&]() -> QCoro::Task<void> {
                co_await database.deleteAllRows(QString::fromLatin1(app::kJsStorageTable));
            },
            platform::appDocumentsDirectory()};
    };
    app::RouteTable routes;
    app::registerShellPages(routes, shell);
    app::RootView root({providers, theme, routes, frames});
    root.setWindowTitle(QString::fromUtf8(kAppName));
    root.resize(1280, 720);

    app::StartupSteps steps;
    steps.initPlayerNative = [] { player::initPlayerNativeOnce(); };
    steps.setupImageCaches = [&]() -> QCoro::Task<void> {
        app::prepareDesktopWindow(windowControl, &root, platform::currentPlatformKind());
        // The named picture caches come with the image requests, which this build lacks.
        co_return;
    };
    // Only phones lock their orientation; the desktops have nothing to lock.
    steps.lockPortraitOnPhones = [] {};
    steps.openRecordsDatabase = [&] { return database.openRecordsDatabase(); };
    steps.startScriptHost = [&] {
        return app::startScriptHost(
            scriptHost,
            [] { return std::make_unique<runtime::ScriptHostClient>(loadScriptSource); },
            installScriptApis);
    };
    steps.loadThemeSettings = [&] { return theme.loadThemeSettings(); };
    steps.applySystemUiStyle = [&] { return theme.applySystemUiStyle(); };
    steps.followPlatformBrightness = [&] { theme.followPlatformBrightness(); };
    steps.loadGeneralSettings = [&] {
        return app::loadGeneralSettings(settings, [] {
            QThreadPool::globalInstance()->start(
                [] { runtime::clearImageCacheFolder(std::chrono::hours(24)); });
        });
    };
    // The system media controls and the background audio service are not in this build.
    steps.initMediaServices = {};
    steps.runRootView = [&] {
        root.show();
        root.start();
    };

    int status = -1;
    auto run = [](const app::StartupSteps* steps, int* status) -> QCoro::Task<void> {
        *status = co_await app::runStartup(*steps);
        if (*status != 0) QCoreApplication::exit(*status);
    };
    auto running = run(&steps, &status);
    if (status > 0) return status;
    const int exitStatus = application.exec();
    return status > 0 ? status : exitStatus;
}
