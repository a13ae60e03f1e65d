#include "e2e/road_steps.h"

#include "app/app_paths.h"
#include "app/ui/settings_row.h"
#include "pages/player/video_picture.h"
#include "player/player_facade.h"
#include "player/view/video_view.h"
#include "runtime/config_address_history.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QTabBar>
#include <QTest>
#include <QVariantAnimation>

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace quenlo::e2e {

pages::browse::HomePage* homeOf(app::MainPage* main, app::ModuleName module) {
    if (main == nullptr) return nullptr;
    auto* home =
        qobject_cast<pages::browse::HomePage*>(main->modulePage(app::moduleTabIndex(module)));
    if (home == nullptr || !waitUntil([&] { return !home->titleText().isEmpty(); })) return nullptr;
    return home;
}

pages::browse::HomePage* homeOf(AppSession& app, app::ModuleName module) {
    app::MainPage* main = app.waitForMainPage();
    if (main != nullptr && main->currentModule() != module && app.openModule(module) == nullptr)
        return nullptr;
    return homeOf(main, module);
}

bool chooseSite(AppSession& app, pages::browse::HomePage* home, const QString& name) {
    if (home == nullptr || home->titleButton() == nullptr) return false;
    click(home->titleButton());
    QListWidget* list = nullptr;
    if (!waitUntil(
            [&] { return (list = findShownAs<QListWidget>(&app.window(), QString())) != nullptr; }))
        return false;
    const QList<QListWidgetItem*> items = list->findItems(name, Qt::MatchExactly);
    if (items.isEmpty()) return false;
    // The chooser opens with a short scroll to the current site: the row is sought once it ends.
    settle(50);
    waitUntil([&] { return list->findChildren<QVariantAnimation*>().isEmpty(); });
    list->scrollToItem(items.front());
    settle(50);
    clickAt(list->viewport(), list->visualItemRect(items.front()).center());
    return waitUntil([&] { return home->titleText() == name; });
}

QList<pages::browse::ItemCard*> waitForCards(QWidget* root, int count) {
    QList<pages::browse::ItemCard*> cards;
    waitUntil([&] {
        cards.clear();
        for (QWidget* widget : shownWidgets(root))
            if (auto* card = qobject_cast<pages::browse::ItemCard*>(widget)) cards << card;
        return cards.size() >= count;
    });
    return cards.size() >= count ? cards : QList<pages::browse::ItemCard*>{};
}

pages::browse::ItemCard* waitForCard(QWidget* root, const QString& name) {
    return waitForShownWhere<pages::browse::ItemCard>(
        root, [&](const pages::browse::ItemCard& card) { return card.item().name == name; });
}

pages::browse::CoverCard* openWatchHistory(AppSession& app, pages::browse::HomePage* home,
                                           const QString& route) {
    if (home == nullptr || home->action("history") == nullptr) return nullptr;
    click(home->action("history"));
    if (!app.waitForTopRoute(route)) return nullptr;
    pages::browse::CoverCard* card = nullptr;
    waitUntil([&] { return (card = shownCoverCard(app)) != nullptr; });
    return card;
}

pages::browse::CoverCard* shownCoverCard(AppSession& app) {
    toolkit::Route* top = app.navigator().currentRoute();
    return top ? findShownAs<pages::browse::CoverCard>(top->content(), QString()) : nullptr;
}

namespace {

// The middle of a cover: inside the cover box of every card shape with a cover on top (any ratio
// down to 0.625), clear of the badges at its corners.
QRect coverMiddle(const QSize& card) {
    const int w = card.width();
    return QRect(int(0.3 * w), int(0.3 * w), std::max(1, int(0.4 * w)), std::max(1, int(0.3 * w)));
}

// The share of the pixels of `shown` that differ clearly from `placeholder` (same size).
double differingShare(const QImage& shown, const QImage& placeholder) {
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QColor a = shown.pixelColor(x, y), b = placeholder.pixelColor(x, y);
            const int d = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                    std::abs(a.blue() - b.blue())});
            differing += d > 40 ? 1 : 0;
        }
    return double(differing) / std::max(1, shown.width() * shown.height());
}

}  // namespace

QImage grabbedPart(AppSession& app, QWidget* widget, const QRect& part) {
    const QImage screen = windowPicture(app.window());
    const qreal ratio = app.window().devicePixelRatioF();
    const QRect onScreen((QPointF(widget->mapTo(&app.window(), part.topLeft())) * ratio).toPoint(),
                         (QSizeF(part.size()) * ratio).toSize());
    return screen.copy(onScreen).scaled(part.size());
}

testing::AssertionResult showsCover(AppSession& app, pages::browse::CoverCard* card) {
    if (card == nullptr) return testing::AssertionFailure() << "no card";
    QPointer<pages::browse::CoverCard> alive(card);
    double share = 0;
    const bool shown = waitUntil([&] {
        if (!alive || !alive->isVisible()) return false;
        // The placeholder: the cover box painted as the card paints it without a picture.
        QImage placeholder(alive->size(), QImage::Format_ARGB32_Premultiplied);
        placeholder.fill(Qt::transparent);
        {
            QPainter painter(&placeholder);
            painter.setRenderHint(QPainter::Antialiasing);
            pages::browse::paintCoverContent(
                painter, QRectF(0, 0, alive->width(), alive->width() / 0.7),
                pages::browse::CoverShape{}, QImage(), std::nullopt, *alive);
        }
        const QRect middle = coverMiddle(alive->size());
        share = differingShare(grabbedPart(app, alive, middle), placeholder.copy(middle));
        return share > 0.5;
    });
    if (shown) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "the card shows its placeholder: " << int(share * 100)
           << "% of the cover's middle differs from it; the card "
           << (alive && alive->hasPicture() ? "has" : "has no") << " picture";
}

testing::AssertionResult showsSiteBadge(AppSession& app, pages::browse::CoverCard* card) {
    if (card == nullptr) return testing::AssertionFailure() << "no card";
    QPointer<pages::browse::CoverCard> alive(card);
    double share = 0;
    const bool shown = waitUntil([&] {
        if (!alive || !alive->isVisible()) return false;
        // The badge's box starts at the card's corner and is at least a text line high and a
        // few characters wide; a corner of it, clear of the rounding, is taken.
        const QRect corner(3, 3, 16, 8);
        const QImage grabbed = grabbedPart(app, alive, corner);
        QImage badge(corner.size(), QImage::Format_ARGB32_Premultiplied);
        badge.fill(alive->palette().color(QPalette::Highlight));
        share = 1.0 - differingShare(grabbed, badge);
        return share > 0.5;
    });
    if (shown) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "no site badge on the card: " << int(share * 100)
                                       << "% of its corner has the badge's colour";
}

void forgetPictures(AppSession& app) {
    if (runtime::ImageCaches* caches = app.services().imageCaches()) caches->clearAll();
    QDir(runtime::imageCacheFolderPath()).removeRecursively();
}

testing::AssertionResult leavesByBackArrow(AppSession& app, const QString& below) {
    const QString page = app.topRoute();
    toolkit::Route* top = app.navigator().currentRoute();
    QWidget* arrow = top ? waitForShown(top->content(), QStringLiteral("appBarBack")) : nullptr;
    if (arrow == nullptr)
        return testing::AssertionFailure() << page.toStdString() << " shows no back arrow\n"
                                           << describeShown(&app.window());
    click(arrow);
    if (!app.waitForTopRoute(below))
        return testing::AssertionFailure() << "the back arrow of " << page.toStdString() << " left "
                                           << app.topRoute().toStdString();
    return testing::AssertionSuccess();
}

bool clickTab(QTabBar* tabs, const QString& text) {
    if (tabs == nullptr) return false;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == text) {
            clickAt(tabs, tabs->tabRect(i).center());
            return waitUntil([&] { return tabs->currentIndex() == i; });
        }
    return false;
}

app::SettingsRow* settingsRowOf(QWidget* page, const QString& text) {
    for (QWidget* widget = waitForText(page, text); widget != nullptr;
         widget = widget->parentWidget())
        if (auto* row = qobject_cast<app::SettingsRow*>(widget)) return row;
    return nullptr;
}

std::int64_t positionMs(pages::player::VideoPlayerPage* page) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               page->session().player()->state().position)
        .count();
}

bool showsPicture(pages::player::VideoPlayerPage* page) {
    return page != nullptr && page->picture()->view() != nullptr &&
           page->picture()->view()->pictureReady();
}

// Shows the page's controls (a tap on the picture) and taps the named one.
testing::AssertionResult tapControl(pages::player::VideoPlayerPage* page, const QString& name) {
    QWidget* control = nullptr;
    for (QWidget* widget : page->findChildren<QWidget*>(name)) control = widget;
    if (control == nullptr)
        return testing::AssertionFailure() << "no control " << name.toStdString();
    if (!control->isVisible()) click(page->picture());
    if (!waitUntil([&] { return control->isVisible(); }))
        return testing::AssertionFailure()
               << "the control " << name.toStdString() << " did not show\n"
               << describeShown(page);
    click(control);
    return testing::AssertionSuccess();
}

namespace {

// Runs a query on the records database file itself, as a second program would, binding `bound`
// (when given) to its one parameter; `row` takes each row's columns as text.
void queryDatabaseFile(const QByteArray& query, const QString& bound,
                       const std::function<void(const QStringList&)>& row) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(app::recordsDatabasePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, query.constData(), -1, &statement, nullptr) == SQLITE_OK) {
            const QByteArray boundText = bound.toUtf8();
            if (!bound.isNull())
                sqlite3_bind_text(statement, 1, boundText.constData(), int(boundText.size()),
                                  SQLITE_TRANSIENT);
            while (sqlite3_step(statement) == SQLITE_ROW) {
                QStringList columns;
                for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                    const auto* bytes =
                        reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                    columns << (bytes ? QString::fromUtf8(bytes) : QString());
                }
                row(columns);
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
}

}  // namespace

std::vector<StoredRecord> storedRecords(const char* table) {
    std::vector<StoredRecord> records;
    queryDatabaseFile(QByteArray("SELECT name, extra FROM ") + table + " ORDER BY id", QString(),
                      [&](const QStringList& row) {
                          records.push_back({row[0], row[1]});
                      });
    return records;
}

std::optional<QString> storedSetting(const QString& key) {
    std::optional<QString> value;
    queryDatabaseFile("SELECT v FROM app_pref WHERE k = ?1", key,
                      [&](const QStringList& row) { value = row[0]; });
    return value;
}

}  // namespace quenlo::e2e
