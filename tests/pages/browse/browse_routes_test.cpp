/*
 * Checks the page builders that the browse module gives the main page, and the loader that fetches
 * covers for its lists. The builder test creates pages both on their own and inside a real
 * MainPage, to see that a page's signal reaches the menu around it. The loader tests request
 * pictures from a local HTTP server and follow them through the memory cache named img_c, using
 * the server's request log and the cache's keys as evidence.
 */
#include "pages/browse/browse_routes.h"
#include "pages/browse/cached_picture_loader.h"

#include "../../runtime/fake_http_server.h"
#include "browse_test_support.h"
#include "pages/browse/category_list_page.h"
#include "pages/browse/history_page.h"
#include "pages/browse/home_page.h"

#include <QBuffer>
#include <QPointer>

namespace quenlo::pages::browse {
namespace {

using namespace test;

// PNG keeps colours without loss, so the tests can compare a decoded pixel exactly with the colour
// filled in here.
QByteArray pngOf(QColor colour) {
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class BrowseRoutesTest : public BrowseFixture {
protected:
    // The base class constructor has already filled the services by the time the routes are
    // registered over them.
    BrowseRoutesTest() { registerBrowseRoutes(routes, services); }

    QWidget* build(const char* name, std::any argument) {
        return routes.buildPage(toolkit::RouteSettings{QString::fromLatin1(name), argument},
                                nullptr);
    }

    app::RouteTable routes;
};

TEST_F(BrowseRoutesTest, TheMainPageGetsTheThreeHomePagesAndTheFallbackForTheRest) {
    registry.config.video.sites = {makeSite("v1", "Video One")};
    const app::ModulePageBuilders builders = browseModulePages(services);
    // The test calls the builder itself and gives the page no parent, so the unique_ptr has to
    // delete it.
    std::unique_ptr<QWidget> video(builders[0]());
    auto* home = dynamic_cast<VideoHomePage*>(video.get());
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->titleText(), "Video One");
    for (int i : {1, 2}) {
        std::unique_ptr<QWidget> book(builders[std::size_t(i)]());
        EXPECT_NE(dynamic_cast<BookHomePage*>(book.get()), nullptr) << i;
    }
    EXPECT_FALSE(builders[3]);  // the cloud drive: the main page's fallback page
    EXPECT_FALSE(builders[4]);  // the settings page is the shell's

    // A home page's "去设置" opens the menu of the main page it is placed in.
    app::MainPage main({settings, toolkit::FrameScheduler::shared()}, app::ModuleName::Video,
                       builders);
    // This is the main page's own instance, not the home page built above; only a page placed in
    // it has a menu to open.
    auto* placed = dynamic_cast<VideoHomePage*>(main.modulePage(0));
    ASSERT_NE(placed, nullptr);
    EXPECT_FALSE(main.isMenuOpen());
    emit placed->sideDrawerRequested();
    EXPECT_TRUE(main.isMenuOpen());
}

// The members depend on one another in the order they are declared: the image loader refers to the
// caches, and the picture loader to both. Reversing the order would leave references to objects
// not yet built.
class CachedPictureLoaderTest : public ::testing::Test {
protected:
    runtime::test::FakeHttpServer server{[](const runtime::test::SeenHttpRequest& r) {
        if (r.target == "/red.png") return runtime::test::FakeAnswer{200, pngOf(Qt::red)};
        return runtime::test::FakeAnswer{404, "no"};
    }};
    QTemporaryDir disk;
    std::unique_ptr<runtime::ImageCaches> caches = runtime::setupImageCaches({});
    runtime::ImageLoader images{*caches, disk.path()};
    CachedPictureLoader loader{images, *caches, [] { return std::optional<int>(); }};
};

TEST_F(CachedPictureLoaderTest, CoversComeFromTheNetworkThenFromMemoryAndCanBeLetGo) {
    QObject receiver;
    std::optional<QImage> got;
    loader.requestPicture(server.url("/red.png"), "key1", &receiver,
                          [&](const QImage& image) { got = image; });
    ASSERT_TRUE(spinUntil([&] { return got.has_value(); })) << "the cover did not arrive";
    EXPECT_EQ(got->pixelColor(0, 0), QColor(Qt::red));
    // The memory cache is looked up by the key the caller gave, not by the picture's address.
    EXPECT_TRUE(caches->cache("img_c")->find("key1"));

    // In memory now: it arrives before the request returns, without the network.
    const auto asked = server.seen().size();
    // Clearing the old result makes the next check meaningful. No event loop runs between the
    // request and that check, so the callback must have come from within the call.
    got.reset();
    loader.requestPicture(server.url("/red.png"), "key1", &receiver,
                          [&](const QImage& image) { got = image; });
    EXPECT_TRUE(got.has_value());
    EXPECT_EQ(server.seen().size(), asked);

    loader.evictPicture(server.url("/red.png"), "key1");
    EXPECT_FALSE(caches->cache("img_c")->find("key1"));
}

TEST_F(CachedPictureLoaderTest, FailuresGiveANullPictureAndAGoneReceiverGetsNothing) {
    QObject receiver;
    std::optional<QImage> missing;
    loader.requestPicture(server.url("/none.png"), "k", &receiver,
                          [&](const QImage& image) { missing = image; });
    ASSERT_TRUE(spinUntil([&] { return missing.has_value(); }));
    // A 404 still calls back, with a null image, so a caller can tell a failed cover from one
    // still on its way.
    EXPECT_TRUE(missing->isNull());

    bool called = false;
    auto* gone = new QObject;
    loader.requestPicture(server.url("/red.png"), "k2", gone,
                          [&](const QImage&) { called = true; });
    // The receiver goes before the event loop has run again, so the reply finds it deleted.
    delete gone;
    // The load goes on without its receiver and fills the cache. Waiting for k2 proves that the
    // picture arrived; without this wait, called could be false merely because nothing had come
    // yet.
    ASSERT_TRUE(spinUntil([&] { return caches->cache("img_c")->find("k2").has_value(); }));
    EXPECT_FALSE(called);

    // A data: cover is decoded from the address itself and kept by no key.
    std::optional<QImage> inline_;
    loader.requestPicture("data:image/png;base64," + pngOf(Qt::green).toBase64(), "k3", &receiver,
                          [&](const QImage& image) { inline_ = image; });
    ASSERT_TRUE(spinUntil([&] { return inline_.has_value(); }));
    EXPECT_EQ(inline_->pixelColor(0, 0), QColor(Qt::green));
    EXPECT_FALSE(caches->cache("img_c")->find("k3"));
}

}  // namespace
}  // namespace quenlo::pages::browse
