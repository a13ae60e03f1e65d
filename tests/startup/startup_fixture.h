#pragma once

// The start-up tests' fixture: the app's services with fakes only at the platform edges (the
// media session's platform side, the splash's wait), the program's start-up sequence with a
// configuration address stored once the database is open, and the main page it leads to.

#include "startup/app_services.h"

#include "../runtime/runtime_test_support.h"
#include "app/shell/main_page.h"
#include "player/native_libraries.h"
#include "support/event_wait.h"
#include "toolkit/icon_font.h"
#include "toolkit/navigator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdlib>

namespace quenlo::startup::test {

// The session's platform side, doing nothing.
class QuietMediaControls : public platform::AudioSessionPlatform {
public:
    QCoro::Task<> configure(const platform::AudioServiceConfig&, platform::AudioSession&) override {
        co_return;
    }
    QCoro::Task<> updateMediaControls(const platform::AudioPlaybackState&) override { co_return; }
    QCoro::Task<> updateMediaMetadata(const platform::AudioMediaItem&) override { co_return; }
    QCoro::Task<> stopService() override { co_return; }
};

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Start-up runs the host, its APIs and the configuration load: it gets a longer bound.
template <class T>
T finish(QCoro::Task<T> task) {
    return runtime::test::runTask(std::move(task), 20000);
}

class StartupFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("UI_TEST", "true", 1);  // the engine comes from the test build's library
        toolkit::loadIconFonts();
    }

    StartupFixture() {
        options.mediaControls = [](platform::PlatformKind) {
            return std::make_unique<QuietMediaControls>();
        };
        options.splashWait = [](qint64) -> QCoro::Task<void> { co_return; };
    }

    // The sequence of the program, with the configuration address and `storedSettings` stored
    // once the database is open; the start-up status.
    int start(AppServices& services, const QString& address) {
        steps = services.startupSteps();
        auto open = steps.openRecordsDatabase;
        steps.openRecordsDatabase = [open, address, &services,
                                     stored = storedSettings]() -> QCoro::Task<void> {
            co_await open();
            co_await services.settings().writeSetting(app::SettingKey::ApiUrl,
                                                      base::Value(address));
            for (const auto& [key, value] : stored)
                co_await services.settings().writeSetting(key, value);
        };
        return finish(app::runStartup(steps, [this](const QString& m) { reports << m; }));
    }

    // The demo's engine: the real one, with null audio.
    void useRealEngine() {
        options.initPlayerNative = [] { player::initPlayerNativeOnce(); };
        options.playerOptions = {{"ao", "null"}};
    }

    // The start-up over the demo configuration of the options' bundle; the main page it leads
    // to, or null (the failure reported) when the start-up fails or the page does not come.
    app::MainPage* startDemo(AppServices& services) {
        const int status = start(services, QStringLiteral("assets://config/demo.json"));
        EXPECT_EQ(status, 0) << reports.join('\n').toStdString();
        return status == 0 ? mainPage(services) : nullptr;
    }

    // The main page, once the splash has given way to it at the bottom of the stack (the day's
    // start-up notice may lie over it); null when it does not come.
    static app::MainPage* mainPage(AppServices& services) {
        toolkit::Navigator& navigator = *services.root().navigator();
        auto bottom = [&]() -> toolkit::Route* {
            const auto routes = navigator.routes();
            return routes.empty() || routes.front()->name() != "/appMain" ? nullptr
                                                                          : routes.front();
        };
        if (!quenlo::test::spinUntil([&] { return bottom() != nullptr; })) return nullptr;
        return bottom()->content()->findChild<app::MainPage*>();
    }

    AppOptions options;
    // Settings rows as an earlier run of the app left them.
    std::vector<std::pair<app::SettingKey, base::Value>> storedSettings;
    app::StartupSteps steps;
    QStringList reports;
};

}  // namespace quenlo::startup::test
