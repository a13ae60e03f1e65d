#include "app/shell/settings_page.h"

#include "app/addresses.h"
#include "app/shell/config_address_field.h"
#include "app/ui/settings_row.h"
#include "base/json.h"
#include "shell_fixture.h"

#include <QAbstractButton>
#include <QCoro/QCoroTimer>
#include <QFocusEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace quenlo::app {
namespace {

using test::runTask;
using test::settle;

class SettingsPageTest : public test::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        startRootUnderSplash();
        settle();
    }
    // The page on the route below the dialogs, as the main page holds it.
    SettingsPage& page() {
        if (!m_page) {
            m_page = new SettingsPage({settings,
                                       access,
                                       theme,
                                       providers,
                                       services->builtInAddress,
                                       [this] { return colourSets; },
                                       {}},
                                      navigator().currentRoute()->content());
            m_page->resize(navigator().size());
            m_page->show();
            settle();
        }
        return *m_page;
    }
    std::int64_t storedInt(const char* key) {
        return runTask(settings.readSetting<std::int64_t>(QString::fromLatin1(key), -7));
    }

    runtime::ThemeColorSets colourSets;
    QPointer<SettingsPage> m_page;
};

TEST_F(SettingsPageTest, TheModeRowCyclesLightDarkSystem) {
    page();
    EXPECT_EQ(page().modeLabel()->text(), "跟随系统");
    QStringList shown;
    std::vector<std::int64_t> storedModes;
    for (int i = 0; i < 3; ++i) {
        page().row(1)->tap();
        settle();
        shown << page().modeLabel()->text();
        storedModes.push_back(storedInt("color_theme_mode"));
    }
    EXPECT_EQ(shown, QStringList({"关闭", "开启", "跟随系统"}));
    EXPECT_EQ(storedModes, (std::vector<std::int64_t>{0, 1, 2}));
}

TEST_F(SettingsPageTest, WithACustomSetTheModeIsStoredThroughTheCustomTheme) {
    const base::Value set = base::parseJson(
        QStringLiteral(R"({"light":{"primary":"#ff0000"},"dark":{"primary":"#00ff00"}})"));
    const auto pair = registry.parseThemeColorPair(set);
    ASSERT_TRUE(pair);
    runTask(theme.applyCustomTheme(*pair, 2));
    runTask(settings.writeSetting(SettingKey::ColorThemeIdx, base::Value(std::int64_t(3))));
    page().row(1)->tap();
    settle();
    EXPECT_EQ(storedInt("color_theme_idx"), 3) << "the built-in index stays";
    EXPECT_EQ(storedInt("color_theme_mode"), 0);
    EXPECT_TRUE(theme.customThemePair().has_value());
}

TEST_F(SettingsPageTest, TheChooserShowsTheBuiltInCirclesAndChecksTheOneInEffect) {
    runTask(theme.applyBuiltInTheme(4, 0));
    QWidget* chooser = page().openColourChooser();
    ASSERT_NE(chooser, nullptr);
    auto swatches = chooser->findChildren<QToolButton*>("swatch");
    ASSERT_EQ(swatches.size(), 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(swatches[i]->property("chosen").toBool(), i == 4) << i;
    EXPECT_EQ(chooser->findChild<QFrame*>("chooserDivider"), nullptr);
    swatches[7]->click();
    settle();
    EXPECT_EQ(storedInt("color_theme_idx"), 7);
    chooser = navigator().currentRoute()->content();
    ASSERT_EQ(chooser->objectName(), "colourChooser") << "the chooser stays open after a choice";
    EXPECT_TRUE(chooser->findChildren<QToolButton*>("swatch")[7]->property("chosen").toBool());
}

TEST_F(SettingsPageTest, ConfigurationColourSetsFollowADivider) {
    colourSets.push_back({base::parseJson(QStringLiteral(R"({"primary":"#123456"})")).toMap(),
                          base::parseJson(QStringLiteral(R"({"primary":"#654321"})")).toMap()});
    QWidget* chooser = page().openColourChooser();
    EXPECT_NE(chooser->findChild<QFrame*>("chooserDivider"), nullptr);
    auto swatches = chooser->findChildren<QToolButton*>("swatch");
    ASSERT_EQ(swatches.size(), 11);
    swatches[10]->click();
    settle();
    EXPECT_TRUE(theme.customThemePair().has_value());
    EXPECT_TRUE(navigator()
                    .currentRoute()
                    ->content()
                    ->findChildren<QToolButton*>("swatch")[10]
                    ->property("chosen")
                    .toBool());
}

// Three colour sets of the configuration, told apart by their primary colours.
runtime::ThemeColorSets threeColourSets() {
    runtime::ThemeColorSets sets;
    for (const char* primary : {"#123456", "#345612", "#561234"}) {
        const QString map = QStringLiteral(R"({"primary":"%1"})").arg(primary);
        sets.push_back({base::parseJson(map).toMap(), base::parseJson(map).toMap()});
    }
    return sets;
}

// The chooser stays whole after a choice, of a built-in scheme or of a configuration's set: its
// size as before, every circle shown inside it, the check on the tapped one.
class ColourChoiceTest : public SettingsPageTest, public testing::WithParamInterface<int> {};

TEST_P(ColourChoiceTest, TheChooserKeepsItsCircles) {
    colourSets = threeColourSets();
    QWidget* chooser = page().openColourChooser();
    settle();
    const QRect before = chooser->geometry();
    ASSERT_GT(before.height(), 2 * 56);
    ASSERT_EQ(chooser->findChildren<QToolButton*>("swatch").size(), 13);
    chooser->findChildren<QToolButton*>("swatch")[GetParam()]->click();
    settle();
    chooser = navigator().currentRoute()->content();
    ASSERT_EQ(chooser->objectName(), "colourChooser");
    EXPECT_EQ(chooser->geometry(), before);
    const auto swatches = chooser->findChildren<QToolButton*>("swatch");
    ASSERT_EQ(swatches.size(), 13);
    for (int i = 0; i < 13; ++i) {
        EXPECT_TRUE(swatches[i]->isVisible()) << i;
        EXPECT_TRUE(chooser->rect().contains(
            QRect(swatches[i]->mapTo(chooser, QPoint(0, 0)), swatches[i]->size())))
            << i;
        EXPECT_EQ(swatches[i]->property("chosen").toBool(), i == GetParam()) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(SettingsPage, ColourChoiceTest, testing::Values(7, 11),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param < 10 ? "BuiltIn" : "ConfigurationSet";
                         });

// The sets' flow is laid out as the built-in one: from the start of the line, one circle after
// the other.
TEST_F(SettingsPageTest, TheSetsFlowFromTheStartAsTheBuiltInCirclesDo) {
    colourSets = threeColourSets();
    QWidget* chooser = page().openColourChooser();
    settle();
    const auto swatches = chooser->findChildren<QToolButton*>("swatch");
    ASSERT_EQ(swatches.size(), 13);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(swatches[10 + i]->mapTo(chooser, QPoint(0, 0)).x(),
                  swatches[i]->mapTo(chooser, QPoint(0, 0)).x())
            << i;
}

TEST(DialogWidth, FollowsTheScreenAndItsCap) {
    EXPECT_EQ(dialogContentWidth({1000, 600}, 350), 350);
    EXPECT_EQ(dialogContentWidth({1000, 600}, 600), 600);
    EXPECT_EQ(dialogContentWidth({360, 800}, 350), 350);
    EXPECT_EQ(dialogContentWidth({360, 800}, 600), 360);
    EXPECT_EQ(dialogContentWidth({700, 600}, 600), 560);
}

TEST_F(SettingsPageTest, TheSwitchStoresAutomaticCleaningAtOnce) {
    page().autoCleanSwitch()->setChecked(false);
    settle();
    EXPECT_FALSE(settings.autoCleanCacheSetting());
    EXPECT_FALSE(runTask(settings.readSetting(SettingKey::AutoCleanCache, true)));
}

// Pixels of `image` within a small distance of `colour`.
int pixelsNear(const QImage& image, const QColor& colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <=
                30)
                ++count;
        }
    return count;
}

TEST_F(SettingsPageTest, TheAutoCleanSwitchKeepsItsOutlineAndFillInBothModes) {
    for (const int mode : {0, 1}) {
        runTask(theme.applyBuiltInTheme(0, mode));
        settle();
        const AppTheme& shown = theme.themeInEffect();
        auto* toggle = page().findChild<QAbstractButton*>("autoCleanSwitch");
        ASSERT_NE(toggle, nullptr);
        ASSERT_GE(toggle->width(), 40) << "a switch's track, not a check box's square";
        // Off: the track's ring in the scheme's outline colour stands out from the row.
        toggle->setChecked(false);
        settle();
        const QImage off = toggle->grab().toImage();
        EXPECT_GE(pixelsNear(off, shown.scheme.color(ColorRole::Outline)), 150)
            << "the outline, mode " << mode;
        // On: the track is filled with the primary colour.
        toggle->setChecked(true);
        settle();
        const QImage on = toggle->grab().toImage();
        EXPECT_GE(pixelsNear(on, shown.scheme.color(ColorRole::Primary)),
                  on.width() * on.height() / 3)
            << "the filled track, mode " << mode;
    }
}

TEST_F(SettingsPageTest, TheAddressRowShowsTheAddressWithItsPasswordMasked) {
    page();
    EXPECT_EQ(page().address(), "assets://config/demo.json") << "the built-in address";
    runTask(settings.writeSetting(SettingKey::ApiUrl,
                                  base::Value(QStringLiteral("https://me:secret@host/c.json"))));
    delete m_page.data();
    page();
    EXPECT_EQ(page().addressLabel()->toolTip(), "https://me:***@host/c.json");
    EXPECT_FALSE(page().addressLabel()->text().contains("secret"));
}

// Counts the layout requests the application handles, and the text its labels hold.
class LayoutCount : public QObject {
public:
    LayoutCount() { qApp->installEventFilter(this); }
    ~LayoutCount() override { qApp->removeEventFilter(this); }
    int passes = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        passes += event->type() == QEvent::LayoutRequest;
        return false;
    }
};

// A stored address of any length (one from before the entry bound, or written behind the app's
// back) is shown as a bounded prefix: the page builds in a bounded number of layout passes over a
// bounded text.
TEST_F(SettingsPageTest, AHugeAddressIsShownAsABoundedPrefix) {
    const QString huge = "https://me:secret@host/" + QString(256 * 1024, QChar('a'));
    runTask(settings.writeSetting(SettingKey::ApiUrl, base::Value(huge)));
    LayoutCount count;
    page();
    ASSERT_TRUE(quenlo::test::spinUntil([&] { return page().address() == huge; }));
    settle();
    EXPECT_LE(count.passes, 200);
    const QString shown = page().addressLabel()->toolTip();
    EXPECT_EQ(shown.size(), kShownAddressLength + 1);
    EXPECT_TRUE(shown.startsWith("https://me:***@host/aaa")) << shown.left(40).toStdString();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    qsizetype laidOut = 0;
    for (QLabel* label : page().findChildren<QLabel*>()) laidOut += label->text().size();
    EXPECT_LE(laidOut, 8 * kShownAddressLength);
}

TEST_F(SettingsPageTest, CleaningTheCachesResetsStorageAndStartsOver) {
    runTask(db.insertRow(QStringLiteral("js_storage"),
                         {{"k", base::Value("k")}, {"v", base::Value("v")}}));
    bool cleared = false;
    runtime::ScriptStorageReset steps{
        [&] { cleared = true; },
        [this]() -> QCoro::Task<void> { co_await db.deleteAllRows(QStringLiteral("js_storage")); },
        QString(m_dir.filePath("documents"))};
    m_page = new SettingsPage({settings,
                               access,
                               theme,
                               providers,
                               services->builtInAddress,
                               {},
                               [steps] { return steps; }},
                              navigator().currentRoute()->content());
    QWidget* confirm = m_page->openCleanCacheConfirm();
    ASSERT_NE(confirm, nullptr);
    confirm->findChild<QPushButton*>("confirm")->click();
    ASSERT_TRUE(quenlo::test::spinUntil([&] { return cleared && routeNames().size() == 1; }))
        << "the reset did not start over";
    EXPECT_EQ(routeNames(), std::vector<QString>{"/splashPage"});
    EXPECT_TRUE(runTask(db.queryTable(QStringLiteral("js_storage"))).empty());
}

// The configuration address field inside the configuration dialog.
class AddressFieldTest : public SettingsPageTest {
protected:
    ConfigAddressField* openField() {
        QWidget* dialog = page().openConfigDialog();
        auto* field = dialog ? dialog->findChild<ConfigAddressField*>() : nullptr;
        EXPECT_NE(field, nullptr);
        EXPECT_TRUE(quenlo::test::spinUntil([&] { return field->historyLoaded(); }));
        return field;
    }
    void focus(ConfigAddressField* field, bool in) {
        QFocusEvent event(in ? QEvent::FocusIn : QEvent::FocusOut);
        QCoreApplication::sendEvent(field->lineEdit(), &event);
    }
    int dropdowns() {
        int n = 0;
        for (QWidget* entry : root->overlay().entries())
            n += entry->objectName() == QLatin1String("addressDropdown");
        return n;
    }
};

TEST_F(AddressFieldTest, ASubmittedAddressIsTrimmedRememberedAndStartsOver) {
    ConfigAddressField* field = openField();
    EXPECT_EQ(field->lineEdit()->text(), "assets://config/demo.json");
    field->lineEdit()->setText("  https://a.example/c.json  ");
    emit field->lineEdit()->returnPressed();
    ASSERT_TRUE(quenlo::test::spinUntil([&] { return routeNames().size() == 1; }));
    settle();
    EXPECT_EQ(stored("api_url"), "https://a.example/c.json");
    EXPECT_EQ(stored("api_records"), R"(["https://a.example/c.json"])");
    EXPECT_EQ(routeNames(), std::vector<QString>{"/splashPage"});
}

TEST_F(AddressFieldTest, AnEmptyAddressStoresNothingAndStays) {
    ConfigAddressField* field = openField();
    field->lineEdit()->setText("   ");
    emit field->lineEdit()->returnPressed();
    settle();
    EXPECT_EQ(stored("api_url"), "<none>");
    EXPECT_EQ(routeNames().size(), 2u);
}

// An address past the bound is refused when entered: nothing stored, the dialog stays. One of
// exactly the bound is taken.
TEST_F(AddressFieldTest, AnAddressPastTheBoundIsRefused) {
    const QString prefix = "https://a.example/";
    const QString longest =
        prefix + QString(runtime::kMaxConfigAddressLength - prefix.size(), QChar('x'));
    ConfigAddressField* field = openField();
    field->lineEdit()->setText(longest + "x");
    emit field->lineEdit()->returnPressed();
    settle();
    EXPECT_EQ(stored("api_url"), "<none>");
    EXPECT_EQ(stored("api_records"), "<none>");
    EXPECT_EQ(routeNames().size(), 2u);

    field->lineEdit()->setText(longest);
    emit field->lineEdit()->returnPressed();
    ASSERT_TRUE(quenlo::test::spinUntil([&] { return routeNames().size() == 1; }));
    EXPECT_EQ(stored("api_url"), longest);
}

TEST_F(AddressFieldTest, AMaskedAddressLeftAsShownAppliesTheStoredOne) {
    runTask(settings.writeSetting(SettingKey::ApiUrl,
                                  base::Value(QStringLiteral("https://me:secret@host/c.json"))));
    ConfigAddressField* field = openField();
    EXPECT_EQ(field->lineEdit()->text(), "https://me:***@host/c.json");
    emit field->lineEdit()->returnPressed();
    ASSERT_TRUE(quenlo::test::spinUntil([&] { return routeNames().size() == 1; }));
    EXPECT_EQ(stored("api_url"), "https://me:secret@host/c.json");
}

// The line shows the stored password masked; an edit of the rest of the address keeps the
// stored password where the mask stays for the same user, in "api_url" and in the history alike.
struct MaskedEdit {
    const char* name;
    const char* entered;
    const char* applied;
};

class MaskedAddressEditTest : public AddressFieldTest,
                              public testing::WithParamInterface<MaskedEdit> {};

TEST_P(MaskedAddressEditTest, StoresTheAddressMeant) {
    runTask(settings.writeSetting(
        SettingKey::ApiUrl, base::Value(QStringLiteral("http://bob:secret99@host:8765/a.json"))));
    ConfigAddressField* field = openField();
    ASSERT_EQ(field->lineEdit()->text(), "http://bob:***@host:8765/a.json");
    field->lineEdit()->setText(QString::fromUtf8(GetParam().entered));
    emit field->lineEdit()->returnPressed();
    ASSERT_TRUE(quenlo::test::spinUntil([&] { return routeNames().size() == 1; }));
    const QString applied = QString::fromUtf8(GetParam().applied);
    EXPECT_EQ(stored("api_url"), applied);
    EXPECT_EQ(stored("api_records"),
              base::toJsonText(base::Value(base::ValueList{base::Value(applied)})));
}

const MaskedEdit kMaskedEdits[] = {
    {"Unedited", "http://bob:***@host:8765/a.json", "http://bob:secret99@host:8765/a.json"},
    {"FileNameEdited", "http://bob:***@host:8765/b.json", "http://bob:secret99@host:8765/b.json"},
    {"HostEditedWithSpaces", "  https://bob:***@other/dir/a.json ",
     "https://bob:secret99@other/dir/a.json"},
    {"PasswordTyped", "http://bob:new1@host:8765/b.json", "http://bob:new1@host:8765/b.json"},
    {"OtherUser", "http://eve:***@host:8765/b.json", "http://eve:***@host:8765/b.json"},
    {"NoCredentials", "http://host:8765/b.json", "http://host:8765/b.json"},
};

INSTANTIATE_TEST_SUITE_P(AddressField, MaskedAddressEditTest, testing::ValuesIn(kMaskedEdits),
                         [](const testing::TestParamInfo<MaskedEdit>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(AddressFieldTest, OneDropdownPerFieldGoneOnFocusLossAndWithTheField) {
    runTask(settings.writeSetting(SettingKey::ApiRecords,
                                  base::Value(QStringLiteral(R"(["https://a/1","https://b/2"])"))));
    ConfigAddressField* field = openField();
    for (int i = 0; i < 3; ++i) {
        focus(field, true);
        EXPECT_EQ(dropdowns(), 1) << "focus " << i;
        focus(field, false);
        settle();
        EXPECT_EQ(dropdowns(), 0) << "blur " << i;
    }
    focus(field, true);
    focus(field, true);
    EXPECT_EQ(dropdowns(), 1);
    navigator().pop();  // the dialog closes without an address
    settle();
    EXPECT_EQ(dropdowns(), 0);
}

// The list by the keyboard: Tab goes from the line through each row's address and remove
// button; Return on a remove button removes that address, Space on an address applies it.
TEST_F(AddressFieldTest, TheListTakesTheKeyboard) {
    runTask(settings.writeSetting(SettingKey::ApiRecords,
                                  base::Value(QStringLiteral(R"(["https://a/1","https://b/2"])"))));
    ConfigAddressField* field = openField();
    focus(field, true);
    ASSERT_NE(field->dropdown(), nullptr);
    const auto picks = field->dropdown()->findChildren<QPushButton*>("historyAddress");
    const auto removes = field->dropdown()->findChildren<QToolButton*>("historyRemove");
    ASSERT_EQ(picks.size(), 2);
    ASSERT_EQ(removes.size(), 2);
    const std::vector<QWidget*> order{picks[0], removes[0], picks[1], removes[1]};
    // The next widget that Tab gives the focus to, as the window's focus chain has it.
    auto nextTabStop = [](QWidget* from) {
        for (QWidget* w = from->nextInFocusChain(); w != from; w = w->nextInFocusChain())
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) return w;
        return from;
    };
    QWidget* at = field->lineEdit();
    for (QWidget* next : order) {
        at = nextTabStop(at);
        EXPECT_EQ(at, next) << next->objectName().toStdString();
    }
    QTest::keyClick(removes[0], Qt::Key_Return);
    settle();
    EXPECT_EQ(stored("api_records"), R"(["https://b/2"])");
    const auto left = field->dropdown()->findChildren<QPushButton*>("historyAddress");
    ASSERT_EQ(left.size(), 1);
    QTest::keyClick(left[0], Qt::Key_Space);
    ASSERT_TRUE(quenlo::test::spinUntil([&] { return routeNames().size() == 1; }));
    EXPECT_EQ(stored("api_url"), "https://b/2");
}

TEST_F(AddressFieldTest, TheListPicksAndRemovesAddresses) {
    runTask(settings.writeSetting(SettingKey::ApiRecords,
                                  base::Value(QStringLiteral(R"(["https://a/1"])"))));
    ConfigAddressField* field = openField();
    focus(field, true);
    ASSERT_NE(field->dropdown(), nullptr);
    auto removes = field->dropdown()->findChildren<QToolButton*>("historyRemove");
    ASSERT_EQ(removes.size(), 1);
    removes[0]->click();
    settle();
    EXPECT_EQ(stored("api_records"), "[]");
    EXPECT_FALSE(field->dropdown()->isVisible()) << "an empty history shows nothing";

    runTask(settings.writeSetting(SettingKey::ApiRecords,
                                  base::Value(QStringLiteral(R"(["https://b/2"])"))));
    navigator().pop();
    field = openField();
    focus(field, true);
    auto picks = field->dropdown()->findChildren<QPushButton*>("historyAddress");
    ASSERT_EQ(picks.size(), 1);
    picks[0]->click();
    ASSERT_TRUE(quenlo::test::spinUntil([&] { return routeNames().size() == 1; }));
    settle();
    EXPECT_EQ(stored("api_url"), "https://b/2");
    EXPECT_EQ(routeNames(), std::vector<QString>{"/splashPage"});
    EXPECT_EQ(dropdowns(), 0);
}

TEST(MaskedAddress, HidesOnlyThePassword) {
    EXPECT_EQ(maskedAddress("https://u:p4ss@h.example/a"), "https://u:***@h.example/a");
    EXPECT_EQ(maskedAddress("http://h.example/a"), "http://h.example/a");
    EXPECT_EQ(maskedAddress("assets://config/demo.json"), "assets://config/demo.json");
}

}  // namespace
}  // namespace quenlo::app
