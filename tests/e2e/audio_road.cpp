// The audio-book road: the demo audio book from the novel home's audio category, a chapter tapped
// on its detail page plays on the audio-book page, a click on the progress track seeks the paused
// chapter there, and the desktop's media controls (MPRIS on the session bus, as a media applet
// calls it) pause, play and move it on, as the page's own next button does. Back on the detail
// page, the mini player is reached and opened with the keyboard alone.
#include "e2e/roads.h"

#include "e2e/app_session.h"
#include "e2e/key_steps.h"
#include "e2e/road_steps.h"
#include "e2e/x_input.h"

#include "pages/audio/audio_book_page.h"
#include "pages/audio/audio_pages.h"
#include "pages/audio/audio_player_view.h"
#include "pages/audio/data/audio_page_rules.h"
#include "pages/detail/book_chapter_panel.h"
#include "pages/detail/book_detail_page.h"
#include "pages/detail/entry_button_area.h"
#include "player/state_sink.h"
#include "startup/app_services.h"

#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QToolButton>

#include <algorithm>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

namespace quenlo::e2e {
namespace {

// One call of the app's MPRIS player interface with dbus-send, as a media applet makes it.
testing::AssertionResult mprisCall(const QString& method) {
    QProcess client;
    client.start(
        QStringLiteral("dbus-send"),
        {QStringLiteral("--session"), QStringLiteral("--print-reply"),
         QStringLiteral("--reply-timeout=4000"),
         QStringLiteral("--dest=org.mpris.MediaPlayer2.quenlo"),
         QStringLiteral("/org/mpris/MediaPlayer2"), "org.mpris.MediaPlayer2.Player." + method});
    if (!waitUntil([&] { return client.state() == QProcess::NotRunning; }))
        return testing::AssertionFailure() << "dbus-send " << method.toStdString() << " hung";
    if (client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0)
        return testing::AssertionFailure()
               << method.toStdString() << ": " << client.readAllStandardError().toStdString();
    return testing::AssertionSuccess();
}

// How far in from the window's left edge the display first shows something other than the
// list's background along the middle line of the row; -1 when the row shows nothing.
int rowInkStart(AppSession& app, QListWidget* list, int row) {
    const QRect band = list->visualItemRect(list->item(row));
    const QPoint left = list->viewport()->mapTo(&app.window(), QPoint(0, band.center().y()));
    const QImage picture = windowPicture(app.window());
    const qreal ratio = app.window().devicePixelRatioF();
    const int y = int(left.y() * ratio);
    if (y < 0 || y >= picture.height()) return -1;
    const QColor background = picture.pixelColor(int((left.x() + band.right() - 2) * ratio), y);
    for (int x = int(left.x() * ratio); x < int((left.x() + band.right()) * ratio); ++x) {
        const QColor seen = picture.pixelColor(x, y);
        if (std::max({std::abs(seen.red() - background.red()),
                      std::abs(seen.green() - background.green()),
                      std::abs(seen.blue() - background.blue())}) > 60)
            return int(x / ratio);
    }
    return -1;
}

// A click through the display on the slider's track at the spot of `seconds` seeks the paused
// chapter there, and the slider and the elapsed time stay at that second once the player has
// reported its new position.
void seeksToClickedSecond(XInput& x, pages::audio::AudioBookPage* page, int seconds) {
    pages::audio::AudioBookSession& session = page->session();
    QSlider* slider = page->view().slider();
    ASSERT_GT(slider->maximum(), seconds);
    const int index = session.playingIndex();
    // The groove's spot of the value, as the style lays the handle out.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = seconds;
    option.sliderValue = seconds;
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option,
                                                         QStyle::SC_SliderHandle, slider);
    // The player's position reports from the click on, as the page gets them.
    std::vector<std::int64_t> reports;
    quenlo::player::Subscription watch = session.player()->streams().position.listen(
        [&](std::chrono::microseconds at) { reports.push_back(at.count() / 1000); });
    x.clickAt(slider->mapToGlobal(handle.center()));
    // The player reports the spot asked for at once, then where the seek landed: the engine
    // seeks to a key frame before the spot (this medium has none at a whole second).
    const std::int64_t spot = seconds * 1000;
    ASSERT_TRUE(waitUntil([&] {
        const auto asked = std::find(reports.begin(), reports.end(), spot);
        return session.playingIndex() != index ||
               (asked != reports.end() && std::next(asked) != reports.end());
    })) << "no report of the landing after the spot; the reports were "
        << testing::PrintToString(reports);
    ASSERT_EQ(session.playingIndex(), index) << "the click moved on to another chapter";
    EXPECT_FALSE(session.playing.value());
    EXPECT_EQ(slider->value(), seconds);
    EXPECT_EQ(page->view().elapsedLabel()->text(),
              pages::audio::audioTimeText(std::chrono::seconds(seconds)));
}

}  // namespace

void audioBookRoad(RoadScreens& screens) {
    const QString book = QStringLiteral("山海小记（有声）");
    AppSession app(screens);
    pages::browse::HomePage* home = homeOf(app, app::ModuleName::Read);
    ASSERT_NE(home, nullptr) << "start-up status " << app.status();
    ASSERT_TRUE(clickTab(home->tabBar(), QStringLiteral("有声书"))) << describeShown(home);
    pages::browse::ItemCard* card = waitForCard(home, book);
    ASSERT_NE(card, nullptr) << describeShown(home);
    app.shot(QStringLiteral("audio-books"));
    click(card);

    pages::detail::BookDetailPage* detail = nullptr;
    QPushButton* chapter = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        detail = findShownAs<pages::detail::BookDetailPage>(&app.window(), QString());
        if (detail == nullptr || detail->panel() == nullptr) return false;
        for (const auto& [index, button] : detail->panel()->chapterArea()->buttons())
            if (button && button->isVisible() && button->text() == "第一回") chapter = button;
        return chapter != nullptr;
    })) << describeShown(&app.window());
    app.shot(QStringLiteral("detail"));
    const QString detailRoute = app.topRoute();
    click(chapter);

    pages::audio::AudioBookPage* page = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        page = findShownAs<pages::audio::AudioBookPage>(&app.window(), QString());
        return page != nullptr && page->session().playingIndex() == 0 &&
               page->session().playing.value() &&
               page->session().duration.value() > std::chrono::microseconds(0);
    })) << "the first chapter did not play\n"
        << describeShown(&app.window());
    pages::audio::AudioBookSession& session = page->session();
    app.shot(QStringLiteral("playing"));
    // The rows, the marked one and the others, stand in from the page's left edge as the time
    // text under them does.
    QListWidget* rows = page->view().list();
    ASSERT_EQ(rows->count(), 3);
    for (int row = 0; row < rows->count(); ++row) {
        const int start = rowInkStart(app, rows, row);
        EXPECT_GE(start, 10) << "row " << row << " starts at " << start;
    }

    // The desktop's pause holds the chapter (the two-second chapter does not run out).
    ASSERT_TRUE(mprisCall(QStringLiteral("Pause")));
    ASSERT_TRUE(waitUntil([&] { return !session.playing.value(); })) << "Pause did not arrive";
    EXPECT_EQ(session.playingIndex(), 0);

    XInput x;
    ASSERT_TRUE(x.available()) << "no XTest on the display";
    ASSERT_NO_FATAL_FAILURE(seeksToClickedSecond(x, page, 1));
    app.shot(QStringLiteral("seek-paused"));

    // The page's next button opens the second chapter.
    click(page->view().nextButton());
    ASSERT_TRUE(waitUntil([&] { return session.playingIndex() == 1; }))
        << "the next button did not move on: " << session.playingIndex();
    app.shot(QStringLiteral("next-chapter"));

    // The desktop's play and next.
    ASSERT_TRUE(mprisCall(QStringLiteral("Play")));
    ASSERT_TRUE(waitUntil([&] { return session.playing.value(); })) << "Play did not arrive";
    ASSERT_TRUE(mprisCall(QStringLiteral("Next")));
    ASSERT_TRUE(waitUntil([&] { return session.playingIndex() == 2; }))
        << "Next did not arrive: " << session.playingIndex();
    app.shot(QStringLiteral("media-controls"));

    // Back on the detail page the mini player floats over it. With the keyboard alone: Tab
    // reaches it with its ring, and Return or Space opens the player's panel as a tap does.
    ASSERT_TRUE(app.holdKeyboard());
    ASSERT_TRUE(pressKeyOnDisplay(x, Qt::Key_Escape));
    ASSERT_TRUE(app.waitForTopRoute(detailRoute)) << app.topRoute().toStdString();
    pages::audio::FloatingAudioView& mini = app.services().audioPages()->floatingView();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        ASSERT_TRUE(waitUntil([&] {
            return mini.isShown() && mini.button()->isVisible() &&
                   mini.button()->state() == app::FloatButtonState::Show;
        })) << "no mini player on the detail page";
        QStringList path;
        ASSERT_TRUE(tabUntil(
            x, [&](QWidget* focus) { return focus == mini.button(); }, path))
            << "Tab never reached the mini player; it went " << path.join(" > ").toStdString();
        EXPECT_TRUE(showsFocusRing(mini.button()));
        app.shot(QStringLiteral("mini-player-focus"));
        ASSERT_TRUE(pressKeyOnDisplay(x, key));
        ASSERT_TRUE(waitUntil([&] {
            return mini.isSheetOpen() && mini.sheet() != nullptr && mini.sheet()->isVisible();
        })) << "the key did not open the player's panel";
        app.shot(QStringLiteral("mini-player-panel"));
        // Tab goes on inside the panel, to its controls.
        auto* controls = mini.sheet()->panel()->findChild<pages::audio::AudioPlayerView*>();
        ASSERT_NE(controls, nullptr);
        path.clear();
        EXPECT_TRUE(tabUntil(
            x, [&](QWidget* focus) { return focus == controls->playButton(); }, path, 12))
            << "Tab never reached the panel's play button; it went "
            << path.join(" > ").toStdString();
        // The back key closes the panel; the mini player comes back.
        ASSERT_TRUE(pressKeyOnDisplay(x, Qt::Key_Escape));
        ASSERT_TRUE(waitUntil([&] { return !mini.isSheetOpen(); })) << "the panel stayed";
        EXPECT_EQ(app.topRoute(), detailRoute);
    }
}

}  // namespace quenlo::e2e
