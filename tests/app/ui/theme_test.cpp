/*
 * Follows a theme from colour values to what the application shows: the built-in pairs, themes
 * built from maps by ThemeRegistry, and ThemeController, which stores a choice and applies it. In
 * each pair, entry 0 is light and entry 1 is dark. The registry remembers the map text and
 * background of each scheme it builds, and looks them up by the scheme itself. The controller
 * depends on that record, as it saves a custom theme as map text and reads it back on load.
 */
#include "app/ui/theme.h"
#include "app/app_test_support.h"
#include "app/settings_store.h"
#include "app/ui/app_state_notifier.h"
#include "app/ui/theme_background.h"
#include "app/ui/theme_controller.h"
#include "app/ui/theme_style.h"
#include "base/app_log.h"
#include "base/errors.h"
#include "base/json.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quenlo::app {
namespace {

using test::runTask;

// Makes text entries only; a test that needs another kind of value inserts it afterwards, as the
// numeric "surface" below does.
base::ValueMap mapOf(std::initializer_list<std::pair<QString, QString>> entries) {
    base::ValueMap m;
    for (const auto& [k, v] : entries) m.insert(k, v);
    return m;
}

TEST(BuiltInThemes, TellingColoursAndSharedRules) {
    const auto& pairs = builtInThemes();
    struct Telling {
        QRgb lightPrimary, darkPrimary, lightSurface, darkSurface;
    } telling[] = {{0xFF6750A4, 0xFFD0BCFF, 0xFFFFFBFE, 0xFF1C1B1F},
                   {0xFF3C691B, 0xFFA1D57A, 0xFFFDFDF5, 0xFF1A1C18},
                   {0xFF326B24, 0xFF97D782, 0xFFFAFAF3, 0xFF121410}};
    // Row n of the table above belongs to pair indices[n], so its third row describes pair 6 and
    // not pair 2.
    const int indices[] = {0, 1, 6};
    for (int n = 0; n < 3; ++n) {
        const ThemePair& p = pairs[size_t(indices[n])];
        EXPECT_EQ(p[0].scheme.colors[size_t(ColorRole::Primary)], telling[n].lightPrimary);
        EXPECT_EQ(p[1].scheme.colors[size_t(ColorRole::Primary)], telling[n].darkPrimary);
        EXPECT_EQ(p[0].scheme.colors[size_t(ColorRole::Surface)], telling[n].lightSurface);
        EXPECT_EQ(p[1].scheme.colors[size_t(ColorRole::Surface)], telling[n].darkSurface);
    }
    for (size_t i = 0; i < pairs.size(); ++i) {
        const ColorScheme& light = pairs[i][0].scheme;
        const ColorScheme& dark = pairs[i][1].scheme;
        EXPECT_EQ(light.brightness, Brightness::Light);
        EXPECT_EQ(dark.brightness, Brightness::Dark);
        for (const ColorScheme* s : {&light, &dark}) {
            EXPECT_EQ(s->color(ColorRole::Shadow), QColor(Qt::black));
            EXPECT_EQ(s->color(ColorRole::Scrim), QColor(Qt::black));
            EXPECT_EQ(s->color(ColorRole::Background), s->color(ColorRole::Surface));
            EXPECT_EQ(s->color(ColorRole::SurfaceTint), s->color(ColorRole::Primary));
        }
        // The inverse colour crosses over within a pair: in pair 0 the light scheme's inverse
        // primary has to be 0xFFD0BCFF, the dark scheme's primary.
        EXPECT_EQ(light.color(ColorRole::InversePrimary), dark.color(ColorRole::Primary));
        EXPECT_EQ(dark.color(ColorRole::InversePrimary), light.color(ColorRole::Primary));
        // Pair 0 has an error colour of its own, checked after the loop; the other pairs share
        // this one.
        if (i > 0) {
            EXPECT_EQ(light.colors[size_t(ColorRole::Error)], 0xFFBA1A1A);
        }
        // Entry 6 leaves the top bar and icons to the defaults.
        EXPECT_EQ(pairs[i][0].iconColor.has_value(), i != 6);
    }
    EXPECT_EQ(pairs[0][0].scheme.colors[size_t(ColorRole::Error)], 0xFFB3261E);
}

TEST(ThemeRegistry, BuildsEveryRoleFromItsKeyAndRecordsTheMap) {
    // The argument is the number given to the first build, and the loop below finds it again in
    // the Scrim colour.
    ThemeRegistry registry(100);
    base::ValueMap map;
    // Every role gets its own index as the blue value, so two swapped keys would show. Role 10 is
    // given "0xFF00000a" and must come back as 0xFF000000 + 10. Roles with an empty key get no
    // entry.
    for (int i = 0; i < kColorRoleCount; ++i) {
        const auto key = kColorRoleKeys[size_t(i)];
        if (!key.empty())
            map.insert(QString::fromUtf8(key.data(), qsizetype(key.size())),
                       QStringLiteral("0xFF0000%1").arg(i, 2, 16, QLatin1Char('0')));
    }
    const AppTheme theme = registry.buildAppTheme(Brightness::Dark, map);
    for (int i = 0; i < kColorRoleCount; ++i) {
        // Scrim does not come from the map: it holds the plain build number, here 100.
        const QRgb expected = i == int(ColorRole::Scrim) ? 100u : 0xFF000000u + quint32(i);
        EXPECT_EQ(theme.scheme.colors[size_t(i)], expected) << i;
    }
    EXPECT_EQ(theme.topBarForeground, theme.scheme.color(ColorRole::OnSurfaceVariant));
    EXPECT_EQ(theme.topBarOverlayStyle, darkBarsStyle());
    EXPECT_EQ(theme.iconColor, theme.scheme.color(ColorRole::OnSurface));
    EXPECT_FALSE(theme.transparentBackground);
    // The texts are compared after parsing, so key order and spacing do not matter.
    EXPECT_EQ(base::parseJson(*registry.themeMapTextOf(theme.scheme)), base::Value(map));
    EXPECT_FALSE(registry.backgroundOf(theme.scheme));
    // Built-in schemes never went through this registry, so it has no text for them. The
    // controller tests show applyCustomTheme refusing such a pair.
    EXPECT_FALSE(registry.themeMapTextOf(builtInThemes()[0][0].scheme));
}

TEST(ThemeRegistry, InvalidEntriesGiveBlackAndEachBuildIsItsOwnScheme) {
    ThemeRegistry registry;
    // A colour without the "0x" prefix is still read as hex, but one with "#" is not and turns
    // black, as plain nonsense does.
    base::ValueMap map =
        mapOf({{"primary", "FF112233"}, {"secondary", "#FF112233"}, {"tertiary", "nonsense"}});
    map.insert("surface", 42);  // not a text
    const AppTheme a = registry.buildAppTheme(Brightness::Light, map);
    const AppTheme b = registry.buildAppTheme(Brightness::Light, map);
    EXPECT_EQ(a.scheme.colors[size_t(ColorRole::Primary)], 0xFF112233u);
    // The last two roles are missing from the map altogether; a missing key gives black just as an
    // unreadable one does.
    for (ColorRole r : {ColorRole::Secondary, ColorRole::Tertiary, ColorRole::Surface,
                        ColorRole::OnPrimary, ColorRole::Outline})
        EXPECT_EQ(a.scheme.color(r), QColor(Qt::black));
    // The two schemes come from the same map and still differ through their build numbers. Since
    // the registry looks records up by scheme, equal schemes would share one record.
    EXPECT_NE(a.scheme, b.scheme);
    EXPECT_TRUE(registry.themeMapTextOf(a.scheme));
    EXPECT_TRUE(registry.themeMapTextOf(b.scheme));
    EXPECT_EQ(registry.buildCounter(), 2u);
}

TEST(ThemeRegistry, BackgroundPictureAndItsMask) {
    ThemeRegistry registry;
    QImage red(4, 2, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    // The picture is encoded here as a data URI, so the test needs no file on disk.
    const QString uri = "data:image/png;base64," + QString::fromLatin1(png.toBase64());
    const AppTheme withMask =
        registry.buildAppTheme(Brightness::Light, mapOf({{"bg", uri}, {"bgMask", "0x80000000"}}));
    // Same colours as the theme above, which also names none, and only the mask differs. The build
    // number in the scheme is what keeps the two background records apart.
    const AppTheme noMask = registry.buildAppTheme(Brightness::Light, mapOf({{"bg", uri}}));
    EXPECT_TRUE(withMask.transparentBackground);
    EXPECT_EQ(paletteOf(withMask).color(QPalette::Window).alpha(), 0);
    const auto bg = registry.backgroundOf(withMask.scheme);
    ASSERT_TRUE(bg);
    EXPECT_EQ(bg->mask, QColor(0, 0, 0, 0x80));
    // Without a "bgMask" entry the mask is opaque black, which hides the picture completely, as
    // the second view below confirms.
    EXPECT_EQ(registry.backgroundOf(noMask.scheme)->mask, QColor(Qt::black));

    ThemeBackgroundView view(*bg, {40, 20}, {});
    EXPECT_EQ(view.picture().size(), QSize(4, 2));
    // grab() renders the widget at its current size, so it is resized first; otherwise the sampled
    // centre point might lie outside the image.
    view.resize(40, 20);
    const QImage shot = view.grab().toImage();
    // Black at alpha 0x80 lets about half of the red through: 255 * (1 - 128/255) = 127, well
    // inside the bounds of 100 and 160.
    const QColor centre = shot.pixelColor(20, 10);
    EXPECT_GT(centre.red(), 100);  // the picture shows through the half mask
    EXPECT_LT(centre.red(), 160);
    ThemeBackgroundView hidden(*registry.backgroundOf(noMask.scheme), {40, 20}, {});
    hidden.resize(40, 20);
    EXPECT_EQ(hidden.grab().toImage().pixelColor(20, 10), QColor(Qt::black));

    // The part after the comma is percent-decoded when the URI is not base64. Without a comma
    // there is no data part, and the result is empty.
    EXPECT_EQ(dataUriBytes("data:,a%20b"), QByteArray("a b"));
    EXPECT_EQ(dataUriBytes("data:text/plain"), QByteArray());
}

TEST(ThemeRegistry, ColorPairEntriesAndFailures) {
    // parseThemeColorPair turns a number into text before it builds the theme. buildAppTheme does
    // not, which is why the raw 42 in the earlier test came out black.
    ThemeRegistry registry;
    base::ValueMap light;
    light.insert("primary", 0xFF);  // a number becomes its text form "255"
    const base::Value good(
        base::ValueMap{{"light", light}, {"dark", mapOf({{"primary", "0xFF00FF00"}})}});
    const auto pair = registry.parseThemeColorPair(good);
    ASSERT_TRUE(pair);
    EXPECT_EQ((*pair)[0].scheme.colors[size_t(ColorRole::Primary)], 0x255u);  // "255" read as hex
    EXPECT_EQ((*pair)[1].scheme.brightness, Brightness::Dark);
    EXPECT_EQ(base::parseJson(*registry.themeMapTextOf((*pair)[0].scheme))["primary"],
              base::Value("255"));

    // Capture starts after the successful parse, so the three errors counted below belong to the
    // three bad entries, one each.
    base::LogCapture log;
    const base::Value entries[] = {
        base::Value(base::ValueMap{{"light", light}}),                 // no dark member
        base::Value(base::ValueMap{{"light", "x"}, {"dark", light}}),  // light not a map
        base::Value("not a map"),
    };
    for (const base::Value& e : entries) EXPECT_FALSE(registry.parseThemeColorPair(e));
    EXPECT_EQ(log.messages(base::LogLevel::Error).size(), 3);
}

// The controller is built here but loads nothing, so each test decides when the settings are read
// and can write to the store first.
class ThemeControllerTest : public test::DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        settings.emplace(db);
        controller.emplace(*settings, registry, bars, appState);
        // Counts the change signals of the app state, which lets a test check that a refused theme
        // choice announces nothing.
        QObject::connect(&appState, &toolkit::ChangeNotifier::changed, [this] { ++notified; });
    }
    // The default text tells a setting that was never written from one stored as an empty string;
    // the custom theme test meets both.
    QString stored(SettingKey key) {
        return runTask(settings->readSetting<QString>(settingName(key), QString("<none>")));
    }
    ThemeRegistry registry;
    platform::SystemBars bars;
    AppStateNotifier appState;
    std::optional<SettingsStore> settings;
    std::optional<ThemeController> controller;
    int notified = 0;
};

TEST_F(ThemeControllerTest, StartsWithEntryZeroInSystemModeAndClampsBadStoredValues) {
    runTask(controller->loadThemeSettings());
    EXPECT_EQ(controller->currentThemeIndex(), 0);
    EXPECT_EQ(controller->currentThemeMode(), ThemeMode::System);
    EXPECT_FALSE(controller->customThemePair());

    // Indices 0 to 9 are valid and others fall back to 0. Modes 0 and 1 are light and dark, and
    // the unknown values 7 and -1 fall back to System.
    struct Case {
        qint64 index, mode;
        QString custom;
        int expectedIndex;
        ThemeMode expectedMode;
        bool custom_;
    } cases[] = {
        {-3, 0, "", 0, ThemeMode::Light, false},
        {12, 7, "", 0, ThemeMode::System, false},
        {4, -1, "not json", 4, ThemeMode::System, false},
        {9, 1, "[1,2]", 9, ThemeMode::Dark, false},
        {2, 1, R"({"light":{"primary":"0xFF010203"},"dark":{}})", 2, ThemeMode::Dark, true},
    };
    // The first four rows each hold at least one bad value, so at least four errors are expected
    // once the loop is done. Bad values are logged and replaced, and loading never throws.
    base::LogCapture log;
    for (const Case& c : cases) {
        runTask(settings->writeSetting(SettingKey::ColorThemeIdx, c.index));
        runTask(settings->writeSetting(SettingKey::ColorThemeMode, c.mode));
        runTask(settings->writeSetting(SettingKey::ColorCustomTheme, c.custom));
        // The same controller is reloaded for every row, so a fallback must not simply keep the
        // last state: mode 7 has to give System although the row before it left Light.
        runTask(controller->loadThemeSettings());
        EXPECT_EQ(controller->currentThemeIndex(), c.expectedIndex) << c.index;
        EXPECT_EQ(controller->currentThemeMode(), c.expectedMode) << c.mode;
        EXPECT_EQ(controller->customThemePair().has_value(), c.custom_) << c.custom.toStdString();
    }
    // The last row stored index 2 along with a custom pair, and the custom pair is the one in
    // effect. Its empty dark map is accepted.
    EXPECT_EQ(controller->pairInEffect()[0].scheme.colors[size_t(ColorRole::Primary)], 0xFF010203u);
    EXPECT_GE(log.messages(base::LogLevel::Error).size(), 4);
}

TEST_F(ThemeControllerTest, ChoosingBuiltInAndCustomThemesStoresAndNotifies) {
    runTask(controller->loadThemeSettings());
    const auto pair = registry.parseThemeColorPair(base::parseJson(QStringLiteral(
        R"({"light":{"primary":"0xFF111111","bg":"x"},"dark":{"primary":"0xFF222222"}})")));
    ASSERT_TRUE(pair);
    // The second argument is the mode: 1 selects dark, which is why the dark bar style is expected
    // further down.
    runTask(controller->applyCustomTheme(*pair, 1));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(controller->currentThemeMode(), ThemeMode::Dark);
    EXPECT_EQ(controller->pairInEffect(), *pair);
    EXPECT_EQ(stored(SettingKey::ColorThemeIdx), "<none>");  // not written by a custom choice
    EXPECT_EQ(
        base::parseJson(stored(SettingKey::ColorCustomTheme)),
        base::parseJson(QStringLiteral(
            R"({"light":{"primary":"0xFF111111","bg":"x"},"dark":{"primary":"0xFF222222"}})")));
    EXPECT_EQ(bars.requestedStyle(), darkBarsStyle());

    // Choosing a built-in theme also drops the custom pair and stores an empty text over it.
    // Otherwise the next load would bring the custom theme back, since it wins over the index.
    runTask(controller->applyBuiltInTheme(3, 0));
    EXPECT_EQ(notified, 2);
    EXPECT_FALSE(controller->customThemePair());
    EXPECT_EQ(controller->pairInEffect(), builtInThemes()[3]);
    EXPECT_EQ(stored(SettingKey::ColorCustomTheme), "");
    EXPECT_EQ(bars.requestedStyle(), lightBarsStyle());
    EXPECT_EQ(bars.requestedMode(), platform::SystemUiMode::EdgeToEdge);

    // A custom theme is saved as the map text it was built from. A built-in pair has none, so it
    // is refused.
    EXPECT_THAT([&] { runTask(controller->applyCustomTheme(builtInThemes()[0], 0)); },
                testing::ThrowsMessage<base::StateError>(
                    testing::StrEq("the theme pair was not built from colour maps")));
    EXPECT_THAT(
        [&] { runTask(controller->applyBuiltInTheme(10, 0)); },
        testing::ThrowsMessage<base::RangeError>(testing::StrEq("no built-in theme 10 in mode 0")));
    // Both arguments are wrong here, the pair as well as the mode. The range error shows that the
    // mode is checked first.
    EXPECT_THAT([&] { runTask(controller->applyCustomTheme(builtInThemes()[0], 9)); },
                testing::ThrowsMessage<base::RangeError>(testing::StrEq("no theme mode 9")));
    // The three refused calls left the count where it was, so the checks run before any listener
    // is told.
    EXPECT_EQ(notified, 2);
}

TEST_F(ThemeControllerTest, SystemModeFollowsThePlatformNotThePaletteTheAppSets) {
    // The platform's own palette (none set by the app) is light on this platform.
    const QPalette original = QApplication::palette();
    // A default-constructed palette removes what the application has set, so the platform's own
    // colours apply again.
    QApplication::setPalette(QPalette());
    // Separate bars and a separate controller keep these requests apart from the fixture's own
    // controller.
    platform::SystemBars platformBars;
    ThemeController theme(*settings, registry, platformBars, appState);
    runTask(theme.loadThemeSettings());
    // Called while the platform palette is still in force, before the application sets its dark
    // one.
    theme.followPlatformBrightness();
    runTask(theme.applySystemUiStyle());
    EXPECT_EQ(platformBars.requestedStyle(), lightBarsStyle());
    // A dark palette the app sets (its own dark theme) is not the platform's: following the
    // system still means light.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x10, 0x10, 0x10));
    QApplication::setPalette(dark);
    // Delivers the palette change events, so a controller that wrongly followed the application
    // palette would have switched to dark by now.
    QCoreApplication::processEvents();
    runTask(theme.applySystemUiStyle());
    EXPECT_EQ(theme.effectiveBrightness(), Brightness::Light);
    EXPECT_EQ(platformBars.requestedStyle(), lightBarsStyle());
    // The field describes the icons and not the bar behind them: a dark bar carries light icons.
    EXPECT_EQ(darkBarsStyle().statusBarIconBrightness, Brightness::Light);
    QApplication::setPalette(original);
}

}  // namespace
}  // namespace quenlo::app
