#pragma once

// The novel reader's colour presets and font size: the table of the ten presets, the slider's
// stops, and the two stored settings "reader_color" (integer) and "reader_fsize" (real). UI
// worker, with the settings store start-up made.

#include <QObject>
#include "app/settings_store.h"

#include <QCoro/QCoroTask>
#include <QRgb>
#include <QString>

#include <array>
#include <cstdint>

namespace quenlo::pages::reader {

struct ReaderColorPreset {
    QRgb background;
    QRgb text;
    const char* name;  // UTF-8; the presets' own names, not shown
    bool operator==(const ReaderColorPreset& other) const {
        return background == other.background && text == other.text;
    }
};

// The ten presets; the index is what "reader_color" stores.
const std::array<ReaderColorPreset, 10>& readerColorPresets();
inline bool isReaderPresetIndex(std::int64_t index) {
    return index >= 0 && index < std::int64_t(readerColorPresets().size());
}
// The preset of an index of the table (throws std::out_of_range for any other).
const ReaderColorPreset& readerPresetAt(std::int64_t index);

inline constexpr double kReaderFontMin = 10;
inline constexpr double kReaderFontMax = 50;
inline constexpr int kReaderFontDivisions = 10;  // stops every 4: 10, 14, ... 50
inline constexpr double kReaderFontDefault = 20;
// The stop of the slider nearest to `size`, within the range.
double readerFontStop(double size);

// The look of one open novel reader: the preset index and the font size, which its views follow.
class ReaderLook : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    int presetIndex() const { return m_presetIndex; }
    double fontSize() const { return m_fontSize; }
    const ReaderColorPreset& preset() const { return readerPresetAt(m_presetIndex); }
    // Each notifies only a change.
    void setPresetIndex(int index);
    void setFontSize(double size);

signals:
    void presetChanged();
    void fontSizeChanged();

private:
    int m_presetIndex = 0;
    double m_fontSize = kReaderFontDefault;
};

// Reads "reader_color" (default 0) and "reader_fsize" (default 20.0) into the look. A stored value
// that cannot be read leaves the default (logged); never fails.
QCoro::Task<void> loadReaderSettings(app::SettingsStore& settings, ReaderLook& look);
// A chip tap and a slider move: the look changes at once, then the value is written. A failed
// write is logged; the look keeps the new value.
QCoro::Task<void> chooseReaderPreset(app::SettingsStore& settings, ReaderLook& look, int index);
QCoro::Task<void> chooseReaderFontSize(app::SettingsStore& settings, ReaderLook& look, double size);

}  // namespace quenlo::pages::reader
