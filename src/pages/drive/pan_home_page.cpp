/*
 * Shows one drive's directory and moves between directories and drives. A change of drive goes
 * through loadPanSite, which runs openPanSite as a cancellable opening, while breadcrumb chips,
 * folder taps and the root button go straight to openPanPath or openPanRoot. These openings first
 * pass waitForIdleList, then set both the path notifier, which redraws the breadcrumb, and the
 * source's path record, which the page load reads, and only then refresh the list. With no drives
 * configured only a notice is built, and the browser's widgets stay null.
 */
#include "pages/drive/pan_home_page.h"

#include "app/settings_keys.h"
#include "app/shell/main_page.h"
#include "app/ui/empty_state_view.h"
#include "app/ui/list_status_views.h"
#include "app/ui_texts.h"
#include "base/app_log.h"
#include "pages/browse/site_chooser.h"
#include "pages/browse/site_registry.h"
#include "pages/drive/pan_file_tile.h"
#include "toolkit/icon_table.h"
#include "toolkit/navigator.h"
#include "toolkit/paged_list_view.h"

#include <QCoro/QCoroTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

namespace quenlo::pages::drive {

using runtime::PanFile;
using runtime::SitePtr;

namespace {

constexpr int kBarHeight = 56;
constexpr int kTileWidth = 150;
constexpr int kTileHeight = 100;
constexpr int kBackToTopThreshold = 300;
constexpr int kBackToTopInset = 10;

QCoro::Task<void> sleepMs(int ms) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
}

// Stores a drive's key without waiting; a failed write is logged.
QCoro::Task<void> storeHomeDrive(app::SettingsStore* settings, QString key) {
    if (!settings) co_return;
    try {
        co_await settings->writeSetting(app::SettingKey::HomeSitePan, base::Value(key));
    } catch (...) {
        base::logError(QStringLiteral("home_site_pan: ") + base::describeCurrentException());
    }
}

}  // namespace

// m_services is filled first and then read to make m_playback and m_source, so it has to stay
// declared before them. start() comes last because a QCoro task runs at once up to its first wait.
PanHomePage::PanHomePage(DriveServices services, QWidget* parent)
    : QWidget(parent),
      m_services(std::move(services)),
      m_playback(new PanPlayback(m_services, this)),
      m_source(std::make_unique<PanListSource>(m_services.browse.call)),
      m_stack(new QStackedWidget) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (drives().empty()) {
        buildNotice();
    } else {
        buildBrowser();
        column->addWidget(m_appBar);
    }
    column->addWidget(m_stack, 1);
    start();
}

// Running work is called off before anything is torn down. The list is deleted by hand because, as
// a child widget, it would otherwise go in the QWidget destructor, after m_source is already gone.
PanHomePage::~PanHomePage() {
    if (m_pendingOpen) m_pendingOpen->cancel();
    m_source->cancelPendingLoad();
    m_playback->close();
    // The view goes first: it watches the source.
    delete m_list;
    m_list = nullptr;
}

const runtime::SiteList& PanHomePage::drives() const {
    return m_services.browse.registry->config.pan.sites;
}

QStringList PanHomePage::entryNames() const {
    QStringList names;
    for (const PanFile& file : m_source->items()) names << file.name;
    return names;
}

std::vector<QAbstractButton*> PanHomePage::breadcrumbChips() const {
    return m_chips;
}

QAbstractButton* PanHomePage::action(const QString& name) const {
    const auto found = m_actions.find(name);
    return found == m_actions.end() ? nullptr : found->second;
}

QString PanHomePage::titleText() const {
    return m_titleLabel ? m_titleLabel->text() : QString();
}

QWidget* PanHomePage::body() const {
    return m_stack->currentWidget();
}

void PanHomePage::buildNotice() {
    app::EmptyStateView::Fields fields;
    fields.message = app::currentUiTexts().sitesEmpty();
    fields.actionLabels = {app::currentUiTexts().goToSetting(), app::currentUiTexts().reload()};
    fields.actionCallbacks = {[this] { emit sideDrawerRequested(); },
                              [this] {
                                  if (auto* nav = toolkit::Navigator::of(this))
                                      nav->replaceNamed(QStringLiteral("/splashPage"));
                              }};
    m_stack->addWidget(new app::EmptyStateView(std::move(fields)));
}

// The closing calls depend on what is built above them: applyLayout looks up the "layout" action
// with at(), which throws if it is missing, and setLoadState leaves the stack alone until
// m_browser exists.
void PanHomePage::buildBrowser() {
    m_appBar = new QWidget;
    m_appBar->setFixedHeight(kBarHeight);
    auto* bar = new QHBoxLayout(m_appBar);
    // The main page's menu button lies over the bar's left end.
    bar->setContentsMargins(app::kMenuButtonRoom, 0, 4, 0);
    const browse::SiteTitle title = browse::makeSiteTitle(m_appBar);
    m_titleLabel = title.name;
    m_titleButton = title.button;
    connect(title.button, &QToolButton::clicked, this, [this] { openDriveChooser(); });
    bar->addWidget(title.button);
    bar->addStretch(1);
    QToolButton* root = toolkit::makeGlyphButton(toolkit::IconRole::DriveRoot, 22, m_appBar);
    connect(root, &QToolButton::clicked, this, [this] { openPanRoot(); });
    bar->addWidget(root);
    m_actions[QStringLiteral("root")] = root;
    QToolButton* layout = toolkit::makeGlyphButton(toolkit::IconRole::ShowAsGrid, 22, m_appBar);
    connect(layout, &QToolButton::clicked, this, &PanHomePage::toggleLayout);
    bar->addWidget(layout);
    m_actions[QStringLiteral("layout")] = layout;

    m_loading = new QWidget;
    auto* centre = new QVBoxLayout(m_loading);
    centre->addWidget(new app::LoadingRow(app::currentUiTexts().loadCate(), 16), 0,
                      Qt::AlignCenter);
    m_stack->addWidget(m_loading);

    m_browser = new QWidget;
    auto* browser = new QVBoxLayout(m_browser);
    browser->setContentsMargins(0, 0, 0, 0);
    browser->setSpacing(0);
    m_crumbArea = new QScrollArea;
    m_crumbArea->setFrameShape(QFrame::NoFrame);
    m_crumbArea->setWidgetResizable(true);
    m_crumbArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_crumbArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list = new toolkit::PagedListView(
        m_source.get(), [this](int index) { return buildTile(index); },
        [this](toolkit::ListStatus status) {
            return app::buildListStatusView(app::ListStatusViews::Standard, status, *m_source);
        });
    // The breadcrumb is the listing's header: it scrolls away with the entries.
    m_list->setHeader(m_crumbArea);
    browser->addWidget(m_list, 1);
    m_stack->addWidget(m_browser);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &PanHomePage::onBackToTopScroll);
    // A child of m_browser outside its layout, so it floats over the list; onBackToTopScroll
    // places it.
    m_backToTop = toolkit::makeGlyphButton(toolkit::IconRole::BackToTop, 20, m_browser);
    m_backToTop->setFixedSize(40, 40);
    m_backToTop->hide();
    connect(m_backToTop, &QToolButton::clicked, this,
            [this] { m_list->verticalScrollBar()->setValue(0); });
    connect(&m_pathNotifier, &toolkit::ChangeNotifier::changed, this,
            &PanHomePage::rebuildBreadcrumb);
    rebuildBreadcrumb();
    applyLayout();
    setLoadState(PanLoadState::Load);
}

// The saved play positions are awaited first, so they are in memory before a listing can be
// tapped. The page may go during a wait, hence the check of self before its members are used
// again.
QCoro::Task<void> PanHomePage::start() {
    QPointer<PanHomePage> self(this);
    co_await m_playback->loadPositions();
    if (!self) co_return;
    if (drives().empty()) {
        m_started = true;
        co_return;
    }
    app::SettingsStore* settings = m_services.browse.settings;
    // These stand if a read fails: the list layout and no stored drive. A failure of the second
    // read keeps the layout already read.
    bool grid = false;
    QString stored;
    try {
        grid = co_await settings->readSetting<bool>(app::SettingKey::PanHomeGrid, false);
        stored = co_await settings->readSetting<QString>(app::SettingKey::HomeSitePan, QString());
    } catch (...) {
        base::logError(QStringLiteral("drive start: ") + base::describeCurrentException());
    }
    if (!self) co_return;
    m_gridMode = grid;
    applyLayout();
    const SitePtr drive = browse::pickHomeSite(drives(), stored);
    m_currentSite = drive;
    updateTitle();
    // The picked drive is written back, so the setting names the drive shown even when the stored
    // key was empty or could not be read.
    co_await storeHomeDrive(settings, drive->key);
    if (!self) co_return;
    loadPanSite(drive);
    m_started = true;
}

void PanHomePage::updateTitle() {
    if (!m_titleLabel) return;
    browse::showSiteName(m_titleLabel, m_currentSite ? m_currentSite->name : QString());
}

void PanHomePage::setLoadState(PanLoadState state) {
    m_loadState = state;
    if (!m_browser) return;
    m_stack->setCurrentWidget(state == PanLoadState::Load ? m_loading : m_browser);
}

// Replaces an opening still under way. The lambda captures nothing and takes page and drive as
// parameters, because parameters are copied into the coroutine's frame, while captures would go
// with the lambda when this function returns.
void PanHomePage::loadPanSite(SitePtr site) {
    if (m_pendingOpen) m_pendingOpen->cancel();
    QPointer<PanHomePage> self(this);
    auto body = [](QPointer<PanHomePage> self, SitePtr site) -> QCoro::Task<std::optional<bool>> {
        co_await sleepMs(0);  // the opening runs after the caller, never inside it
        if (!self) co_return std::nullopt;
        self->setLoadState(PanLoadState::Load);
        const bool opened = co_await self->openPanSite(site);
        co_return opened;
    };
    const QString name = site->name;
    m_pendingOpen = runtime::CancelableLoad<bool>::start(body(self, site), [name] {
        base::logDebug(QStringLiteral("cancel async site ") + name + QStringLiteral(" loaded!"));
    });
    applyOpening(self, m_pendingOpen);
}

// A cancelled opening changes nothing here, so it cannot end the loading view of the one that
// replaced it. Only the presence of a result is tested: an opening dropped with false also brings
// up the browser.
QCoro::Task<void> PanHomePage::applyOpening(QPointer<PanHomePage> self,
                                            std::shared_ptr<runtime::CancelableLoad<bool>> load) {
    const std::optional<bool> opened = co_await runtime::awaitCancelable(load);
    if (!self || !opened || load->isCancelled()) co_return;
    self->setLoadState(PanLoadState::Ok);
}

// Polls until the list is idle: at most 100 waits of 50 ms, about 5 seconds, then false. An idle
// list gives true without any wait. False also stands for a page that has gone, so callers can
// stop on it without a check of their own.
QCoro::Task<bool> PanHomePage::waitForIdleList() {
    QPointer<PanHomePage> self(this);
    for (int tries = 0; self && m_source->isBusy(); ++tries) {
        if (tries == kIdleTries) {
            base::logError(QStringLiteral("the drive listing stayed busy: the opening is dropped"));
            co_return false;
        }
        // The page on its way belongs to the old place: its load ends at once with nothing.
        m_source->cancelPendingLoad();
        co_await sleepMs(kIdleRetryMs);
    }
    co_return bool(self);
}

// Swaps the whole path record for one of the new drive, starting at page 0. A drive with no
// remembered path, or one that cannot be read, opens at "/".
QCoro::Task<bool> PanHomePage::openPanSite(SitePtr site) {
    QPointer<PanHomePage> self(this);
    if (!co_await waitForIdleList()) co_return false;
    QString path = QStringLiteral("/");
    try {
        path = co_await m_services.browse.settings->readSetting<QString>(
            app::panLastPathKey(site->key), QStringLiteral("/"));
    } catch (...) {
        base::logError(QStringLiteral("last drive path: ") + base::describeCurrentException());
    }
    if (!self) co_return false;
    m_pathNotifier.setValue(path);
    m_source->panPath() = runtime::PanPath{site, path, 0, -1, {}};
    m_source->refreshList(true);
    co_return true;
}

// Takes the path by value, as the tile or chip it came from may be deleted during the waits.
// "/Movies" becomes "/Movies/" before it is stored and shown; a text without a leading "/" is
// ignored.
QCoro::Task<void> PanHomePage::openPanPath(QString path) {
    if (!path.startsWith(QLatin1Char('/'))) co_return;
    QPointer<PanHomePage> self(this);
    if (!co_await waitForIdleList()) co_return;
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    try {
        // The drive comes from the path record and not from m_currentSite, which changes as soon
        // as a drive is chosen, while the record still belongs to the old listing.
        co_await m_services.browse.settings->writeSetting(
            app::panLastPathKey(runtime::siteKeyOf(m_source->panPath().site)), base::Value(path));
    } catch (...) {
        base::logError(QStringLiteral("last drive path: ") + base::describeCurrentException());
    }
    if (!self) co_return;
    m_pathNotifier.setValue(path);
    runtime::PanPath& record = m_source->panPath();
    record.path = path;
    record.page = 0;
    record.pageCount = -1;
    m_source->refreshList(true);
}

// Writes no setting, so the drive's next opening still goes to the directory remembered last.
// Nothing waits after waitForIdleList, so the page needs no further check.
QCoro::Task<void> PanHomePage::openPanRoot() {
    if (!co_await waitForIdleList()) co_return;
    m_pathNotifier.setValue(QStringLiteral("/"));
    runtime::PanPath& record = m_source->panPath();
    record.path = QStringLiteral("/");
    record.page = 0;
    record.pageCount = -1;
    m_source->refreshList(true);
}

// The ".." entry, type -1, needs no case of its own: its path is opened like a folder's. For a
// video the whole listing goes along, so that its neighbours can be played too.
void PanHomePage::onPanFileTap(const PanFile& file) {
    if (file.type <= 0) {
        openPanPath(file.path);
    } else if (file.type == 10) {
        m_playback->startPanPlayback(m_source->items(), file, this);
    }
}

void PanHomePage::toggleLayout() {
    m_gridMode = !m_gridMode;
    applyLayout();
}

// The button shows the layout a click would switch to, not the present one. A tile size of 0 by 0
// stands for the plain list.
void PanHomePage::applyLayout() {
    if (!m_list) return;
    const toolkit::IconGlyph glyph = toolkit::iconFor(m_gridMode ? toolkit::IconRole::ShowAsList
                                                                 : toolkit::IconRole::ShowAsGrid);
    m_actions.at(QStringLiteral("layout"))->setText(toolkit::glyphText(glyph));
    m_list->setGrid(m_gridMode ? kTileWidth : 0, m_gridMode ? kTileHeight : 0);
    m_source->notifyStoreChanged();  // the tiles again, in the new form
}

// The tile and its tap action keep their own copies of the entry, so they do not depend on the
// source's items, which a page load replaces.
QWidget* PanHomePage::buildTile(int index) {
    const PanFile file = m_source->items()[size_t(index)];
    return new PanFileTile(file, m_gridMode, [this, file] { onPanFileTap(file); });
}

// "/Movies/2020/" splits into "", "Movies", "2020" and "", which gives the chips Root, Movies and
// 2020. "/" and the empty path have only empty segments, so there are no chips and the bar is
// hidden. m_chips is cleared first, as its buttons are deleted with the old row.
void PanHomePage::rebuildBreadcrumb() {
    m_chips.clear();
    m_crumbs = new QWidget;
    auto* row = new QHBoxLayout(m_crumbs);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(4);
    const QStringList segments = m_pathNotifier.value().split(QLatin1Char('/'));
    for (int i = 0; i < int(segments.size()); ++i) {
        if (segments[i].isEmpty()) continue;
        if (m_chips.empty()) {
            auto* root = new QPushButton(QStringLiteral("Root"));
            root->setFlat(true);
            connect(root, &QPushButton::clicked, this, [this] { openPanRoot(); });
            row->addWidget(root);
            m_chips.push_back(root);
        }
        row->addWidget(new QLabel(QStringLiteral("/")));
        auto* chip = new QPushButton(segments[i]);
        chip->setFlat(true);
        chip->setToolTip(segments[i]);
        chip->setMaximumWidth(200);
        // Segment 0 is the empty text before the first "/", so joining restores the leading slash:
        // for i = 2 the target is "/Movies/2020", and openPanPath adds the last "/".
        const QString target = segments.mid(0, i + 1).join(QLatin1Char('/'));
        connect(chip, &QPushButton::clicked, this, [this, target] { openPanPath(target); });
        row->addWidget(chip);
        m_chips.push_back(chip);
    }
    row->addStretch(1);
    m_crumbArea->setWidget(m_crumbs);  // the old row goes with it
    m_crumbArea->setVisible(!m_chips.empty());
    m_crumbArea->setFixedHeight(m_crumbs->sizeHint().height() + 6);
}

// The button's place is worked out when it appears: in a browser area of 800 by 600 it goes to
// (750, 550). The flag keeps further scroll events from repeating this, and at exactly 300 nothing
// changes.
void PanHomePage::onBackToTopScroll(int offset) {
    if (offset > kBackToTopThreshold && !m_backToTopVisible) {
        m_backToTopVisible = true;
        m_backToTop->move(m_browser->width() - m_backToTop->width() - kBackToTopInset,
                          m_browser->height() - m_backToTop->height() - kBackToTopInset);
        m_backToTop->show();
        m_backToTop->raise();
    } else if (offset < kBackToTopThreshold && m_backToTopVisible) {
        m_backToTopVisible = false;
        m_backToTop->hide();
    }
}

// The choice may come after the page has gone, hence the weak pointer. Title and current drive
// change at once; the key is stored without waiting, and the listing follows through loadPanSite.
QListWidget* PanHomePage::openDriveChooser() {
    QPointer<PanHomePage> self(this);
    return browse::showSiteChooser(
        this, drives(), runtime::siteKeyOf(m_currentSite), [self](int index) {
            if (!self || index < 0 || index >= int(self->drives().size())) return;
            const SitePtr drive = self->drives()[size_t(index)];
            self->m_currentSite = drive;
            self->updateTitle();
            storeHomeDrive(self->m_services.browse.settings, drive->key);
            self->loadPanSite(drive);
        });
}

}  // namespace quenlo::pages::drive
