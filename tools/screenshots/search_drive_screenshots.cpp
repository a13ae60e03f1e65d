/*
 * Feeds fixed sample data to the real search and drive pages and captures four screens from them.
 * Site calls go to a stub that answers from two builders, one for search results and one for
 * folder listings, so the content shown is the same on each run. The pages share one set of
 * settings, stores and site registry, all local to the render function. Settings are written
 * between captures, so the order of the steps decides what a later page can read.
 */
#include "search_drive_screenshots.h"

#include "screen_capture.h"

#include "app/record_store.h"
#include "app/records_database.h"
#include "app/settings_store.h"
#include "pages/browse/search_page.h"
#include "pages/drive/pan_home_page.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>

namespace {

using namespace quenlo;
using base::Value;
using base::ValueList;
using base::ValueMap;
using screenshots::finish;

// Ids join the site key and index, so they differ between the three video sites: "video1" with i =
// 0 gives "video10". Only "video1" reports more than one page.
Value searchSample(const QString& siteKey, const QString& keyword) {
    ValueList list;
    for (int i = 0; i < 9; ++i)
        list.push_back(ValueMap{{"vod_id", siteKey + QString::number(i)},
                                {"vod_name", QStringLiteral("%1 第%2部").arg(keyword).arg(i + 1)},
                                {"vod_pic", ""},
                                {"vod_remarks", i % 2 ? "HD" : "更新至第8集"}});
    return ValueMap{{"page", 1}, {"pagecount", siteKey == "video1" ? 3 : 1}, {"list", list}};
}

// Names are appended straight to `path`, so it must end in a slash: "/视频/2024/" gives
// "/视频/2024/电影".
Value dirSample(const QString& path) {
    ValueList list;
    const char* folders[] = {"电影", "剧集", "纪录片"};
    for (const char* f : folders)
        list.push_back(ValueMap{
            {"name", QString::fromUtf8(f)}, {"path", path + QString::fromUtf8(f)}, {"type", 0}});
    for (int i = 1; i <= 6; ++i)
        list.push_back(ValueMap{{"name", QStringLiteral("旅行日记 %1.mp4").arg(i)},
                                {"path", path + QStringLiteral("trip%1.mp4").arg(i)},
                                {"type", 10},
                                {"size", QStringLiteral("%1.2 GB").arg(i)},
                                {"remark", "2024-05-0" + QString::number(i)}});
    list.push_back(ValueMap{
        {"name", "说明.txt"}, {"path", path + "readme.txt"}, {"type", 1}, {"size", "2 KB"}});
    return ValueMap{{"page", 1}, {"pagecount", 1}, {"list", list}};
}

// The lambda captures nothing and takes its arguments by value, so a suspended coroutine does not
// depend on the caller's objects. Both handled functions read args[0], so the list must not be
// empty.
runtime::SiteCall sampleSites() {
    return [](runtime::SitePtr site, QString function,
              ValueList args) -> QCoro::Task<std::optional<Value>> {
        if (function == "search") co_return searchSample(site->key, args[0].toText());
        if (function == "dir") co_return dirSample(args[0].toText());
        co_return std::nullopt;
    };
}

}  // namespace

bool renderSearchAndDriveScreens(const QDir& folder) {
    screenshots::SampleStores samples;
    app::SettingsStore& settings = samples.settings;
    // Passed on by address, so it is declared before the pages and outlives them.
    pages::browse::SiteRegistry registry;
    const auto makeSite = screenshots::sampleSite;
    registry.config.video.sites = {makeSite("video1", "示例影视"), makeSite("video2", "备用站"),
                                   makeSite("video3", "高清站")};
    registry.config.pan.sites = {makeSite("pan1", "示例云盘")};
    pages::browse::BrowseServices browse{sampleSites(), &settings, &samples.stores, &registry,
                                         nullptr};
    auto hotWords = std::make_shared<pages::browse::HotWordCache>();
    hotWords->store({{"电影",
                      {"流浪地球", "长安三万里", "封神", "满江红", "孤注一掷", "消失的她",
                       "八角笼中", "热烈", "奥本海默", "芭比"}},
                     {"电视", {"繁花", "漫长的季节", "三体", "狂飙"}}});
    // Combined with &=, so one failed capture makes the result false but later ones still run.
    bool ok = true;
    const auto shoot = [&folder](QWidget& page, QSize size, const char* name) {
        return screenshots::shootScreen(page, size, folder, name, 200);
    };

    pages::browse::VideoSearchPage words({browse, hotWords}, {});
    ok &= shoot(words, {720, 560}, "search_hot_words");
    pages::browse::VideoSearchPage results({browse, hotWords},
                                           {{QStringLiteral("wd"), QStringLiteral("星际")}});
    ok &= shoot(results, {720, 640}, "search_results");

    pages::drive::DriveServices drive;
    drive.browse = browse;
    finish(settings.writeSetting("pan_last_path_pan1", Value("/视频/2024/")));
    pages::drive::PanHomePage list(drive);
    ok &= shoot(list, {560, 640}, "drive_browser_list");
    // Written only after the list capture, so that shot is taken before the flag is set.
    finish(settings.writeSetting("pan_home_grid", Value(true)));
    pages::drive::PanHomePage grid(drive);
    ok &= shoot(grid, {560, 640}, "drive_browser_grid");
    return ok;
}
