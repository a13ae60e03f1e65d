#pragma once

#include "app/ui/theme.h"
#include "platform/desktop/system_bars.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <optional>

namespace quenlo::app {

class AppStateNotifier;
class SettingsStore;

// The app's current theme: the built-in pair, the custom pair that replaces it when present, and
// the mode; the operations that read, change and store them; and the styling of the system bars
// for the effective brightness. Made once by the start-up code with the services it uses (none
// owned; all outlive it). UI thread.
class ThemeController : public QObject {
    Q_OBJECT
public:
    ThemeController(SettingsStore& settings, ThemeRegistry& registry, platform::SystemBars& bars,
                    AppStateNotifier& appState, QObject* parent = nullptr);

    // Reads `color_theme_idx`, `color_theme_mode` and `color_custom_theme`, in this order. A
    // stored index or mode out of range and a custom text that is not a JSON colour set are
    // logged and replaced by the built-in default (index clamped to 0..9, mode to system, no
    // custom pair), so a bad stored value never stops the start.
    QCoro::Task<void> loadThemeSettings();
    // Store a choice and make it current, then notify the app state and restyle the bars without
    // waiting. An index or mode out of range is a caller's error (RangeError, nothing written).
    QCoro::Task<void> applyBuiltInTheme(int themeIndex, int modeIndex);
    // The pair must have been built from colour maps (StateError otherwise, nothing written).
    QCoro::Task<void> applyCustomTheme(ThemePair pair, int modeIndex);
    // Edge-to-edge, then the bar style of the effective brightness.
    QCoro::Task<void> applySystemUiStyle();
    void setSystemUiMode(platform::SystemUiMode mode) { m_bars.setSystemUiMode(mode); }
    void setOverlayStyleForBrightness(Brightness brightness);
    // Installs the platform's brightness-change callback: each change restyles the bars.
    void followPlatformBrightness();

    bool isLoaded() const { return m_loaded; }
    const ThemePair& currentThemePair() const;
    const std::optional<ThemePair>& customThemePair() const { return m_custom; }
    ThemeMode currentThemeMode() const { return m_mode; }
    int currentThemeIndex() const { return m_index; }
    // The custom pair when present, else the current one.
    const ThemePair& pairInEffect() const;
    Brightness effectiveBrightness() const;
    const AppTheme& themeInEffect() const;
    ThemeRegistry& registry() const { return m_registry; }
    platform::SystemBars& systemBars() const { return m_bars; }

private:
    SettingsStore& m_settings;
    ThemeRegistry& m_registry;
    platform::SystemBars& m_bars;
    AppStateNotifier& m_appState;
    bool m_loaded = false;
    int m_index = 0;
    ThemeMode m_mode = ThemeMode::System;
    std::optional<ThemePair> m_custom;
};

}  // namespace quenlo::app
