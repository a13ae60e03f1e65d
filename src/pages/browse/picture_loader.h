#pragma once

// The edge through which cards get their cover pictures. The site runtime's image requests and
// caches stand behind it; pages never load or decode a picture on the UI thread themselves.

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>

namespace quenlo::pages::browse {

class PictureLoader {
public:
    virtual ~PictureLoader() = default;
    // Asks for the picture at `address` under `cacheKey` (the MD5 text of the cover key). `done`
    // runs once on the UI thread with the picture, or a null image when it cannot be had, and
    // only while `receiver` lives; it may run before this returns when the picture is in memory.
    virtual void requestPicture(const QString& address, const QString& cacheKey, QObject* receiver,
                                std::function<void(const QImage&)> done) = 0;
    // Drops the in-memory copy of the picture; the disk cache keeps it.
    virtual void evictPicture(const QString& address, const QString& cacheKey) = 0;
};

}  // namespace quenlo::pages::browse
