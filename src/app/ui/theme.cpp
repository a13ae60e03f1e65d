/*
 * Turns fixed colour tables and run-time colour maps into themes. Both paths end in one helper,
 * which adds the bar style and the foreground colours derived from the scheme. The built-in pairs
 * are made on first use and shared from then on. The registry builds a theme from a map and files
 * the map's JSON text and background under the finished scheme, so a later lookup needs that same
 * scheme, build counter included. A colour-set entry first has its values turned into text, light
 * before dark, and an exception on the way ends as a log line and no pair.
 */
#include "app/ui/theme.h"

#include "app/text_forms.h"
#include "base/app_log.h"
#include "base/json.h"

namespace quenlo::app {

namespace {

using Scheme = std::array<QRgb, kColorRoleCount>;

// Two schemes per entry, light then dark, each in role order.
constexpr std::array<Scheme, 2 * kBuiltInThemeCount> kBuiltInSchemes = {{
    // 0 light
    {{
        0xFF6750A4, 0xFFFFFFFF, 0xFFEADDFF, 0xFF21005D, 0xFF625B71, 0xFFFFFFFF,
        0xFFE8DEF8, 0xFF1D192B, 0xFF7D5260, 0xFFFFFFFF, 0xFFFFD8E4, 0xFF31111D,
        0xFFB3261E, 0xFFFFFFFF, 0xFFF9DEDC, 0xFF410E0B, 0xFFFFFBFE, 0xFF1C1B1F,
        0xFFFFFBFE, 0xFF1C1B1F, 0xFFE7E0EC, 0xFF49454F, 0xFF79747E, 0xFFCAC4D0,
        0xFF000000, 0xFF000000, 0xFF313033, 0xFFF4EFF4, 0xFFD0BCFF, 0xFF6750A4,
    }},
    // 0 dark
    {{
        0xFFD0BCFF, 0xFF381E72, 0xFF4F378B, 0xFFEADDFF, 0xFFCCC2DC, 0xFF332D41,
        0xFF4A4458, 0xFFE8DEF8, 0xFFEFB8C8, 0xFF492532, 0xFF633B48, 0xFFFFD8E4,
        0xFFF2B8B5, 0xFF601410, 0xFF8C1D18, 0xFFF9DEDC, 0xFF1C1B1F, 0xFFE6E1E5,
        0xFF1C1B1F, 0xFFE6E1E5, 0xFF49454F, 0xFFCAC4D0, 0xFF938F99, 0xFF49454F,
        0xFF000000, 0xFF000000, 0xFFE6E1E5, 0xFF313033, 0xFF6750A4, 0xFFD0BCFF,
    }},
    // 1 light
    {{
        0xFF3C691B, 0xFFFFFFFF, 0xFFE3F5D6, 0xFF17290A, 0xFF56624B, 0xFFFFFFFF,
        0xFFE5E9E2, 0xFF191D16, 0xFF386665, 0xFFFFFFFF, 0xFFDEEDED, 0xFF122121,
        0xFFBA1A1A, 0xFFFFFFFF, 0xFFFFDAD6, 0xFF410002, 0xFFFDFDF5, 0xFF191B18,
        0xFFFDFDF5, 0xFF191B18, 0xFFE5E9E2, 0xFF4B5742, 0xFF7D916E, 0xFFCBD3C5,
        0xFF000000, 0xFF000000, 0xFF333630, 0xFFF2F3F1, 0xFFA1D57A, 0xFF3C691B,
    }},
    // 1 dark
    {{
        0xFFA1D57A, 0xFF2F4E18, 0xFF477425, 0xFFE4F3D8, 0xFFCCD3C5, 0xFF333A2C,
        0xFF4C5742, 0xFFE5E9E2, 0xFFBDDBDA, 0xFF244241, 0xFF366362, 0xFFDEEDED,
        0xFFFFB4AB, 0xFF690005, 0xFF93000A, 0xFFFFDAD6, 0xFF1A1C18, 0xFFE5E7E4,
        0xFF1A1C18, 0xFFE5E7E4, 0xFF4B5742, 0xFFCBD3C5, 0xFF97A78B, 0xFF4B5742,
        0xFF000000, 0xFF000000, 0xFFE5E7E4, 0xFF333630, 0xFF3C691B, 0xFFA1D57A,
    }},
    // 2 light
    {{
        0xFF99405C, 0xFFFFFFFF, 0xFFF0DBE2, 0xFF240F16, 0xFF75565D, 0xFFFFFFFF,
        0xFFE9E2E3, 0xFF1D1617, 0xFF7B5733, 0xFFFFFFFF, 0xFFF0E6DB, 0xFF241A0F,
        0xFFBA1A1A, 0xFFFFFFFF, 0xFFFFDAD6, 0xFF410002, 0xFFFFFBFF, 0xFF1B1819,
        0xFFFFFBFF, 0xFF1B1819, 0xFFE9E2E4, 0xFF574249, 0xFF916E79, 0xFFD3C5C9,
        0xFF000000, 0xFF000000, 0xFF363032, 0xFFF3F1F2, 0xFFFFB1C4, 0xFF99405C,
    }},
    // 2 dark
    {{
        0xFFFFB1C4, 0xFF660019, 0xFF990025, 0xFFFFCCD8, 0xFFD4C4C8, 0xFF3B2B2F,
        0xFF584146, 0xFFE9E2E3, 0xFFE1CCB7, 0xFF48331E, 0xFF6C4C2D, 0xFFF0E6DB,
        0xFFFFB4AB, 0xFF690005, 0xFF93000A, 0xFFFFDAD6, 0xFF201A1B, 0xFFE7E4E5,
        0xFF201A1B, 0xFFE7E4E5, 0xFF574249, 0xFFD3C5C9, 0xFFA78B94, 0xFF574249,
        0xFF000000, 0xFF000000, 0xFFE7E4E5, 0xFF363032, 0xFF99405C, 0xFFFFB1C4,
    }},
    // 3 light
    {{
        0xFF006B5F, 0xFFFFFFFF, 0xFFCCFFF9, 0xFF00332D, 0xFF4A635E, 0xFFFFFFFF,
        0xFFE2E9E8, 0xFF161D1C, 0xFF456179, 0xFFFFFFFF, 0xFFDFE6EC, 0xFF131A20,
        0xFFBA1A1A, 0xFFFFFFFF, 0xFFFFDAD6, 0xFF410002, 0xFFFAFDFB, 0xFF181B1B,
        0xFFFAFDFB, 0xFF181B1B, 0xFFE2E9E8, 0xFF425755, 0xFF6E918D, 0xFFC5D3D2,
        0xFF000000, 0xFF000000, 0xFF303635, 0xFFF1F3F3, 0xFF55DBC7, 0xFF006B5F,
    }},
    // 3 dark
    {{
        0xFF55DBC7, 0xFF12544A, 0xFF1B7E6F, 0xFFD5F6F1, 0xFFC5D3D0, 0xFF2C3A37,
        0xFF415853, 0xFFE2E9E8, 0xFFBECDDA, 0xFF253441, 0xFF384E61, 0xFFDFE6EC,
        0xFFFFB4AB, 0xFF690005, 0xFF93000A, 0xFFFFDAD6, 0xFF191C1B, 0xFFE4E7E7,
        0xFF191C1B, 0xFFE4E7E7, 0xFF425755, 0xFFC5D3D2, 0xFF8BA7A4, 0xFF425755,
        0xFF000000, 0xFF000000, 0xFFE4E7E7, 0xFF303635, 0xFF006B5F, 0xFF55DBC7,
    }},
    // 4 light
    {{
        0xFF00658C, 0xFFFFFFFF, 0xFFCCF1FF, 0xFF002533, 0xFF4F616D, 0xFFFFFFFF,
        0xFFE1E6EA, 0xFF151A1E, 0xFF62597C, 0xFFFFFFFF, 0xFFE3E1EA, 0xFF17151E,
        0xFFBA1A1A, 0xFFFFFFFF, 0xFFFFDAD6, 0xFF410002, 0xFFF9F9FC, 0xFF181A1B,
        0xFFF9F9FC, 0xFF181A1B, 0xFFE2E7E9, 0xFF425157, 0xFF6E8791, 0xFFC5CFD3,
        0xFF000000, 0xFF000000, 0xFF303436, 0xFFF1F3F3, 0xFF81CFFF, 0xFF00658C,
    }},
    // 4 dark
    {{
        0xFF81CFFF, 0xFF003F66, 0xFF005F99, 0xFFCCECFF, 0xFFC4CED4, 0xFF2B353B,
        0xFF404F59, 0xFFE1E6EA, 0xFFC8C4D4, 0xFF2F2B3B, 0xFF464059, 0xFFE3E1EA,
        0xFFFFB4AB, 0xFF690005, 0xFF93000A, 0xFFFFDAD6, 0xFF111416, 0xFFE4E6E7,
        0xFF111416, 0xFFE4E6E7, 0xFF425157, 0xFFC5CFD3, 0xFF8B9FA7, 0xFF425157,
        0xFF000000, 0xFF000000, 0xFFE4E6E7, 0xFF303436, 0xFF00658C, 0xFF81CFFF,
    }},
    // 5 light
    {{
        0xFF984061, 0xFFFFFFFF, 0xFFF0DBE3, 0xFF240F17, 0xFF74565F, 0xFFFFFFFF,
        0xFFE9E2E4, 0xFF1D1618, 0xFF7C5635, 0xFFFFFFFF, 0xFFF0E5DB, 0xFF24190F,
        0xFFBA1A1A, 0xFFFFFFFF, 0xFFFFDAD6, 0xFF410002, 0xFFFFF8F8, 0xFF1B1819,
        0xFFFFF8F8, 0xFF1B1819, 0xFFE9E2E5, 0xFF57424A, 0xFF916E7B, 0xFFD3C5CA,
        0xFF000000, 0xFF000000, 0xFF363032, 0xFFF3F1F2, 0xFFFFB1C8, 0xFF984061,
    }},
    // 5 dark
    {{
        0xFFFFB1C8, 0xFF66001E, 0xFF99002D, 0xFFFFCCDB, 0xFFD4C4C9, 0xFF3B2B30,
        0xFF584148, 0xFFE9E2E4, 0xFFE0CBB8, 0xFF47321F, 0xFF6B4A2E, 0xFFF0E5DB,
        0xFFFFB4AB, 0xFF690005, 0xFF93000A, 0xFFFFDAD6, 0xFF171213, 0xFFE7E4E5,
        0xFF171213, 0xFFE7E4E5, 0xFF57424A, 0xFFD3C5CA, 0xFFA78B95, 0xFF57424A,
        0xFF000000, 0xFF000000, 0xFFE7E4E5, 0xFF363032, 0xFF984061, 0xFFFFB1C8,
    }},
    // 6 light
    {{
        0xFF326B24, 0xFFFFFFFF, 0xFFDEF2D9, 0xFF12260D, 0xFF54634D, 0xFFFFFFFF,
        0xFFE4E9E2, 0xFF181D16, 0xFF386668, 0xFFFFFFFF, 0xFFDEEDED, 0xFF122121,
        0xFFBA1A1A, 0xFFFFFFFF, 0xFFFFDAD6, 0xFF410002, 0xFFFAFAF3, 0xFF191B18,
        0xFFFAFAF3, 0xFF191B18, 0xFFE3E9E2, 0xFF465742, 0xFF75916E, 0xFFC8D3C5,
        0xFF000000, 0xFF000000, 0xFF313630, 0xFFF2F3F1, 0xFF97D782, 0xFF326B24,
    }},
    // 6 dark
    {{
        0xFF97D782, 0xFF264D19, 0xFF397425, 0xFFDFF3D8, 0xFFCAD2C6, 0xFF31392D,
        0xFF495643, 0xFFE4E9E2, 0xFFBDDADB, 0xFF244142, 0xFF366263, 0xFFDEEDED,
        0xFFFFB4AB, 0xFF690005, 0xFF93000A, 0xFFFFDAD6, 0xFF121410, 0xFFE5E7E4,
        0xFF121410, 0xFFE5E7E4, 0xFF465742, 0xFFC8D3C5, 0xFF90A78B, 0xFF465742,
        0xFF000000, 0xFF000000, 0xFFE5E7E4, 0xFF313630, 0xFF326B24, 0xFF97D782,
    }},
    // 7 light
    {{
        0xFF006398, 0xFFFFFFFF, 0xFFCCEDFF, 0xFF002133, 0xFF51606F, 0xFFFFFFFF,
        0xFFE2E6E9, 0xFF16191D, 0xFF67587A, 0xFFFFFFFF, 0xFFE5E1EA, 0xFF19151E,
        0xFFBA1A1A, 0xFFFFFFFF, 0xFFFFDAD6, 0xFF410002, 0xFFF9F9FC, 0xFF181A1B,
        0xFFF9F9FC, 0xFF181A1B, 0xFFE2E7E9, 0xFF425057, 0xFF6E8591, 0xFFC5CED3,
        0xFF000000, 0xFF000000, 0xFF303436, 0xFFF1F2F3, 0xFF94CCFF, 0xFF006398,
    }},
    // 7 dark
    {{
        0xFF94CCFF, 0xFF003566, 0xFF005099, 0xFFCCE7FF, 0xFFC4CCD4, 0xFF2B333B,
        0xFF414C58, 0xFFE2E6E9, 0xFFCBC4D4, 0xFF322B3B, 0xFF4B4059, 0xFFE5E1EA,
        0xFFFFB4AB, 0xFF690005, 0xFF93000A, 0xFFFFDAD6, 0xFF111416, 0xFFE4E6E7,
        0xFF111416, 0xFFE4E6E7, 0xFF425057, 0xFFC5CED3, 0xFF8B9DA7, 0xFF425057,
        0xFF000000, 0xFF000000, 0xFFE4E6E7, 0xFF303436, 0xFF006398, 0xFF94CCFF,
    }},
    // 8 light
    {{
        0xFF2A6B29, 0xFFFFFFFF, 0xFFDAF1DA, 0xFF0E250E, 0xFF53634E, 0xFFFFFFFF,
        0xFFE4E9E2, 0xFF181D16, 0xFF38656A, 0xFFFFFFFF, 0xFFDEECED, 0xFF122021,
        0xFFBA1A1A, 0xFFFFFFFF, 0xFFFFDAD6, 0xFF410002, 0xFFF9FAF3, 0xFF181B18,
        0xFFF9FAF3, 0xFF181B18, 0xFFE2E9E2, 0xFF425742, 0xFF6E916E, 0xFFC5D3C5,
        0xFF000000, 0xFF000000, 0xFF303630, 0xFFF2F3F1, 0xFF92D787, 0xFF2A6B29,
    }},
    // 8 dark
    {{
        0xFF92D787, 0xFF214D19, 0xFF317326, 0xFFDCF2D9, 0xFFC9D2C6, 0xFF30392D,
        0xFF485643, 0xFFE4E9E2, 0xFFBCD9DC, 0xFF234043, 0xFF355F64, 0xFFDEECED,
        0xFFFFB4AB, 0xFF690005, 0xFF93000A, 0xFFFFDAD6, 0xFF121411, 0xFFE4E7E4,
        0xFF121411, 0xFFE4E7E4, 0xFF425742, 0xFFC5D3C5, 0xFF8BA78B, 0xFF425742,
        0xFF000000, 0xFF000000, 0xFFE4E7E4, 0xFF303630, 0xFF2A6B29, 0xFF92D787,
    }},
    // 9 light
    {{
        0xFF0060AA, 0xFFFFFFFF, 0xFFCCE9FF, 0xFF001D33, 0xFF545F70, 0xFFFFFFFF,
        0xFFE2E5E9, 0xFF16191D, 0xFF6D5677, 0xFFFFFFFF, 0xFFE7E1EA, 0xFF1B151E,
        0xFFBA1A1A, 0xFFFFFFFF, 0xFFFFDAD6, 0xFF410002, 0xFFFAF9FD, 0xFF181A1B,
        0xFFFAF9FD, 0xFF181A1B, 0xFFE2E6E9, 0xFF424E57, 0xFF6E8291, 0xFFC5CDD3,
        0xFF000000, 0xFF000000, 0xFF303336, 0xFFF1F2F3, 0xFFA3C9FF, 0xFF0060AA,
    }},
    // 9 dark
    {{
        0xFFA3C9FF, 0xFF002A66, 0xFF003F99, 0xFFCCE1FF, 0xFFC5CAD3, 0xFF2C313A,
        0xFF424A57, 0xFFE2E5E9, 0xFFCFC4D4, 0xFF362B3B, 0xFF514059, 0xFFE7E1EA,
        0xFFFFB4AB, 0xFF690005, 0xFF93000A, 0xFFFFDAD6, 0xFF121316, 0xFFE4E6E7,
        0xFF121316, 0xFFE4E6E7, 0xFF424E57, 0xFFC5CDD3, 0xFF8B9BA7, 0xFF424E57,
        0xFF000000, 0xFF000000, 0xFFE4E6E7, 0xFF303336, 0xFF0060AA, 0xFFA3C9FF,
    }},

}};

// Both bars are transparent, so the page shows through and the styles differ only in brightness.
// The two arguments are opposites at both call sites, because icons must contrast with what lies
// behind them: light icons go with a dark status bar, dark icons with a light one.
platform::BarsStyle barsStyle(Brightness iconBrightness, Brightness statusBarBrightness) {
    platform::BarsStyle style;
    style.navigationBarColor = Qt::transparent;
    style.navigationBarIconBrightness = iconBrightness;
    style.navigationBarContrastEnforced = false;
    style.statusBarColor = Qt::transparent;
    style.statusBarBrightness = statusBarBrightness;
    style.statusBarIconBrightness = iconBrightness;
    return style;
}

// The options every app theme gets from its scheme (entry 6 of the built-ins keeps only the
// scheme and the design option).
AppTheme themeOf(const ColorScheme& scheme, bool withBarsAndIcons) {
    // The optional members start empty, so with the flag off the top bar foreground, the overlay
    // style and the icon colour stay unset.
    AppTheme theme;
    theme.scheme = scheme;
    if (withBarsAndIcons) {
        theme.topBarForeground = scheme.color(ColorRole::OnSurfaceVariant);
        // The style is copied into the theme, so changing a theme's own style later leaves the
        // shared one as it is.
        theme.topBarOverlayStyle =
            scheme.brightness == Brightness::Light ? lightBarsStyle() : darkBarsStyle();
        theme.iconColor = scheme.color(ColorRole::OnSurface);
    }
    return theme;
}

// A map with every key and value replaced by its text form.
base::ValueMap textMapOf(const base::Value& member, const char* name) {
    // Rejects a colour set whose member is, say, a number or a list. The throw does not reach the
    // users of the registry: parseThemeColorPair catches it and returns no pair.
    if (!member.isMap())
        throw std::runtime_error(QStringLiteral("colour set member \"%1\" is not a map")
                                     .arg(QString::fromUtf8(name))
                                     .toStdString());
    base::ValueMap out;
    // Text passes through as it is, since toJsonText would put it in quotes and the quotes would
    // then reach parseHexColor. A number such as 255 becomes the text "255", so buildAppTheme
    // parses it instead of falling back to black.
    for (const auto& [key, value] : member.toMap())
        out.insert(key, value.isText() ? value : base::Value(base::toJsonText(value)));
    return out;
}

}  // namespace

// Light icons for dark content. The static is made at the first call and lives until the program
// ends, so callers may keep the reference.
const platform::BarsStyle& darkBarsStyle() {
    static const platform::BarsStyle style = barsStyle(Brightness::Light, Brightness::Dark);
    return style;
}

// The mirror of darkBarsStyle, with dark icons. As a static inside a function it is ready whenever
// themeOf asks for it, whatever the order in which other static objects are initialised.
const platform::BarsStyle& lightBarsStyle() {
    static const platform::BarsStyle style = barsStyle(Brightness::Dark, Brightness::Light);
    return style;
}

// The lambda runs once, at the first call, and later calls return the same array. ThemeController
// hands out references to its entries, which relies on the array not being rebuilt or moved.
const std::array<ThemePair, kBuiltInThemeCount>& builtInThemes() {
    static const auto pairs = [] {
        std::array<ThemePair, kBuiltInThemeCount> out;
        for (int i = 0; i < kBuiltInThemeCount; ++i) {
            const bool full = i != 6;
            // Theme i owns slots 2i and 2i + 1 of the flat table: index 6 reads slot 12 for light
            // and slot 13 for dark. Light must come first in the pair, because themeFor takes
            // position 1 for Dark and position 0 otherwise.
            out[size_t(i)] = {
                themeOf({Brightness::Light, kBuiltInSchemes[size_t(2 * i)]}, full),
                themeOf({Brightness::Dark, kBuiltInSchemes[size_t(2 * i + 1)]}, full)};
        }
        return out;
    }();
    return pairs;
}

// The finished scheme is the key of both registry maps, so its brightness and all 30 slots must be
// final before anything is filed. Two builds from the same map give two different schemes with an
// entry each, because the counter has moved on: starting at 7, the first build is tagged 7, the
// second 8, and the counter ends at 9.
AppTheme ThemeRegistry::buildAppTheme(Brightness brightness, const base::ValueMap& map) {
    ColorScheme scheme;
    scheme.brightness = brightness;
    for (int i = 0; i < kColorRoleCount; ++i) {
        const std::string_view key = kColorRoleKeys[size_t(i)];
        // Only one role, Scrim at index 25, has an empty key, so the counter advances once per
        // build. The slot then holds a tag and not a colour from the map; overwriting it later
        // would cut the scheme off from its registry entries.
        if (key.empty()) {
            scheme.colors[size_t(i)] = m_counter++;
            continue;
        }
        // The key is a string_view, which does not promise a terminating zero, so its length is
        // passed along. The default is written in the same text form as the map's values, so a
        // missing key goes through the same parsing as a present one.
        const QString text =
            mapValueOr<QString>(QStringLiteral("0xFF000000"),
                                QString::fromUtf8(key.data(), qsizetype(key.size())), map);
        scheme.colors[size_t(i)] = parseHexColor(text).rgba();
    }
    const QString bg = mapValueOr<QString>(QString(), QStringLiteral("bg"), map);
    // Parsed with or without a picture, but kept only with one. When `bgMask` is missing the mask
    // is opaque black, so a map that wants its picture seen has to give a mask with some
    // transparency.
    const QColor mask = parseHexColor(
        mapValueOr<QString>(QStringLiteral("0xFF000000"), QStringLiteral("bgMask"), map));
    // The whole map is kept, including keys that match no role, and in the form this method
    // received it. For a colour set that is the map after textMapOf.
    // ThemeController::applyCustomTheme later parses this text to store the theme.
    m_mapTexts[scheme] = base::toJsonText(base::Value(map));
    // Filed only when there is an address, so backgroundOf has a value for just those built
    // schemes whose theme is marked transparent below.
    if (!bg.isEmpty()) m_backgrounds[scheme] = {bg, mask};

    AppTheme theme = themeOf(scheme, true);
    theme.transparentBackground = !bg.isEmpty();
    return theme;
}

// Light is built first and takes the lower tag: with the counter at 4, light gets 4, dark gets 5
// and the next build 6. The catch-all covers a member that is not a map as well as a throw while a
// theme is being built, so the caller has only the empty result to go by and the reason is in the
// log.
std::optional<ThemePair> ThemeRegistry::parseThemeColorPair(const base::Value& entry) {
    try {
        const AppTheme light = buildAppTheme(Brightness::Light, textMapOf(entry["light"], "light"));
        const AppTheme dark = buildAppTheme(Brightness::Dark, textMapOf(entry["dark"], "dark"));
        return ThemePair{light, dark};
    } catch (...) {
        // Must run inside the handler, since there is no current exception once it has been left.
        base::logError(base::describeCurrentException());
        return std::nullopt;
    }
}

// The search compares the brightness and all 30 slots, the counter slot too, so a scheme rebuilt
// by hand from the same colours is not found unless its tag matches. Built-in schemes are not
// filed here and give no value; applyCustomTheme relies on that to refuse them.
std::optional<QString> ThemeRegistry::themeMapTextOf(const ColorScheme& scheme) const {
    auto it = m_mapTexts.find(scheme);
    return it == m_mapTexts.end() ? std::nullopt : std::optional<QString>(it->second);
}

// Also empty for a scheme that is registered but whose map had no `bg`. The result is a copy,
// independent of the registry's own entry.
std::optional<ThemeBackground> ThemeRegistry::backgroundOf(const ColorScheme& scheme) const {
    auto it = m_backgrounds.find(scheme);
    return it == m_backgrounds.end() ? std::nullopt : std::optional<ThemeBackground>(it->second);
}

// A fixed mode ignores the platform: Dark on a light platform is still Dark. System leaves the
// switch and takes whatever brightness the caller passed in.
Brightness effectiveBrightness(ThemeMode mode, Brightness platformBrightness) {
    switch (mode) {
        case ThemeMode::Light:
            return Brightness::Light;
        case ThemeMode::Dark:
            return Brightness::Dark;
        case ThemeMode::System:
            break;
    }
    return platformBrightness;
}

}  // namespace quenlo::app
