// The long-lists road: the demo's book of two volumes past fifty chapters, with its volume and
// jump menus, and the drive's folder of 26 notes that comes in two pages.
#include "e2e/roads.h"

#include "e2e/app_session.h"
#include "e2e/road_steps.h"

#include "pages/detail/book_chapter_panel.h"
#include "pages/detail/book_detail_page.h"
#include "pages/detail/chapter_toolbar.h"

#include "pages/drive/pan_file_tile.h"
#include "pages/drive/pan_home_page.h"
#include "toolkit/paged_list_view.h"

#include <QMenu>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quenlo::e2e {

void longListsRoad(RoadScreens& screens) {
    AppSession app(screens);
    pages::browse::HomePage* home = homeOf(app, app::ModuleName::Read);
    ASSERT_NE(home, nullptr) << "start-up status " << app.status();
    // The third novel comes with the category's second page.
    pages::browse::ItemCard* card = waitForCard(home, QStringLiteral("长河纪事"));
    ASSERT_NE(card, nullptr) << describeShown(home);
    click(card);
    pages::detail::BookDetailPage* detail = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        detail = findShownAs<pages::detail::BookDetailPage>(&app.window(), QString());
        return detail != nullptr && detail->panel() != nullptr &&
               detail->detail().item.name == "长河纪事";
    })) << describeShown(&app.window());
    pages::detail::ChapterToolbar* toolbar = detail->panel()->toolbar();
    // Two volumes to choose from, and the first one's sixty chapters in jump ranges.
    EXPECT_EQ(toolbar->sourceMenu()->actions().size(), 2);
    ASSERT_TRUE(waitUntil([&] { return toolbar->jumpButton()->isVisible(); }))
        << "no jump menu for sixty chapters";
    EXPECT_GE(toolbar->jumpMenu()->actions().size(), 2);
    app.shot(QStringLiteral("long-book"));
    pressKey(app.window(), Qt::Key_Escape);
    ASSERT_TRUE(app.waitForTopRoute("/appMain")) << app.topRoute().toStdString();

    auto* drive = qobject_cast<pages::drive::PanHomePage*>(app.openModule(app::ModuleName::Pan));
    ASSERT_NE(drive, nullptr) << describeShown(&app.window());
    pages::drive::PanFileTile* notes = waitForShownWhere<pages::drive::PanFileTile>(
        drive, [](const pages::drive::PanFileTile& tile) { return tile.file().name == "笔记"; });
    ASSERT_NE(notes, nullptr) << describeShown(drive);
    click(notes);
    // The parent entry and the first page of twenty.
    ASSERT_TRUE(waitUntil([&] { return drive->entryNames().size() == 21; }))
        << drive->entryNames().join(',').toStdString();
    // The second page comes when the end of the first one is scrolled into view.
    QScrollBar* bar = drive->listView()->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] {
        bar->setValue(bar->maximum());
        return drive->entryNames().size() == 27;
    })) << drive->entryNames().join(',').toStdString();
    EXPECT_EQ(drive->entryNames().back(), "笔记26.txt");
    app.shot(QStringLiteral("notes-folder"));
}

}  // namespace quenlo::e2e
