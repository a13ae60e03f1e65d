// The settings road: the dark mode and the colour scheme repaint the window, the configuration
// address goes to a second configuration and back with exactly one main page afterwards, and
// cleaning the cache empties the picture folder and the scripts' files.
#include "e2e/roads.h"

#include "../runtime/fake_http_server.h"
#include "e2e/app_session.h"
#include "e2e/road_steps.h"
#include "e2e/x_input.h"

#include "app/ui/settings_row.h"
#include "app/ui_texts.h"
#include "pages/browse/home_page.h"
#include "runtime/config_address_history.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quenlo::e2e {
namespace {

const QString kSmallConfig = QStringLiteral("assets://config/demo_small.json");

// The video home's title once its site is shown.
bool videoHomeShows(app::MainPage* main, const QString& siteName) {
    auto* home = qobject_cast<pages::browse::HomePage*>(main->modulePage(0));
    return home != nullptr && waitUntil([&] { return home->titleText() == siteName; });
}

// Where each main page of the window lies, for failure messages.
std::string where(AppSession& app) {
    std::string out;
    for (app::MainPage* page : app.window().findChildren<app::MainPage*>()) {
        out += page->isVisible() ? "shown in" : "hidden in";
        for (QWidget* up = page->parentWidget(); up != nullptr; up = up->parentWidget())
            out += std::string(" ") + up->metaObject()->className();
        out += "; ";
    }
    return out;
}

// Exactly one main page in the window, alone on the stack.
testing::AssertionResult oneMainPage(AppSession& app) {
    if (!waitUntil([&] {
            return app.routeNames() == QStringList{"/appMain"} &&
                   app.window().findChildren<app::MainPage*>().size() == 1;
        }))
        return testing::AssertionFailure()
               << "routes: " << app.routeNames().join(',').toStdString()
               << ", main pages: " << app.window().findChildren<app::MainPage*>().size() << " ("
               << where(app) << ")";
    return testing::AssertionSuccess();
}

void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("old");
}

// A configuration server on 127.0.0.1 behind basic credentials: it answers 401 to any other
// password, and each of its two documents names its one site differently.
const char kUser[] = "bob";
const char kPassword[] = "secret99";
const char kGuardedConfig[] = R"({"video": {"sites": [
    {"key": "guarded_video", "name": "%1", "type": 3, "api": "assets://js/demo/video.js",
     "ext": {"catalogue": "demo/video/catalogue.html", "pageSize": 2}}]},
  "color": [{"light": {"primary": "0xFFC01D1D"}, "dark": {"primary": "0xFFFF8A80"}},
            {"light": {"primary": "0xFF1D8A2E"}, "dark": {"primary": "0xFFA5D6A7"}}]})";
// The light primary colours of the configuration's two colour sets.
const QColor kSetColours[] = {QColor(0xc0, 0x1d, 0x1d), QColor(0x1d, 0x8a, 0x2e)};

runtime::test::FakeAnswer serveGuarded(const runtime::test::SeenHttpRequest& request) {
    const QByteArray expected =
        "Basic " + QByteArray(kUser).append(':').append(kPassword).toBase64();
    if (request.header(QStringLiteral("authorization")).toUtf8() != expected)
        return {401, "who are you", {{QStringLiteral("www-authenticate"), "Basic realm=\"c\""}}};
    if (request.target == "/demo_small.json")
        return {200, QString::fromUtf8(kGuardedConfig).arg("小放映厅").toUtf8()};
    if (request.target == "/demo_http.json")
        return {200, QString::fromUtf8(kGuardedConfig).arg("密码放映厅").toUtf8()};
    return {404, "not here"};
}

// Whether two grabs of one screen area show the same, but for a few stray pixels (a caret).
bool samePicture(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return false;
    qsizetype differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, y) != b.pixel(x, y);
    return differing * 100 < qsizetype(a.width()) * a.height();
}

// Whether at least `percent` of a picture's pixels are near `colour`.
bool showsColour(const QImage& picture, const QColor& colour, int percent) {
    qsizetype near = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            near += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                        std::abs(c.blue() - colour.blue()) <=
                    24;
        }
    return !picture.isNull() &&
           near * 100 >= qsizetype(percent) * picture.width() * picture.height();
}

// Opens the configuration dialog from the settings module, clicked through the display; its
// address line once shown.
QLineEdit* openAddressDialog(AppSession& app, XInput& x) {
    QWidget* settings = app.openModule(app::ModuleName::Setting);
    if (settings == nullptr) return nullptr;
    app::SettingsRow* row = settingsRowOf(settings, app::currentUiTexts().api());
    if (row == nullptr) return nullptr;
    x.click(row);
    auto* line = qobject_cast<QLineEdit*>(waitForShown(&app.window(), "configAddress"));
    if (line == nullptr || !waitUntil([&] { return !line->text().isEmpty(); })) return nullptr;
    x.click(line);
    return waitUntil([&] { return line->hasFocus(); }) ? line : nullptr;
}

}  // namespace

void settingsDialogsRoad(RoadScreens& screens) {
    runtime::test::FakeHttpServer server(&serveGuarded);
    const QString withPassword = QStringLiteral("http://%1:%2@127.0.0.1:%3/demo_small.json")
                                     .arg(kUser, kPassword)
                                     .arg(server.port());
    AppSession app(screens);
    XInput x;
    ASSERT_TRUE(x.available()) << "no XTest on the display";

    // The daily notice of a first start waits for its answer: the back key leaves it on the
    // screen and the app under it out of reach.
    QPointer<QWidget> notice = app.waitForNotice();
    ASSERT_NE(notice, nullptr) << "start-up status " << app.status() << "\n"
                               << describeShown(&app.window());
    settle();
    const QRect noticeArea(notice->mapToGlobal(QPoint(0, 0)), notice->size());
    const QImage noticeShown = screenPicture(noticeArea);
    app.shot(QStringLiteral("daily-notice"));
    ASSERT_TRUE(pressKeyOnDisplay(x, Qt::Key_Escape));
    settle(500);
    EXPECT_TRUE(notice && notice->isVisible()) << "the back key closed the notice";
    EXPECT_EQ(app.routeNames().size(), 2) << app.routeNames().join(',').toStdString();
    EXPECT_TRUE(samePicture(screenPicture(noticeArea), noticeShown))
        << "the screen no longer shows the notice";
    app.shot(QStringLiteral("daily-notice-after-back-key"));
    ASSERT_NE(app.waitForMainPage(), nullptr) << "start-up status " << app.status();

    // The address with its password, typed on the keyboard: the guarded configuration loads.
    QLineEdit* line = openAddressDialog(app, x);
    ASSERT_NE(line, nullptr) << describeShown(&app.window());
    x.key(Qt::Key_End);
    for (qsizetype n = line->text().size(); n > 0; --n) x.key(Qt::Key_Backspace);
    x.type(withPassword);
    ASSERT_TRUE(waitUntil([&] { return line->text() == withPassword; }))
        << line->text().toStdString();
    x.key(Qt::Key_Return);
    ASSERT_TRUE(oneMainPage(app));
    ASSERT_TRUE(videoHomeShows(app.waitForMainPage(), QStringLiteral("小放映厅")));
    app.shot(QStringLiteral("guarded-configuration"));

    // The dialog shows the password masked; only the file name is edited, the mask left alone.
    line = openAddressDialog(app, x);
    ASSERT_NE(line, nullptr) << describeShown(&app.window());
    const QString masked =
        QStringLiteral("http://%1:***@127.0.0.1:%2/demo_small.json").arg(kUser).arg(server.port());
    ASSERT_EQ(line->text(), masked);
    app.shot(QStringLiteral("masked-address"));
    x.key(Qt::Key_End);
    for (int n = 0; n < int(qstrlen("small.json")); ++n) x.key(Qt::Key_Backspace);
    x.type(QStringLiteral("http.json"));
    QString edited = masked;
    edited.replace(QStringLiteral("demo_small.json"), QStringLiteral("demo_http.json"));
    ASSERT_TRUE(waitUntil([&] { return line->text() == edited; })) << line->text().toStdString();
    x.key(Qt::Key_Return);

    // The stored password came with the edit: the server let the app in, and the database file
    // holds the real password in the address and in the history.
    ASSERT_TRUE(oneMainPage(app));
    ASSERT_TRUE(videoHomeShows(app.waitForMainPage(), QStringLiteral("密码放映厅")))
        << "the edited address was not let in";
    app.shot(QStringLiteral("edited-address"));
    QString applied = withPassword;
    applied.replace(QStringLiteral("demo_small.json"), QStringLiteral("demo_http.json"));
    EXPECT_EQ(storedSetting(QStringLiteral("api_url")), QStringLiteral("0:") + applied);
    const std::optional<QString> history = storedSetting(QStringLiteral("api_records"));
    ASSERT_TRUE(history.has_value());
    EXPECT_TRUE(history->contains(applied)) << history->toStdString();
    EXPECT_FALSE(history->contains(QStringLiteral("***"))) << history->toStdString();

    // The colour chooser with the configuration's two sets: their circles flow from the start of
    // the line as the built-in ones do, and a choice leaves every circle on the screen.
    QWidget* settings = app.openModule(app::ModuleName::Setting);
    ASSERT_NE(settings, nullptr);
    app::SettingsRow* colourRow = settingsRowOf(settings, app::currentUiTexts().color());
    ASSERT_NE(colourRow, nullptr);
    x.click(colourRow);
    QWidget* chooser = waitForShown(&app.window(), QStringLiteral("colourChooser"));
    ASSERT_NE(chooser, nullptr) << describeShown(&app.window());
    auto swatches = [&] {
        QList<QWidget*> shown;
        for (QWidget* widget : shownWidgets(chooser))
            if (widget->objectName() == "swatch") shown << widget;
        return shown;
    };
    ASSERT_TRUE(waitUntil([&] { return swatches().size() == 12; })) << describeShown(chooser);
    settle();
    auto setsShown = [&] {
        const QList<QWidget*> now = swatches();
        for (int i = 0; i < 2; ++i)
            if (now.size() != 12 || !showsColour(screenPictureOf(now[10 + i]), kSetColours[i], 25))
                return false;
        return true;
    };
    EXPECT_TRUE(setsShown()) << "the sets' circles are not on the screen";
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(swatches()[10 + i]->mapToGlobal(QPoint(0, 0)).x(),
                  swatches()[i]->mapToGlobal(QPoint(0, 0)).x())
            << "set circle " << i << " is not where the built-in circle above it is";
    app.shot(QStringLiteral("colour-sets"));
    x.click(swatches()[11]);
    ASSERT_TRUE(waitUntil([&] {
        const QList<QWidget*> now = swatches();
        return now.size() == 12 && now[11]->findChild<QWidget*>("chosenMark") != nullptr;
    })) << "the tapped set was not chosen";
    settle(300);
    EXPECT_TRUE(waitUntil([&] { return setsShown(); }, std::chrono::milliseconds(2000)))
        << "the chooser lost its circles after the choice";
    app.shot(QStringLiteral("colour-set-chosen"));
    ASSERT_TRUE(pressKeyOnDisplay(x, Qt::Key_Escape));
    ASSERT_TRUE(waitUntil([&] { return findShown(&app.window(), "colourChooser") == nullptr; }));

    // The site chooser on the video home, in the landscape window: its list is 0.8 of the
    // window's height wide, as shown on the display.
    pages::browse::HomePage* home = homeOf(app, app::ModuleName::Video);
    ASSERT_NE(home, nullptr);
    ASSERT_NE(home->titleButton(), nullptr);
    x.click(home->titleButton());
    QListWidget* list = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (list = findShownAs<QListWidget>(&app.window(), QString())) != nullptr; }));
    settle();
    const QSize window = app.navigator().size();
    ASSERT_GT(window.width(), window.height());
    EXPECT_EQ(list->width(), int(0.8 * window.height()))
        << "window " << window.width() << "x" << window.height();
    app.shot(QStringLiteral("site-chooser"));
    ASSERT_TRUE(pressKeyOnDisplay(x, Qt::Key_Escape));
    ASSERT_TRUE(waitUntil([&] { return findShownAs<QListWidget>(&app.window(), {}) == nullptr; }));
    ASSERT_FALSE(waitForCards(home).isEmpty()) << describeShown(home);

    // The address history by the keyboard alone: Tab reaches the first address's remove button,
    // Return removes it; Tab then reaches the address left, Space applies it.
    line = openAddressDialog(app, x);
    ASSERT_NE(line, nullptr) << describeShown(&app.window());
    QWidget* dropdown = waitForShown(&app.window(), QStringLiteral("addressDropdown"));
    ASSERT_NE(dropdown, nullptr) << describeShown(&app.window());
    auto focusedName = [] {
        QWidget* focused = QApplication::focusWidget();
        return focused != nullptr ? focused->objectName() : QString();
    };
    ASSERT_TRUE(pressKeyOnDisplay(x, Qt::Key_Tab));
    ASSERT_EQ(focusedName(), QStringLiteral("historyAddress"));
    ASSERT_TRUE(pressKeyOnDisplay(x, Qt::Key_Tab));
    ASSERT_EQ(focusedName(), QStringLiteral("historyRemove"));
    app.shot(QStringLiteral("history-remove-focused"));
    ASSERT_TRUE(pressKeyOnDisplay(x, Qt::Key_Return));
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<QString> now = storedSetting(QStringLiteral("api_records"));
        return now && !now->contains(QStringLiteral("demo_small.json"));
    })) << storedSetting(QStringLiteral("api_records")).value_or("<none>").toStdString();
    for (int n = 0; n < 6 && focusedName() != QStringLiteral("historyAddress"); ++n)
        ASSERT_TRUE(pressKeyOnDisplay(x, Qt::Key_Tab));
    ASSERT_EQ(focusedName(), QStringLiteral("historyAddress"));
    EXPECT_EQ(
        shownText(QApplication::focusWidget()),
        QStringLiteral("http://%1:***@127.0.0.1:%2/demo_http.json").arg(kUser).arg(server.port()));
    app.shot(QStringLiteral("history-address-focused"));
    ASSERT_TRUE(pressKeyOnDisplay(x, Qt::Key_Space));
    ASSERT_TRUE(oneMainPage(app));
    ASSERT_TRUE(videoHomeShows(app.waitForMainPage(), QStringLiteral("密码放映厅")));
    EXPECT_EQ(storedSetting(QStringLiteral("api_url")), QStringLiteral("0:") + applied);
    // The site's items are shown: the app ends with no site script still loading.
    home = homeOf(app, app::ModuleName::Video);
    ASSERT_NE(home, nullptr);
    ASSERT_FALSE(waitForCards(home).isEmpty()) << describeShown(home);
    app.shot(QStringLiteral("history-address-applied"));
}

void settingsRoad(RoadScreens& screens) {
    AppSession app(screens);
    app::MainPage* main = app.waitForMainPage();
    ASSERT_NE(main, nullptr) << "start-up status " << app.status();
    const app::UiTexts& texts = app::currentUiTexts();  // loaded by the start-up
    ASSERT_TRUE(videoHomeShows(main, QStringLiteral("演示影院")));
    app.shot(QStringLiteral("main-page"));

    QWidget* settings = app.openModule(app::ModuleName::Setting);
    ASSERT_NE(settings, nullptr) << describeShown(&app.window());
    app.shot(QStringLiteral("settings"));

    // Dark mode: from following the system (light here) to off, on, and following again; the
    // window follows.
    QWidget* modeText = findShown(settings, QStringLiteral("modeText"));
    ASSERT_NE(modeText, nullptr);
    ASSERT_EQ(shownText(modeText), texts.darkSys());
    app::SettingsRow* darkRow = settingsRowOf(settings, texts.dark());
    ASSERT_NE(darkRow, nullptr) << describeShown(settings);
    click(darkRow);
    ASSERT_TRUE(waitUntil([&] { return shownText(modeText) == texts.darkOff(); }));
    settle();
    const int light = meanLightness(windowPicture(app.window()));
    click(darkRow);
    ASSERT_TRUE(waitUntil([&] { return shownText(modeText) == texts.darkOn(); }));
    ASSERT_TRUE(waitUntil([&] { return meanLightness(windowPicture(app.window())) < light - 60; }))
        << "the window did not turn dark: " << light << " -> "
        << meanLightness(windowPicture(app.window()));
    app.shot(QStringLiteral("dark-mode"));
    click(darkRow);
    ASSERT_TRUE(waitUntil([&] { return shownText(modeText) == texts.darkSys(); }));
    ASSERT_TRUE(waitUntil([&] { return meanLightness(windowPicture(app.window())) >= light - 5; }))
        << "the window did not turn light again: " << light << " -> "
        << meanLightness(windowPicture(app.window()));
    app.shot(QStringLiteral("system-mode"));

    // The colour scheme: another swatch of the chooser gives another picture.
    const QImage before = windowPicture(app.window());
    app::SettingsRow* colourRow = settingsRowOf(settings, texts.color());
    ASSERT_NE(colourRow, nullptr);
    click(colourRow);
    QWidget* chooser = waitForShown(&app.window(), QStringLiteral("colourChooser"));
    ASSERT_NE(chooser, nullptr) << describeShown(&app.window());
    app.shot(QStringLiteral("colour-chooser"));
    // The chooser's body is made again on each change: swatches are found anew each time.
    auto swatches = [chooser] {
        QList<QToolButton*> shown;
        for (QWidget* widget : shownWidgets(chooser))
            if (widget->objectName() == "swatch") shown << static_cast<QToolButton*>(widget);
        return shown;
    };
    auto chosen = [](QToolButton* swatch) {
        return swatch->findChild<QWidget*>(QStringLiteral("chosenMark")) != nullptr;
    };
    int other = -1;
    for (int i = 0; i < swatches().size() && other < 0; ++i)
        if (!chosen(swatches()[i])) other = i;
    ASSERT_GE(other, 0) << describeShown(chooser);
    click(swatches()[other]);
    ASSERT_TRUE(waitUntil([&] {
        const QList<QToolButton*> now = swatches();
        return other < now.size() && chosen(now[other]);
    })) << "the tapped swatch was not chosen";
    app.shot(QStringLiteral("colour-chosen"));
    pressKey(app.window(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return findShown(&app.window(), "colourChooser") == nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return windowPicture(app.window()) != before; }))
        << "the window kept its colours";
    app.shot(QStringLiteral("new-colours"));

    // The configuration address: the second configuration, then back from the address list.
    app::SettingsRow* addressRow = settingsRowOf(settings, texts.api());
    ASSERT_NE(addressRow, nullptr);
    click(addressRow);
    auto* address =
        qobject_cast<QLineEdit*>(waitForShown(&app.window(), QStringLiteral("configAddress")));
    ASSERT_NE(address, nullptr) << describeShown(&app.window());
    app.shot(QStringLiteral("address-dialog"));
    typeAndEnter(address, kSmallConfig);
    main = nullptr;
    ASSERT_TRUE(oneMainPage(app));
    main = app.waitForMainPage();
    ASSERT_TRUE(videoHomeShows(main, QStringLiteral("小放映厅")));
    app.shot(QStringLiteral("second-configuration"));

    settings = app.openModule(app::ModuleName::Setting);
    ASSERT_NE(settings, nullptr);
    click(settingsRowOf(settings, texts.api()));
    address = qobject_cast<QLineEdit*>(waitForShown(&app.window(), "configAddress"));
    ASSERT_NE(address, nullptr);
    click(address);
    QWidget* dropdown = waitForShown(&app.window(), QStringLiteral("addressDropdown"));
    ASSERT_NE(dropdown, nullptr) << describeShown(&app.window());
    EXPECT_NE(waitForText(dropdown, kSmallConfig), nullptr) << "the address list lacks it";
    app.shot(QStringLiteral("address-history"));
    typeAndEnter(address, QStringLiteral("assets://config/demo.json"));
    ASSERT_TRUE(oneMainPage(app));
    main = app.waitForMainPage();
    ASSERT_TRUE(videoHomeShows(main, QStringLiteral("演示影院")));
    app.shot(QStringLiteral("back-to-demo"));

    // Clean the cache: the picture folder and the scripts' files are emptied, the app starts over.
    const QString oldPicture = QDir(runtime::imageCacheFolderPath()).filePath("old-picture");
    const QString oldFile = QDir(app.services().installedScriptApis().documentsDirectory)
                                .filePath(QStringLiteral("quenlo_fs/old-file"));
    touch(oldPicture);
    touch(oldFile);
    settings = app.openModule(app::ModuleName::Setting);
    ASSERT_NE(settings, nullptr);
    QWidget* clean = findShown(settings, QStringLiteral("cleanCacheButton"));
    ASSERT_NE(clean, nullptr);
    click(clean);
    QWidget* confirm = waitForShown(&app.window(), QStringLiteral("confirm"));
    ASSERT_NE(confirm, nullptr) << describeShown(&app.window());
    app.shot(QStringLiteral("clean-cache"));
    click(confirm);
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(oldPicture) && !QFile::exists(oldFile); }))
        << "the cleaning left files";
    ASSERT_TRUE(oneMainPage(app));
    ASSERT_TRUE(videoHomeShows(app.waitForMainPage(), QStringLiteral("演示影院")));
    app.shot(QStringLiteral("after-cleaning"));
}

}  // namespace quenlo::e2e
