#include "app/shell/startup_sequence.h"

#include "app/app_test_support.h"
#include "app/settings_store.h"
#include "platform/desktop/desktop_window_control.h"
#include "runtime/script_host_client.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

namespace quenlo::app {
namespace {

using test::runTask;

// Steps that write their names, in the order they run; `failing` throws instead.
StartupSteps recordingSteps(QStringList& order, const QString& failing = {}) {
    auto sync = [&order, failing](QString name) {
        return [&order, failing, name] {
            if (name == failing) throw std::runtime_error(name.toStdString() + " broke");
            order << name;
        };
    };
    auto async = [&order, failing](QString name) {
        return [&order, failing, name]() -> QCoro::Task<void> {
            if (name == failing) throw std::runtime_error(name.toStdString() + " broke");
            order << name;
            co_return;
        };
    };
    StartupSteps steps;
    steps.initPlayerNative = sync("player");
    steps.setupImageCaches = async("caches");
    steps.lockPortraitOnPhones = sync("portrait");
    steps.openRecordsDatabase = async("database");
    steps.startScriptHost = async("host");
    steps.loadThemeSettings = async("theme");
    steps.applySystemUiStyle = async("bars");
    steps.followPlatformBrightness = sync("brightness");
    steps.loadGeneralSettings = async("general");
    steps.initMediaServices = async("media");
    steps.runRootView = sync("root");
    return steps;
}

TEST(StartupSequence, RunsEveryStepInItsFixedOrder) {
    QStringList order;
    QStringList reports;
    EXPECT_EQ(runTask(runStartup(recordingSteps(order), [&](const QString& m) { reports << m; })),
              0);
    EXPECT_EQ(order, QStringList({"player", "caches", "portrait", "database", "host", "theme",
                                  "bars", "brightness", "general", "media", "root"}));
    EXPECT_TRUE(reports.isEmpty());
}

TEST(StartupSequence, AFailingStepEndsItBeforeTheRootViewWithItsMessage) {
    for (const QString failing : {"player", "database", "host", "media"}) {
        QStringList order;
        QStringList reports;
        EXPECT_EQ(runTask(runStartup(recordingSteps(order, failing),
                                     [&](const QString& m) { reports << m; })),
                  1)
            << failing.toStdString();
        EXPECT_FALSE(order.contains("root")) << failing.toStdString();
        EXPECT_EQ(reports, QStringList{"quenlo: start-up failed: " + failing + " broke"});
    }
}

TEST(StartupSequence, TheScriptHostIsMadeAndInstalledOnce) {
    runtime::ScriptHostAccess access;
    int made = 0;
    int installed = 0;
    auto make = [&] {
        ++made;
        return std::make_unique<runtime::ScriptHostClient>(
            [](QString) -> QCoro::Task<QString> { co_return QString(); });
    };
    auto install = [&](runtime::ScriptHostClient&) -> QCoro::Task<void> {
        ++installed;
        co_return;
    };
    runTask(startScriptHost(access, make, install));
    runtime::ScriptHostClient* first = access.client();
    runTask(startScriptHost(access, make, install));
    EXPECT_EQ(made, 1);
    EXPECT_EQ(installed, 1);
    EXPECT_EQ(access.client(), first);
}

class GeneralSettingsTest : public test::DatabaseFixture {};

TEST_F(GeneralSettingsTest, AnEmptyStoreGivesTheDefaultsAndCleansTheCache) {
    SettingsStore settings(db);
    int cleanings = 0;
    runTask(loadGeneralSettings(settings, [&] { ++cleanings; }));
    EXPECT_EQ(settings.orientationSetting(), 1);
    EXPECT_TRUE(settings.seekSpuSetting());
    EXPECT_TRUE(settings.autoCleanCacheSetting());
    EXPECT_EQ(cleanings, 1);
}

TEST_F(GeneralSettingsTest, StoredValuesAreKeptAndCleaningOffLeavesTheCache) {
    SettingsStore settings(db);
    runTask(settings.writeSetting(SettingKey::Orientation, base::Value(std::int64_t(3))));
    runTask(settings.writeSetting(SettingKey::SeekSpu, base::Value(false)));
    runTask(settings.writeSetting(SettingKey::AutoCleanCache, base::Value(false)));
    int cleanings = 0;
    runTask(loadGeneralSettings(settings, [&] { ++cleanings; }));
    EXPECT_EQ(settings.orientationSetting(), 3);
    EXPECT_FALSE(settings.seekSpuSetting());
    EXPECT_FALSE(settings.autoCleanCacheSetting());
    EXPECT_EQ(cleanings, 0);
}

TEST(DesktopWindow, WindowsKeepsItsSizeLinuxIsResizedTo1280x720) {
    struct Case {
        platform::PlatformKind kind;
        QSize size;
    };
    for (const Case& c : {Case{platform::PlatformKind::Windows, QSize(960, 540)},
                          Case{platform::PlatformKind::Linux, QSize(1280, 720)},
                          Case{platform::PlatformKind::MacOS, QSize(1280, 720)}}) {
        QWidget window;
        window.resize(960, 540);
        platform::DesktopWindowControl control;
        prepareDesktopWindow(control, &window, c.kind);
        EXPECT_EQ(control.window(), &window);
        EXPECT_DOUBLE_EQ(control.aspectRatio(), 16.0 / 9.0);
        EXPECT_EQ(window.minimumSize(), QSize(800, 450));
        EXPECT_EQ(window.size(), c.size) << int(c.kind);
    }
    QWidget phone;
    platform::DesktopWindowControl control;
    prepareDesktopWindow(control, &phone, platform::PlatformKind::Android);
    EXPECT_EQ(control.window(), nullptr);
}

}  // namespace
}  // namespace quenlo::app
