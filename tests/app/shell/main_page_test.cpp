/*
 * Runs the main page inside a real navigator and checks that its menu, its pager and the stored
 * last module stay in step. Each test opens the page through its named route with a starting
 * module, then acts on it by menu taps, back requests or a restart, and lets pending work settle
 * before looking. The remembered module is read back from the settings, not from the page.
 */
#include "app/shell/main_page.h"

#include "app/shell/back_press_guard.h"
#include "shell_fixture.h"

#include <QLabel>

namespace quenlo::app {
namespace {

using test::runTask;
using test::settle;

class MainPageTest : public test::ShellFixture {
protected:
    // The starting module travels as the route argument "default". The page is built by the route,
    // so it can be looked up only after settle().
    MainPage& open(ModuleName start) {
        startRoot();
        navigator().replaceNamed(QStringLiteral("/appMain"),
                                 std::any(RouteArgumentMap{{"default", start}}));
        settle();
        MainPage* page = topPage<MainPage>();
        EXPECT_NE(page, nullptr);
        return *page;
    }
    // -7 is the default passed in, so getting it back means that no last_module row was written.
    std::int64_t lastModule() {
        return runTask(settings.readSetting<std::int64_t>(QStringLiteral("last_module"), -7));
    }
};

TEST_F(MainPageTest, StartsOnTheGivenModuleWithoutWritingIt) {
    MainPage& page = open(ModuleName::Comic);
    EXPECT_EQ(page.modulePager()->currentIndex(), 2);
    EXPECT_EQ(page.menu()->selected(), 2);
    EXPECT_EQ(page.currentModule(), ModuleName::Comic);
    EXPECT_EQ(lastModule(), -7);
}

TEST_F(MainPageTest, WithoutAModuleNoEntryIsSelected) {
    MainPage& page = open(ModuleName::None);
    EXPECT_EQ(page.menu()->selected(), -1);
    EXPECT_EQ(page.currentModule(), ModuleName::None);
}

TEST_F(MainPageTest, MenuTapsSwitchModulesAndRememberAllButSettings) {
    MainPage& page = open(ModuleName::Video);
    page.openMenu();
    ASSERT_TRUE(page.isMenuOpen());
    page.menu()->tapEntry(3);
    settle();
    EXPECT_EQ(page.modulePager()->currentIndex(), 3);
    EXPECT_EQ(page.currentModule(), ModuleName::Pan);
    // What is stored is the module's own number, not the menu index: entry 3 is Pan, stored as 4.
    EXPECT_EQ(lastModule(), 4);
    EXPECT_FALSE(page.isMenuOpen());

    page.openMenu();
    page.menu()->tapEntry(4);
    settle();
    EXPECT_EQ(page.currentModule(), ModuleName::Setting);
    EXPECT_NE(page.modulePage(4)->findChild<QWidget*>(QString()), nullptr);
    EXPECT_EQ(page.modulePage(4)->objectName(), QStringLiteral("settingsPage"));
    // Still the 4 of Pan from the tap before, not the index of the settings entry.
    EXPECT_EQ(lastModule(), 4) << "the settings module is never stored";
}

TEST_F(MainPageTest, TheMenuListsTheModulesUnderTheTitleAndVersion) {
    MainPage& page = open(ModuleName::Video);
    QStringList labels;
    for (int i = 0; i < 5; ++i)
        labels << page.menu()->entry(i)->findChild<QLabel*>("menuLabel")->text();
    EXPECT_EQ(labels, QStringList({"影视", "小说", "漫画", "云盘", "设置"}));
    EXPECT_EQ(page.menu()->findChild<QLabel*>("menuTitle")->text(), "Quenlo");
    EXPECT_EQ(page.menu()->findChild<QLabel*>("menuVersion")->text(), "版本：open_1.1.2");
}

TEST_F(MainPageTest, BackRequestsStayOnThePageAndASecondOneSoonEndsTheApp) {
    open(ModuleName::Video);
    EXPECT_FALSE(navigator().maybePop());
    EXPECT_EQ(navigator().currentName(), "/appMain");
    EXPECT_TRUE(exits.empty());
    // No time is advanced between the two requests, so the second falls within the guard's window.
    // maybePop() stays false both times, since the page itself is not popped.
    EXPECT_FALSE(navigator().maybePop());
    EXPECT_EQ(exits, std::vector<int>{0});
}

TEST_F(MainPageTest, StartingOverThreeTimesLeavesExactlyOneMainPage) {
    open(ModuleName::Video);
    for (int i = 0; i < 3; ++i) {
        // A dialog on top, as the address dialog or the cleaning's progress is.
        showModalDialog(navigator(), new QLabel("dialog"), kSettingsDialogBarrier, true);
        startOver(navigator());
        // The main page comes back by way of the splash, not within startOver(), so the test has
        // to wait for the route.
        ASSERT_TRUE(quenlo::test::spinUntil([&] {
            return navigator().currentName() == "/appMain";
        })) << "the splash never opened the main page";
        settle();
    }
    EXPECT_EQ(routeNames(), std::vector<QString>{"/appMain"});
    // Counts living pages as well as routes, since an old page could outlive the route that showed
    // it.
    EXPECT_EQ(liveCount<MainPage>(), 1);
}

}  // namespace
}  // namespace quenlo::app
