// The bad-input road: a configuration address that does not answer, a document that is not
// JSON, and a configuration whose site scripts throw on every call, never answer, or give
// malformed items. The app shows its error and empty states, answers a key press within a
// second all along, and keeps the watch record made before.
#include "e2e/roads.h"

#include "e2e/app_session.h"
#include "e2e/road_steps.h"

#include "../runtime/fake_http_server.h"
#include "app/ui/settings_row.h"
#include "app/ui_texts.h"
#include "pages/browse/cover_card.h"

#include <QLineEdit>
#include <QTabBar>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

namespace quenlo::e2e {
namespace {

using runtime::test::FakeAnswer;
using runtime::test::FakeHttpServer;
using runtime::test::SeenHttpRequest;

// Three video sites whose scripts misbehave, each in its own way.
constexpr char kBadSitesConfig[] = R"({
  "video": {"sites": [
    {"key": "throws", "name": "抛错站", "type": 3, "api": "%1/throws.js"},
    {"key": "silent", "name": "沉默站", "type": 3, "api": "%1/silent.js"},
    {"key": "garbled", "name": "乱码站", "type": 3, "api": "%1/garbled.js"}
  ]}
})";

constexpr char kThrowingScript[] = R"(
const fail = () => { throw new Error('this site is broken'); };
export const init = fail, home = fail, category = fail, detail = fail, search = fail, play = fail;
)";

// Every call waits for an answer that never comes.
constexpr char kSilentScript[] = R"(
const never = () => new Promise(() => {});
export const home = never, category = never, detail = never, search = never, play = never;
)";

// The categories are fine; the items are not items.
constexpr char kGarbledScript[] = R"(
export function home() {
  return {class: [{type_id: 'a', type_name: '甲'}, {type_id: 'b', type_name: '乙'}],
          list: [42, 'text', null, {vod_id: {}}]};
}
export function category(tid, pg) {
  return {list: [7, null, [1, 2], {vod_name: 5}, 'x'], page: 'one', pagecount: {}};
}
)";

FakeAnswer serve(const SeenHttpRequest& request, const QString& base) {
    const QString path = request.target;
    if (path == "/not-json.json") return {200, "this is no document {"};
    if (path == "/bad-sites.json")
        return {200, QString::fromUtf8(kBadSitesConfig).arg(base).toUtf8()};
    if (path == "/throws.js") return {200, kThrowingScript};
    if (path == "/silent.js") return {200, kSilentScript};
    if (path == "/garbled.js") return {200, kGarbledScript};
    return {404, "not here"};
}

// A port on this machine that nothing listens on.
quint16 closedPort() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) return 0;
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// Points the app at `address` through the settings page; true once the app has started over
// from the splash page.
bool setAddress(AppSession& app, const QString& address) {
    QWidget* settings = app.openModule(app::ModuleName::Setting);
    if (settings == nullptr) return false;
    QWidget* row = waitForText(settings, app::currentUiTexts().api());
    while (row != nullptr && qobject_cast<app::SettingsRow*>(row) == nullptr)
        row = row->parentWidget();
    if (row == nullptr) return false;
    click(row);
    auto* edit = qobject_cast<QLineEdit*>(waitForShown(&app.window(), "configAddress"));
    if (edit == nullptr) return false;
    typeAndEnter(edit, address);
    return waitUntil([&] { return app.topRoute() == "/splashPage"; });
}

}  // namespace

void badInputRoad(RoadScreens& screens) {
    QString base;
    FakeHttpServer server([&base](const SeenHttpRequest& request) { return serve(request, base); });
    base = server.url(QString());
    AppSession app(screens);
    app::MainPage* main = app.waitForMainPage();
    ASSERT_NE(main, nullptr) << "start-up status " << app.status();
    const app::UiTexts& texts = app::currentUiTexts();  // loaded by the start-up

    // A watch record made the way a user makes one: a video's detail page and its first episode.
    pages::browse::HomePage* home = homeOf(app, app::ModuleName::Video);
    ASSERT_NE(home, nullptr);
    QList<pages::browse::ItemCard*> cards = waitForCards(home);
    ASSERT_FALSE(cards.isEmpty()) << describeShown(home);
    const QString watched = cards.front()->item().name;
    click(cards.front());
    ASSERT_TRUE(app.waitForTopRoute("/video_detail"));
    QWidget* episode = waitForShown(&app.window(), QStringLiteral("episode"));
    ASSERT_NE(episode, nullptr) << describeShown(&app.window());
    click(episode);
    settle(500);
    pressKey(app.window(), Qt::Key_Escape);
    ASSERT_TRUE(app.waitForTopRoute("/appMain"));

    struct BadAddress {
        const char* step;
        QString address;
    };
    const BadAddress addresses[] = {
        {"not-json", server.url("/not-json.json")},
        {"closed-port", QStringLiteral("http://127.0.0.1:%1/config.json").arg(closedPort())},
    };
    for (const BadAddress& bad : addresses) {
        SCOPED_TRACE(bad.step);
        ASSERT_TRUE(setAddress(app, bad.address)) << describeShown(&app.window());
        // The main page follows with no sites: the video home shows its empty-sites notice,
        // with the way to the settings and a reload.
        main = app.waitForMainPage();
        ASSERT_NE(main, nullptr);
        QWidget* empty = waitForText(main, texts.sitesEmpty());
        ASSERT_NE(empty, nullptr) << describeShown(&app.window());
        EXPECT_NE(waitForText(main, texts.goToSetting()), nullptr);
        EXPECT_NE(waitForText(main, texts.reload()), nullptr);
        app.shot(QString::fromLatin1(bad.step));
        EXPECT_TRUE(answersKeyPress(app.window()));
    }

    // The misbehaving sites: an error state with its reload, a loading state that stays
    // responsive, and categories whose lists show their empty state.
    ASSERT_TRUE(setAddress(app, server.url("/bad-sites.json")));
    main = app.waitForMainPage();
    ASSERT_NE(main, nullptr);
    home = homeOf(app, app::ModuleName::Video);
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->titleText(), "抛错站");
    EXPECT_NE(waitForText(home, texts.catesEmpty()), nullptr) << describeShown(home);
    EXPECT_NE(waitForText(home, texts.reload()), nullptr);
    app.shot(QStringLiteral("throwing-site"));
    EXPECT_TRUE(answersKeyPress(app.window()));

    ASSERT_TRUE(chooseSite(app, home, "沉默站")) << describeShown(&app.window());
    EXPECT_NE(waitForText(home, QStringLiteral("正在加载分类...")), nullptr) << describeShown(home);
    app.shot(QStringLiteral("silent-site"));
    EXPECT_TRUE(answersKeyPress(app.window()));

    ASSERT_TRUE(chooseSite(app, home, "乱码站"));
    ASSERT_TRUE(waitUntil([&] { return home->tabBar()->count() == 2; })) << describeShown(home);
    EXPECT_NE(waitForText(home, texts.noData()), nullptr) << describeShown(home);
    app.shot(QStringLiteral("garbled-site"));
    EXPECT_TRUE(answersKeyPress(app.window()));

    // Back on the demo configuration the record is still there.
    ASSERT_TRUE(setAddress(app, QStringLiteral("assets://config/demo.json")));
    home = homeOf(app, app::ModuleName::Video);
    ASSERT_NE(home, nullptr);
    EXPECT_NE(openWatchHistory(app, home), nullptr) << describeShown(&app.window());
    app.shot(QStringLiteral("history-kept"));
    const std::vector<StoredRecord> records = storedRecords("vod_records");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().name, watched);
}

}  // namespace quenlo::e2e
