#pragma once

// How an image address that a site script gave becomes an image request: the loopback rewrite
// (also of "assets://" bundle files, which the loopback server serves), request headers carried
// after "#+#", "data:" addresses whose bytes are the address itself, the automatic headers of the
// film-information image server for covers, and the key under which the image is cached. Pure
// functions; any thread.

#include "script/request_wrapper.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

namespace quenlo::runtime {

// The two in-memory image caches: covers of list items and plain images.
inline const QString kCoverImageCache = QStringLiteral("img_c");
inline const QString kPlainImageCache = QStringLiteral("image_cc");

// The separator between an image address and its header part.
inline const QString kImageHeaderSeparator = QStringLiteral("#+#");

// The image server whose covers need a browser's User-Agent and the film section as Referer.
struct CoverHeaderRule {
    QString imageHost = QStringLiteral("doubanio.com");
    QString referer = QStringLiteral("https://movie.douban.com/");
};

struct ImageRequest {
    QString address;  // what to request; for a data: image the data: address
    script::RequestHeaders headers;
    bool isData = false;
    QByteArray dataBytes;  // a data: image's bytes; empty when the address has no data part
    QString cacheName;     // kCoverImageCache or kPlainImageCache
    QString cacheKey;      // empty for data: images, which are never kept by key
    // How long a copy on disk is used before it is asked for again; none: the loader's default.
    std::optional<std::chrono::seconds> maxAge;
};

// A cover of a list item: cached under the base64 of keyText (so two addresses of one item share
// an entry). `loopbackPort`: the loopback server's port, none before it is bound.
ImageRequest resolveImageRequest(const QString& address, const QString& keyText,
                                 std::optional<int> loopbackPort, const CoverHeaderRule& rule = {});
// A plain image: cached under the base64 of the address as given.
ImageRequest resolveCachedImageRequest(const QString& address, std::optional<int> loopbackPort);

// The bytes of a data: address (base64 or percent-encoded); empty when it has no data part or
// the data does not decode.
QByteArray decodeDataAddress(const QString& address);

// The size of a cover view and of its placeholder text box: one given side stands for both,
// none is unbounded; the text box is 0.8 of the side, clamped to 30..80, centred by equal padding
// (never negative). `side` is the space the view gets when it has no size of its own.
struct CoverLayout {
    std::optional<double> width;
    std::optional<double> height;
    double textSide = 0;
    double padding = 0;
};
CoverLayout coverLayout(std::optional<double> width, std::optional<double> height,
                        double availableSide = 0);

}  // namespace quenlo::runtime
