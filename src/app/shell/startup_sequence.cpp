/*
 * Runs the start-up steps strictly one after another and turns a failure into an exit status.
 * Control goes from runStartup through appMain to initAppServices, and an exception from a step
 * skips the later ones and surfaces in runStartup. The other functions do the work of single steps
 * on the window control, settings store or script host slot handed to them.
 */
#include "app/shell/startup_sequence.h"

#include "app/settings_store.h"
#include "platform/desktop/desktop_window_control.h"

#include <cstdio>

namespace quenlo::app {

namespace {

QCoro::Task<void> awaitStep(const std::function<QCoro::Task<void>()>& step) {
    // Calling an empty std::function would throw, so an unset step is tested for first.
    if (step) co_await step();
}

void runStep(const std::function<void()>& step) {
    if (step) step();
}

}  // namespace

// `steps` is held by reference across the suspensions, so it must live until the task finishes.
QCoro::Task<void> initAppServices(const StartupSteps& steps) {
    co_await awaitStep(steps.setupImageCaches);
    runStep(steps.lockPortraitOnPhones);
    co_await awaitStep(steps.openRecordsDatabase);
    co_await awaitStep(steps.startScriptHost);
    co_await awaitStep(steps.loadThemeSettings);
    co_await awaitStep(steps.applySystemUiStyle);
    runStep(steps.followPlatformBrightness);
    co_await awaitStep(steps.loadGeneralSettings);
}

QCoro::Task<void> appMain(const StartupSteps& steps) {
    runStep(steps.initPlayerNative);
    co_await initAppServices(steps);
    co_await awaitStep(steps.initMediaServices);
    runStep(steps.runRootView);
}

QCoro::Task<int> runStartup(const StartupSteps& steps, std::function<void(const QString&)> report) {
    QString failure;
    try {
        co_await appMain(steps);
        co_return 0;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    const QString message = QStringLiteral("quenlo: start-up failed: ") + failure;
    if (report)
        report(message);
    else
        std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    co_return 1;
}

void prepareDesktopWindow(platform::DesktopWindowControl& control, QWidget* window,
                          platform::PlatformKind kind) {
    if (!platform::isDesktopPlatform(kind)) return;
    control.initialise(window);
    control.setAspectRatio(16.0 / 9.0);
    control.setMinimumSize(QSize(800, 450));
    // Windows stops here with the aspect ratio and minimum size set, leaving size and position
    // untouched.
    if (kind == platform::PlatformKind::Windows) return;
    control.setSize(QSize(1280, 720), false);
    control.centre();
}

QCoro::Task<void> loadGeneralSettings(SettingsStore& settings,
                                      std::function<void()> startCacheCleaning) {
    settings.setOrientationSetting(
        int(co_await settings.readSetting(SettingKey::Orientation, std::int64_t(1))));
    settings.setSeekSpuSetting(co_await settings.readSetting(SettingKey::SeekSpu, true));
    settings.setAutoCleanCacheSetting(
        co_await settings.readSetting(SettingKey::AutoCleanCache, true));
    // Tests the value just stored above, so this must follow the read of that setting.
    if (settings.autoCleanCacheSetting() && startCacheCleaning) startCacheCleaning();
}

QCoro::Task<void> startScriptHost(
    runtime::ScriptHostAccess& access,
    std::function<std::unique_ptr<runtime::ScriptHostClient>()> makeClient,
    std::function<QCoro::Task<void>(runtime::ScriptHostClient&)> installScriptApis) {
    if (access.client() != nullptr) co_return;
    // The slot is filled before the await, so a second call made while the APIs are being
    // installed returns at once instead of making another client.
    runtime::ScriptHostClient& client = access.install(makeClient());
    if (installScriptApis) co_await installScriptApis(client);
}

}  // namespace quenlo::app
