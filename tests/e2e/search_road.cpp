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
    // One tab per site of the demo that found something, in the configuration's order: seven,
    // searched six at a time.
    const QStringList siteNames{"演示影院",   "演示片场",   "演示索引",  "演示片库一",
                                "演示片库二", "演示片库三", "演示片库四"};
    ASSERT_EQ(search->tabBar()->count(), siteNames.size());
    for (int i = 0; i < siteNames.size(); ++i)
        EXPECT_TRUE(search->tabBar()->tabText(i).contains(siteNames[i]))
            << search->tabBar()->tabText(i).toStdString();
    auto expectStarCards = [&] {
        QList<pages::browse::ItemCard*> found = waitForCards(search, 2);
        EXPECT_EQ(found.size(), 2) << describeShown(search);
        for (pages::browse::ItemCard* card : found)
            EXPECT_TRUE(card->item().name.contains("星")) << card->item().name.toStdString();
        return found;
    };
    // The second site's tab shows its own results.
    ASSERT_TRUE(clickTab(search->tabBar(), search->tabBar()->tabText(1)));
    expectStarCards();
    app.shot(QStringLiteral("results-second-site"));
    ASSERT_TRUE(clickTab(search->tabBar(), search->tabBar()->tabText(0)));
    QList<pages::browse::ItemCard*> cards = expectStarCards();
    ASSERT_EQ(cards.size(), 2);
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
