/*
 * Loads pictures through the runtime's image loader and hands them to a callback. A cover's
 * address and key first become an image request; a detached coroutine then awaits the loader and
 * calls back if the receiver still exists. Eviction works on the cover memory cache directly,
 * without the loader.
 */
#include "pages/browse/cached_picture_loader.h"

#include "app/detached_task.h"
#include "runtime/image_request.h"

#include <QPointer>

namespace quenlo::pages::browse {

namespace {

// The request, the receiver's guard and the callback are taken by value, so they live in the
// coroutine's frame across the wait; the loader is only referred to and must outlast the load.
QCoro::Task<void> deliver(runtime::ImageLoader& loader, runtime::ImageRequest request,
                          QPointer<QObject> receiver, std::function<void(const QImage&)> done) {
    const std::optional<QImage> image = co_await loader.load(std::move(request));
    // The receiver may have been destroyed during the wait, so it is checked only now. A failed
    // load arrives as a null image.
    if (receiver) done(image.value_or(QImage()));
}

}  // namespace

CachedPictureLoader::CachedPictureLoader(runtime::ImageLoader& loader, runtime::ImageCaches& caches,
                                         std::function<std::optional<int>()> loopbackPort)
    : m_loader(loader), m_caches(caches), m_loopbackPort(std::move(loopbackPort)) {}

runtime::ImageRequest CachedPictureLoader::coverRequest(const QString& address,
                                                        const QString& cacheKey) const {
    // The port is asked for at each request, as it may become known later; without a port function
    // it counts as none.
    runtime::ImageRequest request = runtime::resolveImageRequest(
        address, QString(), m_loopbackPort ? m_loopbackPort() : std::nullopt);
    // The card has made the cover's key already; data: pictures are never kept by key.
    if (!request.isData) request.cacheKey = cacheKey;
    return request;
}

void CachedPictureLoader::requestPicture(const QString& address, const QString& cacheKey,
                                         QObject* receiver,
                                         std::function<void(const QImage&)> done) {
    loadPicture(coverRequest(address, cacheKey), receiver, std::move(done));
}

void CachedPictureLoader::loadPicture(runtime::ImageRequest request, QObject* receiver,
                                      std::function<void(const QImage&)> done) {
    // A picture in memory arrives before this returns: the load ends without waiting.
    app::runDetached(deliver(m_loader, std::move(request), receiver, std::move(done)),
                     QStringLiteral("picture"));
}

// Only the key counts here, the address is ignored. Nothing happens when there is no cover cache.
void CachedPictureLoader::evictPicture(const QString&, const QString& cacheKey) {
    if (runtime::ImageMemoryCache* covers = m_caches.cache(runtime::kCoverImageCache))
        covers->remove(cacheKey);
}

}  // namespace quenlo::pages::browse
