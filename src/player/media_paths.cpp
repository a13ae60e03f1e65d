/*
 * Turns asset and content addresses into something the player can open. resolveAssetPath encodes
 * the asset name, puts it under the platform's bundle folder and checks that the file exists; on
 * Android the helper library first copies the asset out through copyAssetToFilesDir. Answers of
 * the helper are cached, paths per thread and descriptors in one map for the UI worker.
 */
#include "player/media_paths.h"

#include "platform/platform_kind.h"
#include "player/media.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QLibrary>
#include <QSysInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <stdexcept>
#include <vector>

namespace quenlo::player {

using platform::PlatformKind;

namespace {

constexpr char kPlayerHelperLibrary[] = "libplayer.so";
constexpr int kAssetPathBufferSize = 4096;

// Per worker: each thread that copies assets keeps its own answers.
thread_local QHash<QString, QString> assetFileCache;
QHash<QString, int> contentDescriptorCache;  // UI worker only

// Throws when the library or the entry is missing. The pointer stays valid after return, because
// destroying a QLibrary does not unload the library.
QFunctionPointer helperEntry(const char* name) {
    QLibrary library(QString::fromLatin1(kPlayerHelperLibrary));
    if (!library.load()) throw std::runtime_error(library.errorString().toStdString());
    auto entry = library.resolve(name);
    if (!entry) throw std::runtime_error(library.errorString().toStdString());
    return entry;
}

}  // namespace

// Works on UTF-8 bytes: a space (0x20) becomes "%20", and "é" becomes "%C3%A9". A slash is encoded
// too, so whole paths must be split first.
QString percentEncodeComponent(const QString& text) {
    static const char kHex[] = "0123456789ABCDEF";
    QString out;
    for (unsigned char c : text.toUtf8()) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || QByteArrayView("-_.!~*'()").contains(char(c));
        if (keep) {
            out += QLatin1Char(char(c));
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(kHex[c >> 4]);
            out += QLatin1Char(kHex[c & 15]);
        }
    }
    return out;
}

QString windowsLongPath(const QString& path) {
    if (platform::currentPlatformKind() != PlatformKind::Windows) return path;
    QString p = path;
    // Slashes are turned first because Windows does not convert them behind the long-path prefix.
    // "C:/a/b" becomes "\\?\C:\a\b"; paths that already start with two backslashes get no prefix.
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (p.startsWith(QStringLiteral("\\\\?\\")) || p.startsWith(QStringLiteral("\\\\"))) return p;
    return QStringLiteral("\\\\?\\") + p;
}

QString copyAssetToFilesDir(const QString& assetPath) {
    if (auto it = assetFileCache.constFind(assetPath); it != assetFileCache.constEnd()) return *it;
    using CopyFn = void (*)(const char*, char*);
    auto copy = reinterpret_cast<CopyFn>(helperEntry("PlayerKitCopyAssetToFilesDir"));
    const QByteArray in = assetPath.toUtf8();
    std::vector<char> out(kAssetPathBufferSize, ' ');
    out.back() = '\0';
    copy(in.constData(), out.data());
    out.back() = '\0';  // an over-long answer is cut at the buffer's end
    const QString result = QString::fromUtf8(out.data());
    // Reached only when the helper was found, so a failed load is tried again by the next call.
    assetFileCache.insert(assetPath, result);
    return result;
}

QCoro::Task<QString> resolveAssetFilePath(const QString& assetPath) {
    if (auto it = assetFileCache.constFind(assetPath); it != assetFileCache.constEnd())
        co_return *it;
    const QString path =
        co_await QtConcurrent::run([assetPath] { return copyAssetToFilesDir(assetPath); });
    // The copy stored its answer in the pool thread's own cache, so it is stored again for the
    // thread that awaited it.
    assetFileCache.insert(assetPath, path);
    co_return path;
}

int openContentDescriptor(const QString& address) {
    if (auto it = contentDescriptorCache.constFind(address);
        it != contentDescriptorCache.constEnd())
        return *it;
    using OpenFn = std::int32_t (*)(const char*);
    auto open =
        reinterpret_cast<OpenFn>(helperEntry("MurvoPlayerFFIAndroidHelperOpenFileDescriptor"));
    const int fd = open(address.toUtf8().constData());
    contentDescriptorCache.insert(address, fd);
    return fd;
}

QString resolveAssetPath(const QString& address) {
    const QString prefix = QStringLiteral("asset://");
    QString name = address.mid(address.lastIndexOf(prefix) + prefix.size());
    if (name.startsWith(QLatin1Char('/'))) name.remove(0, 1);
    QStringList segments = name.split(QLatin1Char('/'));
    for (auto& s : segments) s = percentEncodeComponent(s);
    name = segments.join(QLatin1Char('/'));

    const QString base = QCoreApplication::applicationDirPath();
    const QString folder = QString::fromLatin1(kAssetBundleFolder);
    QString path;
    switch (platform::currentPlatformKind()) {
        case PlatformKind::Windows:
        case PlatformKind::Linux:
            path = base + "/data/" + folder + '/' + name;
            break;
        case PlatformKind::MacOS:
            path = base + "/../Frameworks/App.framework/Resources/" + folder + '/' + name;
            break;
        case PlatformKind::IOS:
            path = base + "/Frameworks/App.framework/" + folder + '/' + name;
            break;
        case PlatformKind::Android:
            path = copyAssetToFilesDir(folder + '/' + name);
            break;
        default:
            throw std::runtime_error(
                ("asset:// is not supported on " + QSysInfo::productType()).toStdString());
    }
    // Folds the ".." of the macOS path, so the location used as a key has one plain form.
    path = QDir::cleanPath(path);
    // A directory fails here as well, since only a regular file counts as existing.
    if (!fileExists(path))
        throw std::runtime_error(("Unable to load asset: " + path).toStdString());
    return path;
}

}  // namespace quenlo::player
