/*
 * Checks how the reader's colour preset and font size are chosen, stored and read back. A
 * ReaderLook holds the current choice in memory, the settings store keeps it in the temporary
 * database, and loadReaderSettings carries stored values into a look. Each load goes into a look
 * that has not seen the stored choice, so a match has to come from the database.
 */
#include "pages/reader/data/reader_settings.h"

#include "reader_data_support.h"

#include "app/settings_store.h"

namespace quenlo::pages::reader::test {
namespace {

class ReaderSettingsTest : public RecordsFixture {
protected:
    // The stored text of a key, type tag included.
    QString stored(const QString& key) {
        // Reads the row itself rather than going through the settings store, which would hide the
        // type tag. A missing row gives an empty string.
        const auto rows = database.queryTableNow(QString::fromLatin1(app::kAppPrefTable), {"v"},
                                                 ValueMap{{"k", key}});
        return rows.empty() ? QString() : rows.front().at("v").toText();
    }
    app::SettingsStore settings{database};
    ReaderLook look;
};

TEST_F(ReaderSettingsTest, TheTenPresetsInTheirOrder) {
    const auto& presets = readerColorPresets();
    ASSERT_EQ(presets.size(), 10u);
    EXPECT_EQ(QString::fromUtf8(presets[0].name), "旧纸质");
    EXPECT_EQ(presets[0].background, 0xFFD8CAABu);
    EXPECT_EQ(presets[0].text, 0xFF06170Fu);
    EXPECT_EQ(presets[2].text, 0xFF6F6F6Fu);
    EXPECT_EQ(QString::fromUtf8(presets[7].name), "暗淡灰");
    EXPECT_EQ(presets[7].text, 0xFFF1F2F4u);
    EXPECT_EQ(presets[9].background, 0xFF1B8646u);
}

TEST_F(ReaderSettingsTest, TheSliderStopsEveryFourFromTenToFifty) {
    QList<double> stops;
    // Runs past both ends, so sizes below 10 and above 50 must clamp. Stops are collected as first
    // met, so the comparison checks their order too.
    for (double size = 0; size <= 60; size += 0.5)
        if (!stops.contains(readerFontStop(size))) stops << readerFontStop(size);
    EXPECT_EQ(stops, (QList<double>{10, 14, 18, 22, 26, 30, 34, 38, 42, 46, 50}));
    EXPECT_NE(readerFontStop(kReaderFontDefault), kReaderFontDefault) << "20 is not a stop";
}

TEST_F(ReaderSettingsTest, NothingStoredGivesTheFirstPresetAndTwenty) {
    runTask(loadReaderSettings(settings, look));
    EXPECT_EQ(look.presetIndex(), 0);
    EXPECT_EQ(look.fontSize(), 20.0);
}

TEST_F(ReaderSettingsTest, ChoicesAreStoredUnderTheirKeysAndReadBack) {
    int presetChanges = 0;
    QObject::connect(&look, &ReaderLook::presetChanged, [&] { ++presetChanges; });
    runTask(chooseReaderPreset(settings, look, 7));
    runTask(chooseReaderFontSize(settings, look, 26));
    // Choosing the font size must not count as a preset change.
    EXPECT_EQ(presetChanges, 1);
    EXPECT_EQ(look.preset().text, 0xFFF1F2F4u);
    EXPECT_EQ(stored("reader_color"), "2:7");
    EXPECT_EQ(stored("reader_fsize"), "3:26.0");

    ReaderLook next;
    runTask(loadReaderSettings(settings, next));
    EXPECT_EQ(next.presetIndex(), 7);
    EXPECT_EQ(next.fontSize(), 26.0);
}

TEST_F(ReaderSettingsTest, AStoredPresetOutsideTheTableFallsBackToTheFirst) {
    // Valid indexes are 0 to 9: 10 is the first one past the table, -1 the first one below it.
    for (long long index : {10LL, 12LL, -1LL}) {
        runTask(settings.writeSetting(app::SettingKey::ReaderColor, Value(index)));
        ReaderLook fresh;
        // Starts away from 0, so the result shows that loading resets the preset rather than
        // leaving it alone.
        fresh.setPresetIndex(3);
        runTask(loadReaderSettings(settings, fresh));
        EXPECT_EQ(fresh.presetIndex(), 0) << index;
        EXPECT_EQ(fresh.preset().background, 0xFFD8CAABu);
    }
    // A value of another kind is not readable as a preset: the default stays.
    runTask(settings.writeSetting("reader_color", Value(QString("7"))));
    // The text "7" is not converted to preset 7.
    ReaderLook other;
    runTask(loadReaderSettings(settings, other));
    EXPECT_EQ(other.presetIndex(), 0);
}

}  // namespace
}  // namespace quenlo::pages::reader::test
