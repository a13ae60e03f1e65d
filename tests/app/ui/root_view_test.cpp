/*
 * Checks which page a route name and argument produce, then how a live root view navigates,
 * changes theme and handles back keys and scroll areas. The pages are labels whose text names the
 * route and what reached the builder, so a wrong dispatch shows up as a wrong string. RootViewTest
 * puts the same kind of table behind a shown RootView, together with a theme controller that reads
 * its settings from the fixture's database. Time comes from a manual clock, so a test moves the
 * clock and the frames itself to see a cross-fade end.
 */
#include "app/ui/root_view.h"
#include "app/app_enums.h"
#include "app/app_test_support.h"
#include "app/settings_store.h"
#include "app/ui/app_state_notifier.h"
#include "app/ui/theme_controller.h"
#include "app/ui/theme_style.h"
#include "base/json.h"
#include "toolkit/drag_scroller.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace quenlo::app {
namespace {

using test::runTask;
using toolkit::RouteSettings;

struct Item {
    QString name;
};

QString nameOf(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// A table whose every page is a label naming its route and what it was given.
RouteTable labelledTable() {
    RouteTable table;
    for (const RouteSpec& spec : kRouteSpecs) {
        const QString name = nameOf(spec.name);
        switch (spec.check) {
            case RouteArgumentCheck::Ignored:
            case RouteArgumentCheck::AsIs:
                // The name is captured by value because the builder runs long after this loop's
                // variable has gone. The suffix shows whether an argument got through: for
                // "/splashPage", an Ignored route, the 5 passed in must leave no "+arg".
                table.setPage(spec.name, [name](QWidget*, const std::any& arg) {
                    return new QLabel(name + (arg.has_value() ? "+arg" : ""));
                });
                break;
            case RouteArgumentCheck::Typed:
                // Typed routes do not share one argument type: this route takes a BookType and the
                // others take the Item defined above, so the page type is picked by name.
                if (name == "/book_history")
                    table.setTypedPage<BookType>(spec.name, [name](QWidget*, const BookType& t) {
                        return new QLabel(name + (t == BookType::Comic ? "+comic" : "+read"));
                    });
                else
                    table.setTypedPage<Item>(spec.name, [name](QWidget*, const Item& item) {
                        return new QLabel(name + "+" + item.name);
                    });
                break;
            case RouteArgumentCheck::ReaderMap:
                // A reader page is handed only the event getter. Calling it here tells a getter
                // that yields null ("+closed") from one that yields a channel.
                table.setReaderPage(spec.name, [name](QWidget*, const EventChannelGetter& event) {
                    return new QLabel(name + (event() == nullptr ? "+closed" : "+open"));
                });
                break;
        }
    }
    return table;
}

// Pages from labelledTable answer with their label text. The fallback page answers with its object
// name, so one string comparison covers both kinds.
QString pageText(QWidget* page) {
    auto* label = qobject_cast<QLabel*>(page);
    return label != nullptr ? label->text() : page->objectName();
}

TEST(RouteTable, ThirteenNamesTheirArgumentsAndTheFallback) {
    const RouteTable table = labelledTable();
    // The variable has the getter type, not the closure's own type, so that is what the argument
    // maps receive. A getter that returns null is still a valid "event" entry; leaving the entry
    // out is the type error tested with "/book_comic_reader".
    const EventChannelGetter closed = [] { return static_cast<EventChannel*>(nullptr); };
    struct Case {
        QString name;
        std::any argument;
        QString expected;  // "" for a type error
    } cases[] = {
        {"/splashPage", 5, "/splashPage"},  // the argument is ignored
        {"/appMain", RouteArgumentMap{{"default", ModuleName::Pan}}, "/appMain+arg"},
        {"/error", {}, "/error"},
        {"/video_search", {}, "/video_search"},
        {"/video_detail", Item{"v1"}, "/video_detail+v1"},
        {"/video_detail", QString("v1"), ""},
        {"/video_subcate", Item{"c"}, "/video_subcate+c"},
        {"/video_subcate", {}, ""},
        {"/video_history", {}, "/video_history"},
        {"/book_search", RouteArgumentMap{{"bkType", BookType::Read}}, "/book_search+arg"},
        {"/book_detail", RouteArgumentMap{}, "/book_detail+arg"},
        {"/book_subcate", RouteArgumentMap{}, "/book_subcate+arg"},
        {"/book_history", BookType::Comic, "/book_history+comic"},
        {"/book_history", 1, ""},
        {"/book_novel_reader", RouteArgumentMap{{"event", closed}, {"title", QString("t")}},
         "/book_novel_reader+closed"},
        {"/book_novel_reader", RouteArgumentMap{{"event", closed}, {"title", 3}}, ""},
        {"/book_comic_reader", RouteArgumentMap{{"title", QString("t")}}, ""},
        {"/book_comic_reader", RouteArgumentMap{{"event", closed}, {"title", QString()}},
         "/book_comic_reader+closed"},
        {"/no_such_page", {}, "fallbackPage"},
        {"", 1, "fallbackPage"},
    };
    for (const Case& c : cases) {
        // An empty expectation stands for a throw, so such a case never reaches the page
        // comparison below.
        if (c.expected.isEmpty()) {
            EXPECT_THROW(table.buildPage({c.name, c.argument}, nullptr), TypeError)
                << c.name.toStdString();
            continue;
        }
        // The page is built with a null parent, so no Qt object deletes it and the unique_ptr has
        // to.
        std::unique_ptr<QWidget> page(table.buildPage({c.name, c.argument}, nullptr));
        EXPECT_EQ(pageText(page.get()), c.expected);
    }
    // This pins the size of the whole list, so adding or removing a route spec fails here until
    // the number is changed too.
    EXPECT_EQ(kRouteSpecs.size(), 14u);
    RouteTable empty;  // a route whose page is not registered shows the fallback page
    std::unique_ptr<QWidget> page(empty.buildPage({"/appMain", {}}, nullptr));
    EXPECT_EQ(page->objectName(), "fallbackPage");
}

// Settings, theme and root view are optionals because they can be built only after the base SetUp
// has run.
class RootViewTest : public test::DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        // The palette is saved before the theme and the view exist, since applying a theme changes
        // it for the whole application.
        original = QApplication::palette();
        settings.emplace(db);
        theme.emplace(*settings, registry, bars, providers.read(appStateProvider()));
        // The stored theme settings are read before the root view is made, so the view is built on
        // a theme that is already loaded.
        runTask(theme->loadThemeSettings());
        root.emplace(RootViewServices{providers, *theme, table, frames});
        root->resize(800, 450);
        root->show();
        root->start();
    }
    // The view goes first, so it does not react to the resets that follow. The style sheet and
    // palette belong to the QApplication and would otherwise carry over into later tests.
    void TearDown() override {
        root.reset();
        qApp->setStyleSheet(QString());
        QApplication::setPalette(original);
    }
    QPalette original;
    platform::ManualClock clock;
    toolkit::FrameScheduler frames{clock, false};
    toolkit::ProviderContainer providers;
    ThemeRegistry registry;
    platform::SystemBars bars;
    // Tests call setPage on this table after the root view is running and then push that route, so
    // the view has to read this very table rather than a copy taken at construction.
    RouteTable table = labelledTable();
    // Members are destroyed in reverse order, so the theme controller goes before the settings
    // store it was built on.
    std::optional<SettingsStore> settings;
    std::optional<ThemeController> theme;
    std::optional<RootView> root;
};

TEST_F(RootViewTest, StartsOnTheSplashRouteAndNavigatesByName) {
    EXPECT_EQ(root->currentRoute(), "/splashPage");
    EXPECT_EQ(root->toasts().defaults().alignment, Qt::AlignCenter);
    EXPECT_EQ(root->toasts().defaults().background, QColor(0, 0, 0, 222));
    // A default-constructed QLocale takes the application-wide default, so this checks a process
    // setting and not a property of the view.
    EXPECT_EQ(QLocale().name(), "zh_CN");
    // Replacing swaps the splash route for the new one, so the stack still holds one entry; a push
    // would have left two.
    root->navigator()->replaceNamed("/appMain", RouteArgumentMap{{"default", ModuleName::Video}});
    ASSERT_EQ(root->navigator()->routes().size(), 1u);
    root->navigator()->pushNamed("/nowhere");
    // The route's content is a RoutePage wrapped round the widget the table built, hence the
    // second step through page() to reach the fallback page.
    auto* page = qobject_cast<RoutePage*>(root->navigator()->currentRoute()->content());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->page()->objectName(), "fallbackPage");
    EXPECT_EQ(page->background(), nullptr);  // built-in theme: no background layer
    EXPECT_EQ(page->geometry(), root->rect());
}

TEST_F(RootViewTest, ThemeChangesRebuildWithACrossFadeAndBackgroundsReachEveryPage) {
    // The count is compared with its value before the change, so the test does not depend on how
    // many rebuilds the start took.
    const int before = root->rebuildCount();
    runTask(theme->applyBuiltInTheme(4, 1));
    EXPECT_EQ(root->rebuildCount(), before + 1);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              builtInThemes()[4][1].scheme.color(ColorRole::Background));
    EXPECT_TRUE(root->isCrossFading());
    // One frame runs before the clock moves and one after it. With 200 more on the clock, the fade
    // has to be over by the second frame.
    frames.advanceFrame();
    clock.advance(200);
    frames.advanceFrame();
    EXPECT_FALSE(root->isCrossFading());

    const auto pair = registry.parseThemeColorPair(base::parseJson(QStringLiteral(
        R"({"light":{"bg":"data:,x","surface":"0xFFFFFFFF"},"dark":{"bg":"data:,x"}})")));
    ASSERT_TRUE(pair);
    runTask(theme->applyCustomTheme(*pair, 0));
    // Pushed after the theme change, so the loop below covers both a page that was already there
    // and one made under the new theme.
    root->navigator()->pushNamed("/error");
    for (toolkit::Route* route : root->navigator()->routes()) {
        auto* page = qobject_cast<RoutePage*>(route->content());
        ASSERT_NE(page, nullptr);
        EXPECT_NE(qobject_cast<ThemeBackgroundView*>(page->background()), nullptr);
    }
    // The window colour turns fully transparent so that it does not paint over the background
    // layer.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).alpha(), 0);
}

// The control that had the keys goes (a control layer made again): the keys then come to the
// window, and a back key still leaves the top page.
TEST_F(RootViewTest, ABackKeyLeavesTheTopPageWhenTheFocusedWidgetWent) {
    // Keyboard focus needs an active window; without the wait, the setFocus below might not make
    // the button the application's focus widget.
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&*root));
    // Gives the back key a known route to land on once "/error" has been left.
    root->navigator()->replaceNamed("/appMain", RouteArgumentMap{{"default", ModuleName::Video}});
    table.setPage("/error", [](QWidget*, const std::any&) {
        auto* page = new QWidget;
        new QPushButton(QStringLiteral("control"), page);
        return page;
    });
    root->navigator()->pushNamed("/error");
    auto* control = root->navigator()->currentRoute()->content()->findChild<QPushButton*>();
    ASSERT_NE(control, nullptr);
    control->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), control);
    delete control;
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    // The key goes to the QWindow and not to a chosen widget, so Qt has to find the receiver
    // itself, as it does for a real key press when nothing has focus.
    QTest::keyClick(root->windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(root->currentRoute(), "/appMain") << "the back key reached no navigator";
}

TEST_F(RootViewTest, ScrollAreasBelowItScrollByMouseDrag) {
    table.setPage("/video_history", [](QWidget*, const std::any&) { return new QScrollArea; });
    root->navigator()->pushNamed("/video_history");
    // Lets events posted while the page was being pushed run before the result is inspected.
    QCoreApplication::processEvents();
    auto* area = root->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    // A dynamic property that was never set reads as an invalid QVariant, so validity alone shows
    // that a drag scroller was attached.
    EXPECT_TRUE(area->property("quenlo_drag_scroller").isValid());
}

}  // namespace
}  // namespace quenlo::app
