/*
 * Renders the browse pages over sample sites that answer from memory, using a throwaway database
 * for settings and records. One BrowseServices bundle, made of the site call, settings, stores,
 * registry and painted covers, is handed to each page, and each page is then shown, settled and
 * saved. The order matters: the category list is built from what the video home has loaded, and
 * records are saved and loaded before the history and bookshelf pages are made. Site keys tie the
 * parts together, since they select the kind of sample data and link records to registered sites.
 */
#include "browse_screenshots.h"
#include "screenshot_file.h"

#include "app/record_store.h"
#include "app/records_database.h"
#include "app/settings_store.h"
#include "pages/browse/category_list_page.h"
#include "pages/browse/history_page.h"
#include "pages/browse/home_page.h"
#include "pages/browse/record_lists.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using namespace quenlo;
using base::Value;
using base::ValueList;
using base::ValueMap;

// Runs the loop for a while so that loads and layouts settle.
void settle(int ms = 150) {
    // processEvents returns as soon as nothing is pending, so the loop repeats until the time is
    // up and also catches timers that fire later. The 20 ms limit keeps one busy pass from running
    // far past the deadline.
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Runs a task to its end from ordinary code by pumping the event loop until a flag is set. The
// task's value is dropped, and the wait lasts at most five seconds, after which the function
// returns without telling whether the task ended.
template <class T>
void finish(QCoro::Task<T> task) {
    bool done = false;
    // The task and the flag's address are passed as parameters, not captured, because a coroutine
    // keeps its parameters in its own frame while captures stay in the lambda object.
    auto wrapper = [](QCoro::Task<T> t, bool* d) -> QCoro::Task<void> {
        co_await t;
        *d = true;
    };
    auto running = wrapper(std::move(task), &done);
    QDeadlineTimer deadline(5000);
    while (!done && !deadline.hasExpired()) QCoreApplication::processEvents();
}

// Covers painted on the spot: a gradient in a colour of the key's own.
class PaintedPictures : public pages::browse::PictureLoader {
public:
    // Calls done before returning, so the cover is there without a wait. Only the cache key
    // affects the picture; the address is never fetched.
    void requestPicture(const QString&, const QString& cacheKey, QObject*,
                        std::function<void(const QImage&)> done) override {
        QImage image(140, 200, QImage::Format_RGB32);
        // The remainder keeps the hue within 0 to 359, the range fromHsv accepts, and the same key
        // gives the same colour again.
        const int hue = int(qHash(cacheKey) % 360);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 140, 200);
        gradient.setColorAt(0, QColor::fromHsv(hue, 120, 230));
        // The second hue wraps around the colour circle: 330 + 60 = 390 becomes 30.
        gradient.setColorAt(1, QColor::fromHsv((hue + 60) % 360, 200, 120));
        painter.fillRect(image.rect(), gradient);
        done(image);
    }
    // Nothing is cached here, so there is nothing to evict.
    void evictPicture(const QString&, const QString&) override {}
};

// Builds items whose field names start with book_ or vod_, varied so that the pages show mixed
// cases. With a count of 12, items 3, 7 and 11 have no cover and items 0, 3, 6 and 9 carry a
// remark. Names repeat after ten, so item 10 shares its name with item 0, but their ids differ.
ValueList sampleItems(const QString& prefix, int count, bool book) {
    static const char* names[] = {"星际旅程",   "山海之间",     "夜航船",   "长安十二时辰",
                                  "海上钢琴师", "一个人的朝圣", "白夜追凶", "流浪地球",
                                  "大江大河",   "人世间"};
    const QString k = book ? "book_" : "vod_";
    ValueList list;
    for (int i = 0; i < count; ++i)
        list.push_back(ValueMap{{k + "id", prefix + QString::number(i)},
                                {k + "name", QString::fromUtf8(names[i % 10])},
                                {k + "pic", i % 4 == 3 ? "" : "http://127.0.0.1/p.png"},
                                {k + "pict", ""},
                                {k + "remarks", i % 3 == 0 ? "更新至第12集" : ""}});
    return list;
}

// The filters map is keyed by type_id, which here is the same text as type_name. Only 电影 has an
// entry, so the other four classes come without filter groups.
Value homeSample() {
    ValueList classes;
    for (const char* name : {"电影", "电视剧", "综艺", "动漫", "纪录片"})
        classes.push_back(
            ValueMap{{"type_id", QString::fromUtf8(name)}, {"type_name", QString::fromUtf8(name)}});
    const Value groups =
        ValueList{ValueMap{{"key", "area"},
                           {"name", "地区"},
                           {"init", ""},
                           {"value", ValueList{ValueMap{{"n", "全部"}, {"v", ""}},
                                               ValueMap{{"n", "大陆"}, {"v", "cn"}},
                                               ValueMap{{"n", "美国"}, {"v", "us"}},
                                               ValueMap{{"n", "日本"}, {"v", "jp"}}}}},
                  ValueMap{{"key", "year"},
                           {"name", "年份"},
                           {"init", "2024"},
                           {"wrap", 1},
                           {"value", ValueList{ValueMap{{"n", "全部"}, {"v", ""}},
                                               ValueMap{{"n", "2024"}, {"v", "2024"}},
                                               ValueMap{{"n", "2023"}, {"v", "2023"}},
                                               ValueMap{{"n", "2022"}, {"v", "2022"}}}}}};
    return ValueMap{{"class", classes}, {"filters", ValueMap{{QString::fromUtf8("电影"), groups}}}};
}

Value categorySample(const ValueList& args, bool book) {
    // The page is taken from the second argument and is 1 when the list is shorter. It also
    // prefixes the item ids: page 1 gives 10, 11, 12 and so on, up to 111.
    const int page = args.size() > 1 ? int(args[1].intOr(1)) : 1;
    return ValueMap{
        {"page", page}, {"pagecount", 1}, {"list", sampleItems(QString::number(page), 12, book)}};
}

// Sites that answer from fixed samples at once.
runtime::SiteCall sampleSites() {
    return [](runtime::SitePtr site, QString function,
              ValueList args) -> QCoro::Task<std::optional<Value>> {
        // The key's prefix decides the field names: read1 and comic1 get book_ items, video1 gets
        // vod_ items. A new book site needs a key with one of these prefixes.
        const bool book = site->key.startsWith("read") || site->key.startsWith("comic");
        if (function == "home") co_return homeSample();
        if (function == "category") co_return categorySample(args, book);
        // Functions other than home and category get no value at all, rather than an empty one.
        co_return std::nullopt;
    };
}

}  // namespace

bool renderBrowseScreens(const QDir& folder) {
    // Declared before the database so that it is destroyed after it, and the directory is removed
    // once the database object is gone.
    QTemporaryDir dir;
    app::RecordsDatabase database;
    // The open is waited for before the settings and record stores are built on the database.
    finish(database.openAt(dir.filePath("records.db")));
    app::SettingsStore settings(database);
    app::RecordStores stores(database);
    pages::browse::SiteRegistry registry;
    auto makeSite = [](const QString& key, const QString& name) {
        auto site = std::make_shared<runtime::SiteSource>();
        site->key = key;
        site->name = name;
        return site;
    };
    registry.config.video.sites = {makeSite("video1", "示例影视"), makeSite("video2", "备用站")};
    registry.config.video.pushAgent = makeSite("push_agent", "推送");
    registry.config.read.sites = {makeSite("read1", "示例书城")};
    registry.config.comic.sites = {makeSite("comic1", "示例漫画")};
    PaintedPictures pictures;
    // Holds plain pointers to the locals above. The pages are declared later and so are destroyed
    // first, while these still exist.
    pages::browse::BrowseServices services{sampleSites(), &settings, &stores, &registry, &pictures};
    // Results are joined with &=, which doesn't short-circuit, so a failed save doesn't stop the
    // later screens.
    bool ok = true;
    // Shows the page at that size, lets its loads and layout settle, and saves it.
    const auto shoot = [&folder](QWidget& page, QSize size, const char* name) {
        // The size is set before the page is shown, so its first layout already has the final
        // dimensions.
        page.resize(size);
        page.show();
        settle();
        return saveScreenshot(page, folder, QString::fromLatin1(name));
    };

    pages::browse::HomePage video(services, std::nullopt);
    ok &= shoot(video, {720, 640}, "browse_video_home");

    // front() needs a non-empty list, which the home page has only after its load ran while it was
    // being shot. The first category is 电影, the one with filters, so this picture shows them.
    auto category = std::make_shared<runtime::SiteCategory>(video.state().categories().front());
    pages::browse::CategoryListPage list(services, category, std::nullopt);
    ok &= shoot(list, {720, 640}, "browse_category_filters");

    pages::browse::HomePage novels(services, app::BookType::Read);
    ok &= shoot(novels, {720, 640}, "browse_novel_home");
    pages::browse::HomePage comics(services, app::BookType::Comic);
    ok &= shoot(comics, {720, 640}, "browse_comic_home");

    for (int i = 0; i < 6; ++i) {
        // The site keys match the registered video1 and read1, which the loads below ask for.
        // Record 2 has no cover address, so the history also shows that case.
        auto record = app::recordForItem({"video1",
                                          QString::number(i),
                                          QStringLiteral("看过的片子 %1").arg(i),
                                          i == 2 ? "" : "http://127.0.0.1/p.png",
                                          {}});
        // Set before the record is saved, so that it is part of what is written. Record 0 gets
        // 第1集.
        record->extra.insert("urlName", QStringLiteral("第%1集").arg(i + 1));
        finish(app::saveRecord(stores.video, record));
        finish(
            app::saveRecord(stores.read, app::recordForItem({"read1",
                                                             QString::number(i),
                                                             QStringLiteral("书架上的书 %1").arg(i),
                                                             "http://127.0.0.1/b.png",
                                                             {}})));
    }
    // Both loads are run to completion before the history and bookshelf pages are constructed.
    finish(pages::browse::loadRecordsForSites(stores.video, registry.config.video.sites,
                                              std::nullopt));
    finish(pages::browse::loadRecordsForSites(stores.read, registry.config.read.sites,
                                              app::BookType::Read));
    pages::browse::HistoryPage history(services, std::nullopt);
    ok &= shoot(history, {520, 640}, "browse_watch_history");
    pages::browse::HistoryPage shelf(services, app::BookType::Read);
    // Switched before the page is first shown, so the one picture taken of it is in delete mode.
    shelf.toggleDeleteMode();
    ok &= shoot(shelf, {520, 640}, "browse_bookshelf_delete_mode");
    return ok;
}
