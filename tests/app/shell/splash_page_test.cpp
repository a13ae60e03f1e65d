#include "app/shell/splash_page.h"

#include "app/ui/list_status_views.h"
#include "shell_fixture.h"

#include "base/json.h"

#include <QCoro/QCoroTimer>
#include <QLabel>

namespace quenlo::app {
namespace {

using test::runTask;
using test::settle;

class SplashPageTest : public test::ShellFixture {
protected:
    // Configuration loads that take `ms` on the test clock and report `loaded`.
    void loadTakes(qint64 ms, bool loaded = true) {
        services->loadSourceConfig =
            [this, ms, loaded]() -> QCoro::Task<std::optional<runtime::SourceConfig>> {
            time.clock.advance(ms);
            if (!loaded) co_return std::nullopt;
            co_return runtime::SourceConfig{};
        };
    }
    ModuleName openedModule() {
        EXPECT_EQ(routeNames(), std::vector<QString>{"/appMain"});
        auto* main = topPage<MainPage>();
        return main ? main->currentModule() : ModuleName::None;
    }
};

TEST_F(SplashPageTest, StaysAtLeast1200msOr200msMoreAfterASlowLoad) {
    struct Case {
        qint64 loadMs;
        qint64 waitMs;
    };
    for (const Case& c :
         {Case{300, 900}, Case{1000, 200}, Case{1001, 200}, Case{1500, 200}, Case{0, 1200}}) {
        time.waits.clear();
        loadTakes(c.loadMs);
        auto* splash = new SplashPage(nullptr, settings, time.clock,
                                      {[this]() -> QCoro::Task<bool> {
                                           auto config = co_await services->loadSourceConfig();
                                           co_return config.has_value();
                                       },
                                       {},
                                       time.waiter()},
                                      frames);
        splash->start();
        settle();
        EXPECT_EQ(time.waits, std::vector<qint64>{c.waitMs}) << c.loadMs;
        delete splash;
    }
}

TEST_F(SplashPageTest, OpensTheMainPageOnTheStoredModule) {
    struct Case {
        std::optional<base::Value> stored;
        ModuleName module;
    };
    const Case cases[] = {
        {std::nullopt, ModuleName::Video},
        {base::Value(std::int64_t(4)), ModuleName::Pan},
        {base::Value(std::int64_t(3)), ModuleName::Comic},
        {base::Value(std::int64_t(0)), ModuleName::Video},
        {base::Value(std::int64_t(5)), ModuleName::Video},
        {base::Value(std::int64_t(99)), ModuleName::Video},
        {base::Value(std::int64_t(-1)), ModuleName::Video},
        {base::Value(QStringLiteral("pan")), ModuleName::Video},
    };
    loadTakes(10);
    startRoot();
    for (const Case& c : cases) {
        if (c.stored) runTask(settings.writeSetting(QStringLiteral("last_module"), *c.stored));
        startOver(navigator());
        ASSERT_TRUE(quenlo::test::spinUntil([&] {
            return navigator().currentName() == "/appMain";
        })) << "the splash never opened the main page";
        settle();
        EXPECT_EQ(openedModule(), c.module);
    }
}

TEST_F(SplashPageTest, ShowsTheDefaultPoemFirstAndAStoredOneLater) {
    struct Case {
        QString stored;
        QString shown;
    };
    for (const Case& c :
         {Case{"", "思维没有边界 一切皆有可能"},
          Case{R"({"content":"床前明月光","author":"李白"})", "床前明月光"}, Case{"{}", ""},
          Case{"not json", ""}, Case{"[1]", ""}, Case{R"({"content":5})", ""}}) {
        runTask(settings.writeSetting(SettingKey::StartWord, base::Value(c.stored)));
        services->loadSourceConfig = []() -> QCoro::Task<std::optional<runtime::SourceConfig>> {
            co_return runtime::SourceConfig{};
        };
        // The wait never ends, so the page stays to be read.
        SplashPage splash(
            nullptr, settings, time.clock,
            {[]() -> QCoro::Task<bool> { co_return true; },
             {},
             [](qint64) -> QCoro::Task<void> { co_await QCoro::sleepFor(std::chrono::hours(1)); }},
            frames);
        splash.start();
        settle();
        EXPECT_EQ(splash.poemLabel()->text(), c.shown) << c.stored.toStdString();
        EXPECT_EQ(splash.statusRow()->textLabel()->text(), QStringLiteral("正在加载配置..."));
    }
}

TEST_F(SplashPageTest, RefusesBackAndToastsAFailedLoad) {
    loadTakes(0, false);
    startRootUnderSplash();
    settle();
    EXPECT_FALSE(navigator().maybePop());
    EXPECT_EQ(navigator().currentName(), "/splashPage");
    ASSERT_FALSE(root->toasts().toasts().empty());
    EXPECT_EQ(root->toasts().toasts().back()->text(), QStringLiteral("加载配置失败..."));
    EXPECT_FALSE(sources.config.has_value());
}

TEST_F(SplashPageTest, AConfigurationLoadThatThrowsStillOpensTheMainPage) {
    services->loadSourceConfig = []() -> QCoro::Task<std::optional<runtime::SourceConfig>> {
        throw std::runtime_error("loader broke");
        co_return std::nullopt;
    };
    startRoot();
    ASSERT_TRUE(quenlo::test::spinUntil([&] { return navigator().currentName() == "/appMain"; }))
        << "the failure stopped the splash";
    EXPECT_EQ(time.waits, std::vector<qint64>{1200});
}

TEST(PoemRecordTest, ReadsTextNullOrAbsentMembersAndWritesAllThree) {
    const PoemRecord poem = PoemRecord::fromJson(
        {{"content", base::Value("c")}, {"author", base::Value()}, {"x", base::Value(1)}});
    EXPECT_EQ(poem, (PoemRecord{"c", std::nullopt, std::nullopt}));
    EXPECT_EQ(base::toJsonText(base::Value(poem.toJson())),
              R"({"content":"c","author":null,"category":null})");
    EXPECT_EQ(test::failureOf([] {
                  PoemRecord::fromJson({{"author", base::Value(2)}});
              }),
              R"(PoemRecord: "author" is not a text)");
}

TEST_F(SplashPageTest, NoPoemServiceAddressFetchesAndStoresNothing) {
    QNetworkAccessManager network;
    runTask(fetchStartPoem(settings, network));
    EXPECT_EQ(stored("start_word"), "<none>");
}

}  // namespace
}  // namespace quenlo::app
