/*
 * Checks when an observer reports a page as paused or resumed, driven by two inputs: the
 * application state, sent by emitting Qt's signal directly, and the window's minimised state. Both
 * callbacks append to one list that is not cleared within a test, so comparing the whole list also
 * catches repeated or misplaced notices.
 */
#include "toolkit/app_lifecycle_observer.h"

#include <QApplication>
#include <QGuiApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

namespace quenlo::toolkit {
namespace {

// A page in a shown window, and what its observer told.
class AppLifecycleObserverTest : public ::testing::Test {
public:
    void TearDown() override {
        // The next test starts in the foreground.
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    }

    // The callbacks write to the fixture, so the observer must go first; as a local of the test
    // body it does.
    std::unique_ptr<AppLifecycleObserver> observe(QWidget* page) {
        return std::make_unique<AppLifecycleObserver>(
            page, [this] { told << "paused"; }, [this] { told << "resumed"; });
    }
    static void applicationState(Qt::ApplicationState state) {
        Q_EMIT qGuiApp->applicationStateChanged(state);
    }
    void minimised(bool on) {
        window.setWindowState(on ? Qt::WindowMinimized : Qt::WindowNoState);
        // Lets queued window events reach the observer before the caller checks the list.
        QApplication::processEvents();
    }

    QWidget window;
    QStringList told;
};

TEST_F(AppLifecycleObserverTest, MinimisingOrHidingTellsEachGoingAndReturnOnce) {
    auto* page = new QWidget(&window);
    window.show();
    auto observer = observe(page);
    struct Step {
        const char* label;
        std::function<void(AppLifecycleObserverTest&)> act;
        // The full list expected after this step, not just what the step adds.
        QStringList toldSoFar;
    };
    // The order matters, as each step starts from the state the previous one left. Minimised and
    // hidden overlap in the middle: restoring the window while the application is still hidden
    // adds nothing, and "resumed" comes only when both have ended. Losing the focus alone does not
    // count as going.
    const Step steps[] = {
        {"another window takes the focus",
         [](auto&) { applicationState(Qt::ApplicationInactive); },
         {}},
        {"minimised", [](auto& t) { t.minimised(true); }, {"paused"}},
        {"minimised again", [](auto& t) { t.minimised(true); }, {"paused"}},
        {"hidden while minimised",
         [](auto&) { applicationState(Qt::ApplicationHidden); },
         {"paused"}},
        {"restored while hidden", [](auto& t) { t.minimised(false); }, {"paused"}},
        {"shown again",
         [](auto&) { applicationState(Qt::ApplicationActive); },
         {"paused", "resumed"}},
        {"suspended by the system",
         [](auto&) { applicationState(Qt::ApplicationSuspended); },
         {"paused", "resumed", "paused"}},
        {"back, without the focus",
         [](auto&) { applicationState(Qt::ApplicationInactive); },
         {"paused", "resumed", "paused", "resumed"}},
    };
    for (const Step& step : steps) {
        step.act(*this);
        EXPECT_EQ(told, step.toldSoFar) << step.label;
    }
}

TEST_F(AppLifecycleObserverTest, APageBuiltBeforeItsWindowFollowsTheWindowItIsShownIn) {
    QWidget page;
    auto observer = observe(&page);
    // The observer already exists here, so it has to pick up a window the page did not have at its
    // creation.
    page.setParent(&window);
    window.show();
    minimised(true);
    minimised(false);
    EXPECT_EQ(told, (QStringList{"paused", "resumed"}));

    // Gone: nothing more is told.
    observer.reset();
    minimised(true);
    EXPECT_EQ(told, (QStringList{"paused", "resumed"}));
}

TEST_F(AppLifecycleObserverTest, APageThatStartsInTheBackgroundIsNotToldItWent) {
    window.show();
    // Minimised before the observer is made, so the list should open with "resumed" and hold no
    // "paused".
    minimised(true);
    auto* page = new QWidget(&window);
    auto observer = observe(page);
    EXPECT_TRUE(observer->inBackground());
    minimised(false);
    EXPECT_EQ(told, QStringList{"resumed"});
}

}  // namespace
}  // namespace quenlo::toolkit
