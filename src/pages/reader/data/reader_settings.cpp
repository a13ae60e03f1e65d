/*
 * Holds the table of colour presets, the rounding to slider stops, and the coroutines that move
 * the two settings between the store and a ReaderLook. Values go into the look through its
 * setters, whose signals tell the views. Each store access catches its own errors, so a failed
 * read or write ends in the log.
 */
#include "pages/reader/data/reader_settings.h"

#include "base/app_log.h"

#include <algorithm>
#include <cmath>

namespace quenlo::pages::reader {

// The position in the table is what gets stored, so reordering entries or inserting one earlier
// changes the colours of readers who have already chosen.
const std::array<ReaderColorPreset, 10>& readerColorPresets() {
    static const std::array<ReaderColorPreset, 10> presets{{
        {0xFFD8CAAB, 0xFF06170F, "旧纸质"},
        {0xFFE6E1C3, 0xFF06170F, "桔黄色"},
        {0xFF000000, 0xFF6F6F6F, "纯黑色"},
        {0xFFCEB896, 0xFF06170F, "实木色"},
        {0xFFBCB2C2, 0xFF06170F, "淡紫色"},
        {0xFFD0D1D2, 0xFF06170F, "浅灰色"},
        {0xFFB9CAD3, 0xFF06170F, "蓝灰色"},
        {0xFF696969, 0xFFF1F2F4, "暗淡灰"},
        {0xFFDFD2CB, 0xFF06170F, "蜜色"},
        {0xFF1B8646, 0xFF06170F, "护眼绿"},
    }};
    return presets;
}

// A negative index becomes a huge std::size_t, so at() throws for it as well.
const ReaderColorPreset& readerPresetAt(std::int64_t index) {
    return readerColorPresets().at(std::size_t(index));
}

void ReaderLook::setPresetIndex(int index) {
    if (index == m_presetIndex) return;
    m_presetIndex = index;
    emit presetChanged();
}

void ReaderLook::setFontSize(double size) {
    if (size == m_fontSize) return;
    m_fontSize = size;
    emit fontSizeChanged();
}

// The step is (50 - 10) / 10 = 4. A size of 17 lies 1.75 steps up, rounds to 2 and gives 18; 63 is
// first clamped to 50.
double readerFontStop(double size) {
    const double step = (kReaderFontMax - kReaderFontMin) / kReaderFontDivisions;
    const double clamped = std::clamp(size, kReaderFontMin, kReaderFontMax);
    return kReaderFontMin + std::round((clamped - kReaderFontMin) / step) * step;
}

QCoro::Task<void> loadReaderSettings(app::SettingsStore& settings, ReaderLook& look) {
    try {
        // The range check sees all 64 bits before the narrowing: 4294967299 falls back to 0
        // instead of wrapping to 3.
        const std::int64_t index =
            co_await settings.readSetting<std::int64_t>(app::SettingKey::ReaderColor, 0);
        // A stored index outside the table (written by hand or by another version) has no
        // preset: the first one stands in rather than a read past the table.
        look.setPresetIndex(isReaderPresetIndex(index) ? int(index) : 0);
    } catch (...) {
        base::logError(QStringLiteral("reader_color: ") + base::describeCurrentException());
    }
    // A separate try, so a colour that cannot be read does not keep the font size from loading.
    try {
        look.setFontSize(co_await settings.readSetting<double>(app::SettingKey::ReaderFsize,
                                                               kReaderFontDefault));
    } catch (...) {
        base::logError(QStringLiteral("reader_fsize: ") + base::describeCurrentException());
    }
}

QCoro::Task<void> chooseReaderPreset(app::SettingsStore& settings, ReaderLook& look, int index) {
    look.setPresetIndex(index);
    try {
        co_await settings.writeSetting(app::SettingKey::ReaderColor,
                                       base::Value(static_cast<long long>(index)));
    } catch (...) {
        base::logError(QStringLiteral("reader_color: ") + base::describeCurrentException());
    }
}

QCoro::Task<void> chooseReaderFontSize(app::SettingsStore& settings, ReaderLook& look,
                                       double size) {
    look.setFontSize(size);
    try {
        co_await settings.writeSetting(app::SettingKey::ReaderFsize, base::Value(size));
    } catch (...) {
        base::logError(QStringLiteral("reader_fsize: ") + base::describeCurrentException());
    }
}

}  // namespace quenlo::pages::reader
