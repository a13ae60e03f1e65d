#pragma once

// The cloud-drive tab: one drive at a time (chosen in the site chooser, remembered as
// "home_site_pan"), its directories walked through a breadcrumb, a ".." entry and a root action,
// shown as a list or a grid ("pan_home_grid" at start; the toggle is not stored), and a tap on a
// video file hands it to the drive player page. Each drive remembers its last directory opened
// ("pan_last_path_<key>"). Opening a directory, the root or a drive while a page loads calls
// that load off first, so no page of the old place lands in the new listing. UI worker; every
// step that resumes after a wait leaves a page that has gone alone.

#include "pages/drive/drive_services.h"
#include "pages/drive/pan_list_source.h"
#include "pages/drive/pan_playback.h"
#include "runtime/cancelable_load.h"
#include "toolkit/value_notifier.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace quenlo::toolkit {
class PagedListView;
}

namespace quenlo::pages::drive {

enum class PanLoadState { Load, Ok };

class PanHomePage : public QWidget {
    Q_OBJECT
public:
    // Starts at once: positions, layout and drive from the settings, then the drive's directory.
    explicit PanHomePage(DriveServices services, QWidget* parent = nullptr);
    ~PanHomePage() override;

    PanPlayback& playback() { return *m_playback; }
    PanListSource& listSource() { return *m_source; }
    toolkit::PagedListView* listView() const { return m_list; }
    PanLoadState loadState() const { return m_loadState; }
    bool gridMode() const { return m_gridMode; }
    const runtime::SitePtr& currentSite() const { return m_currentSite; }
    QString shownPath() const { return m_pathNotifier.value(); }
    // The names of the shown entries, in order.
    QStringList entryNames() const;
    // The breadcrumb's chips ("Root" first) and the app-bar actions "root" and "layout".
    std::vector<QAbstractButton*> breadcrumbChips() const;
    QAbstractButton* action(const QString& name) const;
    QAbstractButton* titleButton() const { return m_titleButton; }
    QString titleText() const;
    QWidget* body() const;
    bool backToTopVisible() const { return m_backToTopVisible; }
    // Resolves once the start has run (for readers that must not race it).
    bool started() const { return m_started; }

    // Opens a drive at its remembered directory, as the page's one pending opening.
    void loadPanSite(runtime::SitePtr site);
    // Opens a directory ("/..." only; a "/" is added at its end) and remembers it for the drive.
    QCoro::Task<void> openPanPath(QString path);
    // Opens the current drive's root; the remembered directory stays.
    QCoro::Task<void> openPanRoot();
    // The tap of an entry: directories and ".." open, video files play, other files nothing.
    void onPanFileTap(const runtime::PanFile& file);
    void toggleLayout();
    QListWidget* openDriveChooser();
    void onBackToTopScroll(int offset);

    // How long the opening steps wait for a running directory load to end before giving up.
    static constexpr int kIdleTries = 100;
    static constexpr int kIdleRetryMs = 50;

signals:
    // The empty-sites notice's "去设置": the enclosing frame opens its side drawer.
    void sideDrawerRequested();

private:
    const runtime::SiteList& drives() const;
    QCoro::Task<void> start();
    QCoro::Task<bool> openPanSite(runtime::SitePtr site);
    QCoro::Task<bool> waitForIdleList();
    void buildNotice();
    void buildBrowser();
    void setLoadState(PanLoadState state);
    void rebuildBreadcrumb();
    void applyLayout();
    void updateTitle();
    QWidget* buildTile(int index);
    static QCoro::Task<void> applyOpening(QPointer<PanHomePage> self,
                                          std::shared_ptr<runtime::CancelableLoad<bool>> load);

    DriveServices m_services;
    PanPlayback* m_playback;
    std::unique_ptr<PanListSource> m_source;
    toolkit::ValueNotifier<QString> m_pathNotifier{QString()};
    std::shared_ptr<runtime::CancelableLoad<bool>> m_pendingOpen;
    runtime::SitePtr m_currentSite;
    PanLoadState m_loadState = PanLoadState::Load;
    bool m_gridMode = true;
    bool m_backToTopVisible = false;
    bool m_started = false;

    QStackedWidget* m_stack;
    QWidget* m_appBar = nullptr;
    QAbstractButton* m_titleButton = nullptr;
    QLabel* m_titleLabel = nullptr;
    std::map<QString, QToolButton*> m_actions;
    QWidget* m_loading = nullptr;
    QWidget* m_browser = nullptr;
    QScrollArea* m_crumbArea = nullptr;
    QWidget* m_crumbs = nullptr;
    std::vector<QAbstractButton*> m_chips;
    toolkit::PagedListView* m_list = nullptr;
    QToolButton* m_backToTop = nullptr;
};

}  // namespace quenlo::pages::drive
