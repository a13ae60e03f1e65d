#include "e2e/road_steps.h"

#include "app/app_paths.h"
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

// The part of the widget (in its own coordinates) as the display shows it, at the widget's scale.
QImage grabbedPart(AppSession& app, QWidget* widget, const QRect& part) {
    const QImage screen = windowPicture(app.window());
    const qreal ratio = app.window().devicePixelRatioF();
    const QRect onScreen((QPointF(widget->mapTo(&app.window(), part.topLeft())) * ratio).toPoint(),
                         (QSizeF(part.size()) * ratio).toSize());
    return screen.copy(onScreen).scaled(part.size());
}

}  // namespace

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

QString focusName() {
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) return QStringLiteral("nothing");
    return QString::fromLatin1(focus->metaObject()->className()) + QLatin1Char(' ') +
           focus->objectName() + QLatin1Char(' ') + shownText(focus);
}

bool tabUntil(XInput& x, const std::function<bool(QWidget*)>& reached, QStringList& path,
              int bound) {
    for (int i = 0; i < bound; ++i) {
        if (!pressKeyOnDisplay(x, Qt::Key_Tab)) return false;
        path << focusName();
        if (QWidget* focus = QApplication::focusWidget(); focus != nullptr && reached(focus))
            return true;
    }
    return false;
}

testing::AssertionResult showsFocusRing(QWidget* widget) {
    const QColor ring = widget->palette().color(QPalette::Highlight);
    QString seen;
    auto close = [&](const QColor& c) {
        return std::abs(c.red() - ring.red()) + std::abs(c.green() - ring.green()) +
                   std::abs(c.blue() - ring.blue()) <=
               60;
    };
    const bool shown = waitUntil([&] {
        const QImage picture = screenPictureOf(widget);
        if (picture.isNull()) return false;
        const qreal scale = picture.width() / qreal(widget->width());
        const int w = widget->width(), h = widget->height();
        const QPoint edges[] = {{w / 2, 0}, {w / 2, h - 1}, {0, h / 2}, {w - 1, h / 2}};
        seen.clear();
        bool all = true;
        for (QPoint at : edges) {
            const QColor c = picture.pixelColor(int(at.x() * scale), int(at.y() * scale));
            seen += c.name() + QLatin1Char(' ');
            all = all && close(c);
        }
        return all;
    });
    if (shown) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "no focus ring of " << ring.name().toStdString() << " on "
           << widget->metaObject()->className() << "; the edges show " << seen.toStdString();
}

std::vector<StoredRecord> storedRecords(const char* table) {
    std::vector<StoredRecord> records;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(app::recordsDatabasePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* statement = nullptr;
        const QByteArray query = QByteArray("SELECT name, extra FROM ") + table + " ORDER BY id";
        if (sqlite3_prepare_v2(db, query.constData(), -1, &statement, nullptr) == SQLITE_OK) {
            auto text = [statement](int column) {
                const auto* bytes =
                    reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
                return bytes ? QString::fromUtf8(bytes) : QString();
            };
            while (sqlite3_step(statement) == SQLITE_ROW) records.push_back({text(0), text(1)});
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return records;
}

}  // namespace quenlo::e2e
