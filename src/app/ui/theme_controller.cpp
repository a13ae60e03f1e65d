/*
 * Keeps the user's theme choice in memory and in the settings, and works out the theme to show
 * from it. A change is checked, written to the settings, copied into the members, announced to the
 * app state and then applied to the system bars. The members change only after the writes, so a
 * write that throws leaves the current theme alone. The theme in effect is worked out on each
 * request from the pair, the mode and the platform's brightness.
 */
#include "app/ui/theme_controller.h"

#include "app/app_errors.h"
#include "app/detached_task.h"
#include "app/settings_store.h"
#include "app/ui/app_state_notifier.h"
#include "base/app_log.h"
#include "base/json.h"

#include <QPointer>

namespace quenlo::app {

ThemeController::ThemeController(SettingsStore& settings, ThemeRegistry& registry,
                                 platform::SystemBars& bars, AppStateNotifier& appState,
                                 QObject* parent)
    : QObject(parent),
      m_settings(settings),
      m_registry(registry),
      m_bars(bars),
      m_appState(appState) {}

QCoro::Task<void> ThemeController::loadThemeSettings() {
    // The controller may be destroyed while a read is suspended, so no member is touched after the
    // last one until this pointer has been checked.
    QPointer<ThemeController> self(this);
    // The fallbacks select built-in 0 and, with mode 2, ThemeMode::System.
    const auto index = co_await m_settings.readSetting<qint64>(SettingKey::ColorThemeIdx, 0);
    const auto mode = co_await m_settings.readSetting<qint64>(SettingKey::ColorThemeMode, 2);
    const QString custom =
        co_await m_settings.readSetting<QString>(SettingKey::ColorCustomTheme, QString());
    if (!self) co_return;

    m_custom.reset();
    if (!custom.isEmpty()) {
        try {
            const base::Value entry = base::parseJson(custom);
            if (!entry.isMap())
                throw FormatError(QStringLiteral("stored custom theme is not a JSON object"));
            m_custom = m_registry.parseThemeColorPair(entry);
        } catch (...) {
            base::logError(QStringLiteral("color_custom_theme ignored: ") +
                           base::describeCurrentException());
        }
    }
    if (mode < 0 || mode >= qint64(kThemeModes.size()))
        base::logError(QStringLiteral("color_theme_mode %1 out of range, using system").arg(mode));
    m_mode = mode >= 0 && mode < qint64(kThemeModes.size()) ? kThemeModes[size_t(mode)]
                                                            : ThemeMode::System;
    if (index >= kBuiltInThemeCount)
        base::logError(QStringLiteral("color_theme_idx %1 out of range, using 0").arg(index));
    // An index out of range becomes 0, not the nearest valid one: 12 gives 0, not 9.
    m_index = index >= 0 && index < kBuiltInThemeCount ? int(index) : 0;
    m_loaded = true;
}

QCoro::Task<void> ThemeController::applyBuiltInTheme(int themeIndex, int modeIndex) {
    // Checked before the first write, and it also keeps the kThemeModes lookup below in bounds.
    if (themeIndex < 0 || themeIndex >= kBuiltInThemeCount || modeIndex < 0 ||
        modeIndex >= int(kThemeModes.size()))
        throw RangeError(
            QStringLiteral("no built-in theme %1 in mode %2").arg(themeIndex).arg(modeIndex));
    QPointer<ThemeController> self(this);
    co_await m_settings.writeSetting(SettingKey::ColorThemeIdx, themeIndex);
    co_await m_settings.writeSetting(SettingKey::ColorThemeMode, modeIndex);
    // Clearing the stored custom theme matters: otherwise the next load would bring it back, and a
    // custom pair takes precedence over the index.
    co_await m_settings.writeSetting(SettingKey::ColorCustomTheme, QString());
    if (!self) co_return;
    m_custom.reset();
    m_index = themeIndex;
    m_mode = kThemeModes[size_t(modeIndex)];
    m_loaded = true;
    m_appState.notifyListeners();
    runDetached(applySystemUiStyle(), QStringLiteral("system bars"));
}

// The pair is taken by value so that it lives in the coroutine's frame across the suspensions. The
// built-in index is left as it was, both stored and in memory.
QCoro::Task<void> ThemeController::applyCustomTheme(ThemePair pair, int modeIndex) {
    if (modeIndex < 0 || modeIndex >= int(kThemeModes.size()))
        throw RangeError(QStringLiteral("no theme mode %1").arg(modeIndex));
    const auto lightText = m_registry.themeMapTextOf(pair[0].scheme);
    const auto darkText = m_registry.themeMapTextOf(pair[1].scheme);
    if (!lightText || !darkText)
        throw StateError(QStringLiteral("the theme pair was not built from colour maps"));
    base::ValueMap stored;
    // Parsed back so that each map is nested as a JSON object; stored as quoted text, it would be
    // turned down by textMapOf at the next load.
    stored.insert(QStringLiteral("light"), base::parseJson(*lightText));
    stored.insert(QStringLiteral("dark"), base::parseJson(*darkText));
    QPointer<ThemeController> self(this);
    co_await m_settings.writeSetting(SettingKey::ColorThemeMode, modeIndex);
    co_await m_settings.writeSetting(SettingKey::ColorCustomTheme,
                                     base::toJsonText(base::Value(std::move(stored))));
    if (!self) co_return;
    m_mode = kThemeModes[size_t(modeIndex)];
    m_custom = std::move(pair);
    m_loaded = true;
    m_appState.notifyListeners();
    // Comes after the mode is set, because the bar style is computed from it.
    runDetached(applySystemUiStyle(), QStringLiteral("system bars"));
}

QCoro::Task<void> ThemeController::applySystemUiStyle() {
    setSystemUiMode(platform::SystemUiMode::EdgeToEdge);
    setOverlayStyleForBrightness(effectiveBrightness());
    co_return;
}

void ThemeController::setOverlayStyleForBrightness(Brightness brightness) {
    m_bars.setOverlayStyle(brightness == Brightness::Dark ? darkBarsStyle() : lightBarsStyle());
}

void ThemeController::followPlatformBrightness() {
    // The bars object outlives the controller, so the callback it keeps must not hold a plain
    // pointer.
    m_bars.setBrightnessChangedCallback([self = QPointer<ThemeController>(this)] {
        if (self) runDetached(self->applySystemUiStyle(), QStringLiteral("system bars"));
    });
}

const ThemePair& ThemeController::currentThemePair() const {
    Q_ASSERT(m_loaded);
    return builtInThemes()[size_t(m_index)];
}

// A reference to the custom pair is good only until the next load or apply call replaces or clears
// it.
const ThemePair& ThemeController::pairInEffect() const {
    return m_custom ? *m_custom : currentThemePair();
}

// Asks the platform on each call, so in system mode the answer follows a change without any stored
// state.
Brightness ThemeController::effectiveBrightness() const {
    return app::effectiveBrightness(m_mode, m_bars.platformBrightness());
}

const AppTheme& ThemeController::themeInEffect() const {
    return themeFor(pairInEffect(), effectiveBrightness());
}

}  // namespace quenlo::app
