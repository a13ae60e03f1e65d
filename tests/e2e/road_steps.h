#pragma once

// Steps that several roads take through the browse pages: the home page of a module, the site
// chooser, the item cards of the shown category. Each returns null (or false) when what it
// waited for did not come within the bound; the road fails with its own message.

#include "app/ui/settings_row.h"
#include "e2e/app_session.h"
#include "e2e/x_input.h"
#include "pages/browse/cover_card.h"
#include "pages/browse/home_page.h"
#include "pages/browse/item_card.h"
#include "pages/player/video_player_page.h"

#include <functional>

#include <gtest/gtest.h>

#include <optional>

namespace quenlo::e2e {

// The home page of the module (video, novel or comic) once its title shows a site.
pages::browse::HomePage* homeOf(app::MainPage* main, app::ModuleName module);
// The same on the app's main page, chosen in the side menu when another module is shown (a
// start opens the module last chosen).
pages::browse::HomePage* homeOf(AppSession& app, app::ModuleName module);
// Taps the home page's title and, in the site chooser, the site of that name.
bool chooseSite(AppSession& app, pages::browse::HomePage* home, const QString& name);
// The shown cards under `root` once at least `count` are there.
QList<pages::browse::ItemCard*> waitForCards(QWidget* root, int count = 1);
// The shown card of the item of that name.
pages::browse::ItemCard* waitForCard(QWidget* root, const QString& name);
// Taps the home page's history action; the first record card of the page it opens (the watch
// history, or a book module's bookshelf: "/book_history").
pages::browse::CoverCard* openWatchHistory(AppSession& app, pages::browse::HomePage* home,
                                           const QString& route = QStringLiteral("/video_history"));
// The first shown cover card of the page on top.
pages::browse::CoverCard* shownCoverCard(AppSession& app);
// Whether the display shows the card's cover picture, not its placeholder: the middle of the
// cover as grabbed from the display differs from the placeholder's pixels (the cover painted
// without a picture) in most places. Waits, bounded, for the picture to come and be drawn.
testing::AssertionResult showsCover(AppSession& app, pages::browse::CoverCard* card);
// Whether the display shows a record card's site badge: a share of its top left corner, as
// grabbed from the display, has the badge's colour (the palette's highlight). Waits, bounded.
testing::AssertionResult showsSiteBadge(AppSession& app, pages::browse::CoverCard* card);
// The part of the widget (in its own coordinates) as the display shows it, at the widget's scale.
QImage grabbedPart(AppSession& app, QWidget* widget, const QRect& part);
// Drops every picture the app keeps, in memory and on disk, as cleaning the cache does: the
// covers shown next are fetched from their addresses.
void forgetPictures(AppSession& app);
// Clicks the back arrow of the page on top (seen on the display) and waits until `below` is the
// top route.
testing::AssertionResult leavesByBackArrow(AppSession& app, const QString& below);
// The settings row that holds the shown text (waited for), or null.
app::SettingsRow* settingsRowOf(QWidget* page, const QString& text);
// Clicks the tab of that text in a tab bar.
bool clickTab(QTabBar* tabs, const QString& text);

// The position of the player page's player, in ms.
std::int64_t positionMs(pages::player::VideoPlayerPage* page);
// Whether the player page shows a first frame of its video on its picture.
bool showsPicture(pages::player::VideoPlayerPage* page);
// Shows the player page's controls (a tap on the picture) and taps the one of that object name.
testing::AssertionResult tapControl(pages::player::VideoPlayerPage* page, const QString& name);

// A record as the records database file holds it: the item's name and its extra hints.
struct StoredRecord {
    QString name;
    QString extra;  // JSON text
};
// The rows of a records table ("vod_records", "read_records", ...) read from the database file
// itself, as a second program would see them.
std::vector<StoredRecord> storedRecords(const char* table);
// A setting as the database file holds it in "app_pref": its type tag and text ("0:" before a
// text); none when it holds no row.
std::optional<QString> storedSetting(const QString& key);

}  // namespace quenlo::e2e
