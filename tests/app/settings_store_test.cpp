/*
 * Checks how settings travel between typed values and the text rows of the app_pref table. A write
 * turns a value into a type tag, a colon and the value's text; a read takes that apart again for
 * the type the caller asks for, and falls back to a default. The tests come at this from both
 * ends: they write through the store and look at the raw rows, or plant raw rows and read them
 * through the store. The rest holds the table of known keys to its rules and checks the setters
 * that also keep their value in memory.
 */
#include "app/settings_store.h"

#include "app/app_errors.h"
#include "app/hidden_text.h"
#include "app_test_support.h"
#include "base/app_log.h"

#include <QRegularExpression>
#include <QSet>

namespace quenlo::app::test {
namespace {

using base::Value;

class SettingsStoreTest : public DatabaseFixture {
protected:
    // Returns the text of each row stored for the key, so comparing with a one-element list checks
    // the text and also that there is no second row.
    QStringList storedRows(const QString& key) {
        QStringList out;
        for (const auto& r : db.queryTableNow("app_pref", {"v"}, {{"k", key}}))
            out << r.at("v").toText();
        return out;
    }
    // Goes past the store's encoding, so a test can plant texts that writeSetting would not
    // produce.
    void storeRaw(const QString& key, const QString& text) {
        db.insertRowNow("app_pref", {{"k", key}, {"v", text}});
    }
    // Built on the `db` of the base class, which is constructed before this member and destroyed
    // after it.
    SettingsStore store{db};
};

// What each kind of value is stored as and what it reads back as.
TEST_F(SettingsStoreTest, WritesEachKindBehindItsTagAndReadsItBack) {
    struct Case {
        Value value;
        SettingType type;
        const char* stored;
    };
    // The stored form must keep the type visible: the real 20.0 stays "20.0" and not "20", and a
    // text may itself contain colons, since just the first two characters are the tag and its
    // separator.
    const Case kCases[] = {
        {Value("plain"), SettingType::Text, "0:plain"},
        {Value(""), SettingType::Text, "0:"},
        {Value("a:b:c"), SettingType::Text, "0:a:b:c"},
        {Value(true), SettingType::Bool, "1:true"},
        {Value(false), SettingType::Bool, "1:false"},
        {Value(-42), SettingType::Int, "2:-42"},
        {Value(20.0), SettingType::Real, "3:20.0"},
        {Value(0.7), SettingType::Real, "3:0.7"},
        {Value(1e21), SettingType::Real, "3:1e+21"},
        {Value(1.5e-7), SettingType::Real, "3:1.5e-7"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.stored);
        // The same key serves each case, so from the second case on the write also has to replace
        // a row of an earlier value, often of another type.
        runTask(store.writeSetting("key", c.value));
        EXPECT_EQ(storedRows("key"), QStringList{QString::fromUtf8(c.stored)});
        // The default is returned only when nothing usable is stored: here something is.
        EXPECT_EQ(runTask(store.readSetting(c.type, "key", Value("default"))), c.value);
    }
}

// Three results are told apart. A missing row, an empty text or an unknown digit as tag gives the
// default silently; a tag that is no digit, or a number that does not parse, is a format error; a
// readable value of another type is a type error. "3:20.0" read as Int is a type error, while
// "2:twelve" read as Int is a format error.
TEST_F(SettingsStoreTest, ReadRulesForStoredTexts) {
    enum class Outcome { Value, Format, Type };
    struct Case {
        const char* stored;  // nullptr: no row
        SettingType type;
        Value expected;  // for Outcome::Value
        Outcome outcome;
    };
    // A text default, even for Int and Bool reads, shows that the default is handed back without
    // being checked against the type.
    const Value def("default");
    const Case kCases[] = {
        {nullptr, SettingType::Int, def, Outcome::Value},  // default unchecked
        {"", SettingType::Text, def, Outcome::Value},
        {"7:whatever", SettingType::Int, def, Outcome::Value},
        {"1:TRUE", SettingType::Bool, Value(false), Outcome::Value},
        {"1:true", SettingType::Bool, Value(true), Outcome::Value},
        {"0x5", SettingType::Text, Value("5"), Outcome::Value},  // second character ignored
        {"2:12", SettingType::Int, Value(12), Outcome::Value},
        {"x:12", SettingType::Int, Value(), Outcome::Format},
        {"2:twelve", SettingType::Int, Value(), Outcome::Format},
        {"3:", SettingType::Real, Value(), Outcome::Format},
        {"3:20.0", SettingType::Int, Value(), Outcome::Type},
        {"2:20", SettingType::Real, Value(), Outcome::Type},
        {"0:true", SettingType::Bool, Value(), Outcome::Type},
    };
    int n = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.stored ? c.stored : "(no row)");
        // A key of its own for each case keeps rows and warnings of one case out of the next; the
        // first case needs a key with no row.
        const QString key = QStringLiteral("k%1").arg(n++);
        if (c.stored) storeRaw(key, QString::fromUtf8(c.stored));
        const QString stored = c.stored ? QString::fromUtf8(c.stored) : QString();
        auto read = [&] { return runTask(store.readSetting(c.type, key, def)); };
        // Opened anew for each case and before its first read, so the counts below belong to this
        // case alone.
        const base::LogCapture log(base::LogLevel::Warning);
        switch (c.outcome) {
            case Outcome::Value:
                EXPECT_EQ(read(), c.expected);
                EXPECT_TRUE(log.messages(base::LogLevel::Warning).isEmpty());
                EXPECT_TRUE(log.messages(base::LogLevel::Error).isEmpty());
                // Goes on to the next case of the loop; the checks after the switch are for the
                // two error outcomes, which leave it by `break`.
                continue;
            case Outcome::Format:
                // The decoder itself throws. The same text read through the store below must not,
                // which shows that the store is what turns the error into the default.
                EXPECT_THROW(decodeSettingValue(c.type, stored, def), FormatError);
                break;
            case Outcome::Type:
                EXPECT_THROW(decodeSettingValue(c.type, stored, def), TypeError);
                break;
        }
        // The store reads a row that does not read as its type as the default, says so once
        // naming the key, and leaves the row as it is.
        EXPECT_EQ(read(), def);
        // The second read is there for the warning count: it gives the default again but must not
        // add another warning.
        EXPECT_EQ(read(), def);
        const QStringList warnings = log.messages(base::LogLevel::Warning);
        ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
        // The quotes are part of the match, so a warning about "k10" would not pass for one about
        // "k1".
        EXPECT_TRUE(warnings[0].contains(QStringLiteral("\"%1\"").arg(key)))
            << warnings[0].toStdString();
        EXPECT_EQ(storedRows(key), QStringList{stored});
    }
}

// Each key of the table with a row of another type, in the forms found in the field: every read
// gives the key's default, and a write of the key replaces the row (after which it reads back).
TEST_F(SettingsStoreTest, EveryKeyWithARowOfTheWrongTypeReadsAsItsDefault) {
    // Relies on the keys being numbered from 0 without gaps up to HotUserAgent; a key added after
    // that one is not visited until this bound is moved.
    for (int k = 0; k <= int(SettingKey::HotUserAgent); ++k) {
        const SettingSpec& spec = settingSpec(SettingKey(k));
        const Value fallback = settingDefault(spec.key);
        // A prefix entry is not a whole key, so an id is joined to it, here giving
        // "pan_last_path_d1".
        const QString key = spec.isPrefix ? panLastPathKey("d1") : settingName(spec.key);
        // For a text key, any other known tag is wrong. For the others the list has a text, a
        // number of the wrong kind (an integer for Real, a real for Int and Bool), an integer
        // beyond the 64-bit maximum of about 9.2e18, and a tag that is no digit.
        const QStringList wrong =
            spec.type == SettingType::Text
                ? QStringList{"2:5", "3:1.5", "1:true"}
                : QStringList{"0:abc", spec.type == SettingType::Real ? "2:7" : "3:1.5",
                              "2:99999999999999999999", "x:1"};
        for (const QString& text : wrong) {
            SCOPED_TRACE((key + " = " + text).toStdString());
            db.deleteAllRowsNow("app_pref");
            storeRaw(key, text);
            EXPECT_EQ(runTask(store.readSetting(spec.type, key, fallback)), fallback);
            EXPECT_EQ(storedRows(key), QStringList{text}) << "the row is left as it is";
        }
        // There is nothing to write back for such a key: writeSetting refuses an empty Value with
        // a TypeError.
        if (fallback.isNone()) continue;  // a key that is never read
        // The last wrong text of the loop is still stored here, so this write has a bad row to
        // replace.
        runTask(store.writeSetting(key, fallback));
        EXPECT_EQ(storedRows(key), QStringList{encodeSettingValue(fallback)});
    }
    // The typed reads of the start-up road.
    db.deleteAllRowsNow("app_pref");
    // The three rows fail in different ways: a text where a number is due, a real where a bool is
    // due, and an integer too large for 64 bits.
    storeRaw("orientation", "0:abc");
    storeRaw("seek_spu", "3:1.5");
    storeRaw("color_theme_idx", "2:99999999999999999999");
    EXPECT_EQ(runTask(store.readSetting(SettingKey::Orientation, std::int64_t(1))), 1);
    EXPECT_TRUE(runTask(store.readSetting(SettingKey::SeekSpu, true)));
    EXPECT_EQ(runTask(store.readSetting<qint64>(SettingKey::ColorThemeIdx, 0)), 0);
}

TEST_F(SettingsStoreTest, KeepsOneRowPerKeyAndRefusesOtherValues) {
    runTask(store.writeSetting(SettingKey::HomeSiteVod, Value("first")));
    runTask(store.writeSetting(SettingKey::HomeSiteVod, Value("second")));
    EXPECT_EQ(storedRows("home_site_vod"), QStringList{"0:second"});
    EXPECT_EQ(runTask(store.readSetting<QString>(SettingKey::HomeSiteVod, QString())), "second");

    // Lists and empty values have no tag to be stored under; the write must fail without leaving a
    // row.
    EXPECT_THROW(runTask(store.writeSetting("list", Value(base::ValueList{Value(1)}))), TypeError);
    EXPECT_THROW(runTask(store.writeSetting("none", Value())), TypeError);
    EXPECT_TRUE(storedRows("list").isEmpty());
}

// No row is written first, so each read falls back: to the table's default when only the key is
// given, otherwise to the default passed in the call.
TEST_F(SettingsStoreTest, TypedReadsUseTheTableDefaults) {
    EXPECT_EQ(runTask(store.readSetting(SettingKey::ApiUrl)), Value("assets://config/demo.json"));
    EXPECT_EQ(runTask(store.readSetting(SettingKey::Orientation)), Value(1));
    EXPECT_EQ(runTask(store.readSetting(SettingKey::ReaderFsize)), Value(20.0));
    EXPECT_EQ(runTask(store.readSetting(SettingKey::AutoCleanCache)), Value(true));
    EXPECT_EQ(runTask(store.readSetting(SettingKey::PanVpProgress)), Value("{}"));
    // This default is held in hidden form, so it is compared after decoding.
    EXPECT_EQ(decodeHiddenText(runTask(store.readSetting(SettingKey::AppRun1)).toText()), "0");
    EXPECT_EQ(runTask(store.readSetting(SettingKey::RsaDefaultKey)), Value(""));
    EXPECT_EQ(runTask(store.readSetting(SettingKey::SpeedTestUrl)), Value(""));
    EXPECT_EQ(runTask(store.readSetting<int>("color_theme_mode", 2)), 2);
    EXPECT_EQ(runTask(store.readSetting<double>("reader_fsize", 20.0)), 20.0);
    EXPECT_EQ(panLastPathKey("drive1"), "pan_last_path_drive1");
    // A full name made from a prefix must lead back to the prefix's own entry.
    EXPECT_EQ(findSettingSpec("pan_last_path_drive1")->key, SettingKey::PanLastPath);
}

TEST(SettingKeys, EveryKeyIsOneLowerCaseNameWithATypedDefault) {
    // Allows one underscore at the end, but neither two in a row nor a capital letter.
    static const QRegularExpression kName("^[a-z0-9]+(_[a-z0-9]+)*_?$");
    QSet<QString> names;
    for (int i = 0; i <= int(SettingKey::HotUserAgent); ++i) {
        const auto key = SettingKey(i);
        const QString name = settingName(key);
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(settingSpec(key).key, key);
        EXPECT_TRUE(kName.match(name).hasMatch());
        // Two keys with one name would share a row and overwrite each other's value.
        EXPECT_FALSE(names.contains(name));
        names.insert(name);
        const Value def = settingDefault(key);
        const SettingType type = settingSpec(key).type;
        if (def.isNone()) continue;
        EXPECT_EQ(int(def.type()), int(type == SettingType::Text   ? Value::Type::Text
                                       : type == SettingType::Bool ? Value::Type::Bool
                                       : type == SettingType::Int  ? Value::Type::Int
                                                                   : Value::Type::Double));
    }
}

TEST_F(SettingsStoreTest, InMemorySettersWriteBackAtOnceAndLogFailures) {
    // The setters are plain calls with no task to wait for, so the rows must already be there when
    // they return.
    store.setOrientationSetting(1);
    store.setSeekSpuSetting(false);
    store.setAutoCleanCacheSetting(true);
    EXPECT_EQ(store.orientationSetting(), 1);
    EXPECT_FALSE(store.seekSpuSetting());
    EXPECT_EQ(storedRows("orientation"), QStringList{"2:1"});
    EXPECT_EQ(storedRows("seek_spu"), QStringList{"1:false"});
    EXPECT_EQ(storedRows("auto_clean_cache"), QStringList{"1:true"});

    // This database is never opened, so the write behind the setter has to fail. The setter must
    // not throw: the new value still holds in memory, and one error is logged.
    RecordsDatabase closed;
    SettingsStore unopened(closed);
    base::LogCapture log(base::LogLevel::Error);
    unopened.setSeekSpuSetting(true);
    EXPECT_TRUE(unopened.seekSpuSetting());
    ASSERT_EQ(log.messages(base::LogLevel::Error).size(), 1);
    EXPECT_TRUE(log.messages(base::LogLevel::Error)[0].contains("not open"));
}

}  // namespace
}  // namespace quenlo::app::test
