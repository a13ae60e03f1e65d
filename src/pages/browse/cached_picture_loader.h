#pragma once

// The browse pages' picture loader over the site runtime's image requests and caches: a cover's
// address becomes an image request (loopback rewrite, "#+#" headers, data: pictures) kept in the
// cover cache "img_c" under the card's cache key. UI worker only; the loader and the caches must
// outlive it.

#include "pages/browse/picture_loader.h"
#include "runtime/image_loader.h"

#include <functional>
#include <optional>

namespace quenlo::pages::browse {

class CachedPictureLoader : public PictureLoader {
public:
    // `loopbackPort`: the loopback server's port as it is now (none before it is bound).
    CachedPictureLoader(runtime::ImageLoader& loader, runtime::ImageCaches& caches,
                        std::function<std::optional<int>()> loopbackPort);

    void requestPicture(const QString& address, const QString& cacheKey, QObject* receiver,
                        std::function<void(const QImage&)> done) override;
    void evictPicture(const QString& address, const QString& cacheKey) override;

    // Loads any picture request; `done` gets a null image on failure, and is not called when
    // `receiver` has gone.
    void loadPicture(runtime::ImageRequest request, QObject* receiver,
                     std::function<void(const QImage&)> done);
    // The request a cover's address makes.
    runtime::ImageRequest coverRequest(const QString& address, const QString& cacheKey) const;

private:
    runtime::ImageLoader& m_loader;
    runtime::ImageCaches& m_caches;
    std::function<std::optional<int>()> m_loopbackPort;
};

}  // namespace quenlo::pages::browse
