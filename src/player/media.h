#pragma once

#include "base/value.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace quenlo::player {

// Extra data travelling with a media item, and its request headers (name to text value), both in
// the order given.
using MediaExtras = base::ValueMap;
using HttpHeaders = base::ValueMap;

// The remembered extras and headers of the latest Media made for a location.
struct MediaCache {
    std::optional<MediaExtras> extras;
    std::optional<HttpHeaders> httpHeaders;
    QString toText() const;
};

// What the release step of one Media receives.
struct MediaFinalizerContext {
    QString uri;
    bool memory = false;
    QString toText() const;
};

// One playable item: its normalised location, optional extras and optional request headers.
// Copies share one item; the item is released (its location's count lowered, the remembered
// extras and headers dropped at zero) after the last copy is gone. Equal by location. UI worker.
class Media {
public:
    const QString& uri() const { return m_item->uri; }
    const std::optional<MediaExtras>& extras() const { return m_item->extras; }
    const std::optional<HttpHeaders>& httpHeaders() const { return m_item->httpHeaders; }

    bool operator==(const Media& other) const { return uri() == other.uri(); }
    QString toText() const;

private:
    friend Media initMedia(const QString&, std::optional<MediaExtras>, std::optional<HttpHeaders>);
    struct Item {
        QString uri;
        std::optional<MediaExtras> extras;
        std::optional<HttpHeaders> httpHeaders;
        ~Item();
    };
    explicit Media(std::shared_ptr<const Item> item) : m_item(std::move(item)) {}
    std::shared_ptr<const Item> m_item;
};

// Makes a Media of the normalised location. Extras or headers not given are taken from what the
// location last remembered; given ones (an empty map too) replace the remembered ones. Throws
// std::runtime_error only where normalizeMediaUri does (a missing app asset).
Media initMedia(const QString& location, std::optional<MediaExtras> extras = std::nullopt,
                std::optional<HttpHeaders> httpHeaders = std::nullopt);

// Process-wide memory of this part, for inspection: the remembered entry and the live count.
std::optional<MediaCache> mediaCacheEntry(const QString& uri);
std::int64_t mediaReferenceCount(const QString& uri);

enum class MediaLocationKind { File, Directory, Network, Other };

struct MediaLocation {
    QString raw;
    MediaLocationKind kind = MediaLocationKind::Other;
    QString file;  // kind File
    QUrl address;  // kind Network
};

enum class EntityKind { File, Directory, Link, Socket, Pipe, None };

// The normalised form of a location: an app asset's file path, a local file's path, a network
// address written out again, or the text unchanged. Throws for a missing app asset.
QString normalizeMediaUri(const QString& text);
MediaLocation classifyMediaLocation(const QString& text);
// The kind of entity at a path, following links; never throws (None on failure).
EntityKind entityKindOf(const QString& path);
bool fileExists(const QString& path);
// The last path component after its last dot (all of it without a dot), upper-cased.
QString fileExtension(const QString& path);
bool isLocalOggOrFlac(const QString& text);

// Process-wide map from a normalised location to the audio bit rate remembered for it.
std::optional<double> cachedLocalAudioBitrate(const QString& uri);
void cacheLocalAudioBitrate(const QString& uri, double bitsPerSecond);

namespace detail {
// The file-address rewrite that Windows locations get before parsing (exposed for tests).
QString rewriteWindowsFileAddress(const QString& s);
}  // namespace detail

}  // namespace quenlo::player
