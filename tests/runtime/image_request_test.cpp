#include "runtime/image_request.h"

#include "fake_http_server.h"
#include "runtime_test_support.h"

#include "runtime/image_cache.h"
#include "runtime/image_loader.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quenlo::runtime::test {
namespace {

using Headers = script::RequestHeaders;

const Headers kFilmHeaders{
    {"User-Agent",
     "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
     "Chrome/95.0.4638.54 Safari/537.36"},
    {"Referer", "https://movie.douban.com/"}};

TEST(ImageRequestTest, AddressesAndTheirHeaders) {
    struct Case {
        const char* label;
        QString given;
        bool cover;
        QString address;
        Headers headers;
    };
    const QString headerPart = "%7B%22Referer%22%3A%22https%3A%2F%2Fr%2F%22%2C%22X-N%22%3A1%7D";
    const Case cases[] = {
        {"plain", "https://img/a.png", true, "https://img/a.png", {}},
        {"headers",
         "https://img/a.png#+#" + headerPart,
         false,
         "https://img/a.png",
         {{"Referer", "https://r/"}, {"X-N", "1"}}},
        {"separator at 0 is none", "#+#" + headerPart, false, "#+#" + headerPart, {}},
        {"a JSON array is no header part",
         "https://img/a.png#+#%5B1%5D",
         false,
         "https://img/a.png#+#%5B1%5D",
         {}},
        {"bad percent sequence", "https://img/a.png#+#%7", false, "https://img/a.png#+#%7", {}},
        {"film image server", "https://img1.doubanio.com/p.jpg", true,
         "https://img1.doubanio.com/p.jpg", kFilmHeaders},
        {"film image server with headers",
         "https://img1.doubanio.com/p.jpg#+#%7B%22A%22%3A%22b%22%7D",
         true,
         "https://img1.doubanio.com/p.jpg",
         {{"A", "b"}}},
        {"film image server, plain view",
         "https://img1.doubanio.com/p.jpg",
         false,
         "https://img1.doubanio.com/p.jpg",
         {}},
        {"loopback proxy", "js2p://_WEB_/proxy/x", false, "http://127.0.0.1:7000/proxy/x/.bin", {}},
        // A bundle file kept in the bundle's own form: served by the loopback server's port.
        {"bundle file cover",
         "assets://media/c.jpg",
         true,
         "http://127.0.0.1:7000/assets/media/c.jpg/.bin",
         {}},
        {"bundle file",
         "assets://media/c.jpg",
         false,
         "http://127.0.0.1:7000/assets/media/c.jpg/.bin",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ImageRequest r = c.cover ? resolveImageRequest(c.given, "key", 7000)
                                       : resolveCachedImageRequest(c.given, 7000);
        EXPECT_EQ(r.address, c.address);
        EXPECT_EQ(r.headers, c.headers);
        EXPECT_FALSE(r.isData);
        EXPECT_EQ(r.cacheName, c.cover ? kCoverImageCache : kPlainImageCache);
        // Covers are kept by their key text, plain images by the address as given.
        EXPECT_EQ(r.cacheKey, c.cover ? QString("a2V5") : QString(c.given.toUtf8().toBase64()));
    }
}

TEST(ImageRequestTest, DataAddresses) {
    struct Case {
        const char* address;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"data:image/png;base64,aGVsbG8=", "hello"},
        {"data:text/plain,a%20b", "a b"},
        {"data:image/png;base64", ""},  // no data part
        {"data:image/png;base64,***", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const ImageRequest r = resolveCachedImageRequest(c.address, std::nullopt);
        EXPECT_TRUE(r.isData);
        EXPECT_EQ(r.dataBytes, c.bytes);
        EXPECT_TRUE(r.cacheKey.isEmpty());
    }
}

TEST(ImageRequestTest, CoverLayout) {
    struct Case {
        std::optional<double> width, height;
        double available;
        double side, textSide, padding;
    };
    const Case cases[] = {
        {40, std::nullopt, 0, 40, 32, 4},
        {std::nullopt, 200, 0, 200, 80, 60},
        {std::nullopt, std::nullopt, 20, -1, 30, 0},  // never a negative padding
    };
    for (const Case& c : cases) {
        const CoverLayout layout = coverLayout(c.width, c.height, c.available);
        if (c.side < 0) {
            EXPECT_FALSE(layout.width || layout.height);
        } else {
            EXPECT_EQ(layout.width, c.side);
            EXPECT_EQ(layout.height, c.side);
        }
        EXPECT_EQ(layout.textSide, c.textSide);
        EXPECT_EQ(layout.padding, c.padding);
    }
}

QImage square(int side) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
}

TEST(ImageCacheTest, BothLimitsHoldAndTheLeastRecentlyUsedGoesFirst) {
    const std::int64_t one = square(10).sizeInBytes();
    ImageMemoryCache byCount(2, 1000 * one);
    byCount.insert("a", square(10));
    byCount.insert("b", square(10));
    ASSERT_TRUE(byCount.find("a"));  // a is now the most recent
    byCount.insert("c", square(10));
    EXPECT_TRUE(byCount.find("a"));
    EXPECT_FALSE(byCount.find("b"));
    EXPECT_EQ(byCount.imageCount(), 2);

    ImageMemoryCache byBytes(100, 3 * one);
    for (const char* key : {"a", "b", "c", "d"}) byBytes.insert(key, square(10));
    EXPECT_EQ(byBytes.imageCount(), 3);
    EXPECT_EQ(byBytes.byteCount(), 3 * one);
    EXPECT_FALSE(byBytes.find("a"));
    byBytes.insert("big", square(40));  // larger than the whole cache
    EXPECT_FALSE(byBytes.find("big"));
    EXPECT_EQ(byBytes.imageCount(), 3);
}

TEST(ImageCacheTest, RemoveAndClearLetImagesGoAndFreeTheirBytes) {
    const auto caches = setupImageCaches({});
    ImageMemoryCache& covers = *caches->cache("img_c");
    for (const char* key : {"a", "b"}) covers.insert(key, square(10));
    caches->cache("image_cc")->insert("p", square(10));
    covers.remove("a");
    covers.remove("missing");
    EXPECT_FALSE(covers.find("a"));
    EXPECT_TRUE(covers.find("b"));
    EXPECT_EQ(covers.byteCount(), square(10).sizeInBytes());
    caches->clearAll();
    for (const char* name : {"img_c", "image_cc"}) {
        EXPECT_EQ(caches->cache(name)->imageCount(), 0) << name;
        EXPECT_EQ(caches->cache(name)->byteCount(), 0) << name;
    }
    covers.insert("c", square(10));  // still usable after the reset
    EXPECT_TRUE(covers.find("c"));
}

TEST(ImageCacheTest, StartUpMakesTheTwoCachesAfterTheWindow) {
    bool windowFirst = false;
    const auto caches = setupImageCaches([&] { windowFirst = true; });
    EXPECT_TRUE(windowFirst);
    ASSERT_TRUE(caches->cache("img_c") && caches->cache("image_cc"));
    EXPECT_EQ(caches->cache("img_c")->maxImages(), 500);
    EXPECT_EQ(caches->cache("img_c")->maxBytes(), 104857600);
    EXPECT_EQ(caches->cache("image_cc")->maxImages(), 100);
    EXPECT_EQ(caches->cache("image_cc")->maxBytes(), 52428800);
}

QByteArray pngBytes() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    square(4).save(&buffer, "PNG");
    return bytes;
}

class ImageLoaderTest : public ::testing::Test {
protected:
    ImageLoaderTest()
        : server([](const SeenHttpRequest& r) -> FakeAnswer {
              if (r.target.startsWith("/p")) return {200, pngBytes()};
              if (r.target == "/garbage") return {200, "not an image"};
              return {404, "none"};
          }),
          caches(setupImageCaches({})) {}

    std::optional<QImage> load(ImageLoader& loader, ImageRequest request) {
        return runTask(loader.load(std::move(request)));
    }

    FakeHttpServer server;
    QTemporaryDir folder;
    std::unique_ptr<ImageCaches> caches;
};

TEST_F(ImageLoaderTest, NetworkImagesComeOnceThenFromMemoryOrDisk) {
    ImageLoader loader(*caches, folder.path());
    const QString withHeaders =
        server.url("/p1") + "#+#%7B%22Referer%22%3A%22https%3A%2F%2Fr%2F%22%7D";
    const auto first = load(loader, resolveImageRequest(withHeaders, "site###item", std::nullopt));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), QSize(4, 4));
    ASSERT_EQ(server.seen().size(), 1u);
    EXPECT_EQ(server.seen()[0].header("referer"), "https://r/");

    // The same key text under another address: one cache entry, no request.
    EXPECT_TRUE(load(loader, resolveImageRequest(server.url("/p2"), "site###item", std::nullopt)));
    EXPECT_EQ(server.seen().size(), 1u);

    // A fresh memory cache finds the stored copy on disk while it is young.
    const auto fresh = setupImageCaches({});
    ImageLoader again(*fresh, folder.path());
    const ImageRequest request =
        resolveImageRequest(server.url("/p1"), "site###item", std::nullopt);
    EXPECT_TRUE(load(again, request));
    EXPECT_EQ(server.seen().size(), 1u);

    // After 48 hours it is fetched again.
    const auto other = setupImageCaches({});
    ImageLoader late(*other, folder.path());
    QFile stored(late.diskFileFor(request));
    ASSERT_TRUE(stored.open(QIODevice::ReadWrite));
    ASSERT_TRUE(stored.setFileTime(QDateTime::currentDateTime().addSecs(-49 * 3600),
                                   QFileDevice::FileModificationTime));
    stored.close();
    EXPECT_TRUE(load(late, request));
    EXPECT_EQ(server.seen().size(), 2u);

    // A request that may keep its copy longer (a theme's picture) still takes it at that age.
    const auto longer = setupImageCaches({});
    ImageLoader kept(*longer, folder.path());
    ASSERT_TRUE(stored.open(QIODevice::ReadWrite));
    ASSERT_TRUE(stored.setFileTime(QDateTime::currentDateTime().addSecs(-49 * 3600),
                                   QFileDevice::FileModificationTime));
    stored.close();
    ImageRequest keptLonger = request;
    keptLonger.maxAge = std::chrono::hours(24 * 360);
    EXPECT_TRUE(load(kept, keptLonger));
    EXPECT_EQ(server.seen().size(), 2u);
}

// The app's services go while a picture is still on its way: the load ends with none and
// stores nothing into the caches that went with the loader.
TEST_F(ImageLoaderTest, ALoadWhoseLoaderWentEndsWithNone) {
    auto loader = std::make_unique<ImageLoader>(*caches, folder.path());
    QCoro::Task<std::optional<QImage>> pending =
        loader->load(resolveImageRequest(server.url("/p1"), "site###gone", std::nullopt));
    loader.reset();
    caches.reset();
    EXPECT_FALSE(runTask(std::move(pending)));
    EXPECT_EQ(server.seen().size(), 1u);
}

TEST_F(ImageLoaderTest, FailuresAndDataImages) {
    ImageLoader loader(*caches, folder.path());
    EXPECT_FALSE(load(loader, resolveCachedImageRequest(server.url("/missing"), std::nullopt)));
    EXPECT_FALSE(load(loader, resolveCachedImageRequest(server.url("/garbage"), std::nullopt)));
    EXPECT_FALSE(load(loader, resolveCachedImageRequest("data:image/png;base64", std::nullopt)));
    const QString data = "data:image/png;base64," + QString::fromLatin1(pngBytes().toBase64());
    const auto image = load(loader, resolveCachedImageRequest(data, std::nullopt));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(4, 4));
    EXPECT_EQ(server.seen().size(), 2u);
    EXPECT_EQ(caches->cache(kPlainImageCache)->imageCount(), 0);
}

}  // namespace
}  // namespace quenlo::runtime::test
