#include "toolkit/navigator.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace quenlo::toolkit {
namespace {

// Records what the observer tells one subscriber.
struct Recorder : RouteAware {
    QStringList events;
    void didPush() override { events << "push"; }
    void didPop() override { events << "pop"; }
    void didPushNext() override { events << "pushNext"; }
    void didPopNext() override { events << "popNext"; }
};

class NavigatorTest : public ::testing::Test {
protected:
    NavigatorTest() : navigator([](const RouteSettings& s) { return new QLabel(s.name); }) {
        navigator.resize(400, 300);
        navigator.addObserver(&observer);
        navigator.show();
    }
    RouteObserver observer;
    Navigator navigator;
};

TEST_F(NavigatorTest, PushReplacePopKeepCoveredPagesAlive) {
    navigator.pushNamed("/a", 7);
    Route* b = navigator.pushNamed("/b");
    EXPECT_EQ(navigator.currentName(), "/b");
    EXPECT_EQ(std::any_cast<int>(navigator.routes().front()->settings().arguments), 7);
    QWidget* pageA = navigator.routes().front()->content();
    EXPECT_FALSE(pageA->isVisible());  // covered, alive
    EXPECT_EQ(b->content()->geometry(), navigator.rect());

    navigator.replaceNamed("/c");
    ASSERT_EQ(navigator.routes().size(), 2u);
    EXPECT_EQ(navigator.currentName(), "/c");

    EXPECT_TRUE(navigator.pop());
    EXPECT_EQ(navigator.currentName(), "/a");
    EXPECT_TRUE(pageA->isVisible());
    EXPECT_FALSE(navigator.pop());  // the last route stays

    navigator.pushNamed("/b");
    navigator.pushNamed("/c");
    EXPECT_EQ(navigator.popUntil("/a"), 2);
    EXPECT_EQ(navigator.currentName(), "/a");
    EXPECT_EQ(navigator.popUntil("/none"), 0);  // stops at the last route
}

TEST_F(NavigatorTest, DialogRouteShowsPageBelowAndReturnsItsResult) {
    Route* page = navigator.pushNamed("/a");
    std::any result;
    auto* dialog = new QLabel("dialog");
    Route* d = navigator.pushDialog(dialog, QColor(0, 0, 0, 128), "dlg",
                                    [&](const std::any& r) { result = r; });
    EXPECT_TRUE(page->content()->isVisible());
    EXPECT_EQ(d->barrierColor(), QColor(0, 0, 0, 128));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->geometry().center(), navigator.rect().center());
    navigator.pop(QString("ok"));
    EXPECT_EQ(std::any_cast<QString>(result), "ok");
    EXPECT_EQ(navigator.currentRoute(), page);
}

TEST_F(NavigatorTest, WillPopCanRefuse) {
    navigator.pushNamed("/a");
    Route* splash = navigator.pushNamed("/splash");
    splash->setWillPop([] { return false; });
    EXPECT_FALSE(navigator.maybePop());
    EXPECT_EQ(navigator.currentName(), "/splash");
}

TEST_F(NavigatorTest, ABackKeyNoPageTookPopsTheTopRouteUnlessItRefuses) {
    navigator.pushNamed("/a");
    Route* b = navigator.pushNamed("/b");
    QTest::keyClick(b->content(), Qt::Key_Escape);
    EXPECT_EQ(navigator.currentName(), "/a");
    QTest::keyClick(navigator.currentRoute()->content(), Qt::Key_Back);
    EXPECT_EQ(navigator.currentName(), "/a");  // the last route stays
    Route* splash = navigator.pushNamed("/splash");
    splash->setWillPop([] { return false; });
    QTest::keyClick(splash->content(), Qt::Key_Escape);
    EXPECT_EQ(navigator.currentName(), "/splash");
}

// A page that took the keys goes: the keys go to the page uncovered, so the next back key the
// keyboard gives the window (of which the navigator is a part) pops again.
// A navigator in an active window, for what the keyboard reaches.
class NavigatorFocusTest : public ::testing::Test {
protected:
    void SetUp() override {
        navigator =
            new Navigator([](const RouteSettings& s) { return new QLabel(s.name); }, &window);
        navigator->resize(400, 300);
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    QWidget window;
    Navigator* navigator = nullptr;
};

TEST_F(NavigatorFocusTest, TheKeysFollowTheRouteUncoveredByAPop) {
    navigator->pushNamed("/a");
    navigator->pushNamed("/b");
    Route* c = navigator->pushNamed("/c");
    auto* field = new QLineEdit(c->content());
    field->show();
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);
    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    ASSERT_EQ(navigator->currentName(), "/b");
    // The page that went is deleted as the event loop goes on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(navigator->currentName(), "/a") << "the back key reached no navigator";
}

// A dialog on top holds the keyboard: the focus goes into it, Tab cycles inside it, and a key
// never reaches a control of the page under it (a notice could otherwise be passed by).
TEST_F(NavigatorFocusTest, ADialogOnTopHoldsTheKeyboard) {
    Route* page = navigator->pushNamed("/a");
    int pageClicks = 0;
    for (int i = 0; i < 2; ++i) {
        auto* button = new QPushButton(QStringLiteral("page %1").arg(i), page->content());
        button->move(10, 10 + 40 * i);
        button->setFocusPolicy(Qt::StrongFocus);
        button->show();
        QObject::connect(button, &QPushButton::clicked, [&] { ++pageClicks; });
    }
    page->content()->findChildren<QPushButton*>().front()->setFocus();
    auto* dialog = new QWidget;
    auto* layout = new QVBoxLayout(dialog);
    int dialogClicks = 0;
    for (int i = 0; i < 2; ++i) {
        auto* button = new QPushButton(QStringLiteral("dialog %1").arg(i));
        button->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, [&] { ++dialogClicks; });
    }
    Route* route = navigator->pushDialog(dialog, QColor(0, 0, 0, 128));
    QWidget* frame = dialog->parentWidget();
    const auto inDialog = [&] {
        QWidget* focus = QApplication::focusWidget();
        return focus != nullptr && (focus == frame || frame->isAncestorOf(focus));
    };
    EXPECT_TRUE(inDialog()) << "the focus stayed on the page under the dialog";
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
        EXPECT_TRUE(inDialog()) << "Tab " << i + 1 << " left the dialog";
    }
    // A page that takes the focus while the dialog is up does not get it.
    page->content()->findChildren<QPushButton*>().back()->setFocus();
    EXPECT_TRUE(inDialog());
    QTest::keyClick(window.windowHandle(), Qt::Key_Space);
    EXPECT_EQ(pageClicks, 0);
    EXPECT_EQ(dialogClicks, 1);
    // The back key still pops the dialog.
    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(navigator->currentRoute(), page);
    (void)route;
}

TEST_F(NavigatorTest, ObserverTellsSubscribersTheirRouteEvents) {
    Route* a = navigator.pushNamed("/a");
    Recorder onA, onB;
    observer.subscribe(&onA, a);
    observer.subscribe(&onA, a);  // a second subscribe of the same route is a no-op
    EXPECT_EQ(onA.events, QStringList{"push"});

    Route* b = navigator.pushNamed("/b");
    observer.subscribe(&onB, b);
    navigator.pushDialog(new QLabel("d"), Qt::black);  // dialogs are not page routes
    navigator.pop();
    navigator.pop();  // b popped: b hears pop, a hears popNext
    EXPECT_EQ(onA.events, (QStringList{"push", "pushNext", "popNext"}));
    EXPECT_EQ(onB.events, (QStringList{"push", "pop"}));

    observer.unsubscribe(&onA);
    navigator.pushNamed("/c");
    EXPECT_EQ(onA.events.size(), 3);
    EXPECT_FALSE(observer.isSubscribed(&onA, a));
}

TEST_F(NavigatorTest, PushAndRemoveUntilTakesTheRoutesBelowTheNewOneAway) {
    const auto named = [](const char* name) {
        return [name](const Route& route) { return route.name() == name; };
    };
    navigator.pushNamed("/a");
    Route* b = navigator.pushNamed("/b");
    Recorder onB;
    observer.subscribe(&onB, b);
    int dialogResults = 0;
    navigator.pushDialog(new QLabel("d"), Qt::black, {}, [&](const std::any& r) {
        ++dialogResults;
        EXPECT_FALSE(r.has_value());
    });
    Route* c = navigator.pushNamedAndRemoveUntil("/c", 3, named("/a"));
    ASSERT_EQ(navigator.routes().size(), 2u);
    EXPECT_EQ(navigator.routes()[0]->name(), "/a");
    EXPECT_EQ(navigator.currentRoute(), c);
    EXPECT_EQ(std::any_cast<int>(c->settings().arguments), 3);
    EXPECT_EQ(dialogResults, 1);  // the removed dialog's result arrives once, empty
    EXPECT_EQ(onB.events, (QStringList{"push", "pop"}));
    EXPECT_FALSE(observer.isSubscribed(&onB, b));
    EXPECT_TRUE(c->content()->isVisible());
    EXPECT_FALSE(navigator.routes()[0]->content()->isVisible());

    // A stop that holds at once removes nothing; one that never holds leaves only the new route.
    navigator.pushNamedAndRemoveUntil("/d", {}, named("/c"));
    EXPECT_EQ(navigator.routes().size(), 3u);
    navigator.pushNamedAndRemoveUntil("/e", {}, [](const Route&) { return false; });
    ASSERT_EQ(navigator.routes().size(), 1u);
    EXPECT_EQ(navigator.currentName(), "/e");

    navigator.pushNamed("/f");
    navigator.pushNamed("/g");
    EXPECT_EQ(navigator.popUntil(named("/e")), 2);
    EXPECT_EQ(navigator.popUntil(named("/none")), 0);  // the last route stays
}

}  // namespace
}  // namespace quenlo::toolkit
