#include "runtime/image_loader.h"

#include "base/app_log.h"
#include "runtime/config_address_history.h"
#include "script/request_wrapper.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace quenlo::runtime {

ImageLoader::ImageLoader(ImageCaches& caches, QString diskFolder)
    : m_caches(caches), m_folder(std::move(diskFolder)) {}

QString ImageLoader::diskFileFor(const ImageRequest& request) const {
    const QString folder = m_folder.isEmpty() ? imageCacheFolderPath() : m_folder;
    const QByteArray name =
        QCryptographicHash::hash((request.cacheName + QLatin1Char('/') + request.cacheKey).toUtf8(),
                                 QCryptographicHash::Sha256);
    return folder + QLatin1Char('/') + QString::fromLatin1(name.toHex());
}

QByteArray ImageLoader::readFresh(const QString& path, std::chrono::milliseconds maxAge) const {
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink()) return {};
    const auto age =
        std::chrono::milliseconds(info.lastModified().msecsTo(QDateTime::currentDateTime()));
    if (age > maxAge) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

void ImageLoader::store(const QString& path, const QByteArray& bytes) const {
    if (m_folder.isEmpty() ? !makeImageCacheFolder() : !QDir().mkpath(m_folder)) {
        base::logError(QStringLiteral("the picture folder cannot be made"));
        return;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        base::logError(QStringLiteral("a picture could not be stored: ") + file.errorString());
}

QCoro::Task<std::optional<QImage>> ImageLoader::load(ImageRequest request) {
    if (request.isData) {
        QImage image = QImage::fromData(request.dataBytes);
        if (image.isNull()) co_return std::nullopt;
        co_return image;
    }
    ImageMemoryCache* memory = m_caches.cache(request.cacheName);
    if (memory)
        if (auto image = memory->find(request.cacheKey)) co_return image;
    try {
        const QString file = diskFileFor(request);
        const QByteArray stored = readFresh(file, request.maxAge.value_or(kNetworkImageMaxAge));
        QImage image = stored.isEmpty() ? QImage() : QImage::fromData(stored);
        if (image.isNull()) {
            script::RequestOptions options;
            options.headers = request.headers;
            options.responseType = script::ResponseType::Bytes;
            const std::weak_ptr<int> alive = m_lifetime;
            script::RequestResult result =
                co_await script::requestWithOptions(request.address, script::ResultKind::Response,
                                                    std::nullopt, std::nullopt, std::move(options));
            if (alive.expired()) co_return std::nullopt;
            const base::Value& data = std::get<script::HttpResponse>(result).data;
            const QByteArray bytes = data.isBytes() ? data.toBytes() : QByteArray();
            image = QImage::fromData(bytes);
            if (image.isNull()) {
                base::logError(QStringLiteral("an image did not decode"));
                co_return std::nullopt;
            }
            store(file, bytes);
        }
        if (memory) memory->insert(request.cacheKey, image);
        co_return image;
    } catch (...) {
        base::logError(QStringLiteral("image: ") + base::describeCurrentException());
    }
    co_return std::nullopt;
}

}  // namespace quenlo::runtime
