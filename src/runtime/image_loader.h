#pragma once

// Loads the image of an image request: a data: image from its own bytes; a network image from
// its view's memory cache, else from the picture folder on disk while the stored copy is younger
// than 48 hours, else over HTTP with the request's headers (then stored on disk). UI worker only;
// the caches must outlive the loader. Failures: none means the view shows its failure icon; the
// cause (network, decode, disk) is logged.

#include "runtime/image_cache.h"
#include "runtime/image_request.h"

#include <QCoroTask>
#include <QImage>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace quenlo::runtime {

inline constexpr std::chrono::hours kNetworkImageMaxAge{48};

class ImageLoader {
public:
    // `diskFolder`: the picture folder; empty: imageCacheFolderPath().
    explicit ImageLoader(ImageCaches& caches, QString diskFolder = {});

    // A load still waiting for the network when the loader goes ends with none and touches
    // neither the loader nor its caches (they may have gone with it).
    QCoro::Task<std::optional<QImage>> load(ImageRequest request);

    // The file that holds a network image's bytes on disk.
    QString diskFileFor(const ImageRequest& request) const;

private:
    QByteArray readFresh(const QString& file, std::chrono::milliseconds maxAge) const;
    void store(const QString& file, const QByteArray& bytes) const;

    ImageCaches& m_caches;
    QString m_folder;
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);  // expires with the loader
};

}  // namespace quenlo::runtime
