// The browse road: the demo's second video site with every card shape, a section item's
// sub-category, the index site whose items open the search, the push action, and the look of
// the home page's tabs and grid as the display shows them.
#include "e2e/roads.h"

#include "e2e/app_session.h"
#include "e2e/road_steps.h"

#include "pages/browse/category_list_page.h"
#include "pages/browse/search_page.h"
#include "pages/detail/video_detail_page.h"
#include "toolkit/paged_list_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTabBar>

#include <gtest/gtest.h>

namespace quenlo::e2e {
namespace {

int colourDistance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

// On the display's picture of the window: the first tab's text starts at or after the page
// padding, and the shown category's cards start at the padding; when its first row is full,
// the free bands at the left and right differ by at most one column gap.
void expectTabsAndGridInThePadding(AppSession& app, pages::browse::HomePage* home, bool fullRow) {
    QWidget& window = app.window();
    const QImage shot = windowPicture(window);
    ASSERT_FALSE(shot.isNull());
    const double scale = double(shot.width()) / window.width();
    auto pixel = [&](QPoint p) { return shot.pixelColor(int(p.x() * scale), int(p.y() * scale)); };
    const int padding = pages::browse::categoryPagePadding();

    QTabBar* tabs = home->tabBar();
    const QRect tab(tabs->mapTo(&window, tabs->tabRect(0).topLeft()), tabs->tabRect(0).size());
    const QColor ground = pixel(QPoint(1, tab.center().y()));
    int textLeft = -1;
    for (int x = 0; x <= tab.right() && textLeft < 0; ++x)
        for (int y = tab.top() + 2; y < tab.bottom() - 3; ++y)
            if (colourDistance(pixel({x, y}), ground) > 90) {
                textLeft = x;
                break;
            }
    ASSERT_GE(textLeft, 0) << "no text in the first tab";
    EXPECT_GE(textLeft, padding) << "the first tab's text starts at x = " << textLeft;
    // The selected tab's indicator, under it, starts at the padding as well.
    const QColor indicator = pixel({tab.center().x(), tab.bottom()});
    int indicatorLeft = 0;
    while (indicatorLeft < tab.center().x() &&
           colourDistance(pixel({indicatorLeft, tab.bottom()}), indicator) > 40)
        ++indicatorLeft;
    EXPECT_GE(indicatorLeft, padding) << "the indicator starts at x = " << indicatorLeft;

    pages::browse::CategoryListPage* page = home->categoryPages()[size_t(tabs->currentIndex())];
    QWidget* view = page->listView()->viewport();
    const QList<pages::browse::ItemCard*> cards = waitForCards(page);
    ASSERT_FALSE(cards.isEmpty());
    const int y = cards.front()->mapTo(&window, QPoint(0, cards.front()->height() / 3)).y();
    const int left = view->mapTo(&window, QPoint(0, 0)).x();
    const int right = view->mapTo(&window, QPoint(view->width() - 1, 0)).x();
    const QColor viewGround =
        pixel({left, view->mapTo(&window, QPoint(0, view->height() - 2)).y()});
    int first = left, last = right;
    while (first < right && colourDistance(pixel({first, y}), viewGround) <= 12) ++first;
    while (last > first && colourDistance(pixel({last, y}), viewGround) <= 12) --last;
    EXPECT_GE(first - left, padding) << "the cards start at the page padding";
    if (!fullRow) return;
    ASSERT_GE(cards.size(), page->listView()->columns()) << "a full first row";
    EXPECT_LE(std::abs((first - left) - (right - last)), 10)
        << "free bands " << first - left << " and " << right - last;
}

}  // namespace

void browseRoad(RoadScreens& screens) {
    AppSession app(screens);
    pages::browse::HomePage* home = homeOf(app, app::ModuleName::Video);
    ASSERT_NE(home, nullptr) << "start-up status " << app.status();
    ASSERT_FALSE(waitForCards(home).isEmpty()) << describeShown(home);
    ASSERT_NO_FATAL_FAILURE(expectTabsAndGridInThePadding(app, home, false));

    // The second site: one category per card shape, each shown once.
    ASSERT_TRUE(chooseSite(app, home, QStringLiteral("演示片场"))) << describeShown(&app.window());
    const QStringList shapes{"横图", "行卡", "文字", "圆图", "分区"};
    ASSERT_TRUE(waitUntil([&] { return home->tabBar()->count() == shapes.size(); }))
        << describeShown(home);
    for (int i = 0; i < shapes.size(); ++i) {
        ASSERT_EQ(home->tabBar()->tabText(i), shapes[i]);
        ASSERT_TRUE(clickTab(home->tabBar(), shapes[i]));
        ASSERT_FALSE(waitForCards(home->categoryPages()[size_t(i)]).isEmpty())
            << shapes[i].toStdString() << ": " << describeShown(home);
        app.shot(QStringLiteral("shape-") + QString::number(i + 1));
        // The landscape cards fill their first row.
        if (i == 0) {
            ASSERT_NO_FATAL_FAILURE(expectTabsAndGridInThePadding(app, home, true));
        }
    }

    // A section item opens its sub-category; Escape comes back.
    pages::browse::ItemCard* section =
        waitForCard(home->categoryPages()[4], QStringLiteral("剧集"));
    ASSERT_NE(section, nullptr) << describeShown(home);
    click(section);
    ASSERT_TRUE(app.waitForTopRoute("/video_subcate")) << app.topRoute().toStdString();
    ASSERT_FALSE(waitForCards(&app.window()).isEmpty()) << describeShown(&app.window());
    app.shot(QStringLiteral("sub-category"));
    pressKey(app.window(), Qt::Key_Escape);
    ASSERT_TRUE(app.waitForTopRoute("/appMain")) << app.topRoute().toStdString();

    // The index site: a tap on an item searches for its name.
    ASSERT_TRUE(chooseSite(app, home, QStringLiteral("演示索引")));
    ASSERT_TRUE(waitUntil([&] {
        const auto pages = home->categoryPages();
        return !pages.empty() && pages[0]->category().site &&
               pages[0]->category().site->key == "demo_index";
    })) << describeShown(home);
    QList<pages::browse::ItemCard*> indexed = waitForCards(home->categoryPages()[0]);
    ASSERT_FALSE(indexed.isEmpty()) << describeShown(home);
    const QString name = indexed.front()->item().name;
    click(indexed.front());
    ASSERT_TRUE(app.waitForTopRoute("/video_search")) << app.topRoute().toStdString();
    pages::browse::SearchPage* search = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        search = findShownAs<pages::browse::SearchPage>(&app.window(), QString());
        return search != nullptr && search->searchState() > 1;
    })) << describeShown(&app.window());
    EXPECT_EQ(search->searchField()->text(), name);
    app.shot(QStringLiteral("index-search"));
    pressKey(app.window(), Qt::Key_Escape);
    ASSERT_TRUE(app.waitForTopRoute("/appMain")) << app.topRoute().toStdString();

    // The push action opens the video the clipboard names.
    ASSERT_NE(home->action("push"), nullptr) << "the demo has a push site";
    QGuiApplication::clipboard()->setText(QStringLiteral("demo:v03"));
    click(home->action("push"));
    ASSERT_TRUE(app.waitForTopRoute("/video_detail")) << app.topRoute().toStdString();
    pages::detail::VideoDetailPage* detail = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        detail = findShownAs<pages::detail::VideoDetailPage>(&app.window(), QString());
        return detail != nullptr && detail->loadState() == 1;
    }));
    EXPECT_EQ(detail->detail().item.name, "搬家日记");
    app.shot(QStringLiteral("pushed-detail"));
}

}  // namespace quenlo::e2e
