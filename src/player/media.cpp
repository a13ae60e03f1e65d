/*
 * Makes Media items and remembers, per normalised location, the extras, headers, live count and
 * audio bit rate. initMedia normalises the text through classifyMediaLocation, raises the count
 * and stores the extras and headers; the destructor of the shared Item lowers the count again and
 * drops the stored entry at zero. The maps have no lock, so the release is moved to the
 * application's thread when the last copy dies elsewhere.
 */
#include "player/media.h"

#include "base/app_log.h"
#include "platform/platform_kind.h"
#include "player/media_paths.h"
#include "player/text_form.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <filesystem>

namespace quenlo::player {

using platform::PlatformKind;

namespace {

constexpr std::int64_t kMaxReferenceCount = 4294967296LL;

// Process-wide, UI worker only: what this part remembers per normalised location.
struct MediaMemory {
    QHash<QString, MediaCache> cache;
    QHash<QString, std::int64_t> counts;
    // Not touched by releaseMedia, so a rate outlives the last Media of its location.
    QHash<QString, double> bitrates;
};

// Never deleted, so a Media destroyed during static teardown still finds the maps.
MediaMemory& memory() {
    static MediaMemory* m = new MediaMemory;  // lives for the process
    return *m;
}

bool isWindows() {
    return platform::currentPlatformKind() == PlatformKind::Windows;
}

// With two Media of one location the count is 2: the first release leaves 1 and keeps the cache
// entry, the second leaves 0 and removes it. The clamp keeps an extra release from going below 0.
void releaseMedia(const MediaFinalizerContext& context) {
    auto& m = memory();
    auto& count = m.counts[context.uri];
    count = std::clamp<std::int64_t>(count - 1, 0, kMaxReferenceCount);
    if (count == 0) m.cache.remove(context.uri);
}

QString toForwardSlashes(QString path) {
    if (isWindows()) path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

}  // namespace

QString MediaCache::toText() const {
    return QStringLiteral("_MediaCache(extras: ") + formatField(extras) +
           QStringLiteral(", httpHeaders: ") + formatField(httpHeaders) + QLatin1Char(')');
}

QString MediaFinalizerContext::toText() const {
    return QStringLiteral("_MediaFinalizerContext(uri: ") + uri + QStringLiteral(", memory: ") +
           formatField(memory) + QLatin1Char(')');
}

QString Media::toText() const {
    return QStringLiteral("Media(") + uri() + QStringLiteral(", extras: ") + formatField(extras()) +
           QStringLiteral(", httpHeaders: ") + formatField(httpHeaders()) + QLatin1Char(')');
}

Media::Item::~Item() {
    // Holds its own copy of the location, because a posted release runs after this item is gone.
    MediaFinalizerContext context{uri, false};
    // Without an application object the thread is compared with itself, so the release runs right
    // here instead of being posted to nothing.
    if (QThread::currentThread() == (qApp ? qApp->thread() : QThread::currentThread())) {
        releaseMedia(context);
    } else {
        QMetaObject::invokeMethod(
            qApp, [context] { releaseMedia(context); }, Qt::QueuedConnection);
    }
}

Media initMedia(const QString& location, std::optional<MediaExtras> extras,
                std::optional<HttpHeaders> httpHeaders) {
    // Done before anything is changed, so a throw for a missing asset leaves no count to undo. The
    // result is also the key that the destructor later releases.
    const QString uri = normalizeMediaUri(location);
    auto& m = memory();
    const auto remembered = m.cache.constFind(uri);
    const bool hasEntry = remembered != m.cache.constEnd();
    auto item = std::make_shared<Media::Item>();
    item->uri = uri;
    // Extras and headers fall back separately: a call that gives only extras still takes over the
    // remembered headers. This works while an earlier Media of the location is alive, since the
    // entry goes with the last one.
    item->extras = extras ? std::move(extras) : (hasEntry ? remembered->extras : std::nullopt);
    item->httpHeaders =
        httpHeaders ? std::move(httpHeaders) : (hasEntry ? remembered->httpHeaders : std::nullopt);
    auto& count = m.counts[uri];
    count = std::clamp<std::int64_t>(count + 1, 0, kMaxReferenceCount);
    // Comes after the last use of the iterator found above, which inserting may invalidate.
    m.cache.insert(uri, MediaCache{item->extras, item->httpHeaders});
    return Media(std::move(item));
}

std::optional<MediaCache> mediaCacheEntry(const QString& uri) {
    auto it = memory().cache.constFind(uri);
    if (it == memory().cache.constEnd()) return std::nullopt;
    return *it;
}

std::int64_t mediaReferenceCount(const QString& uri) {
    return memory().counts.value(uri, 0);
}

std::optional<double> cachedLocalAudioBitrate(const QString& uri) {
    auto it = memory().bitrates.constFind(uri);
    if (it == memory().bitrates.constEnd()) return std::nullopt;
    return *it;
}

void cacheLocalAudioBitrate(const QString& uri, double bitsPerSecond) {
    memory().bitrates.insert(uri, bitsPerSecond);
}

EntityKind entityKindOf(const QString& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const auto status = fs::status(windowsLongPath(path).toStdString(), error);
    // A missing path ends as None either here or in the default case below.
    if (error) return EntityKind::None;
    switch (status.type()) {
        case fs::file_type::regular:
            return EntityKind::File;
        case fs::file_type::directory:
            return EntityKind::Directory;
        case fs::file_type::symlink:
            return EntityKind::Link;
        case fs::file_type::socket:
            return EntityKind::Socket;
        case fs::file_type::fifo:
            return EntityKind::Pipe;
        default:
            return EntityKind::None;
    }
}

bool fileExists(const QString& path) {
    return entityKindOf(path) == EntityKind::File;
}

// Backslashes count as separators on every platform. "music\a.b\track.flac" gives "FLAC"; for
// "README" no dot is found, lastIndexOf returns -1 and mid(0) keeps the whole name.
QString fileExtension(const QString& path) {
    QString name = path;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    return name.mid(name.lastIndexOf(QLatin1Char('.')) + 1).toUpper();
}

namespace detail {
QString rewriteWindowsFileAddress(const QString& s) {
    const QString lower = s.toLower();
    const QString marker = QStringLiteral("file://");
    if (!lower.startsWith(marker)) return s;
    const QStringList pieces = s.split(marker);
    const QString last = pieces.isEmpty() ? s : pieces.last();
    QString firstPart;
    for (const auto& part : last.split(QLatin1Char('/'))) {
        if (!part.isEmpty()) {
            firstPart = part;
            break;
        }
    }
    if (!firstPart.isEmpty() && firstPart.front().isDigit()) {
        if (lower.startsWith(QStringLiteral("file:///"))) return marker + s.mid(8);
        return s;
    }
    if (!lower.startsWith(QStringLiteral("file:///"))) return QStringLiteral("file:///") + s.mid(7);
    return s;
}
}  // namespace detail

MediaLocation classifyMediaLocation(const QString& text) {
    MediaLocation location;
    location.raw = text;
    QString s = text.trimmed();
    // Strips one pair of enclosing quotes; the size test keeps a lone quote from counting as both
    // ends.
    if (s.size() >= 2 && s.startsWith(QLatin1Char('"')) && s.endsWith(QLatin1Char('"')))
        s = s.mid(1, s.size() - 2);
    if (isWindows()) s = detail::rewriteWindowsFileAddress(s);

    // Leaves the kind at Other when nothing usable is at the path. A directory gets no file path,
    // so normalizeMediaUri returns its text unchanged.
    auto classifyPath = [&](const QString& path) {
        switch (entityKindOf(path)) {
            case EntityKind::File:
                location.kind = MediaLocationKind::File;
                location.file = toForwardSlashes(path);
                break;
            case EntityKind::Directory:
                location.kind = MediaLocationKind::Directory;
                break;
            default:
                break;
        }
    };

    const QUrl address(s, QUrl::TolerantMode);
    if (address.isValid()) {
        const QString scheme = address.scheme().toUpper();
        if (scheme == QLatin1String("FILE")) {
            classifyPath(address.toLocalFile());
        } else {
            static const char* const kNetworkSchemes[] = {"HTTP", "HTTPS", "FTP", "RTSP", "RTMP"};
            for (const char* candidate : kNetworkSchemes) {
                if (scheme == QLatin1String(candidate)) {
                    location.kind = MediaLocationKind::Network;
                    location.address = address;
                    break;
                }
            }
        }
    }
    // Plain paths arrive here: "/music/a.mp3" has no scheme, and "C:/a.mp3" parses with the scheme
    // "c", which matches none of those above.
    if (location.kind == MediaLocationKind::Other) classifyPath(s);
    return location;
}

QString normalizeMediaUri(const QString& text) {
    if (text.startsWith(QStringLiteral("asset://"))) return resolveAssetPath(text);
    if (platform::currentPlatformKind() == PlatformKind::Android &&
        QUrl(text).scheme().compare(QLatin1String("content"), Qt::CaseInsensitive) == 0) {
        try {
            const int fd = openContentDescriptor(text);
            if (fd > 0) return QStringLiteral("fd://") + QString::number(fd);
        } catch (const std::exception& error) {
            base::DebugLine() << "Media: cannot open content address:" << error.what();
        }
    }
    const MediaLocation location = classifyMediaLocation(text);
    switch (location.kind) {
        case MediaLocationKind::File:
            return location.file;
        case MediaLocationKind::Network:
            // Encoding brings spellings together: "a b.mp3" and "a%20b.mp3" at the same address
            // share one key, and with it one count and cache entry.
            return location.address.toString(QUrl::FullyEncoded);
        default:
            return text;
    }
}

bool isLocalOggOrFlac(const QString& text) {
    const MediaLocation location = classifyMediaLocation(text);
    if (location.kind != MediaLocationKind::File) return false;
    const QString ext = fileExtension(location.file);
    return ext == QLatin1String("OGG") || ext == QLatin1String("FLAC");
}

}  // namespace quenlo::player
