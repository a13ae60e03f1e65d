#pragma once

#include "base/value.h"

#include <QString>

#include <optional>
#include <string_view>

namespace quenlo::app {

// The four kinds of stored setting and their tags: "0:" text, "1:" truth value, "2:" integer,
// "3:" real number.
enum class SettingType { Text = 0, Bool = 1, Int = 2, Real = 3 };

// Every settings key of the system. The table in settings_keys.cpp gives each one its stored
// name, type and default; it is the contract between the subsystems that write and read them.
enum class SettingKey {
    ApiUrl,            // text: the configuration address in use; default the built-in address
    ApiRecords,        // text: JSON array of configuration addresses used before; "[]"
    Vsf,               // text: JSON array of video site keys left out of search; "[]"
    Rsf,               // text: the same for novel sites; "[]"
    Csf,               // text: the same for comic sites; "[]"
    Msf,               // text: the same for music sites; "[]"
    HomeSiteVod,       // text: key of the current video home site; ""
    HomeSiteRead,      // text: novel home site; ""
    HomeSiteComic,     // text: comic home site; ""
    HomeSitePan,       // text: cloud-drive site; ""
    PanHomeGrid,       // bool: cloud-drive list as a grid; false
    PanLastPath,       // text, key "pan_last_path_" + drive key: last directory; "/"
    PanVpStart,        // int ms: opening skip of the cloud-drive player; 0
    PanVpEnd,          // int ms: ending skip; 0
    PanVpProgress,     // text: JSON object file id -> position ms; "{}"
    Orientation,       // int: index into OrientationType; 1
    SeekSpu,           // bool: the player pages' seek option; true
    AutoCleanCache,    // bool: clean cached data older than a day at start; true
    ColorThemeIdx,     // int: built-in colour scheme pair; 0
    ColorThemeMode,    // int: light, dark, system; 2
    ColorCustomTheme,  // text: JSON {"light": {...}, "dark": {...}}; "" means none
    LastModule,        // int: index into ModuleName opened at start; 1
    StartWord,         // text: JSON poem {content, author, category} for the next start; ""
    AppRun0,           // text: scrambled day of the last acknowledged daily notice; ""
    AppRun1,           // text: scrambled ms time of the last acknowledged notice; scrambled "0"
    ReaderColor,       // int: reader colour preset; 0
    ReaderFsize,       // real: reader font size; 20.0
    MusicIdx,          // int: current item of the music page; never read (no default)
    MusicRepeatMode,   // int: the music page's repeat mode; never read
    MusicShuffleMode,  // int: the music page's shuffle mode; never read
    RsaDefaultKey,     // text: PEM public key of the script cipher's "$" rule; ""
    PoemServiceUrl,    // text: HTTPS base address of the start poem service; "" fetches none
    SpeedTestUrl,      // text: upstream of the loopback server's /down relay; "" (404)
    HotRankUrl,        // text: base address of the video ranking service of hot words; "" asks none
    HotQueryUrl,       // text: base address of the first hot-word fallback; "" asks none
    HotSearchUrl,      // text: base address of the second hot-word fallback; "" asks none
    HotUserAgent,      // text: the browser identity sent to the ranking service
};

struct SettingSpec {
    SettingKey key;
    std::string_view name;  // the stored key, or its prefix for PanLastPath
    SettingType type;
    bool isPrefix;
};

// The table entry of a key.
const SettingSpec& settingSpec(SettingKey key);
// The stored name of a fixed key ("api_url"); for PanLastPath the prefix.
QString settingName(SettingKey key);
// The readers' default of a key (built at each call for the scrambled and built-in ones); none
// for the keys that are never read.
base::Value settingDefault(SettingKey key);
// The key under which the last directory of a drive is kept.
QString panLastPathKey(const QString& driveKey);
// The table entry for a stored name, matching the PanLastPath prefix too; none when unknown.
std::optional<SettingSpec> findSettingSpec(const QString& name);

}  // namespace quenlo::app
