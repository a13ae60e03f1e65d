// The keyboard road: the app used with the keyboard alone, every key given through the X server.
// Tab walks the home page's controls with a focus ring seen on the display, Return presses a
// focused button and opens a focused card, and the search page takes typed keys at once.
#include "e2e/roads.h"

#include "e2e/app_session.h"
#include "e2e/key_steps.h"
#include "e2e/road_steps.h"
#include "e2e/x_input.h"

#include "pages/browse/search_page.h"
#include "pages/detail/video_detail_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace quenlo::e2e {

void keysRoad(RoadScreens& screens) {
    AppSession app(screens);
    pages::browse::HomePage* home = homeOf(app, app::ModuleName::Video);
    ASSERT_NE(home, nullptr) << "start-up status " << app.status();
    ASSERT_FALSE(waitForCards(home, 2).isEmpty()) << describeShown(home);
    XInput x;
    ASSERT_TRUE(x.available()) << "no XTest on the display";

    // Tab reaches the home page's buttons, each seen with its ring.
    QStringList path;
    QAbstractButton* search = home->action("search");
    ASSERT_NE(search, nullptr);
    ASSERT_TRUE(tabUntil(
        x, [&](QWidget* focus) { return focus == search; }, path))
        << "Tab never reached the search button; it went " << path.join(" > ").toStdString();
    EXPECT_TRUE(showsFocusRing(search));
    app.shot(QStringLiteral("button-focus-ring"));

    // On to the first cover card: it is ringed, and Return opens it.
    auto* card = [&]() -> pages::browse::ItemCard* {
        path.clear();
        if (!tabUntil(
                x, [](QWidget* f) { return qobject_cast<pages::browse::ItemCard*>(f) != nullptr; },
                path))
            return nullptr;
        return qobject_cast<pages::browse::ItemCard*>(QApplication::focusWidget());
    }();
    ASSERT_NE(card, nullptr) << "Tab never reached a card; it went "
                             << path.join(" > ").toStdString();
    EXPECT_TRUE(showsFocusRing(card));
    app.shot(QStringLiteral("card-focus-ring"));
    const QString chosen = card->item().name;
    ASSERT_TRUE(pressKeyOnDisplay(x, Qt::Key_Return));
    ASSERT_TRUE(app.waitForTopRoute("/video_detail")) << app.topRoute().toStdString();
    pages::detail::VideoDetailPage* detail = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        detail = findShownAs<pages::detail::VideoDetailPage>(&app.window(), QString());
        return detail != nullptr && detail->loadState() == 1;
    }));
    EXPECT_EQ(detail->detail().item.name, chosen);
    app.shot(QStringLiteral("card-opened"));
    // The page's picture joins the window without making it anew: the window keeps the keyboard.
    EXPECT_TRUE(app.window().isActiveWindow()) << "the detail page took the keyboard away";
    ASSERT_TRUE(app.holdKeyboard());

    // Back home with Escape; Return on the focused search button opens the search page.
    ASSERT_TRUE(pressKeyOnDisplay(x, Qt::Key_Escape));
    ASSERT_TRUE(app.waitForTopRoute("/appMain")) << app.topRoute().toStdString();
    path.clear();
    ASSERT_TRUE(tabUntil(
        x, [&](QWidget* focus) { return focus == search; }, path))
        << "Tab never reached the search button again; it went " << path.join(" > ").toStdString();
    // Tab stops on controls only: the main page, which holds the back key, is passed by.
    EXPECT_FALSE(path.join(" > ").contains(QLatin1String("mainPage")))
        << "Tab went " << path.join(" > ").toStdString();
    ASSERT_TRUE(pressKeyOnDisplay(x, Qt::Key_Return));
    ASSERT_TRUE(app.waitForTopRoute("/video_search")) << app.topRoute().toStdString();

    // The search field has the focus: typed keys go into it.
    pages::browse::SearchPage* page = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (page = findShownAs<pages::browse::SearchPage>(&app.window(), QString())) != nullptr;
    })) << describeShown(&app.window());
    EXPECT_TRUE(waitUntil([&] { return page->searchField()->hasFocus(); }))
        << "the focus is on " << focusName().toStdString();
    for (Qt::Key key : {Qt::Key_S, Qt::Key_T, Qt::Key_A, Qt::Key_R})
        ASSERT_TRUE(pressKeyOnDisplay(x, key));
    EXPECT_TRUE(waitUntil([&] { return page->searchField()->text() == QLatin1String("star"); }))
        << "the field shows \"" << page->searchField()->text().toStdString() << "\"";
    app.shot(QStringLiteral("search-typed"));
}

}  // namespace quenlo::e2e
