// The video road: the video home, a category with a filter, a detail page, an episode chosen
// (its play call made and the choice saved), back, the watch history with the record; then the
// app restarts and the record opens the detail page with that episode chosen again.
#include "e2e/roads.h"

#include "e2e/app_session.h"
#include "e2e/key_steps.h"
#include "e2e/road_steps.h"
#include "e2e/x_input.h"

#include "base/json.h"
#include "pages/browse/category_list_page.h"
#include "pages/browse/cover_card.h"
#include "pages/detail/episode_panel.h"
#include "pages/detail/video_detail_page.h"
#include "pages/player/info_sheet.h"
#include "pages/player/video_player_page.h"
#include "player/player_facade.h"
#include "player/view/video_view.h"

#include <QAbstractButton>
#include <QPointer>
#include <QApplication>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

namespace quenlo::e2e {
namespace {

using namespace std::chrono_literals;

pages::detail::VideoDetailPage* detailPage(AppSession& app) {
    pages::detail::VideoDetailPage* page = nullptr;
    waitUntil([&] {
        page = findShownAs<pages::detail::VideoDetailPage>(&app.window(), QString());
        return page != nullptr && page->loadState() == 1;
    });
    return page != nullptr && page->loadState() == 1 ? page : nullptr;
}

// The episode button of that name on the page; null when there is none.
QAbstractButton* episodeButton(pages::detail::VideoDetailPage* page, const QString& name) {
    for (QWidget* widget : shownWidgets(page))
        if (widget->objectName() == "episode" && shownText(widget) == name)
            return qobject_cast<QAbstractButton*>(widget);
    return nullptr;
}

// The share (in %) of a grid of the picture's pixels that are strongly coloured.
int colouredShare(const QImage& picture) {
    if (picture.isNull()) return 0;
    int coloured = 0, all = 0;
    for (int y = picture.height() / 20; y < picture.height(); y += picture.height() / 10 + 1)
        for (int x = picture.width() / 20; x < picture.width(); x += picture.width() / 10 + 1) {
            const QColor c = picture.pixelColor(x, y);
            const int spread =
                std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
            coloured += spread > 96 ? 1 : 0;
            ++all;
        }
    return all ? coloured * 100 / all : 0;
}

// The share (in %) of the pixels of two pictures of the same size that clearly differ.
int differingShare(const QImage& a, const QImage& b) {
    if (a.isNull() || a.size() != b.size()) return 100;
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    for (int y = 0; y < left.height(); ++y)
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y), q = right.pixel(x, y);
            const int d = std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                          std::abs(qBlue(p) - qBlue(q));
            differing += d > 60 ? 1 : 0;
        }
    return differing * 100 / (left.width() * left.height());
}

// The stored record of the item of that name, with its extra hints; none without one.
std::optional<base::ValueMap> storedExtra(const QString& name) {
    for (const StoredRecord& record : storedRecords("vod_records")) {
        if (record.name != name) continue;
        const base::Value extra = base::parseJson(record.extra);
        if (extra.isMap()) return extra.toMap();
    }
    return std::nullopt;
}

// The position stored for the item of that name (the one episode it has), in ms; 0 without one.
std::int64_t storedPositionMs(const QString& name) {
    const auto extra = storedExtra(name);
    if (!extra) return 0;
    const base::Value& positions = extra->at(QStringLiteral("pc"));
    if (!positions.isMap()) return 0;
    std::int64_t ms = 0;
    for (const auto& [key, value] : positions.toMap()) ms = std::max(ms, value.intOr(0));
    return ms;
}

// Whether the display shows the button marked: its fill, grabbed from the X root window beside
// its text, is the palette's highlight colour.
bool shownMarked(AppSession& app, QAbstractButton* button) {
    const QImage picture = windowPicture(app.window());
    const QPoint at = button->mapTo(&app.window(), QPoint(6, button->height() / 2));
    if (!picture.rect().contains(at)) return false;
    const QColor seen = picture.pixelColor(at);
    const QColor marked = button->palette().color(QPalette::Highlight);
    return std::abs(seen.red() - marked.red()) + std::abs(seen.green() - marked.green()) +
               std::abs(seen.blue() - marked.blue()) <
           24;
}

// Clicks, through the X server, the top bar's page panel button of the player page (shown first
// by a click on the picture) and checks that the media information opens on a sheet; Escape
// closes it again.
testing::AssertionResult opensInfoFromTopBar(XInput& x, pages::player::VideoPlayerPage* page) {
    QWidget* button = page->findChild<QWidget*>(QStringLiteral("pagePanel"));
    if (button == nullptr) return testing::AssertionFailure() << "no page panel button";
    // Off the middle, where the play button stands in landscape.
    if (!button->isVisible())
        x.clickAt(page->mapToGlobal(QPoint(page->width() / 4, page->height() / 3)));
    if (!waitUntil([&] { return button->isVisible(); }))
        return testing::AssertionFailure() << "the page panel button did not show";
    x.click(button);
    if (!waitUntil([&] {
            return page->sheet() != nullptr &&
                   dynamic_cast<pages::player::InfoSheet*>(page->sheet()->content()) != nullptr;
        }))
        return testing::AssertionFailure() << "the page panel button opened no media information";
    x.key(Qt::Key_Escape);
    if (!waitUntil([&] { return page->sheet() == nullptr; }))
        return testing::AssertionFailure() << "Escape did not close the media information";
    if (!page->session().player()->state().playing)
        return testing::AssertionFailure() << "the player stopped playing";
    return testing::AssertionSuccess();
}

}  // namespace

void videoRoad(RoadScreens& screens, const std::function<void(AppSession&)>& idle) {
    QString watched;
    std::int64_t saved = 0;
    {
        AppSession app(screens);
        app.shot(QStringLiteral("splash"));
        pages::browse::HomePage* home = homeOf(app, app::ModuleName::Video);
        ASSERT_NE(home, nullptr) << "start-up status " << app.status();
        ASSERT_EQ(home->titleText(), "演示影院");
        ASSERT_FALSE(waitForCards(home).isEmpty()) << describeShown(home);
        app.shot(QStringLiteral("video-home"));

        // The films, filtered by the newest year: the first page changes.
        ASSERT_TRUE(waitUntil([&] { return home->tabBar()->count() >= 2; }));
        ASSERT_TRUE(clickTab(home->tabBar(), home->tabBar()->tabText(1)));
        ASSERT_TRUE(clickTab(home->tabBar(), QStringLiteral("电影")));
        pages::browse::CategoryListPage* category = home->categoryPages()[0];
        ASSERT_TRUE(waitUntil([&] { return !category->chips().empty(); }))
            << describeShown(category);
        const QStringList before = category->itemIds();
        QAbstractButton* chip = category->chips()[0][1];
        click(chip);
        ASSERT_TRUE(waitUntil([&] {
            return !category->itemIds().isEmpty() && category->itemIds() != before;
        })) << "the filter did not change the list: "
            << before.join(',').toStdString();
        app.shot(QStringLiteral("category-filtered"));

        // A detail page and its second episode: the play call is made and the choice saved.
        QList<pages::browse::ItemCard*> cards = waitForCards(category);
        ASSERT_FALSE(cards.isEmpty());
        watched = cards.front()->item().name;
        click(cards.front());
        pages::detail::VideoDetailPage* detail = detailPage(app);
        ASSERT_NE(detail, nullptr) << describeShown(&app.window());
        app.shot(QStringLiteral("detail"));
        QAbstractButton* episode = episodeButton(detail, QStringLiteral("第2集"));
        ASSERT_NE(episode, nullptr) << describeShown(detail);
        click(episode);
        ASSERT_TRUE(waitUntil([&] { return episode->isChecked(); }));
        ASSERT_TRUE(waitUntil([&] {
            const auto extra = storedExtra(watched);
            return extra && extra->at(QStringLiteral("pIdx")).intOr(-1) == 1;
        })) << "the choice of the episode was not saved";

        // It plays in the page's player: a first frame on its picture.
        pages::player::VideoPlayerPage* player = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            player = dynamic_cast<pages::player::VideoPlayerPage*>(detail->playerPage());
            return showsPicture(player);
        })) << "no first frame on the detail page's player\n"
            << describeShown(detail);
        app.shot(QStringLiteral("episode-playing"));

        // The short second episode plays to its end. Its last picture stays on the screen, and
        // F shows the same in full screen; leaving it, the page shows it still.
        XInput x;
        ASSERT_TRUE(x.available()) << "no XTest on the display";
        ASSERT_TRUE(waitUntil([&] { return player->session().player()->state().completed; }))
            << "the second episode did not end; at "
            << player->session().player()->state().position.count() << " of "
            << player->session().player()->state().duration.count() << ", playing "
            << player->session().player()->state().playing;
        // The engine lets the video output go after the end; no frame is left to draw.
        ASSERT_TRUE(waitUntil([&] { return !player->picture()->view()->output()->hasPicture(); }))
            << "the video output stayed after the end";
        // The clip's colour bars as the display shows them: neither a black picture nor the
        // page behind it has them.
        const auto coloured = [](pages::player::VideoPlayerPage* page) {
            return page ? colouredShare(screenPictureOf(page->picture())) : 0;
        };
        EXPECT_TRUE(waitUntil([&] { return coloured(player) > 30; }))
            << "the ended episode's picture is gone, coloured %: " << coloured(player);
        x.key(Qt::Key_F);
        ASSERT_TRUE(app.waitForTopRoute("/video_player_full_screen"))
            << app.topRoute().toStdString();
        EXPECT_TRUE(waitUntil([&] { return coloured(player->fullScreenCopy()) > 30; }))
            << "full screen after the end shows no picture, coloured %: "
            << coloured(player->fullScreenCopy());
        app.shot(QStringLiteral("ended-full-screen"));
        x.key(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !player->fullScreenOpen(); }))
            << app.topRoute().toStdString();
        EXPECT_TRUE(waitUntil([&] { return coloured(player) > 30; }))
            << "the page's picture is gone after the full screen, coloured %: " << coloured(player);
        app.shot(QStringLiteral("ended-after-full-screen"));

        // The first episode (the long one) plays from its start, and a seek moves it on.
        // Clicked with the mouse through the X server: the episode button took the click last.
        episode = episodeButton(detail, QStringLiteral("第1集"));
        ASSERT_NE(episode, nullptr) << describeShown(detail);
        x.click(episode);
        ASSERT_TRUE(waitUntil([&] {
            const auto extra = storedExtra(watched);
            return episode->isChecked() && extra &&
                   extra->at(QStringLiteral("pIdx")).intOr(-1) == 0;
        })) << "the choice of the first episode was not saved";
        ASSERT_TRUE(waitUntil([&] {
            player = dynamic_cast<pages::player::VideoPlayerPage*>(detail->playerPage());
            return showsPicture(player) && player->session().durationMs.value() > 20000;
        })) << "the first episode did not play\n"
            << describeShown(detail);
        // Space, pressed after that click, pauses the player; it does not click the episode
        // again, which would start it over and play on.
        ASSERT_TRUE(waitUntil([&] { return player->session().player()->state().playing; }));
        const std::int64_t playedTo = positionMs(player);
        x.key(Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return !player->session().player()->state().playing; }))
            << "Space did not pause the player";
        settle(600);
        EXPECT_FALSE(player->session().player()->state().playing)
            << "the episode started over and plays";
        EXPECT_GE(positionMs(player), playedTo - 300) << "the episode started over";
        app.shot(QStringLiteral("paused-by-space"));
        x.key(Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return player->session().player()->state().playing; }))
            << "Space did not play again";

        // F opens the full-screen page over the same player; Escape leaves it, back on the
        // detail page. The speed chosen on the page holds there.
        const auto speedText = [](pages::player::VideoPlayerPage* page) {
            return shownText(page->findChild<QToolButton*>(QStringLiteral("speed")));
        };
        ASSERT_TRUE(tapControl(player, QStringLiteral("speed")));
        ASSERT_TRUE(waitUntil([&] { return speedText(player) == "1.25"; }))
            << speedText(player).toStdString();
        const player::view::VideoView* embeddedView = player->picture()->view();
        x.key(Qt::Key_F);
        ASSERT_TRUE(app.waitForTopRoute("/video_player_full_screen"))
            << app.topRoute().toStdString();
        // The copy shows the same picture, and the player goes on: its output is not made anew.
        // One GL context draws an output: the copy shows the embedded page's own view.
        ASSERT_TRUE(waitUntil([&] { return showsPicture(player->fullScreenCopy()); }))
            << describeShown(&app.window());
        EXPECT_EQ(player->fullScreenCopy()->picture()->view(), embeddedView)
            << "the full-screen page made a second view of the output";
        const std::int64_t copied = positionMs(player);
        ASSERT_TRUE(waitUntil([&] { return positionMs(player) >= copied + 1000; }))
            << "the player stopped at " << positionMs(player) << " in full screen";
        EXPECT_TRUE(player->session().message.text.value().isEmpty())
            << player->session().message.text.value().toStdString();
        pages::player::VideoPlayerPage* copy = player->fullScreenCopy();
        EXPECT_EQ(speedText(copy), "1.25");
        app.shot(QStringLiteral("full-screen"));
        // The keyboard alone in full screen: Space shows the controls and pauses, Space again
        // plays on; a held Left seeks back.
        const auto playing = [&] { return player->session().player()->state().playing; };
        x.key(Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return !playing(); })) << "Space did not pause in full screen";
        EXPECT_TRUE(waitUntil([&] { return copy->controls()->isVisible(); }))
            << "Space showed no controls in full screen";
        app.shot(QStringLiteral("full-screen-paused-by-space"));
        x.key(Qt::Key_Space);
        ASSERT_TRUE(waitUntil(playing)) << "Space did not play on in full screen";
        ASSERT_TRUE(waitUntil([&] { return positionMs(player) >= 3000; }));
        const std::int64_t heldFrom = positionMs(player);
        x.press(Qt::Key_Left);
        const bool previewed = waitUntil([&] { return copy->session().seekPreviewActive.value(); });
        app.shot(QStringLiteral("full-screen-held-left"));
        x.release(Qt::Key_Left);
        ASSERT_TRUE(previewed) << "a held Left showed no seek in full screen";
        ASSERT_TRUE(waitUntil([&] { return positionMs(player) < heldFrom - 1500; }))
            << "a held Left from " << heldFrom << " left the player at " << positionMs(player);
        EXPECT_TRUE(opensInfoFromTopBar(x, player->fullScreenCopy()));
        x.key(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !player->fullScreenOpen(); }))
            << app.topRoute().toStdString();
        EXPECT_EQ(app.topRoute(), "/video_detail");
        // Left by the keyboard, the full screen gives the keys back to the page: Space pauses it
        // and plays it on, and so after F and F again.
        for (int round = 0; round < 2; ++round) {
            if (round == 1) {
                x.key(Qt::Key_F);
                ASSERT_TRUE(app.waitForTopRoute("/video_player_full_screen"))
                    << app.topRoute().toStdString();
                x.key(Qt::Key_F);
                ASSERT_TRUE(waitUntil([&] { return !player->fullScreenOpen(); }))
                    << app.topRoute().toStdString();
            }
            x.key(Qt::Key_Space);
            ASSERT_TRUE(waitUntil([&] { return !playing(); }))
                << "Space did not pause the page after the full screen (round " << round << ")";
            x.key(Qt::Key_Space);
            ASSERT_TRUE(waitUntil(playing)) << "Space did not play on (round " << round << ")";
        }
        EXPECT_EQ(speedText(player), "1.25");
        // Back on the detail page, its view draws on.
        ASSERT_EQ(player->picture()->view(), embeddedView);
        const std::int64_t drawn = embeddedView->output()->framesRendered();
        EXPECT_TRUE(waitUntil([&] { return embeddedView->output()->framesRendered() > drawn + 5; }))
            << "the picture stopped after the full screen";

        // The track panel on the embedded player leaves the dark barrier around its card, and
        // a click on it, through the X server, closes the panel; the player keeps the keys.
        ASSERT_TRUE(tapControl(player, QStringLiteral("tracks")));
        ASSERT_TRUE(waitUntil([&] { return player->sheet() != nullptr; }));
        {
            pages::player::PlayerSheet* sheet = player->sheet();
            const QWidget* card = sheet->findChild<QWidget*>(QStringLiteral("sheetCard"));
            ASSERT_NE(card, nullptr);
            ASSERT_TRUE(waitUntil([&] { return card->isVisible(); }));
            const QRect inner = sheet->rect().marginsRemoved(QMargins(
                pages::player::PlayerSheet::kMarginX, pages::player::PlayerSheet::kMarginY,
                pages::player::PlayerSheet::kMarginX, pages::player::PlayerSheet::kMarginY));
            EXPECT_TRUE(inner.contains(card->geometry()))
                << "card " << card->geometry().width() << "x" << card->geometry().height()
                << " on a page of " << sheet->width() << "x" << sheet->height();
            app.shot(QStringLiteral("track-panel"));
            // Beside the card, near the page's top left corner: the barrier darkens what is
            // there; a press on it closes the sheet.
            const QPoint barrier =
                sheet->mapToGlobal(QPoint(pages::player::PlayerSheet::kMarginX / 2,
                                          pages::player::PlayerSheet::kMarginY / 2));
            x.clickAt(barrier);
        }
        EXPECT_TRUE(waitUntil([&] { return player->sheet() == nullptr; }))
            << "a click on the barrier beside the track panel did not close it";
        app.shot(QStringLiteral("track-panel-closed"));

        // The keyboard alone: Tab from the player reaches the track button with its ring, Return
        // opens the panel with the keyboard in it, Escape closes it and gives the keyboard back
        // to the button; Space on the button is still the player's.
        ASSERT_TRUE(waitUntil([&] { return player->hasFocus(); })) << focusName().toStdString();
        QStringList path;
        // On the way, the seek-forward button: Return twice turns the speed-up on or off, as a
        // double click does, and steps nowhere.
        ASSERT_TRUE(tabUntil(
            x, [](QWidget* w) { return w->objectName() == QLatin1String("seekForward"); }, path))
            << "Tab never reached the seek-forward button; it went "
            << path.join(" > ").toStdString();
        const bool speedUp = player->inputs().holder->seekSpeedUp.value();
        const std::int64_t beforeToggles = positionMs(player);
        for (const bool wanted : {!speedUp, speedUp}) {
            // Return presses the button for 100 ms; the second press comes after that.
            x.key(Qt::Key_Return);
            settle(150);
            x.key(Qt::Key_Return);
            EXPECT_TRUE(waitUntil([&] {
                return player->inputs().holder->seekSpeedUp.value() == wanted;
            })) << "Return twice on the seek-forward button did not turn the speed-up "
                << (wanted ? "on" : "off");
            settle(QApplication::doubleClickInterval() + 100);
            EXPECT_EQ(player->inputs().holder->seekSpeedUp.value(), wanted) << "a late toggle";
        }
        EXPECT_LT(positionMs(player), beforeToggles + 6000) << "Return twice also stepped";
        ASSERT_TRUE(tabUntil(
            x, [](QWidget* w) { return w->objectName() == QLatin1String("tracks"); }, path))
            << "Tab never reached the track button; it went " << path.join(" > ").toStdString();
        QWidget* tracks = QApplication::focusWidget();
        EXPECT_TRUE(showsFocusRing(tracks));
        app.shot(QStringLiteral("tracks-focused"));
        x.key(Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return player->sheet() != nullptr; }))
            << "Return on the track button opened no panel";
        EXPECT_TRUE(waitUntil([&] {
            QWidget* focus = QApplication::focusWidget();
            return focus != nullptr && player->sheet() != nullptr &&
                   (focus == player->sheet() || player->sheet()->isAncestorOf(focus));
        })) << "the panel did not take the keyboard: "
            << focusName().toStdString();
        app.shot(QStringLiteral("track-panel-by-keys"));
        x.key(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return player->sheet() == nullptr; }))
            << "Escape did not close the panel";
        EXPECT_TRUE(waitUntil([&] { return tracks->hasFocus(); }))
            << "the keyboard did not come back to the track button: " << focusName().toStdString();
        const bool wasPlaying = player->session().player()->state().playing;
        x.key(Qt::Key_Space);
        EXPECT_TRUE(waitUntil([&] {
            return player->session().player()->state().playing != wasPlaying;
        })) << "Space on the focused track button did not reach the player";
        EXPECT_EQ(player->sheet(), nullptr) << "Space pressed the track button";
        if (player->session().player()->state().playing != wasPlaying) x.key(Qt::Key_Space);
        ASSERT_TRUE(
            waitUntil([&] { return player->session().player()->state().playing == wasPlaying; }));

        // A click on a control (the information button) gives the keyboard back to the player
        // from the track button: closed, the sheet leaves it there.
        ASSERT_TRUE(tracks->hasFocus()) << focusName().toStdString();
        {
            QWidget* info = player->findChild<QWidget*>(QStringLiteral("info"));
            ASSERT_NE(info, nullptr);
            if (!info->isVisible())
                x.clickAt(player->mapToGlobal(QPoint(player->width() / 4, player->height() / 3)));
            ASSERT_TRUE(waitUntil([&] { return info->isVisible(); }));
            x.click(info);
        }
        ASSERT_TRUE(waitUntil([&] { return player->sheet() != nullptr; }));
        x.key(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return player->sheet() == nullptr; }));
        // The sheet hands the keyboard on as it closes: no wait.
        EXPECT_TRUE(player->hasFocus())
            << "after a click on a control the keyboard is at " << focusName().toStdString();

        // The embedded page's top bar has the page panel button too.
        EXPECT_TRUE(opensInfoFromTopBar(x, player));
        app.shot(QStringLiteral("info-from-top-bar"));

        // A step of ten seconds forward; back instead when a position restored from an earlier
        // run (the road again on the same home) leaves no room ahead.
        const std::int64_t start = positionMs(player);
        const bool forward = start + 12000 < player->session().durationMs.value();
        ASSERT_TRUE(tapControl(
            player, forward ? QStringLiteral("seekForward") : QStringLiteral("seekBack")));
        ASSERT_TRUE(waitUntil([&] {
            return forward ? positionMs(player) >= start + 9000
                           : positionMs(player) <= start - 8000;
        })) << "position "
            << positionMs(player) << " after " << start << ", duration "
            << player->session().durationMs.value();
        app.shot(QStringLiteral("seeked"));
        // The order reversed while the first episode plays: the mark stays on it, now the last
        // button, and the record still names it; nothing starts over.
        const std::int64_t beforeOrder = positionMs(player);
        x.click(detail->panel()->orderButton());
        QAbstractButton* first = nullptr;
        QAbstractButton* second = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            first = episodeButton(detail, QStringLiteral("第1集"));
            second = episodeButton(detail, QStringLiteral("第2集"));
            return first != nullptr && second != nullptr && second->x() < first->x() &&
                   shownMarked(app, first) && !shownMarked(app, second);
        })) << "the mark did not stay on the playing episode\n"
            << describeShown(detail);
        ASSERT_TRUE(waitUntil([&] {
            const auto extra = storedExtra(watched);
            return extra && extra->at(QStringLiteral("sort")).boolOr(false) &&
                   extra->at(QStringLiteral("pIdx")).intOr(-1) == 1 &&
                   extra->at(QStringLiteral("urlName")).textOr({}) == "第1集";
        })) << "the record does not name the playing episode after the order changed";
        EXPECT_GE(positionMs(player), beforeOrder) << "the episode started over";
        app.shot(QStringLiteral("order-reversed"));

        const std::int64_t left = positionMs(player);
        // Escape, out of full screen, leaves the page.
        x.key(Qt::Key_Escape);
        ASSERT_TRUE(app.waitForTopRoute("/appMain"));

        // The watch history lists the record, with the position it was left at.
        ASSERT_NE(openWatchHistory(app, home), nullptr) << describeShown(&app.window());
        ASSERT_TRUE(waitUntil([&] { return std::abs(storedPositionMs(watched) - left) <= 1500; }))
            << "stored position " << storedPositionMs(watched) << ", left at " << left;
        saved = storedPositionMs(watched);
        // The record's card shows the item's cover, not the placeholder, and its site's name
        // from the first save on.
        EXPECT_TRUE(showsCover(app, shownCoverCard(app)));
        EXPECT_TRUE(showsSiteBadge(app, shownCoverCard(app)));
        app.shot(QStringLiteral("history"));
        EXPECT_TRUE(leavesByBackArrow(app, QStringLiteral("/appMain")));
    }

    // The app starts again on the same folders: the record opens the detail page, and the
    // episode chosen before is marked again. With the pictures kept so far dropped, its cover
    // comes from the record's address, through this run's loopback server.
    AppSession app(screens);
    pages::browse::HomePage* home = homeOf(app, app::ModuleName::Video);
    ASSERT_NE(home, nullptr);
    // Covers are kept by item: the home's card of the same item has its cover before the kept
    // pictures are dropped, so the record's card cannot take it from there.
    for (pages::browse::ItemCard* same : waitForCards(home)) {
        if (same->item().name == watched) {
            ASSERT_TRUE(waitUntil([&] { return same->hasPicture(); }));
        }
    }
    forgetPictures(app);
    pages::browse::CoverCard* card = openWatchHistory(app, home);
    ASSERT_NE(card, nullptr) << describeShown(&app.window());
    EXPECT_TRUE(showsCover(app, card));
    app.shot(QStringLiteral("history-after-restart"));
    click(card);
    pages::detail::VideoDetailPage* detail = detailPage(app);
    ASSERT_NE(detail, nullptr) << describeShown(&app.window());
    EXPECT_EQ(detail->detail().item.name, watched);
    QAbstractButton* episode = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (episode = episodeButton(detail, QStringLiteral("第1集"))) != nullptr &&
               episode->isChecked();
    })) << "the chosen episode is not marked again\n"
        << describeShown(detail);
    app.shot(QStringLiteral("restored-choice"));

    // Played again, the episode goes on from the position it was left at.
    if (!showsPicture(dynamic_cast<pages::player::VideoPlayerPage*>(detail->playerPage())))
        click(episode);
    pages::player::VideoPlayerPage* player = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        player = dynamic_cast<pages::player::VideoPlayerPage*>(detail->playerPage());
        return showsPicture(player) && positionMs(player) >= saved - 1000;
    })) << "the episode did not play again from "
        << saved << " but from " << (player ? positionMs(player) : -1) << "\n"
        << describeShown(detail);
    app.shot(QStringLiteral("restored-position"));

    XInput x;
    ASSERT_TRUE(x.available()) << "no XTest on the display";

    // In full screen, the skip panel lies over the loading ring while another episode loads:
    // where the ring stands, the display shows the panel's card as the card alone draws it.
    x.key(Qt::Key_F);
    ASSERT_TRUE(app.waitForTopRoute("/video_player_full_screen")) << app.topRoute().toStdString();
    QPointer<pages::player::VideoPlayerPage> copy = player->fullScreenCopy();
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(tapControl(copy, QStringLiteral("skip")));
    ASSERT_TRUE(waitUntil([&] { return copy->sheet() != nullptr && copy->sheet()->isVisible(); }));
    QWidget* sheetCard = copy->sheet()->findChild<QWidget*>(QStringLiteral("sheetCard"));
    QWidget* spinner = copy->findChild<QWidget*>(QStringLiteral("loadingSpinner"));
    ASSERT_TRUE(sheetCard != nullptr && spinner != nullptr);
    const QRect underRing(sheetCard->mapFromGlobal(spinner->mapToGlobal(QPoint(0, 0))),
                          spinner->size());
    ASSERT_TRUE(sheetCard->rect().contains(underRing)) << "the ring stands beside the card";
    const pages::player::PlayerPageHolder& holder = *player->inputs().holder;
    ASSERT_TRUE(holder.hasNext.value() || holder.hasPrevious.value());
    if (holder.hasNext.value())
        copy->session().playNext();
    else
        copy->session().playPrevious();
    ASSERT_TRUE(waitUntil([&] { return spinner->isVisible(); }, 5000ms))
        << "no loading ring while the episode loads";
    int looks = 0, worst = 0;
    for (; looks < 20 && spinner->isVisible(); ++looks) {
        settle(40);
        worst = std::max(
            worst, differingShare(screenPictureOf(spinner), sheetCard->grab(underRing).toImage()));
    }
    EXPECT_LT(worst, 10) << "the loading ring shows over the panel (" << looks << " looks)";
    app.shot(QStringLiteral("skip-panel-while-loading"));
    // Escape closes the panel (it kept the keys while the episode changed under it), and only
    // the panel; Escape again leaves the full screen.
    x.key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !copy || copy->sheet() == nullptr; }));
    settle(300);
    ASSERT_TRUE(copy && player->fullScreenOpen()) << "the panel's Escape left the full screen";
    x.key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !player->fullScreenOpen(); }))
        << app.topRoute().toStdString();

    // The page opened from the history leaves with the back key, back to the history.
    x.key(Qt::Key_Escape);
    ASSERT_TRUE(app.waitForTopRoute("/video_history")) << app.topRoute().toStdString();

    if (idle) idle(app);
}

}  // namespace quenlo::e2e
