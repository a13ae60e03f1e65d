#include "runtime/config_address_history.h"

#include "base/app_log.h"
#include "base/json.h"
#include "runtime/site_records.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <stdexcept>

namespace quenlo::runtime {

using base::Value;
using base::ValueList;

namespace {

const QString kApiUrl = QStringLiteral("api_url");
const QString kApiRecords = QStringLiteral("api_records");

constexpr QDir::Filters kEveryEntry =
    QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;

// Deletes a file or a folder with everything in it. A symbolic link is removed itself: what it
// points to is never entered, so nothing outside the folder is touched.
bool removeTree(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir()) return QFile::remove(path);
    bool ok = true;
    for (const QFileInfo& entry : QDir(path).entryInfoList(kEveryEntry))
        ok = removeTree(entry.filePath()) && ok;
    return QDir().rmdir(path) && ok;
}

bool existsOrIsLink(const QFileInfo& info) {
    return info.exists() || info.isSymLink();  // a dangling link does not "exist"
}

}  // namespace

std::shared_ptr<ConfigAddressHistory> ConfigAddressHistory::create(SettingsAccess& settings,
                                                                   QString builtInAddress) {
    return std::shared_ptr<ConfigAddressHistory>(
        new ConfigAddressHistory(settings, std::move(builtInAddress)));
}

QCoro::Task<QString> ConfigAddressHistory::loadConfigAddressHistory() {
    const auto self = shared_from_this();
    const QString current = co_await m_settings.readText(kApiUrl, m_builtInAddress);
    m_addresses = decodeStoredTextList(
        kApiRecords, co_await m_settings.readText(kApiRecords, QStringLiteral("[]")));
    m_refresh = QDateTime::currentMSecsSinceEpoch();
    co_return current;
}

QCoro::Task<bool> ConfigAddressHistory::setConfigAddress(QString address) {
    const auto self = shared_from_this();
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty()) co_return false;
    if (trimmed.size() > kMaxConfigAddressLength) {
        base::logError(QStringLiteral("a configuration address of %1 characters is refused; the "
                                      "most is %2")
                           .arg(trimmed.size())
                           .arg(kMaxConfigAddressLength));
        co_return false;
    }
    if (!m_addresses.contains(trimmed)) {
        m_addresses << trimmed;
        co_await storeAddresses();
    }
    co_await m_settings.writeText(kApiUrl, trimmed);
    co_return true;
}

QCoro::Task<void> ConfigAddressHistory::removeConfigAddress(QString address) {
    const auto self = shared_from_this();
    m_addresses.removeAll(address);
    co_await storeAddresses();
}

QCoro::Task<void> ConfigAddressHistory::storeAddresses() {
    m_refresh = QDateTime::currentMSecsSinceEpoch();
    ValueList list;
    for (const QString& a : m_addresses) list.push_back(a);
    co_await m_settings.writeText(kApiRecords, base::toJsonText(Value(std::move(list))));
}

QCoro::Task<QString> showCurrentConfigAddress(SettingsAccess& settings, QString builtInAddress) {
    co_return co_await settings.readText(kApiUrl, builtInAddress);
}

QString imageCacheFolderPath() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty()) throw std::runtime_error("Unable to get cache directory");
    return QDir(base).filePath(QStringLiteral("cacheimage"));
}

bool makeImageCacheFolder() {
    try {
        const QString path = imageCacheFolderPath();
        const QFileInfo info(path);
        if (info.isSymLink() || (info.exists() && !info.isDir())) return false;
        if (!info.exists() && !QDir().mkpath(path)) return false;
        return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    } catch (...) {
        base::logError(base::describeCurrentException());
        return false;
    }
}

bool clearImageCacheFolder(std::optional<std::chrono::milliseconds> maxAge) {
    try {
        const QString path = imageCacheFolderPath();
        const QFileInfo folder(path);
        if (!existsOrIsLink(folder)) return true;
        if (!maxAge || folder.isSymLink() || !folder.isDir()) return removeTree(path);
        const QDateTime limit = QDateTime::currentDateTime().addMSecs(-maxAge->count());
        bool ok = true;
        // The cache never makes links: one found here counts as out of date.
        for (const QFileInfo& entry : QDir(path).entryInfoList(kEveryEntry))
            if (entry.isSymLink() || entry.lastModified() < limit)
                ok = removeTree(entry.filePath()) && ok;
        return ok;
    } catch (...) {
        base::logError(base::describeCurrentException());
        return false;
    }
}

QCoro::Task<bool> resetScriptStorage(ScriptStorageReset steps) {
    try {
        if (steps.clearMemoryImageCache) steps.clearMemoryImageCache();
        if (!clearImageCacheFolder())
            throw std::runtime_error("the picture folder could not be emptied");
        co_await steps.deleteScriptStorageRows();
        const QString files = QDir(steps.filesBase).filePath(QStringLiteral("quenlo_fs"));
        if (existsOrIsLink(QFileInfo(files)) && !removeTree(files))
            throw std::runtime_error("the script files could not be deleted");
        co_return true;
    } catch (...) {
        base::logError(QStringLiteral("storage reset: ") + base::describeCurrentException());
        co_return false;
    }
}

}  // namespace quenlo::runtime
