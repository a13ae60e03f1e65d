#include "startup/app_services.h"

#include "../runtime/fake_http_server.h"
#include "../runtime/runtime_test_support.h"
#include "app/app_enums.h"
#include "app/shell/main_page.h"
#include "app/ui/app_state_notifier.h"
#include "pages/browse/home_page.h"
#include "pages/drive/pan_home_page.h"
#include "platform/process_exit.h"
#include "support/event_wait.h"
#include "support/temp_home.h"
#include "toolkit/icon_font.h"
#include "toolkit/navigator.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTabBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

namespace quenlo::startup {
namespace {

using namespace std::chrono_literals;

// A configuration of one video site and one comic site, whose scripts are in the bundle.
constexpr char kConfig[] = R"({
  "video": {"sites": [{"key": "vsite", "name": "Local Video", "api": "assets://js/vsite.js",
                       "type": 1}]},
  "comic": {"sites": [{"key": "csite", "name": "Local Comic", "api": "assets://js/vsite.js",
                       "type": 20}]}
})";

// A site script of a few lines: two categories, one page of items each.
constexpr char kSiteScript[] = R"(
let key = '';
export function init(args) { key = args.skey; }
export function home() {
  return JSON.stringify({class: [{type_id: '1', type_name: 'Films ' + key},
                                 {type_id: '2', type_name: 'Series'}]});
}
export function category(tid, pg) {
  return {list: [{vod_id: tid + '-' + pg, vod_name: 'Item ' + tid, vod_pic: ''}], page: pg, pagecount: 1};
}
)";

// The start script marks that it ran, with the globals the installer set.
constexpr char kStartScript[] =
    "globalThis.startedWith = [typeof req, typeof js2Proxy, typeof JSFile].join(',');";

// The session's platform side, recording what it was asked to do.
class QuietMediaControls : public platform::AudioSessionPlatform {
public:
    QCoro::Task<> configure(const platform::AudioServiceConfig&, platform::AudioSession&) override {
        co_return;
    }
    QCoro::Task<> updateMediaControls(const platform::AudioPlaybackState&) override { co_return; }
    QCoro::Task<> updateMediaMetadata(const platform::AudioMediaItem&) override { co_return; }
    QCoro::Task<> stopService() override { co_return; }
};

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Start-up runs the host, its APIs and the configuration load: it gets a longer bound.
template <class T>
T finish(QCoro::Task<T> task) {
    return runtime::test::runTask(std::move(task), 20000);
}

class AppStartupTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("UI_TEST", "true", 1);  // the engine comes from the test build's library
        toolkit::loadIconFonts();
    }

    void SetUp() override {
        ASSERT_TRUE(bundle.isValid());
        // "assets://x" is the bundle's "asset/x".
        writeFile(bundle.filePath("asset/config/local.json"), kConfig);
        writeFile(bundle.filePath("asset/js/vsite.js"), kSiteScript);
        writeFile(bundle.filePath("asset/js/app.js"), kStartScript);
        options.bundleFolder = bundle.path();
        options.initPlayerNative = [this] { native << "opened"; };
        options.mediaControls = [](platform::PlatformKind) {
            return std::make_unique<QuietMediaControls>();
        };
        options.splashWait = [](qint64) -> QCoro::Task<void> { co_return; };
    }

    // The sequence of the program, with the configuration address stored once the database is
    // open; the start-up status.
    int start(AppServices& services, const QString& address) {
        steps = services.startupSteps();
        auto open = steps.openRecordsDatabase;
        steps.openRecordsDatabase = [open, address, &services]() -> QCoro::Task<void> {
            co_await open();
            co_await services.settings().writeSetting(app::SettingKey::ApiUrl,
                                                      base::Value(address));
        };
        return finish(app::runStartup(steps, [this](const QString& m) { reports << m; }));
    }

    // The main page, once the splash has given way to it at the bottom of the stack (the day's
    // start-up notice may lie over it); null when it does not come.
    static app::MainPage* mainPage(AppServices& services) {
        toolkit::Navigator& navigator = *services.root().navigator();
        auto bottom = [&]() -> toolkit::Route* {
            const auto routes = navigator.routes();
            return routes.empty() || routes.front()->name() != "/appMain" ? nullptr
                                                                          : routes.front();
        };
        if (!test::spinUntil([&] { return bottom() != nullptr; })) return nullptr;
        return bottom()->content()->findChild<app::MainPage*>();
    }

    QTemporaryDir bundle{test::isolatedHome() + "/bundle-XXXXXX"};
    AppOptions options;
    app::StartupSteps steps;
    QStringList native;
    QStringList reports;
};

// The whole sequence: script host with its APIs and loopback server, the start script, the
// image caches, the media handler; then the splash loads the configuration and the main page
// shows its video site's home with the categories its script gave.
TEST_F(AppStartupTest, ALocalConfigurationLoadsAndTheMainPageShowsItsSites) {
    // The same document from the bundle and from a server on this machine.
    runtime::test::FakeHttpServer server([](const runtime::test::SeenHttpRequest&) {
        return runtime::test::FakeAnswer{200, QByteArray(kConfig)};
    });
    for (const QString& address :
         {QStringLiteral("assets://config/local.json"), server.url("/local.json")}) {
        SCOPED_TRACE(address.toStdString());
        native.clear();
        AppServices services(options);
        ASSERT_EQ(start(services, address), 0) << reports.join('\n').toStdString();
        EXPECT_TRUE(reports.isEmpty());
        EXPECT_EQ(native, QStringList{"opened"});

        runtime::ScriptHostClient* client = services.scriptHost().client();
        ASSERT_NE(client, nullptr);
        EXPECT_GT(services.installedScriptApis().loopbackPort, 0);
        EXPECT_EQ(services.loopbackHealth().port(), services.installedScriptApis().loopbackPort);
        EXPECT_EQ(finish(client->evaluateInScriptHost("startedWith")).toText(),
                  "function,function,function");
        ASSERT_NE(services.imageCaches(), nullptr);
        EXPECT_NE(services.imageCaches()->cache("img_c"), nullptr);
        EXPECT_NE(services.browseServices().pictures, nullptr);
        EXPECT_NE(services.media().handler(), nullptr);
        EXPECT_NE(services.audioPages(), nullptr);
        for (const char* route :
             {"/video_detail", "/book_novel_reader", "/book_comic_reader", "/video_subcate",
              "/book_history", "/video_search", "/book_search"})
            EXPECT_TRUE(services.routes().hasPage(QString::fromLatin1(route))) << route;

        app::MainPage* main = mainPage(services);
        ASSERT_NE(main, nullptr) << "the splash did not give way to the main page";
        ASSERT_TRUE(services.currentConfig().config);
        EXPECT_EQ(services.currentConfig().config->video.sites.size(), 1u);

        ASSERT_NE(main, nullptr);
        EXPECT_EQ(main->currentModule(), app::ModuleName::Video);
        auto* video = qobject_cast<pages::browse::HomePage*>(main->modulePage(0));
        ASSERT_NE(video, nullptr) << "the video module shows no home page";
        EXPECT_EQ(video->titleText(), "Local Video");
        ASSERT_TRUE(test::spinUntil([&] { return video->tabBar()->count() == 2; }))
            << "the site's categories did not arrive";
        EXPECT_EQ(video->tabBar()->tabText(0), "Films vsite");
        auto* comic = qobject_cast<pages::browse::HomePage*>(main->modulePage(2));
        ASSERT_NE(comic, nullptr);
        EXPECT_EQ(comic->titleText(), "Local Comic");
        EXPECT_NE(qobject_cast<pages::drive::PanHomePage*>(main->modulePage(3)), nullptr)
            << "the cloud-drive module shows no drive browser";
    }
}

TEST_F(AppStartupTest, AnAddressThatGivesNoConfigurationStillOpensTheMainPage) {
    AppServices services(options);
    ASSERT_EQ(start(services, QStringLiteral("ftp://nowhere/config.json")), 0);
    app::MainPage* main = mainPage(services);
    ASSERT_NE(main, nullptr) << "the splash did not give way to the main page";
    EXPECT_FALSE(services.currentConfig().config);
    auto* video = qobject_cast<pages::browse::HomePage*>(main->modulePage(0));
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->tabBar()->count(), 0);

    // The settings page's storage reset empties both picture caches of this process.
    QImage picture(4, 4, QImage::Format_RGB32);
    for (const char* name : {"img_c", "image_cc"})
        services.imageCaches()->cache(name)->insert("p", picture);
    const runtime::ScriptStorageReset reset = services.storageReset();
    reset.clearMemoryImageCache();
    for (const char* name : {"img_c", "image_cc"})
        EXPECT_EQ(services.imageCaches()->cache(name)->imageCount(), 0) << name;
    EXPECT_EQ(reset.filesBase, services.installedScriptApis().documentsDirectory);
}

TEST_F(AppStartupTest, AMissingPlayerLibraryEndsStartUpBeforeAnyPageWithItsMessage) {
    options.initPlayerNative = [] {
        throw std::runtime_error("Cannot find libmpv at the usual places.");
    };
    AppServices services(options);
    EXPECT_EQ(start(services, QStringLiteral("assets://config/local.json")), 1);
    EXPECT_EQ(reports,
              QStringList{"quenlo: start-up failed: Cannot find libmpv at the usual places."});
    EXPECT_FALSE(services.root().isVisible());
    EXPECT_TRUE(services.root().navigator()->routes().empty());
    EXPECT_EQ(services.media().handler(), nullptr);
}

// The program itself: a documents folder that cannot hold the records database ends it with
// the message and a non-zero status, without a window.
TEST(AppProgramTest, AFailingStartUpStepPrintsItsMessageAndExitsNonZero) {
    QTemporaryDir home(test::isolatedHome() + "/home-XXXXXX");
    writeFile(home.filePath("Documents"), "a file where the folder should be");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
    env.insert("XDG_DATA_HOME", home.filePath(".local/share"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("UI_TEST");  // the program finds the engine in itself
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(QUENLO_PROGRAM), {});
    ASSERT_TRUE(app.waitForFinished(20000)) << "the program did not end";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 1);
    EXPECT_TRUE(app.readAllStandardError().contains("quenlo: start-up failed: "));
}

}  // namespace
}  // namespace quenlo::startup
