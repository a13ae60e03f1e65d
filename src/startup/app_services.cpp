#include "startup/app_services.h"

#include "app/shell/poem_record.h"
#include "app/ui/app_state_notifier.h"
#include "app/ui/show_toast.h"
#include "app/ui_texts.h"
#include "base/app_log.h"
#include "base/special_addresses.h"
#include "pages/browse/browse_routes.h"
#include "pages/browse/search_page.h"
#include "pages/detail/detail_routes.h"
#include "pages/drive/pan_home_page.h"
#include "pages/player/video_player_page.h"
#include "pages/reader/reader_routes.h"
#include "platform/app_directories.h"
#include "player/native_libraries.h"
#include "player/player.h"
#include "player/video_output.h"
#include "runtime/config_address_history.h"
#include "runtime/config_document.h"
#include "runtime/item_router.h"
#include "startup/program_setup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QOpenGLWidget>
#include <QTemporaryDir>
#include <QThreadPool>

#include <chrono>

namespace quenlo::startup {

namespace {

// The app's side of the players: UI texts from the table, script addresses rewritten to the
// loopback server's port as it is now.
class AppPlayerTexts final : public player::PlayerAppServices {
public:
    explicit AppPlayerTexts(const runtime::LoopbackHealth& health) : m_health(health) {}
    QString lookupUiText(const QString& defaultText, const QString& key) const override {
        return app::lookupUiText(defaultText, key);
    }
    QString resolveLoopbackScriptUrl(const QString& address) const override {
        return base::resolveLoopbackScriptUrl(address, m_health.port());
    }

private:
    const runtime::LoopbackHealth& m_health;
};

QString bundleFolderOf(const AppOptions& options) {
    return options.bundleFolder.isEmpty()
               ? QCoreApplication::applicationDirPath() + QStringLiteral("/data/assets")
               : options.bundleFolder;
}

}  // namespace

AppServices::AppServices(AppOptions options)
    : m_options(std::move(options)),
      m_clock(m_options.clock ? *m_options.clock : platform::systemClock()),
      m_frames(m_options.frames ? *m_options.frames : toolkit::FrameScheduler::shared()),
      m_settings(m_database),
      m_records(m_database),
      m_settingsAccess(m_settings),
      m_storageRows(m_database),
      m_theme(m_settings, m_themes, m_systemBars, m_providers.read(app::appStateProvider())),
      m_notices(m_settings, app::StartupNotices::systemClock()),
      m_scriptHost(std::make_unique<runtime::ScriptHostAccess>()),
      m_health(*m_scriptHost, [](const QString& text) { base::logError(text); }),
      m_siteScripts(*m_scriptHost, m_settingsAccess),
      m_media(m_options.mediaControls ? m_options.mediaControls
                                      : player::MediaControlsFactory(player::systemMediaControls)) {
    m_shell.emplace(app::ShellServices{m_settings, m_settingsAccess, m_theme, m_providers, m_frames,
                                       m_clock, m_sources, &m_notices});
    m_shell->loadSourceConfig = [this] { return loadSourceConfig(); };
    m_shell->fetchStartPoem = [this] { return app::fetchStartPoem(m_settings, m_network); };
    m_shell->wait = m_options.splashWait;
    m_shell->storageReset = [this] { return storageReset(); };
    m_shell->builtInAddress = base::builtInConfigAddress();

    m_browse.call = m_siteScripts.siteCall();
    m_browse.settings = &m_settings;
    m_browse.records = &m_records;
    m_browse.registry = &m_registry;
    m_shell->modulePages = pages::browse::browseModulePages(m_browse);
    m_shell->modulePages[std::size_t(app::moduleTabIndex(app::ModuleName::Pan))] = [this] {
        auto* page = new pages::drive::PanHomePage(driveServices());
        QObject::connect(page, &pages::drive::PanHomePage::sideDrawerRequested, page,
                         [page] { pages::browse::openMainPageMenu(page); });
        return page;
    };
    pages::browse::registerBrowseRoutes(m_routes, m_browse);
    app::registerShellPages(m_routes, *m_shell);

    m_root = std::make_unique<app::RootView>(
        app::RootViewServices{m_providers, m_theme, m_routes, m_frames, backgroundPictures()});
    // A save that fails is told once per run, over whatever page is up.
    m_database.setSaveFailureNotice([root = m_root.get()](const QString&) {
        app::showToast(app::saveFailureToastText(), root);
    });
    m_root->setWindowTitle(QStringLiteral("Quenlo"));
    m_root->resize(1280, 720);

    const QString bundle = bundleFolderOf(m_options);
    m_sink = std::make_unique<app::DesktopScriptUiSink>(bundle, m_root.get());
    m_sink->setAlertSites(
        {[this](script::ScriptSiteList list, const QString& key) {
             const runtime::SiteList* sites = alertSiteList(list);
             return sites != nullptr && runtime::findSite(*sites, key) != nullptr;
         },
         [this](script::ScriptSiteList list, QString key, QString function, QString argument) {
             return callAlertSite(list, std::move(key), std::move(function), std::move(argument));
         }});
    runtime::SourceLoaderSetup loaderSetup;
    loaderSetup.bundle = m_sink.get();
    loaderSetup.bundleFolder = bundle;
    loaderSetup.stallTimeoutMs = m_options.sourceStallTimeoutMs;
    m_loaders = std::make_unique<runtime::SourceLoaders>(std::move(loaderSetup));

    // The loopback server is checked each time the app comes back to the foreground.
    QObject::connect(
        qGuiApp, &QGuiApplication::applicationStateChanged, m_root.get(),
        [this](Qt::ApplicationState state) { m_health.handleApplicationState(state); });
}

AppServices::~AppServices() {
    // The pages go first: they hold the services below. An audio-book page that goes with them
    // floats no view over the window that is going too.
    if (m_audio) m_audio->stopFloating();
    m_root.reset();
    m_audio.reset();
    // Closed pages hand their players to a later turn of the loop to be disposed, and the loop
    // has ended by now: give those turns here (the first starts the disposals they queued), then
    // more while disposals still run, bounded, so that no engine is destroyed undisposed while it
    // still draws into a view (its destruction would wait for ever). Players that others still
    // hold undisposed are not waited for.
    QElapsedTimer waited;
    waited.start();
    do {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    } while (player::Player::disposalsInFlight() > 0 &&
             waited.elapsed() < kPlayerDisposalBound.count());
    if (player::Player::disposalsInFlight() > 0)
        base::logError(QStringLiteral("player disposals still running at the end: %1")
                           .arg(player::Player::disposalsInFlight()));
}

const runtime::SiteList* AppServices::alertSiteList(script::ScriptSiteList list) const {
    const runtime::SourceConfig& config = m_registry.config;
    switch (list) {
        case script::ScriptSiteList::Video:
            return &config.video.sites;
        case script::ScriptSiteList::Novel:
            return &config.read.sites;
        case script::ScriptSiteList::Comic:
            return &config.comic.sites;
        case script::ScriptSiteList::Fourth:
            return &config.music.sites;
        case script::ScriptSiteList::CloudDrive:
            return &config.pan.sites;
    }
    return nullptr;
}

QCoro::Task<void> AppServices::callAlertSite(script::ScriptSiteList list, QString key,
                                             QString function, QString argument) {
    const runtime::SiteList* sites = alertSiteList(list);
    runtime::SitePtr site = sites ? runtime::findSite(*sites, key) : nullptr;
    if (!site) co_return;
    co_await runtime::callSiteAction(m_siteScripts.siteCall(), std::move(site), std::move(function),
                                     std::move(argument));
}

QCoro::Task<std::optional<runtime::SourceConfig>> AppServices::loadSourceConfig() {
    runtime::ConfigParseResult result = co_await runtime::parseSourceConfig(
        m_loaders->configDocumentSource(m_settingsAccess), m_settingsAccess);
    // The browse pages read the same configuration; a failed load keeps the one before.
    if (result.config) m_registry.config = *result.config;
    // The line that says the app is up, with what it shows (a failed load logged its reason).
    if (result.outcome == runtime::ConfigOutcome::Loaded)
        base::logInfo(QStringLiteral("%1 %2 is up with the configuration at \"%3\"")
                          .arg(QString::fromUtf8(kAppName), QStringLiteral(QUENLO_VERSION),
                               runtime::maskedSourceAddressForLog(result.address)));
    co_return std::move(result.config);
}

app::NetworkPictureLoader AppServices::backgroundPictures() {
    // A theme's network picture goes through the picture loader's disk copy, kept as long as the
    // theme asks; before the caches are set up (no theme page is shown then) it delivers nothing.
    return [this](const QString& address, const QString& cacheKey, qint64 maxAgeSeconds,
                  QObject* context, std::function<void(QImage)> done) {
        if (!m_pictures) {
            done(QImage());
            return;
        }
        runtime::ImageRequest request =
            runtime::resolveCachedImageRequest(address, m_health.port());
        if (!request.isData) request.cacheKey = cacheKey;
        request.maxAge = std::chrono::seconds(maxAgeSeconds);
        m_pictures->loadPicture(std::move(request), context,
                                [done = std::move(done)](const QImage& image) { done(image); });
    };
}

QCoro::Task<void> AppServices::openRecordsDatabase() {
    const app::DatabaseOpening opening = co_await m_database.openForApp();
    using Kind = app::DatabaseOpening::Kind;
    if (opening.kind == Kind::File) co_return;
    base::logError(QStringLiteral("records database: %1 (%2)")
                       .arg(opening.kind == Kind::MovedAside
                                ? QStringLiteral("moved aside to ") + opening.movedTo
                                : QStringLiteral("kept in memory"),
                            opening.reason));
    m_notices.addStorageNotice(app::storageNoticeText(opening));
}

QCoro::Task<void> AppServices::setupImageCaches() {
    m_caches = runtime::setupImageCaches([this] {
        app::prepareDesktopWindow(m_windowControl, m_root.get(), m_options.platformKind);
    });
    m_imageLoader = std::make_unique<runtime::ImageLoader>(*m_caches);
    m_pictures = std::make_unique<pages::browse::CachedPictureLoader>(
        *m_imageLoader, *m_caches, [this] { return m_health.port(); });
    m_browse.pictures = m_pictures.get();

    // The pages that show pictures are registered once the pictures can be had.
    m_playerTexts = std::make_unique<AppPlayerTexts>(m_health);
    pages::detail::DetailServices detail;
    detail.call = m_siteScripts.siteCall();
    detail.records = &m_records;
    detail.pictures = m_pictures.get();
    m_videoOutputs = std::make_shared<player::VideoOutputManager>(player::libmpvPath());
    detail.playerServices = m_playerTexts.get();
    detail.playerPage = [this](std::shared_ptr<player::PlayerFacade> player,
                               app::EventChannelGetter channel) {
        return vodPlayerPage(std::move(player), std::move(channel));
    };
    detail.desktop = platform::isDesktopPlatform(m_options.platformKind);
    detail.playerOptions = m_options.playerOptions;
    detail.closeAudioOverlays = [this] {
        if (m_audio) m_audio->closeAudioOverlays();
    };
    pages::detail::registerVideoDetailPage(m_routes, detail);
    // The book page ends its chapter loads when its reader closes; an audio book's chapter fills
    // the app's audio-book queue and plays on the audio-book page (made below).
    detail.watchReaders = pages::reader::cancelLoadsWhenReadersClose;
    detail.startAudioBook = [this](QWidget* page, const pages::detail::AudioBookStart& start) {
        if (!m_audio) return;
        try {
            app::fillAudioBookQueue(m_audioBooks, start.kind, start.record, start.book, start.flag,
                                    start.sort, start.index);
        } catch (const std::exception& e) {
            base::logError(QStringLiteral("the audio book cannot play: ") +
                           QString::fromUtf8(e.what()));
            return;
        }
        m_audioBooks.channel = start.channel;
        m_audio->openAudioBookPage(page);
    };
    detail.reattachAudioBookChannel = [this](const QString& siteKey, const QString& id,
                                             app::EventChannelGetter channel) {
        if (m_audio && m_audio->floatingView().isShown())
            app::attachQueueChannel(m_audioBooks, siteKey, id, std::move(channel));
    };
    pages::detail::registerBookDetailPage(m_routes, std::move(detail));
    // The embedded player's full-screen copy, built with the window whose full screen it turns.
    m_routes.setTypedPage<pages::player::VideoPlayerInputs>(
        pages::player::kFullScreenRoute,
        [build = pages::player::videoPlayerPageBuilder(&m_windowControl)](
            QWidget* context, const pages::player::VideoPlayerInputs& inputs) {
            return build(context, inputs);
        });
    pages::reader::ReaderServices reader;
    reader.settings = &m_settings;
    reader.pictures = m_pictures.get();
    reader.frames = &m_frames;
    pages::reader::registerReaderRoutes(m_routes, reader);
    pages::audio::AudioPagesSetup audio;
    audio.services.call = m_siteScripts.siteCall();
    audio.services.playerServices = m_playerTexts.get();
    audio.services.audioHandler = [this] { return m_media.handler(); };
    audio.queue = &m_audioBooks;
    audio.settings = &m_settings;
    audio.frames = &m_frames;
    audio.pictures = m_pictures.get();
    audio.playerOptions = m_options.playerOptions;
    m_audio = std::make_unique<pages::audio::AudioPages>(std::move(audio));
    const pages::browse::SearchServices search{m_browse, m_hotWords};
    m_routes.setPage("/video_search", [search](QWidget*, const std::any& argument) {
        const auto* map = std::any_cast<app::RouteArgumentMap>(&argument);
        return new pages::browse::VideoSearchPage(search, map ? *map : app::RouteArgumentMap{});
    });
    m_routes.setPage("/book_search", [search](QWidget*, const std::any& argument) {
        const auto* map = std::any_cast<app::RouteArgumentMap>(&argument);
        return new pages::browse::BookSearchPage(search, map ? *map : app::RouteArgumentMap{});
    });
    co_return;
}

pages::drive::DriveServices AppServices::driveServices() {
    pages::drive::DriveServices drive;
    drive.browse = m_browse;
    drive.player = m_playerTexts.get();
    // The player page binds the player to its video output itself.
    drive.playerPage = [this](std::shared_ptr<player::PlayerFacade> player,
                              player::VideoControllerHost*, app::EventChannelGetter channel) {
        return playerPage(m_panPlayer, std::move(player), std::move(channel));
    };
    drive.audioHandler = [this] { return m_media.handler(); };
    drive.closeAudioOverlays = [this] {
        if (m_audio) m_audio->closeAudioOverlays();
    };
    return drive;
}

QCoro::Task<void> AppServices::installScriptApis(runtime::ScriptHostClient& client) {
    // The loopback server is made with these when the first request starts the host.
    runtime::LoopbackOptions loopback = client.loopbackOptions();
    loopback.bundleFolder = bundleFolderOf(m_options);
    loopback.speedTestAddress =
        co_await m_settings.readSetting<QString>(app::SettingKey::SpeedTestUrl, QString());
    client.setLoopbackOptions(std::move(loopback));

    runtime::ScriptApiServices services;
    services.ui = m_sink.get();
    services.storage = &m_storageRows;
    services.sources = m_loaders->scriptSourceLoader();
    services.requestHooks.isSpecialAddress = &base::matchesHiddenValue;
    services.requestHooks.loadSource = m_loaders->scriptSourceLoader();
    try {
        services.documentsDirectory = platform::appDocumentsDirectory();
    } catch (const std::exception& e) {
        // No documents folder to be had (a file in its place, a read-only home): the scripts'
        // files live in a folder of this run, as the records do in memory.
        m_runDocuments = std::make_unique<QTemporaryDir>();
        services.documentsDirectory = m_runDocuments->path();
        base::logError(
            QStringLiteral("no documents folder (%1); script files kept in %2 for this run")
                .arg(QString::fromUtf8(e.what()), services.documentsDirectory));
    }
    services.rsaDefaultKey =
        co_await m_settings.readSetting<QString>(app::SettingKey::RsaDefaultKey, QString());
    m_installed = co_await runtime::installScriptApis(client, std::move(services));
    m_health.setPort(m_installed.loopbackPort);
}

runtime::ScriptStorageReset AppServices::storageReset() {
    return runtime::ScriptStorageReset{
        [this] {
            if (m_caches) m_caches->clearAll();
        },
        [this]() -> QCoro::Task<void> {
            co_await m_database.deleteAllRows(QString::fromLatin1(app::kJsStorageTable));
        },
        m_installed.documentsDirectory.isEmpty() ? platform::appDocumentsDirectory()
                                                 : m_installed.documentsDirectory};
}

QWidget* AppServices::vodPlayerPage(std::shared_ptr<player::PlayerFacade> player,
                                    app::EventChannelGetter channel) {
    // A new player starts with nothing to play: the holder is the process's, and the addresses
    // an earlier detail page left in it are not this page's video.
    m_vodPlayer.urls.setValue({});
    return playerPage(m_vodPlayer, std::move(player), std::move(channel));
}

QWidget* AppServices::playerPage(pages::player::PlayerPageHolder& holder,
                                 std::shared_ptr<player::PlayerFacade> player,
                                 app::EventChannelGetter channel) {
    pages::player::VideoPlayerInputs inputs;
    inputs.holder = &holder;
    inputs.player = std::move(player);
    inputs.openerChannel = std::move(channel);
    inputs.loopbackPort = [this] { return m_health.port(); };
    inputs.frames = &m_frames;
    inputs.settings = &m_settings;
    inputs.videoOutputs = m_videoOutputs;
    inputs.wakeLock = &m_wakeLock;
    return new pages::player::VideoPlayerPage(std::move(inputs), &m_windowControl);
}

QCoro::Task<void> AppServices::loadGeneralSettings() {
    co_await app::loadGeneralSettings(m_settings, [] {
        QThreadPool::globalInstance()->start(
            [] { runtime::clearImageCacheFolder(std::chrono::hours(24)); });
    });
    // The player pages' seek speed-up starts as stored; the pages change both together later.
    for (pages::player::PlayerPageHolder* holder : {&m_panPlayer, &m_vodPlayer})
        holder->seekSpeedUp.setValue(m_settings.seekSpuSetting());
}

app::StartupSteps AppServices::startupSteps() {
    app::StartupSteps steps;
    steps.initPlayerNative = m_options.initPlayerNative
                                 ? m_options.initPlayerNative
                                 : std::function<void()>(player::initPlayerNativeOnce);
    steps.setupImageCaches = [this] { return setupImageCaches(); };
    // Only phones lock their orientation; the desktops have nothing to lock.
    steps.lockPortraitOnPhones = [] {};
    steps.openRecordsDatabase = [this] { return openRecordsDatabase(); };
    steps.startScriptHost = [this] {
        return app::startScriptHost(
            *m_scriptHost,
            [this] {
                return std::make_unique<runtime::ScriptHostClient>(m_loaders->scriptSourceLoader());
            },
            [this](runtime::ScriptHostClient& client) { return installScriptApis(client); });
    };
    steps.loadThemeSettings = [this] { return m_theme.loadThemeSettings(); };
    steps.applySystemUiStyle = [this] { return m_theme.applySystemUiStyle(); };
    steps.followPlatformBrightness = [this] { m_theme.followPlatformBrightness(); };
    steps.loadGeneralSettings = [this] { return loadGeneralSettings(); };
    steps.initMediaServices = [this] { return m_media.initMediaServices(m_options.platformKind); };
    steps.runRootView = [this] {
        // Where pictures take the OpenGL path, the window composes through OpenGL from its first
        // show: Qt would otherwise make the window anew when the first picture joins it, which
        // flickers and, where no window manager gives it back, leaves it without the keyboard.
        if (m_videoOutputs && m_videoOutputs->path() == player::VideoOutputPath::OpenGl) {
            auto* composing = new QOpenGLWidget(m_root.get());
            composing->setObjectName(QStringLiteral("openGlComposition"));
            composing->hide();
        }
        m_root->show();
        m_root->start();
    };
    return steps;
}

}  // namespace quenlo::startup
