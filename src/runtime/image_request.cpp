#include "runtime/image_request.h"

#include "base/app_log.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/special_addresses.h"
#include "base/text_bytes.h"
#include "runtime/site_records.h"

#include <algorithm>

namespace quenlo::runtime {

namespace {

const QString kBrowserAgent = QStringLiteral(
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/95.0.4638.54 Safari/537.36");

// The loopback rewrite and the header part split off: the address and its headers. A header part
// that does not decode to a JSON object is logged and the whole text stays the address.
std::pair<QString, script::RequestHeaders> splitImageAddress(const QString& given,
                                                             std::optional<int> loopbackPort) {
    // A bundle file kept in the bundle's own form is served by the loopback server's port of now.
    const QString address = base::resolveLoopbackScriptUrl(
        base::servedBundleAddress(given, loopbackPort), loopbackPort);
    const qsizetype at = address.indexOf(kImageHeaderSeparator);
    if (at <= 0) return {address, {}};
    try {
        const std::optional<QString> decoded =
            base::percentDecodeComponent(address.mid(at + kImageHeaderSeparator.size()));
        if (!decoded)
            throw base::FormatError(QStringLiteral("the header part is not percent-encoded UTF-8"));
        const base::Value parsed = base::parseJson(*decoded);
        if (!parsed.isMap())
            throw base::FormatError(QStringLiteral("the header part is not a JSON object"));
        script::RequestHeaders headers;
        for (const auto& [name, value] : parsed.toMap())
            headers.emplace_back(name, textFormOf(value));
        return {address.left(at), std::move(headers)};
    } catch (...) {
        base::logError(QStringLiteral("image headers: ") + base::describeCurrentException());
    }
    return {address, {}};
}

ImageRequest makeRequest(QString address, script::RequestHeaders headers, QString cacheName,
                         QString cacheKey) {
    ImageRequest request;
    request.cacheName = std::move(cacheName);
    if (address.startsWith(QLatin1String("data:"))) {
        request.isData = true;
        request.dataBytes = decodeDataAddress(address);
    } else {
        request.headers = std::move(headers);
        request.cacheKey = std::move(cacheKey);
    }
    request.address = std::move(address);
    return request;
}

}  // namespace

ImageRequest resolveImageRequest(const QString& address, const QString& keyText,
                                 std::optional<int> loopbackPort, const CoverHeaderRule& rule) {
    auto [target, headers] = splitImageAddress(address, loopbackPort);
    if (headers.empty() && target.startsWith(QLatin1String("http")) &&
        target.indexOf(rule.imageHost) > 0) {
        headers.emplace_back(QStringLiteral("User-Agent"), kBrowserAgent);
        headers.emplace_back(QStringLiteral("Referer"), rule.referer);
    }
    return makeRequest(std::move(target), std::move(headers), kCoverImageCache,
                       base::base64OfText(keyText));
}

ImageRequest resolveCachedImageRequest(const QString& address, std::optional<int> loopbackPort) {
    auto [target, headers] = splitImageAddress(address, loopbackPort);
    return makeRequest(std::move(target), std::move(headers), kPlainImageCache,
                       base::base64OfText(address));
}

QByteArray decodeDataAddress(const QString& address) {
    const qsizetype comma = address.indexOf(QLatin1Char(','));
    if (!address.startsWith(QLatin1String("data:")) || comma < 0) return {};
    const QString meta = address.mid(5, comma - 5);
    const QByteArray data = address.mid(comma + 1).toUtf8();
    if (meta.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive)) {
        const auto decoded = QByteArray::fromBase64Encoding(
            QByteArray::fromPercentEncoding(data), QByteArray::AbortOnBase64DecodingErrors);
        return decoded.decodingStatus == QByteArray::Base64DecodingStatus::Ok ? *decoded
                                                                              : QByteArray();
    }
    return QByteArray::fromPercentEncoding(data);
}

CoverLayout coverLayout(std::optional<double> width, std::optional<double> height,
                        double availableSide) {
    CoverLayout layout;
    layout.width = width ? width : height;
    layout.height = height ? height : width;
    double side = availableSide;
    if (layout.width) side = std::min(*layout.width, *layout.height);
    layout.textSide = std::clamp(side * 0.8, 30.0, 80.0);
    layout.padding = std::max(0.0, (side - layout.textSide) / 2);
    return layout;
}

}  // namespace quenlo::runtime
