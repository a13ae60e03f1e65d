/*
 * Keeps a constant table that ties each settings key to its stored name, type and default, and
 * answers look-ups in both directions. From a key, access goes through entryOf, which uses the
 * enum's number as the row index; from a stored name, findSettingSpec scans the rows from the top.
 * Nothing here touches the database, so a default is only what a caller may use when it has no
 * stored value.
 */
#include "app/settings_keys.h"

#include "app/addresses.h"
#include "app/hidden_text.h"

#include <variant>

namespace quenlo::app {

using base::Value;

namespace {

// The table holds this function's address, so the encoding runs when settingDefault asks for it,
// not while the table is being built.
QString scrambledZero() {
    return encodeHiddenText(QStringLiteral("0"));
}

// A default as the table holds it: nothing, a constant, or a text computed at each read.
using DefaultValue =
    std::variant<std::monostate, bool, std::int64_t, double, const char*, QString (*)()>;

struct Entry {
    SettingSpec spec;
    DefaultValue fallback;
};

using T = SettingType;
using K = SettingKey;

// Rows must stand in the order of SettingKey, because the key's number is the row index: Vsf is 2
// and so must be the third row. A new key needs its row at the same position.
const Entry kSettings[] = {
    {{K::ApiUrl, "api_url", T::Text, false}, &builtInConfigAddress},
    {{K::ApiRecords, "api_records", T::Text, false}, "[]"},
    {{K::Vsf, "vsf", T::Text, false}, "[]"},
    {{K::Rsf, "rsf", T::Text, false}, "[]"},
    {{K::Csf, "csf", T::Text, false}, "[]"},
    {{K::Msf, "msf", T::Text, false}, "[]"},
    {{K::HomeSiteVod, "home_site_vod", T::Text, false}, ""},
    {{K::HomeSiteRead, "home_site_read", T::Text, false}, ""},
    {{K::HomeSiteComic, "home_site_comic", T::Text, false}, ""},
    {{K::HomeSitePan, "home_site_pan", T::Text, false}, ""},
    {{K::PanHomeGrid, "pan_home_grid", T::Bool, false}, false},
    {{K::PanLastPath, "pan_last_path_", T::Text, true}, "/"},
    {{K::PanVpStart, "pan_vp_start", T::Int, false}, std::int64_t(0)},
    {{K::PanVpEnd, "pan_vp_end", T::Int, false}, std::int64_t(0)},
    {{K::PanVpProgress, "pan_vp_progress", T::Text, false}, "{}"},
    {{K::Orientation, "orientation", T::Int, false}, std::int64_t(1)},
    {{K::SeekSpu, "seek_spu", T::Bool, false}, true},
    {{K::AutoCleanCache, "auto_clean_cache", T::Bool, false}, true},
    {{K::ColorThemeIdx, "color_theme_idx", T::Int, false}, std::int64_t(0)},
    {{K::ColorThemeMode, "color_theme_mode", T::Int, false}, std::int64_t(2)},
    {{K::ColorCustomTheme, "color_custom_theme", T::Text, false}, ""},
    {{K::LastModule, "last_module", T::Int, false}, std::int64_t(1)},
    {{K::StartWord, "start_word", T::Text, false}, ""},
    {{K::AppRun0, "app_run0", T::Text, false}, ""},
    {{K::AppRun1, "app_run1", T::Text, false}, &scrambledZero},
    {{K::ReaderColor, "reader_color", T::Int, false}, std::int64_t(0)},
    {{K::ReaderFsize, "reader_fsize", T::Real, false}, 20.0},
    {{K::MusicIdx, "music_idx", T::Int, false}, std::monostate{}},
    {{K::MusicRepeatMode, "music_repeat_mode", T::Int, false}, std::monostate{}},
    {{K::MusicShuffleMode, "music_shuffle_mode", T::Int, false}, std::monostate{}},
    {{K::RsaDefaultKey, "rsa_default_key", T::Text, false}, ""},
    {{K::PoemServiceUrl, "poem_service_url", T::Text, false}, ""},
    {{K::SpeedTestUrl, "speed_test_url", T::Text, false}, ""},
    {{K::HotRankUrl, "hot_rank_url", T::Text, false}, ""},
    {{K::HotQueryUrl, "hot_query_url", T::Text, false}, ""},
    {{K::HotSearchUrl, "hot_search_url", T::Text, false}, ""},
    {{K::HotUserAgent, "hot_user_agent", T::Text, false},
     "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
     "Chrome/110.0.0.0 Safari/537.36"},
};

const Entry& entryOf(SettingKey key) {
    const Entry& e = kSettings[int(key)];
    // Catches a row out of order, but only in builds where Q_ASSERT is active; elsewhere the wrong
    // row would be returned silently.
    Q_ASSERT(e.spec.key == key);
    return e;
}

}  // namespace

const SettingSpec& settingSpec(SettingKey key) {
    return entryOf(key).spec;
}

QString settingName(SettingKey key) {
    const std::string_view name = settingSpec(key).name;
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

Value settingDefault(SettingKey key) {
    // The visitor picks a branch by the type held: MusicIdx holds monostate and gives an empty
    // Value, while AppRun1 holds a function pointer, which is called for its text. The integer
    // cast gives Value one type on platforms where std::int64_t is long and where it is long long.
    return std::visit(
        [](const auto& v) -> Value {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>)
                return Value();
            else if constexpr (std::is_same_v<V, QString (*)()>)
                return Value(v());
            else if constexpr (std::is_same_v<V, std::int64_t>)
                return Value(static_cast<long long>(v));
            else
                return Value(v);
        },
        entryOf(key).fallback);
}

QString panLastPathKey(const QString& driveKey) {
    return settingName(SettingKey::PanLastPath) + driveKey;
}

std::optional<SettingSpec> findSettingSpec(const QString& name) {
    for (const Entry& e : kSettings) {
        const QString stored =
            QString::fromLatin1(e.spec.name.data(), qsizetype(e.spec.name.size()));
        // "pan_last_path_abc" matches the PanLastPath prefix, while "api_url2" matches nothing,
        // since fixed names must be equal.
        if (e.spec.isPrefix ? name.startsWith(stored) : name == stored) return e.spec;
    }
    return std::nullopt;
}

}  // namespace quenlo::app
