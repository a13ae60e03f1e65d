#pragma once

// The configuration address the user chose, the addresses used before, and the resets of the
// scripts' storage and the picture cache. After a change of address or a reset the page opens
// "/splashPage", which loads the configuration again. UI worker only.

#include "runtime/settings_access.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quenlo::runtime {

// The address page's history: "api_records" (a JSON array of the addresses used before, in the
// order first used) and "api_url" (the current address, with the built-in default). The calls
// keep the object alive until their writes are done, also when the page has closed.
// The longest configuration address that may be entered (in UTF-16 units). Real ones are a few
// hundred characters; an address of megabytes is a paste gone wrong, and every start would load
// and show it.
inline constexpr qsizetype kMaxConfigAddressLength = 64 * 1024;

class ConfigAddressHistory : public std::enable_shared_from_this<ConfigAddressHistory> {
public:
    // `settings` must outlive the object; `builtInAddress` is the default of "api_url".
    static std::shared_ptr<ConfigAddressHistory> create(SettingsAccess& settings,
                                                        QString builtInAddress);

    const QStringList& addresses() const { return m_addresses; }
    // The time in ms of the last change of the list (so that the list redraws).
    std::int64_t refreshCounter() const { return m_refresh; }

    // Reads the history and gives the current address. A stored history that is not a JSON
    // array reads as empty (logged). Fails as the settings fail.
    QCoro::Task<QString> loadConfigAddressHistory();
    // The trimmed address joins the history when new and becomes "api_url"; false (nothing
    // stored) for a blank address or one longer than kMaxConfigAddressLength (logged), true when
    // the page should now open "/splashPage".
    QCoro::Task<bool> setConfigAddress(QString address);
    // Takes the address out of the history; "api_url" stays as it is.
    QCoro::Task<void> removeConfigAddress(QString address);

private:
    ConfigAddressHistory(SettingsAccess& settings, QString builtInAddress)
        : m_settings(settings), m_builtInAddress(std::move(builtInAddress)) {}
    QCoro::Task<void> storeAddresses();

    SettingsAccess& m_settings;
    QString m_builtInAddress;
    QStringList m_addresses;
    std::int64_t m_refresh = 0;
};

// The stored "api_url", or the built-in address when none is stored (the settings page's value).
QCoro::Task<QString> showCurrentConfigAddress(SettingsAccess& settings, QString builtInAddress);

// The per-user folder of downloaded pictures: "cacheimage" under the user's cache folder.
// Throws std::runtime_error("Unable to get cache directory") when the platform gives none.
QString imageCacheFolderPath();
// Makes the folder, readable by its owner only (0700); false when it cannot be made or the path
// is a symbolic link or no folder.
bool makeImageCacheFolder();
// Deletes the picture folder (without a maximum age) or, with one, each entry older than now
// minus that age. Symbolic links are removed, never followed. True when nothing failed; true
// also when the folder does not exist.
bool clearImageCacheFolder(std::optional<std::chrono::milliseconds> maxAge = std::nullopt);

// The steps of the settings page's storage reset that belong to others: the in-memory picture
// cache, the rows of "js_storage", and the folder under which "quenlo_fs" lies.
struct ScriptStorageReset {
    std::function<void()> clearMemoryImageCache;
    std::function<QCoro::Task<void>()> deleteScriptStorageRows;
    QString filesBase;  // the application documents folder
};
// Empties the picture caches, the scripts' stored values and their files under "quenlo_fs", in
// that order; a failing step is logged and skips the rest. True when every step was done. The
// caller then opens "/splashPage" in both cases.
QCoro::Task<bool> resetScriptStorage(ScriptStorageReset steps);

}  // namespace quenlo::runtime
