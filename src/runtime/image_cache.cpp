#include "runtime/image_cache.h"

#include "runtime/image_request.h"

namespace quenlo::runtime {

namespace {

struct CacheLimits {
    const QString& name;
    int maxImages;
    std::int64_t maxBytes;
};

const CacheLimits kImageCaches[] = {
    {kCoverImageCache, 500, 100LL * 1024 * 1024},
    {kPlainImageCache, 100, 50LL * 1024 * 1024},
};

}  // namespace

ImageMemoryCache::ImageMemoryCache(int maxImages, std::int64_t maxBytes)
    : m_maxImages(maxImages), m_maxBytes(maxBytes) {}

std::optional<QImage> ImageMemoryCache::find(const QString& key) {
    auto it = m_index.find(key);
    if (it == m_index.end()) return std::nullopt;
    m_order.splice(m_order.begin(), m_order, it->second);
    return it->second->image;
}

void ImageMemoryCache::erase(std::list<Entry>::iterator it) {
    m_bytes -= it->bytes;
    m_index.erase(it->key);
    m_order.erase(it);
}

void ImageMemoryCache::insert(const QString& key, const QImage& image) {
    if (auto it = m_index.find(key); it != m_index.end()) erase(it->second);
    const std::int64_t bytes = image.sizeInBytes();
    if (bytes > m_maxBytes || m_maxImages < 1) return;
    m_order.push_front(Entry{key, image, bytes});
    m_index[key] = m_order.begin();
    m_bytes += bytes;
    while (int(m_order.size()) > m_maxImages || m_bytes > m_maxBytes)
        erase(std::prev(m_order.end()));
}

void ImageMemoryCache::remove(const QString& key) {
    if (auto it = m_index.find(key); it != m_index.end()) erase(it->second);
}

void ImageMemoryCache::clear() {
    m_index.clear();
    m_order.clear();
    m_bytes = 0;
}

ImageMemoryCache* ImageCaches::cache(const QString& name) const {
    auto it = m_caches.find(name);
    return it == m_caches.end() ? nullptr : it->second.get();
}

ImageMemoryCache& ImageCaches::add(const QString& name, int maxImages, std::int64_t maxBytes) {
    auto& slot = m_caches[name];
    slot = std::make_unique<ImageMemoryCache>(maxImages, maxBytes);
    return *slot;
}

void ImageCaches::clearAll() {
    for (auto& [name, cache] : m_caches) cache->clear();
}

std::unique_ptr<ImageCaches> setupImageCaches(const std::function<void()>& prepareDesktopWindow) {
    if (prepareDesktopWindow) prepareDesktopWindow();
    auto caches = std::make_unique<ImageCaches>();
    for (const CacheLimits& limits : kImageCaches)
        caches->add(limits.name, limits.maxImages, limits.maxBytes);
    return caches;
}

}  // namespace quenlo::runtime
