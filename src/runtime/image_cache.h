#pragma once

// The in-memory caches of decoded images, each bounded by a number of images and a number of
// bytes (the oldest-used images leave first), and the named set of them that start-up makes.
// UI worker only (images are decoded and shown there).

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>

namespace quenlo::runtime {

class ImageMemoryCache {
public:
    ImageMemoryCache(int maxImages, std::int64_t maxBytes);

    // The image under key, which becomes the most recently used; none when absent.
    std::optional<QImage> find(const QString& key);
    // Keeps the image under key (replacing an older one), then lets the least recently used go
    // until both limits hold. An image bigger than the byte limit alone is not kept.
    void insert(const QString& key, const QImage& image);
    // Lets the image under key go (nothing when absent).
    void remove(const QString& key);
    // Lets every image go.
    void clear();

    int imageCount() const { return int(m_order.size()); }
    std::int64_t byteCount() const { return m_bytes; }
    int maxImages() const { return m_maxImages; }
    std::int64_t maxBytes() const { return m_maxBytes; }

private:
    struct Entry {
        QString key;
        QImage image;
        std::int64_t bytes;
    };
    void erase(std::list<Entry>::iterator it);

    const int m_maxImages;
    const std::int64_t m_maxBytes;
    std::list<Entry> m_order;  // most recently used first
    std::map<QString, std::list<Entry>::iterator> m_index;
    std::int64_t m_bytes = 0;
};

// The caches by name, made once at start-up and handed to the image loaders.
class ImageCaches {
public:
    // The cache of that name; null when none is registered under it.
    ImageMemoryCache* cache(const QString& name) const;
    ImageMemoryCache& add(const QString& name, int maxImages, std::int64_t maxBytes);
    // Empties every cache (the storage reset); the caches stay registered.
    void clearAll();

private:
    std::map<QString, std::unique_ptr<ImageMemoryCache>> m_caches;
};

// Runs the desktop window set-up (given by the app shell; may be empty), then registers
// "img_c" (500 images, 100 MiB) and "image_cc" (100 images, 50 MiB).
std::unique_ptr<ImageCaches> setupImageCaches(const std::function<void()>& prepareDesktopWindow);

}  // namespace quenlo::runtime
