#pragma once

// The app's process-wide services, made once by the program's entry and handed to what needs
// them: the records database and settings, the record stores, the script host slot with its
// source loaders, script APIs and loopback health check, the site scripts, the image caches and
// the covers' picture loader, the theme, the media services, the route table with the shell and
// browse pages, and the root view. startupSteps() gives the start-up sequence over them, in its
// fixed order. UI worker only; one per process (tests make their own).

#include "app/audio_book_queue.h"
#include "app/record_store.h"
#include "app/records_database.h"
#include "app/script_storage_rows.h"
#include "app/settings_store.h"
#include "app/shell/shell_pages.h"
#include "app/shell/startup_notices.h"
#include "app/shell/startup_sequence.h"
#include "app/shell/store_settings_access.h"
#include "app/ui/desktop_script_ui_sink.h"
#include "app/ui/root_view.h"
#include "app/ui/route_table.h"
#include "app/ui/theme_controller.h"
#include "pages/audio/audio_pages.h"
#include "pages/browse/browse_services.h"
#include "pages/browse/cached_picture_loader.h"
#include "pages/browse/hot_words.h"
#include "pages/drive/drive_services.h"
#include "pages/player/player_page_holder.h"
#include "platform/clock.h"
#include "platform/desktop/desktop_window_control.h"
#include "platform/desktop/system_bars.h"
#include "platform/platform_kind.h"
#include "platform/screen_wake_lock.h"
#include "player/media_services.h"
#include "player/player_config.h"
#include "runtime/config_address_history.h"
#include "runtime/image_cache.h"
#include "runtime/image_loader.h"
#include "runtime/loopback_health.h"
#include "runtime/script_api_installer.h"
#include "runtime/script_host_access.h"
#include "runtime/site_scripts.h"
#include "runtime/source_loaders.h"
#include "toolkit/frame_scheduler.h"
#include "toolkit/provider_container.h"

#include <QNetworkAccessManager>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace quenlo::startup {

// What the program's entry fills from the platform; tests replace the edges they fake.
struct AppOptions {
    // The asset bundle's folder; empty: "data/assets" beside the program.
    QString bundleFolder;
    platform::PlatformKind platformKind = platform::currentPlatformKind();
    // Opens the native player libraries (empty: initPlayerNativeOnce).
    std::function<void()> initPlayerNative;
    // The media session's platform side (empty: the system's).
    player::MediaControlsFactory mediaControls;
    // The clocks (null: the system's) and the splash's wait (empty: a real timer).
    const platform::Clock* clock = nullptr;
    toolkit::FrameScheduler* frames = nullptr;
    std::function<QCoro::Task<void>(qint64)> splashWait;
    // Engine options set on the embedded video players and the shared audio player before they
    // open anything ({"ao", "null"} where there is no sound device).
    std::vector<std::pair<QString, QString>> playerOptions;
};

class AppServices {
public:
    explicit AppServices(AppOptions options = {});
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    // The start-up sequence's steps over these services.
    app::StartupSteps startupSteps();

    app::RootView& root() { return *m_root; }
    app::RouteTable& routes() { return m_routes; }
    app::SettingsStore& settings() { return m_settings; }
    app::RecordStores& records() { return m_records; }
    app::CurrentSourceConfig& currentConfig() { return m_sources; }
    runtime::ScriptHostAccess& scriptHost() { return *m_scriptHost; }
    runtime::LoopbackHealth& loopbackHealth() { return m_health; }
    app::ThemeController& theme() { return m_theme; }
    player::MediaServices& media() { return m_media; }
    const runtime::InstalledScriptApis& installedScriptApis() const { return m_installed; }
    runtime::ImageCaches* imageCaches() const { return m_caches.get(); }
    const pages::browse::BrowseServices& browseServices() const { return m_browse; }
    // The audio book now playing: a book page fills it and opens the audio-book page
    // (audioPages()->audioBookOpener()).
    app::AudioBookQueue& audioBookQueue() { return m_audioBooks; }
    // The audio pages; null before the image-cache step makes them.
    pages::audio::AudioPages* audioPages() const { return m_audio.get(); }

    // The video detail page's embedded player page over its player and the detail page's channel;
    // the caller owns it.
    QWidget* vodPlayerPage(std::shared_ptr<player::PlayerFacade> player,
                           app::EventChannelGetter channel);

    // The process-wide holder of the cloud-drive (Pan) or video-site (Vod) player page.
    pages::player::PlayerPageHolder& playerPageHolder(pages::player::PlayerPageKind kind) {
        return kind == pages::player::PlayerPageKind::Pan ? m_panPlayer : m_vodPlayer;
    }

    // The storage reset of the settings page over these services.
    runtime::ScriptStorageReset storageReset();

private:
    QCoro::Task<void> setupImageCaches();
    // The settings kept for the process, read once at start-up.
    QCoro::Task<void> loadGeneralSettings();
    app::NetworkPictureLoader backgroundPictures();
    pages::drive::DriveServices driveServices();
    // A player page of either kind over the app's services, its window control among them.
    QWidget* playerPage(pages::player::PlayerPageHolder& holder,
                        std::shared_ptr<player::PlayerFacade> player,
                        app::EventChannelGetter channel);
    QCoro::Task<void> installScriptApis(runtime::ScriptHostClient& client);
    QCoro::Task<std::optional<runtime::SourceConfig>> loadSourceConfig();
    QCoro::Task<void> callAlertSite(script::ScriptSiteList list, QString key, QString function,
                                    QString argument);
    const runtime::SiteList* alertSiteList(script::ScriptSiteList list) const;

    AppOptions m_options;
    const platform::Clock& m_clock;
    toolkit::FrameScheduler& m_frames;
    toolkit::ProviderContainer m_providers;
    app::RecordsDatabase m_database;
    app::SettingsStore m_settings;
    app::RecordStores m_records;
    app::StoreSettingsAccess m_settingsAccess;
    app::RecordsStorageRows m_storageRows;
    app::ThemeRegistry m_themes;
    platform::SystemBars m_systemBars;
    app::ThemeController m_theme;
    platform::DesktopWindowControl m_windowControl;
    QNetworkAccessManager m_network;
    app::StartupNotices m_notices;
    app::CurrentSourceConfig m_sources;
    pages::browse::SiteRegistry m_registry;  // the same configuration, as the browse pages read it
    app::RouteTable m_routes;
    std::unique_ptr<app::RootView> m_root;
    // The script host reaches these until it ends, so they are made before it and go after it.
    std::unique_ptr<app::DesktopScriptUiSink> m_sink;
    std::unique_ptr<runtime::SourceLoaders> m_loaders;
    runtime::InstalledScriptApis m_installed;  // set once the installer has run
    std::unique_ptr<runtime::ScriptHostAccess> m_scriptHost;
    runtime::LoopbackHealth m_health;
    runtime::SiteScripts m_siteScripts;
    std::unique_ptr<runtime::ImageCaches> m_caches;  // set by the image-cache step
    std::unique_ptr<runtime::ImageLoader> m_imageLoader;
    std::unique_ptr<pages::browse::CachedPictureLoader> m_pictures;
    // The UI texts and loopback rewrite the embedded players take from the app.
    std::unique_ptr<player::PlayerAppServices> m_playerTexts;
    std::shared_ptr<player::VideoOutputManager> m_videoOutputs;  // set by the image-cache step
    std::shared_ptr<pages::browse::HotWordCache> m_hotWords =
        std::make_shared<pages::browse::HotWordCache>();
    // Held by the player pages' pictures while they play.
    platform::ScreenWakeLock m_wakeLock;
    pages::player::PlayerPageHolder m_panPlayer{pages::player::PlayerPageKind::Pan};
    pages::player::PlayerPageHolder m_vodPlayer{pages::player::PlayerPageKind::Vod};
    pages::browse::BrowseServices m_browse;
    player::MediaServices m_media;
    app::AudioBookQueue m_audioBooks{m_records};
    // Made by the image-cache step; goes before the media services whose handler it binds.
    std::unique_ptr<pages::audio::AudioPages> m_audio;
    std::optional<app::ShellServices> m_shell;
};

}  // namespace quenlo::startup
