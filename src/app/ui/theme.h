#pragma once

#include "base/value.h"
#include "platform/desktop/system_bars.h"

#include <QColor>
#include <QString>

#include <array>
#include <compare>
#include <map>
#include <optional>
#include <string_view>

namespace quenlo::app {

using platform::Brightness;

// The 30 colour roles of a scheme, in the scheme's order. Scrim is the one slot that no colour
// map key sets.
enum class ColorRole {
    Primary,
    OnPrimary,
    PrimaryContainer,
    OnPrimaryContainer,
    Secondary,
    OnSecondary,
    SecondaryContainer,
    OnSecondaryContainer,
    Tertiary,
    OnTertiary,
    TertiaryContainer,
    OnTertiaryContainer,
    Error,
    OnError,
    ErrorContainer,
    OnErrorContainer,
    Background,
    OnBackground,
    Surface,
    OnSurface,
    SurfaceVariant,
    OnSurfaceVariant,
    Outline,
    OutlineVariant,
    Shadow,
    Scrim,
    InverseSurface,
    OnInverseSurface,
    InversePrimary,
    SurfaceTint,
};
inline constexpr int kColorRoleCount = 30;

// The colour map key of each role, in role order; empty for Scrim.
inline constexpr std::array<std::string_view, kColorRoleCount> kColorRoleKeys = {
    "primary",
    "onPrimary",
    "primaryContainer",
    "onPrimaryContainer",
    "secondary",
    "onSecondary",
    "secondaryContainer",
    "onSecondaryContainer",
    "tertiary",
    "onTertiary",
    "tertiaryContainer",
    "onTertiaryContainer",
    "error",
    "onError",
    "errorContainer",
    "onErrorContainer",
    "background",
    "onBackground",
    "surface",
    "onSurface",
    "surfaceVariant",
    "onSurfaceVariant",
    "outline",
    "outlineVariant",
    "shadow",
    "",
    "inverseSurface",
    "onInverseSurface",
    "inversePrimary",
    "surfaceTint"};

// A brightness and 30 ARGB colours; equal when all of them are.
struct ColorScheme {
    Brightness brightness = Brightness::Light;
    std::array<QRgb, kColorRoleCount> colors{};

    QColor color(ColorRole role) const { return QColor::fromRgba(colors[size_t(role)]); }
    auto operator<=>(const ColorScheme&) const = default;
};

// A scheme with the options the app sets on it. Themes built from a colour map with a
// background picture have a transparent top bar and page background.
struct AppTheme {
    ColorScheme scheme;
    bool useMaterial3 = true;
    std::optional<QColor> topBarForeground;
    std::optional<platform::BarsStyle> topBarOverlayStyle;
    bool transparentBackground = false;
    std::optional<QColor> iconColor;
    bool operator==(const AppTheme&) const = default;
};

// Light first, dark second.
using ThemePair = std::array<AppTheme, 2>;

// In the order of the stored `color_theme_mode`.
enum class ThemeMode { Light, Dark, System };
inline constexpr std::array<ThemeMode, 3> kThemeModes = {ThemeMode::Light, ThemeMode::Dark,
                                                         ThemeMode::System};

// The bar styles for dark and light content.
const platform::BarsStyle& darkBarsStyle();
const platform::BarsStyle& lightBarsStyle();

// The ten built-in pairs, index 0 (the Material baseline) to 9.
inline constexpr int kBuiltInThemeCount = 10;
const std::array<ThemePair, kBuiltInThemeCount>& builtInThemes();

// The background picture of a theme built from a map with a `bg` address.
struct ThemeBackground {
    QString address;  // "data:" URI or network address
    QColor mask;      // laid over the picture; opaque black hides it
};

// The themes built at run time from colour maps, with what each was built from: the JSON text
// of its map and its background. Each build gets a scheme of its own (the unkeyed slot holds a
// build counter), so entries never collide; nothing is ever removed. Made once by the start-up
// code; a test makes its own. UI thread.
class ThemeRegistry {
public:
    explicit ThemeRegistry(quint32 counterStart = 0) : m_counter(counterStart) {}

    // A theme from a colour map: each role is parseHexColor of its key's text (opaque black for
    // a missing key or a value that is not text), the unkeyed slot takes the build counter.
    AppTheme buildAppTheme(Brightness brightness, const base::ValueMap& map);
    // A pair from a colour-set entry {"light": map, "dark": map}; none (logged) when a member is
    // missing or not a map. A light theme built before the failure stays registered.
    std::optional<ThemePair> parseThemeColorPair(const base::Value& entry);

    std::optional<QString> themeMapTextOf(const ColorScheme& scheme) const;
    std::optional<ThemeBackground> backgroundOf(const ColorScheme& scheme) const;
    quint32 buildCounter() const { return m_counter; }

private:
    std::map<ColorScheme, QString> m_mapTexts;
    std::map<ColorScheme, ThemeBackground> m_backgrounds;
    quint32 m_counter;
};

// The theme of a pair for a mode, given the platform's brightness for the system mode.
Brightness effectiveBrightness(ThemeMode mode, Brightness platformBrightness);
inline const AppTheme& themeFor(const ThemePair& pair, Brightness brightness) {
    return brightness == Brightness::Dark ? pair[1] : pair[0];
}

}  // namespace quenlo::app
