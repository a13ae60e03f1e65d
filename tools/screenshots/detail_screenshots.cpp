/*
 * Renders the video and book detail pages in landscape and portrait from canned site answers. Each
 * picture gets a fresh navigator: a blank home route is pushed, then the detail route, whose page
 * asks the sample site for its record while the loop settles. The item's id selects the scenario,
 * such as a record with suggestions or one without play lists, so ids and samples have to be
 * changed together. An optional callback can act on the loaded page, for instance to open its info
 * sheet, before the window is saved.
 */
#include "detail_screenshots.h"

#include "screen_capture.h"

#include "app/record_store.h"
#include "app/records_database.h"
#include "app/ui/route_table.h"
#include "pages/detail/book_detail_page.h"
#include "pages/detail/detail_routes.h"
#include "pages/detail/video_detail_page.h"
#include "toolkit/navigator.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using namespace quenlo;
using base::Value;
using base::ValueList;
using base::ValueMap;

// Builds a video record in which $$$ separates play lists, # separates episodes and $ separates an
// episode's name from its address. The names and the lists pair up by position: 高清 gets the 24
// episodes and 备用 gets the single 正片 with address u0.
Value detailSample(const QString& id) {
    QStringList episodes;
    // arg() replaces every %1, so one number fills both name and address: 2 gives 第2集$u2.
    for (int i = 1; i <= 24; ++i) episodes << QStringLiteral("第%1集$u%1").arg(i);
    // A name longer than its button: selected, it scrolls.
    episodes[0] = QStringLiteral("第1集 启程：群山深处的古老地图$u1");
    ValueMap record{
        {"vod_id", id},
        {"vod_name", QStringLiteral("山海之间")},
        {"vod_pic", "http://127.0.0.1/p.png"},
        {"vod_type", QStringLiteral("剧情")},
        {"vod_year", "2024"},
        {"vod_area", QStringLiteral("大陆")},
        {"vod_lang", QStringLiteral("国语")},
        {"vod_director", QStringLiteral("[a=ss:李导/]李导[/a]")},
        {"vod_actor", QStringLiteral("[a=ss:张三/]张三[/a] / [a=ss:李四/]李四[/a] / 王五")},
        {"vod_content", QStringLiteral("一支考察队深入群山，沿着古老的地图寻找失落的村庄。途中他们"
                                       "遇到风雪、迷路与彼此的猜疑，也找回了各自离开家乡的原因。"
                                       "[color=red/]全24集[/color]。")},
        {"vod_play_from", QStringLiteral("高清$$$备用")},
        {"vod_play_url", episodes.join('#') + "$$$" + QStringLiteral("正片$u0")},
    };
    // Both fields go together, since the list names and the episodes are matched by position. This
    // gives the pictures of a cover without episodes.
    if (id == "none") {
        record.remove("vod_play_from");
        record.remove("vod_play_url");
    }
    // Only this id gets suggestions, so the pictures made with "v" show the page without them.
    // Entries l1, l3 and l5 carry a remark, the others none.
    if (id == "liked") {
        ValueList likes;
        const char* names[] = {"夜航船", "长安十二时辰", "大江大河",
                               "人世间", "流浪地球",     "白夜追凶"};
        for (int i = 0; i < 6; ++i)
            likes.push_back(ValueMap{{"vod_id", QStringLiteral("l%1").arg(i)},
                                     {"vod_name", QString::fromUtf8(names[i])},
                                     {"vod_pic", "http://127.0.0.1/l.png"},
                                     {"vod_remarks", i % 2 ? QStringLiteral("更新至8集") : ""}});
        record.insert("likes", likes);
    }
    // The record is copied into the list here, so the changes that depend on the id have to come
    // before this line.
    return ValueMap{{"list", ValueList{record}}};
}

// The first letter of the id picks the kind: c gives a comic, anything else a novel. Chapter 3
// becomes 第3话$p3 for a comic and 第3章$t3 for a novel.
Value bookSample(const QString& id) {
    const bool comic = id.startsWith(QLatin1Char('c'));
    QStringList chapters;
    for (int i = 1; i <= 36; ++i)
        chapters << (comic ? QStringLiteral("第%1话$p%1") : QStringLiteral("第%1章$t%1")).arg(i);
    // volumes and urls pair up by position as the video's play lists do: 正文 gets the 36 chapters
    // and 番外 the two extras.
    ValueMap record{
        {"book_id", id},
        {"book_name", comic ? QStringLiteral("机器人小满") : QStringLiteral("灯塔守夜人")},
        {"book_pic", "http://127.0.0.1/b.png"},
        {"book_type", comic ? QStringLiteral("漫画") : QStringLiteral("小说")},
        {"book_year", "2024"},
        {"book_director", QStringLiteral("[a=ss:林青/]林青[/a]")},
        {"book_content", comic ? QStringLiteral("修理铺里醒来的小机器人，想学会做一碗面。")
                               : QStringLiteral("海岛灯塔里的守夜人，每晚记下经过的船和天上的星。"
                                                "[color=red/]完结[/color]。")},
        {"volumes", QStringLiteral("正文$$$番外")},
        {"urls", chapters.join('#') + "$$$" + QStringLiteral("番外一$x1#番外二$x2")},
    };
    // Suggestions are added to comics only, so the novel pictures show the page without them.
    if (comic) {
        ValueList likes;
        const char* names[] = {"小镇邮差", "种树的人", "山海小记", "夜航船", "星星港", "纸飞机"};
        for (int i = 0; i < 6; ++i)
            likes.push_back(ValueMap{{"book_id", QStringLiteral("l%1").arg(i)},
                                     {"book_name", QString::fromUtf8(names[i])},
                                     {"book_pic", "http://127.0.0.1/l.png"}});
        record.insert("likes", likes);
    }
    return ValueMap{{"list", ValueList{record}}};
}

runtime::SiteCall sampleSite() {
    return [](runtime::SitePtr, QString function,
              ValueList args) -> QCoro::Task<std::optional<Value>> {
        // Only detail has sample data; any other function gets an empty map, which is still an
        // answer.
        if (function == QLatin1String("detail")) {
            // front() needs at least one argument, so a detail call has to pass the id first.
            const QString id = args.front().textOr({});
            // Ids starting with b or c are books, while "v", "liked" and "none" fall through to
            // the video sample. A new video id must not start with either letter.
            co_return id.startsWith(QLatin1Char('b')) || id.startsWith(QLatin1Char('c'))
                ? bookSample(id)
                : detailSample(id);
        }
        co_return ValueMap();
    };
}

}  // namespace

bool renderDetailScreens(const QDir& folder) {
    // Declared ahead of the database so that the directory outlives it.
    QTemporaryDir dir;
    app::RecordsDatabase database;
    screenshots::finish(database.openAt(dir.filePath("records.db")));
    app::RecordStores stores(database);
    screenshots::PaintedPictures pictures;
    auto site = std::make_shared<runtime::SiteSource>();
    site->key = "video1";
    site->name = QStringLiteral("示例影视");
    // No embedded player here: the top area stays black where the picture would be.
    pages::detail::DetailServices services;
    services.call = sampleSite();
    services.records = &stores;
    services.pictures = &pictures;
    bool ok = true;
    // Builds, shows and saves one page. An empty callback, written {} in the calls below, tests
    // false and is skipped.
    const auto shoot = [&](const QString& id, QSize size, const char* name,
                           const std::function<void(pages::detail::VideoDetailPage&)>& before) {
        toolkit::Navigator navigator([&](const toolkit::RouteSettings& route) -> QWidget* {
            // any_cast throws unless the route argument holds exactly a VideoItem, so whatever is
            // pushed under this name has to be one.
            if (route.name == QLatin1String("/video_detail"))
                return new pages::detail::VideoDetailPage(
                    services, std::any_cast<runtime::VideoItem>(route.arguments));
            return new QWidget;
        });
        navigator.resize(size);
        navigator.show();
        // Pushed first so that the detail page has a route beneath it; the builder gives it a
        // blank widget.
        navigator.pushNamed(QStringLiteral("/home"));
        navigator.pushNamed(QStringLiteral("/video_detail"),
                            runtime::initVideoItem(id, QStringLiteral("山海之间"), site));
        // Gives the page time to load its record, so the callback below acts on a filled page.
        screenshots::settle(300);
        // Null when the route on top holds another kind of widget, in which case the callback is
        // left out.
        auto* page =
            qobject_cast<pages::detail::VideoDetailPage*>(navigator.currentRoute()->content());
        if (page && before) {
            before(*page);
            // A second wait, so that what the callback opened has time to appear before the save.
            screenshots::settle(300);
        }
        return screenshots::saveScreen(navigator, folder, QString::fromLatin1(name));
    };
    ok &= shoot("v", {1000, 600}, "detail_landscape_info_episodes", {});
    ok &= shoot("v", {420, 820}, "detail_portrait_compact_episodes", {});
    ok &= shoot("v", {420, 820}, "detail_portrait_info_sheet",
                [](pages::detail::VideoDetailPage& page) { page.openVideoInfoSheet(); });
    ok &= shoot("liked", {1000, 600}, "detail_landscape_guess_you_like", {});
    ok &= shoot("liked", {420, 820}, "detail_portrait_guess_you_like", {});
    ok &= shoot("none", {1000, 600}, "detail_cover_without_play_lists", {});
    ok &= shoot("none", {420, 820}, "detail_portrait_cover_backdrop", {});
    return ok;
}

// Unlike the video pages, which are constructed directly, these are built by the application's
// route table. The registration therefore has to come before the first push of /book_detail.
bool renderBookDetailScreens(const QDir& folder) {
    QTemporaryDir dir;
    app::RecordsDatabase database;
    screenshots::finish(database.openAt(dir.filePath("records.db")));
    app::RecordStores stores(database);
    screenshots::PaintedPictures pictures;
    auto site = std::make_shared<runtime::SiteSource>();
    site->key = "book1";
    site->name = QStringLiteral("示例书屋");
    pages::detail::DetailServices services;
    services.call = sampleSite();
    services.records = &stores;
    services.pictures = &pictures;
    app::RouteTable routes;
    pages::detail::registerBookDetailPage(routes, services);
    bool ok = true;
    const auto shoot = [&](const QString& id, app::BookType kind, QSize size, const char* name,
                           const std::function<void(pages::detail::BookDetailPage&)>& before) {
        // buildPage needs the navigator, but the builder is written before that object exists. The
        // lambda captures this pointer by reference and so sees the value assigned below, which
        // has to be set before the first pushNamed.
        toolkit::Navigator* navigator = nullptr;
        toolkit::Navigator owner([&](const toolkit::RouteSettings& route) -> QWidget* {
            if (route.name == QLatin1String("/book_detail"))
                return routes.buildPage(route, navigator);
            return new QWidget;
        });
        navigator = &owner;
        owner.resize(size);
        owner.show();
        owner.pushNamed(QStringLiteral("/home"));
        // The item starts with an empty name, and the sample's book_name arrives with the detail
        // answer. The kind travels in the argument while the sample goes by the id's first letter,
        // so the two have to agree: b1 with Read, c1 with Comic.
        owner.pushNamed(QStringLiteral("/book_detail"),
                        app::bookRouteArgument(QStringLiteral("book"),
                                               runtime::initBookItem(id, QString(), site), kind));
        screenshots::settle(300);
        auto* page = qobject_cast<pages::detail::BookDetailPage*>(owner.currentRoute()->content());
        if (page && before) {
            before(*page);
            screenshots::settle(300);
        }
        return screenshots::saveScreen(owner, folder, QString::fromLatin1(name));
    };
    ok &= shoot("b1", app::BookType::Read, {1000, 600}, "book_detail_novel_landscape", {});
    ok &= shoot("b1", app::BookType::Read, {420, 820}, "book_detail_novel_portrait", {});
    // The callback runs after the first settle and is followed by another, so the sheet is opened
    // over a loaded page.
    ok &= shoot("b1", app::BookType::Read, {420, 820}, "book_detail_novel_info_sheet",
                [](pages::detail::BookDetailPage& page) { page.openBookInfoSheet(); });
    // Comics are the ones with suggestions, which is why this picture uses c1.
    ok &= shoot("c1", app::BookType::Comic, {1000, 600}, "book_detail_comic_guess_you_like", {});
    ok &= shoot("c1", app::BookType::Comic, {420, 820}, "book_detail_comic_portrait", {});
    return ok;
}
