// The search road: a keyword searched on every site, the results per site, and one result's
// detail page.
#include "e2e/roads.h"

#include "e2e/app_session.h"
#include "e2e/road_steps.h"

#include "pages/browse/search_page.h"
#include "pages/detail/video_detail_page.h"

#include <QLineEdit>
#include <QTabBar>

#include <gtest/gtest.h>

namespace quenlo::e2e {

void searchRoad(RoadScreens& screens) {
    AppSession app(screens);
    pages::browse::HomePage* home = homeOf(app, app::ModuleName::Video);
    ASSERT_NE(home, nullptr) << "start-up status " << app.status();
    ASSERT_NE(home->action("search"), nullptr);
    click(home->action("search"));
    ASSERT_TRUE(app.waitForTopRoute("/video_search"));
    pages::browse::SearchPage* search = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (search = findShownAs<pages::browse::SearchPage>(&app.window(), QString())) !=
               nullptr;
    })) << describeShown(&app.window());
    app.shot(QStringLiteral("search-page"));

    typeAndEnter(search->searchField(), QStringLiteral("星"));
    ASSERT_TRUE(waitUntil([&] {
        return search->progressText().startsWith("d:") && search->searchState() > 1;
    })) << "state "
        << search->searchState() << ", progress " << search->progressText().toStdString();
    ASSERT_EQ(search->tabBar()->count(), 1);
    EXPECT_TRUE(search->tabBar()->tabText(0).contains("演示影院"))
        << search->tabBar()->tabText(0).toStdString();
    QList<pages::browse::ItemCard*> cards = waitForCards(search, 2);
    ASSERT_EQ(cards.size(), 2) << describeShown(search);
    for (pages::browse::ItemCard* card : cards)
        EXPECT_TRUE(card->item().name.contains("星")) << card->item().name.toStdString();
    for (pages::browse::ItemCard* card : cards) EXPECT_TRUE(showsCover(app, card));
    app.shot(QStringLiteral("results"));

    const QString chosen = cards.back()->item().name;
    click(cards.back());
    ASSERT_TRUE(app.waitForTopRoute("/video_detail"));
    pages::detail::VideoDetailPage* detail = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        detail = findShownAs<pages::detail::VideoDetailPage>(&app.window(), QString());
        return detail != nullptr && detail->loadState() == 1;
    }));
    EXPECT_EQ(detail->detail().item.name, chosen);
    EXPECT_NE(waitForText(detail, chosen), nullptr) << describeShown(detail);
    app.shot(QStringLiteral("result-detail"));

    // Back to the results with the back key, and from there to the main page with the arrow.
    pressKey(app.window(), Qt::Key_Escape);
    ASSERT_TRUE(app.waitForTopRoute("/video_search")) << app.topRoute().toStdString();
    EXPECT_TRUE(leavesByBackArrow(app, QStringLiteral("/appMain")));
}

}  // namespace quenlo::e2e
