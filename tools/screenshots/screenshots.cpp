// Renders the root view with every built-in theme pair in light and dark mode, a custom theme
// with a background picture, the shared views (empty state, list status views, settings rows),
// the shell's pages (splash, main page with its menu open, settings page in light and dark) and
// the browse, search, drive, detail, reader, video player and audio pages into PNG files under the
// folder given as the only argument.
#include "audio_screenshots.h"
#include "browse_screenshots.h"
#include "detail_screenshots.h"
#include "player_screenshots.h"
#include "reader_screenshots.h"
#include "search_drive_screenshots.h"

#include "app/records_database.h"
#include "app/settings_store.h"
#include "app/shell/config_address_field.h"
#include "app/shell/main_page.h"
#include "app/shell/shell_pages.h"
#include "app/shell/store_settings_access.h"
#include "app/ui/app_state_notifier.h"
#include "app/ui/empty_state_view.h"
#include "app/ui/list_status_views.h"
#include "app/ui/root_view.h"
#include "app/ui/settings_row.h"
#include "app/ui/theme_controller.h"
#include "base/json.h"
#include "platform/clock.h"
#include "toolkit/icon_font.h"
#include "toolkit/list_page_controller.h"
#include "toolkit/toggle_switch.h"

#include <QApplication>
#include <QBuffer>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QEventLoop>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>

namespace {

using namespace quenlo;

// Runs a task to its end on a nested loop; the steps here fail only on a broken set-up.
template <class T>
void finish(QCoro::Task<T> task) {
    bool done = false;
    QEventLoop loop;
    auto wrapper = [](QCoro::Task<T> t, bool* d, QEventLoop* l) -> QCoro::Task<void> {
        co_await t;
        *d = true;
        l->quit();
    };
    auto running = wrapper(std::move(task), &done, &loop);
    if (!done) loop.exec();
}

// A source that never loads: it only lends the status views their actions.
class IdleSource : public toolkit::ItemListController<int> {
public:
    bool hasMorePages() const override { return false; }

protected:
    QCoro::Task<bool> loadPage() override { co_return false; }
};

QWidget* settingsBlock() {
    auto* dark = new toolkit::ToggleSwitch;
    dark->setChecked(true);
    return new app::SettingsSection({
        new app::SettingsRow({.title = "色彩", .icon = {0xF13F, toolkit::kRemixIconFamily}}),
        new app::SettingsRow({.title = "暗色模式",
                              .icon = {0xEF72, toolkit::kRemixIconFamily},
                              .trailing = new QLabel("跟随系统")}),
        new app::SettingsRow(
            {.title = "自动清缓存", .icon = {0xEC2A, toolkit::kRemixIconFamily}, .trailing = dark}),
    });
}

// The page shown as the first route: a sample of the shared views in the theme's colours.
QWidget* samplePage() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* title = new QLabel("Quenlo 主题 · 思维没有边界 一切皆有可能");
    title->setObjectName("topBar");
    title->setMinimumHeight(48);
    title->setContentsMargins(16, 0, 0, 0);
    column->addWidget(title);
    column->addWidget(settingsBlock());
    column->addWidget(new app::EmptyStateView({.message = "站源数据列表为空",
                                               .actionLabels = {"去设置", "重新加载"},
                                               .actionCallbacks = {[] {}, [] {}}}),
                      1);
    column->addWidget(new app::LoadingRow("正在加载列表...", 16), 0, Qt::AlignHCenter);
    return page;
}

QString gradientDataUri() {
    QImage picture(320, 180, QImage::Format_ARGB32);
    QPainter p(&picture);
    QLinearGradient g(0, 0, 320, 180);
    g.setColorAt(0, QColor(0xFF, 0x8A, 0x65));
    g.setColorAt(1, QColor(0x42, 0x5B, 0xC4));
    p.fillRect(picture.rect(), g);
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return "data:image/png;base64," + QString::fromLatin1(png.toBase64());
}

bool save(QWidget& widget, const QDir& folder, const QString& name) {
    QCoreApplication::processEvents();
    const QString path = folder.filePath(name + ".png");
    const bool ok = widget.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

// Tab, as the keyboard gives it, until a push button of the window has the focus: the focus ring
// shows around it.
void tabToButton(QWidget& window) {
    window.activateWindow();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    for (int i = 0; i < 20 && !qobject_cast<QPushButton*>(QApplication::focusWidget()); ++i) {
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QCoreApplication::sendEvent(focus, &tab);
    }
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QApplication application(argc, argv);
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(folder.path());
    if (!toolkit::loadIconFonts()) std::fprintf(stderr, "icon fonts missing\n");
    toolkit::applyAppFont();

    app::RecordsDatabase database;
    finish(database.openAt(home.filePath("records.db")));
    app::SettingsStore settings(database);
    toolkit::ProviderContainer providers;
    app::ThemeRegistry registry;
    platform::SystemBars bars;
    app::ThemeController theme(settings, registry, bars, providers.read(app::appStateProvider()));
    finish(theme.loadThemeSettings());
    platform::ManualClock clock;
    toolkit::FrameScheduler frames(clock, false);
    app::RouteTable routes;
    routes.setPage("/splashPage", [](QWidget*, const std::any&) { return samplePage(); });
    app::RootView root({providers, theme, routes, frames});
    root.resize(640, 360);
    root.show();
    root.start();

    bool ok = true;
    // After each change the cross-fade runs to its end before the picture is taken.
    const auto settle = [&] {
        frames.advanceFrame();
        clock.advance(1000);
        frames.advanceFrame();
    };
    for (int index = 0; index < app::kBuiltInThemeCount; ++index) {
        for (int mode : {0, 1}) {
            finish(theme.applyBuiltInTheme(index, mode));
            settle();
            ok &= save(root, folder,
                       QStringLiteral("theme_%1_%2").arg(index).arg(mode == 0 ? "light" : "dark"));
        }
    }
    // The focus ring that Tab gives a button, in the first scheme's light and dark colours.
    tabToButton(root);
    for (int mode : {0, 1}) {
        finish(theme.applyBuiltInTheme(0, mode));
        settle();
        ok &= save(root, folder,
                   QStringLiteral("theme_0_%1_focus").arg(mode == 0 ? "light" : "dark"));
    }
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    const QString uri = gradientDataUri();
    const auto custom = registry.parseThemeColorPair(
        base::parseJson(QStringLiteral(R"({"light":{"primary":"0xFF0B57D0","onSurface":"0xFFFFFFFF",
            "onBackground":"0xFFFFFFFF","surface":"0xFF202020","bgMask":"0x66000000","bg":"%1"},
            "dark":{"primary":"0xFFA8C7FA","onSurface":"0xFFFFFFFF","onBackground":"0xFFFFFFFF",
            "bgMask":"0x99000000","bg":"%1"}})")
                            .arg(uri)));
    if (custom) {
        finish(theme.applyCustomTheme(*custom, 0));
        settle();
        ok &= save(root, folder, "theme_custom_background");
    }

    finish(theme.applyBuiltInTheme(0, 0));
    settle();
    IdleSource source;
    QWidget views;
    views.resize(640, 640);
    auto* column = new QVBoxLayout(&views);
    for (auto status : {toolkit::ListStatus::FirstLoading, toolkit::ListStatus::LoadingMore,
                        toolkit::ListStatus::MoreFailed, toolkit::ListStatus::Empty}) {
        auto* caption = new QLabel(QStringLiteral("ListStatus %1").arg(int(status)));
        column->addWidget(caption);
        column->addWidget(app::buildListStatusView(app::ListStatusViews::Standard, status, source),
                          1);
    }
    views.show();
    ok &= save(views, folder, "list_status_views");

    app::EmptyStateView empty(
        {.message = "暂无数据", .actionLabels = {"重新加载"}, .actionCallbacks = {[] {}}});
    empty.resize(360, 240);
    empty.show();
    ok &= save(empty, folder, "empty_state");

    std::unique_ptr<QWidget> rows(settingsBlock());
    rows->resize(360, 160);
    rows->show();
    ok &= save(*rows, folder, "settings_rows");

    // The shell's own pages, in a window of their own.
    app::StoreSettingsAccess access(settings);
    app::CurrentSourceConfig sources;
    app::ShellServices shell{settings, access, theme, providers, frames, clock, sources, nullptr};
    shell.loadSourceConfig = []() -> QCoro::Task<std::optional<runtime::SourceConfig>> {
        co_return runtime::SourceConfig{};
    };
    // The splash stays until the main page is asked for.
    shell.wait = [](qint64) -> QCoro::Task<void> {
        co_await QCoro::sleepFor(std::chrono::hours(24));
    };
    shell.builtInAddress = QStringLiteral("https://config.example/quenlo/sources.json");
    app::RouteTable shellRoutes;
    app::registerShellPages(shellRoutes, shell);
    app::RootView shellRoot({providers, theme, shellRoutes, frames});
    shellRoot.resize(960, 540);
    shellRoot.show();
    shellRoot.start();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    settle();
    ok &= save(shellRoot, folder, "shell_splash");
    shellRoot.navigator()->replaceNamed(
        QStringLiteral("/appMain"),
        std::any(app::RouteArgumentMap{{QStringLiteral("default"), app::ModuleName::Video}}));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    auto* mainPage = shellRoot.navigator()->currentRoute()->content()->findChild<app::MainPage*>();
    if (mainPage == nullptr) return 1;
    mainPage->openMenu();
    settle();
    ok &= save(shellRoot, folder, "shell_main_menu");
    mainPage->onMainTabSelected(4);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    settle();
    ok &= save(shellRoot, folder, "shell_settings_light");
    finish(theme.applyBuiltInTheme(0, 1));
    settle();
    ok &= save(shellRoot, folder, "shell_settings_dark");
    auto* settingsPage = mainPage->modulePage(4)->findChild<app::SettingsPage*>();
    if (settingsPage == nullptr)
        settingsPage = qobject_cast<app::SettingsPage*>(mainPage->modulePage(4));
    if (settingsPage == nullptr) return 1;
    settingsPage->openColourChooser();
    settle();
    ok &= save(shellRoot, folder, "shell_colour_chooser");
    shellRoot.navigator()->pop();
    finish(theme.applyBuiltInTheme(0, 0));
    finish(settings.writeSetting(
        app::SettingKey::ApiRecords,
        base::Value(QStringLiteral(R"(["https://config.example/quenlo/sources.json",)"
                                   R"("https://me:secret@mirror.example/sources.json"])"))));
    QWidget* configDialog = settingsPage->openConfigDialog();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    if (auto* field = configDialog->findChild<app::ConfigAddressField*>()) {
        QFocusEvent focusIn(QEvent::FocusIn);
        QCoreApplication::sendEvent(field->lineEdit(), &focusIn);
    }
    settle();
    ok &= save(shellRoot, folder, "shell_config_dialog");
    ok &= renderBrowseScreens(folder);
    ok &= renderSearchAndDriveScreens(folder);
    ok &= renderDetailScreens(folder);
    ok &= renderBookDetailScreens(folder);
    ok &= renderReaderScreens(folder);
    ok &= renderPlayerScreens(folder);
    ok &= renderAudioScreens(folder);
    return ok ? 0 : 1;
}
