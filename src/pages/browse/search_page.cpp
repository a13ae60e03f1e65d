/*
 * Searches a list of sites for one keyword and shows the hits as one tab per site, in a page whose
 * body switches between idle, searching, nothing-found and result views. The field, the search
 * button, hot words and route arguments all lead to runSearch, which drops the old tabs and run
 * and queues new site jobs. The jobs report through the changed callback to onRunChanged, which
 * updates progress, adds tabs and moves m_searchState; showBody turns that state into the visible
 * view. The chooser edits flags on the shared site objects. Hot words load independently and touch
 * the body only while it is idle.
 */
#include "pages/browse/search_page.h"

#include "app/shell/store_settings_access.h"
#include "app/ui/empty_state_view.h"
#include "app/ui/list_status_views.h"
#include "app/ui/show_toast.h"
#include "app/ui_texts.h"
#include "base/app_log.h"
#include "pages/browse/back_arrow.h"
#include "pages/browse/search_result_grid.h"
#include "pages/browse/site_chooser.h"
#include "pages/browse/site_registry.h"
#include "toolkit/icon_table.h"
#include "toolkit/navigator.h"
#include "toolkit/progress_spinner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace quenlo::pages::browse {

using runtime::BookItem;
using runtime::SearchGroup;
using runtime::SearchPageState;
using runtime::SitePtr;
using runtime::VideoItem;

namespace {

constexpr int kBarHeight = 56;
constexpr int kChooserRowHeight = 56;
constexpr int kLongPressMs = 500;

// "ss" as the openers pass it: a text list, or a value list of texts.
std::optional<QStringList> onlyKeysOf(const app::RouteArgumentMap& arguments) {
    // An absent key or a value of another type gives nullopt. A value list keeps just its texts,
    // so ["a", 3] becomes ["a"]; it can end up empty, which chooseSearchSites treats like nullopt.
    const auto found = arguments.find(QStringLiteral("ss"));
    if (found == arguments.end()) return std::nullopt;
    if (const auto* keys = std::any_cast<QStringList>(&found->second)) return *keys;
    if (const auto* list = std::any_cast<base::ValueList>(&found->second)) {
        QStringList keys;
        for (const base::Value& v : *list)
            if (v.isText()) keys << v.toText();
        return keys;
    }
    return std::nullopt;
}

QString keywordOf(const app::RouteArgumentMap& arguments) {
    // A missing "wd" or one that is not a QString counts as empty, and the constructor then queues
    // no search.
    const auto found = arguments.find(QStringLiteral("wd"));
    if (found == arguments.end()) return {};
    if (const auto* wd = std::any_cast<QString>(&found->second)) return *wd;
    return {};
}

QCoro::Task<std::optional<HotWordMap>> videoHotWords(app::SettingsStore* settings,
                                                     std::shared_ptr<HotWordCache> cache) {
    // The store is a raw pointer used across the wait below, so it has to outlive the read; the
    // cache is shared and is kept alive by the coroutine itself.
    if (!settings || !cache) co_return std::nullopt;
    HotWordSources sources = co_await readHotWordSources(*settings);
    co_return co_await collectHotWords(std::move(cache), std::move(sources));
}

// The book page's source: no words, at once.
QCoro::Task<std::optional<HotWordMap>> noHotWords() {
    // An empty map moves the page from Loading to None in applyHotWords, so the tip replaces the
    // spinner.
    co_return HotWordMap();
}

// Stores the chooser's exclusion list without waiting; a failed write is logged.
QCoro::Task<void> storeExclusions(app::SettingsStore* settings, QString key,
                                  runtime::SiteList sites) {
    // Key and sites are parameters by value because saveExclusions does not wait: its own
    // variables are gone once this coroutine suspends.
    if (!settings) co_return;
    // The caller drops the returned task, so an exception that left this coroutine would reach
    // nobody.
    try {
        app::StoreSettingsAccess access(*settings);
        co_await runtime::saveSearchExclusions(access, std::move(key), std::move(sites));
    } catch (...) {
        base::logError(QStringLiteral("search exclusions: ") + base::describeCurrentException());
    }
}

// Turns a press held for kLongPressMs on the list into its long-press action; the click that
// ends such a press is swallowed.
class LongPressFilter : public QObject {
public:
    // The list is the parent, so the filter and its timer end with it and the action cannot fire
    // for a list that is gone.
    LongPressFilter(QListWidget* list, std::function<void()> onLongPress)
        : QObject(list), m_onLongPress(std::move(onLongPress)) {
        m_timer.setSingleShot(true);
        m_timer.setInterval(kLongPressMs);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_fired = true;
            m_onLongPress();
        });
        // Item views receive their mouse events on the viewport, not on the list widget itself.
        list->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
                // Each press starts afresh; a flag left over from an earlier long press would
                // swallow an ordinary click.
                m_fired = false;
                m_timer.start();
                break;
            case QEvent::MouseButtonRelease:
                // A release before 500 ms stops the timer and passes through as a normal click.
                // After a long press the release is withheld, so the list sends no itemClicked and
                // the row under the pointer is not toggled on top of the inversion.
                m_timer.stop();
                if (m_fired) {
                    m_fired = false;
                    return true;
                }
                break;
            default:
                break;
        }
        return false;
    }

private:
    std::function<void()> m_onLongPress;
    QTimer m_timer;
    bool m_fired = false;
};

}  // namespace

// m_onlyKeys is read from the member m_arguments, because the parameter has been moved from by
// then. This relies on m_arguments being declared before m_onlyKeys in the class.
SearchPage::SearchPage(SearchServices services, std::optional<app::BookType> kind,
                       app::RouteArgumentMap arguments, QWidget* parent)
    : QWidget(parent),
      m_services(std::move(services)),
      m_kind(kind),
      m_arguments(std::move(arguments)),
      m_onlyKeys(onlyKeysOf(m_arguments)),
      m_body(new QStackedWidget),
      m_results(new QWidget),
      m_tabBar(new QTabBar),
      m_tabPages(new QStackedWidget) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget;
    bar->setFixedHeight(kBarHeight);
    buildAppBar(bar);
    column->addWidget(bar);
    column->addWidget(m_body, 1);

    auto* results = new QVBoxLayout(m_results);
    results->setContentsMargins(0, 0, 0, 0);
    results->setSpacing(0);
    m_tabBar->setExpanding(false);
    m_tabBar->setUsesScrollButtons(true);
    m_tabBar->setDrawBase(false);
    m_tabBar->setStyleSheet(
        QStringLiteral("QTabBar::tab { padding: 6px 10px; border: none; }"
                       "QTabBar::tab:selected { border-bottom: 2px solid palette(highlight); }"));
    results->addWidget(m_tabBar);
    results->addWidget(m_tabPages, 1);
    m_body->addWidget(m_results);
    // The bar and the page stack share their indexes, so tab n always shows page n. m_selectedTab
    // remembers the choice for addNewTabs, which applies it again when more sites answer.
    connect(m_tabBar, &QTabBar::currentChanged, this, [this](int index) {
        m_selectedTab = index;
        m_tabPages->setCurrentIndex(index);
    });
    // Shows the spinner, as the hot-word status starts as Loading. The idle view must exist before
    // applyHotWords is started, since that replaces it.
    showBody();

    m_hotLoad = runtime::CancelableLoad<HotWordMap>::start(
        m_kind ? noHotWords() : videoHotWords(m_services.browse.settings, m_services.hotWords));
    applyHotWords(this, m_hotLoad);
    // Queued with the page as receiver, so the call is dropped if the page is deleted before the
    // loop gets to it.
    if (!keywordOf(m_arguments).isEmpty())
        QTimer::singleShot(0, this, &SearchPage::startSearchFromArgs);
}

SearchPage::~SearchPage() {
    // Nothing that is still on its way reaches the page any more.
    if (m_hotLoad) m_hotLoad->cancel();
    if (m_run) m_run->cancel();
}

void SearchPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Later shows, such as a return from a page opened on top, leave the focus where it is.
    if (m_shownOnce) return;
    m_shownOnce = true;
    m_field->setFocus(Qt::OtherFocusReason);
}

app::BookType BookSearchPage::kindOf(const app::RouteArgumentMap& arguments) {
    // Static because BookSearchPage calls it while still building its base class. The argument
    // must hold exactly an app::BookType; a number or text in its place falls back to Read.
    const auto found = arguments.find(QStringLiteral("bkType"));
    if (found != arguments.end())
        if (const auto* kind = std::any_cast<app::BookType>(&found->second)) return *kind;
    return app::BookType::Read;
}

const runtime::SiteList& SearchPage::sites() const {
    // Returns the registry's own list, not a copy: the site objects behind it are shared, so flags
    // changed through it are seen wherever the registry is used.
    if (m_kind) return siteListForKind(*m_services.browse.registry, *m_kind);
    return m_services.browse.registry->config.video.sites;
}

QAbstractButton* SearchPage::action(const QString& name) const {
    const auto found = m_actions.find(name);
    // An unknown name gives null here, while setInputAction uses at(), which throws.
    return found == m_actions.end() ? nullptr : found->second;
}

QWidget* SearchPage::body() const {
    return m_body->currentWidget();
}

std::vector<SearchResultGrid*> SearchPage::resultGrids() const {
    std::vector<SearchResultGrid*> grids;
    for (int i = 0; i < m_tabPages->count(); ++i)
        grids.push_back(static_cast<SearchResultGrid*>(m_tabPages->widget(i)));
    return grids;
}

int SearchPage::groupCount() const {
    // A run sets one of the two pointers, by kind; between resetResults and the next run both are
    // null and the count is 0.
    if (m_videoGroups) return int(m_videoGroups->groups.size());
    if (m_bookGroups) return int(m_bookGroups->groups.size());
    return 0;
}

QString SearchPage::countLabel(std::size_t count, bool hasMore) {
    // The cap comes first, so 1000 items give "999+" with or without more pages. Below it, 20
    // items give "20", or "20+" when more can be loaded.
    if (count >= 1000) return QStringLiteral("999+");
    return QString::number(count) + (hasMore ? QStringLiteral("+") : QString());
}

void SearchPage::buildAppBar(QWidget* bar) {
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 4, 0);
    m_back = makeBackArrow(this, bar);
    row->addWidget(m_back);
    m_field = new QLineEdit(bar);
    m_field->setFrame(false);
    m_field->setPlaceholderText(app::currentUiTexts().inputHint());
    connect(m_field, &QLineEdit::returnPressed, this, [this] { runSearch(m_field->text()); });
    // textEdited is sent for typing but not for setText or clear, so methods that change the field
    // from code must call setInputAction themselves.
    connect(m_field, &QLineEdit::textEdited, this, &SearchPage::onFieldEdited);
    row->addWidget(m_field, 1);

    m_progress = new QWidget(bar);
    auto* progress = new QHBoxLayout(m_progress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(4);
    m_progressSpinner = new toolkit::ProgressSpinner(14, 2, toolkit::FrameScheduler::shared());
    m_progressLabel = new QLabel;
    progress->addWidget(m_progressSpinner);
    progress->addWidget(m_progressLabel);
    row->addWidget(m_progress);

    auto add = [&](const char* name, toolkit::IconRole icon, std::function<void()> run) {
        QToolButton* button = toolkit::makeGlyphButton(icon, 22, bar);
        connect(button, &QToolButton::clicked, this, std::move(run));
        row->addWidget(button);
        m_actions[QString::fromLatin1(name)] = button;
        return button;
    };
    add("clear", toolkit::IconRole::ClearField, [this] { clearField(); });
    // An empty keyword makes runSearch clear the results and go back to the idle view; false
    // suppresses the toast about the empty field.
    add("hotWords", toolkit::IconRole::BackToHotWords, [this] { runSearch(QString(), false); });
    add("sites", toolkit::IconRole::SearchSites, [this] { chooseSearchSites(); });
    add("search", toolkit::IconRole::Search, [this] { runSearch(m_field->text()); });
    // Has to come after the add calls, because setInputAction looks up the "clear" and "hotWords"
    // buttons and would throw without them.
    setInputAction(0);
    setProgress(m_progressText);
}

void SearchPage::onFieldEdited(const QString& value) {
    // Blanks alone count as an empty field, matching the trim in runSearch. With no text, the way
    // back to the hot words is offered if any were loaded.
    if (!value.trimmed().isEmpty())
        setInputAction(1);
    else
        setInputAction(m_hotStatus == HotWordsStatus::Loaded ? 2 : 0);
}

void SearchPage::clearField() {
    m_field->clear();
    setInputAction(m_hotStatus == HotWordsStatus::Loaded ? 2 : 0);
}

void SearchPage::setInputAction(int action) {
    m_inputAction = action;
    m_actions.at(QStringLiteral("clear"))->setVisible(action == 1);
    m_actions.at(QStringLiteral("hotWords"))->setVisible(action == 2);
}

void SearchPage::setProgress(const QString& value) {
    m_progressText = value;
    // "3/6" is shown as it is, with the spinner; "d:6/6" hides the spinner and shows "6/6". A bare
    // "d:" leaves the label empty.
    const bool finished = value.startsWith(QLatin1String("d:"));
    m_progressSpinner->setVisible(!finished);
    m_progressLabel->setText(finished ? value.mid(2) : value);
}

void SearchPage::startSearchFromArgs() {
    const QString keyword = keywordOf(m_arguments);
    m_field->setText(keyword);
    setInputAction(1);
    runSearch(keyword);
}

void SearchPage::onHotWordTap(const QString& word) {
    m_field->setText(word);
    setInputAction(1);
    runSearch(word);
}

void SearchPage::runSearch(const QString& keyword, bool showEmptyNotice) {
    const runtime::SiteList& all = sites();
    // Returns before anything is reset, so results already on screen and a run in progress stay as
    // they are.
    if (all.empty()) {
        app::showToast(app::currentUiTexts().sitesEmpty(), this);
        return;
    }
    const QString trimmed = keyword.trimmed();
    // The searching view comes up first, so the result view is no longer the current one when
    // resetResults deletes its grids.
    setSearchState(1);
    setProgress(QStringLiteral("d:"));
    resetResults();
    if (m_run) m_run->cancel();
    m_run.reset();
    // By now the old run and its tabs are gone, which is what lets the "hotWords" button use an
    // empty keyword as a way back to idle.
    if (trimmed.isEmpty()) {
        setSearchState(0);
        setInputAction(0);
        if (showEmptyNotice) app::showToast(app::currentUiTexts().wdIsEmpty(), this);
        return;
    }
    const runtime::SiteList chosen = runtime::sitesToSearch(all, m_onlyKeys);
    // Sites exist but none of them qualifies for this search: back to idle, without a toast.
    if (chosen.empty()) {
        setSearchState(0);
        setInputAction(0);
        return;
    }
    // The number of chosen sites is fixed here; flags changed in the chooser while the run is
    // going do not alter its list.
    m_run = std::make_shared<runtime::SearchRun>(trimmed, int(chosen.size()));
    QPointer<SearchPage> self(this);
    // Holds the page through a QPointer, so a report that arrives after the page was deleted does
    // nothing.
    const auto changed = [self] {
        if (self) self->onRunChanged();
    };
    if (m_kind) {
        m_bookGroups = std::make_shared<SearchPageState<BookItem>>();
        m_bookGroups->changed = changed;
    } else {
        m_videoGroups = std::make_shared<SearchPageState<VideoItem>>();
        m_videoGroups->changed = changed;
    }
    // Every site's job starts in a later turn of the loop, in the configuration's order; the
    // jobs hold the page's groups weakly, so a page that has gone is left alone.
    const runtime::SiteCall call = m_services.browse.call;
    // The queued lambda shares ownership of the run but holds the groups weakly. The next
    // resetResults gives up the page's hold on them, which cuts this run off from the new tabs.
    const std::shared_ptr<runtime::SearchRun> run = m_run;
    const std::weak_ptr<SearchPageState<VideoItem>> videoGroups = m_videoGroups;
    const std::weak_ptr<SearchPageState<BookItem>> bookGroups = m_bookGroups;
    const bool book = m_kind.has_value();
    QTimer::singleShot(0, this, [call, run, chosen, videoGroups, bookGroups, book] {
        for (const SitePtr& site : chosen) {
            if (book)
                runtime::runSiteSearchTask(call, run, site, bookGroups);
            else
                runtime::runSiteSearchTask(call, run, site, videoGroups);
        }
    });
}

void SearchPage::onRunChanged() {
    std::int64_t tick = 0;
    // After resetResults neither pointer is set, so the tick stays 0 and a late call changes
    // nothing.
    if (m_kind && m_bookGroups) {
        setProgress(m_bookGroups->progressText);
        tick = m_bookGroups->resultTick;
    } else if (!m_kind && m_videoGroups) {
        setProgress(m_videoGroups->progressText);
        tick = m_videoGroups->resultTick;
    }
    // A tick of -1 means the run found nothing. A positive tick changes the body only if there are
    // more groups than tabs; otherwise just the progress text moves.
    if (tick == -1) {
        setSearchState(-1);
    } else if (tick > 0 && groupCount() > int(m_tabKeys.size())) {
        addNewTabs();
        // Tick 1 becomes state 2, tick 2 state 3 and so on, which keeps result states clear of the
        // reserved values.
        setSearchState(tick + 1);  // never 0, 1 or -1
    }
}

void SearchPage::setSearchState(std::int64_t state) {
    m_searchState = state;
    showBody();
}

void SearchPage::showBody() {
    if (m_searchState == 0) {
        showIdleView();
        return;
    }
    // Temporary views are deleted on each change, while m_results stays in the stack for good. The
    // QPointer m_bodyView clears itself; m_hotView is a plain pointer and must be reset by hand.
    delete m_bodyView.data();
    m_hotView = nullptr;
    if (m_searchState != 1 && m_searchState != -1) {
        m_body->setCurrentWidget(m_results);
        return;
    }
    QWidget* view = nullptr;
    if (m_searchState == 1) {
        view = new QWidget;
        auto* centre = new QVBoxLayout(view);
        centre->addWidget(new app::LoadingRow(app::currentUiTexts().searching(), 16), 0,
                          Qt::AlignCenter);
    } else {
        view = new app::EmptyStateView({.message = app::currentUiTexts().searchEmpty()});
    }
    m_bodyView = view;
    m_body->addWidget(view);
    m_body->setCurrentWidget(view);
}

void SearchPage::showIdleView() {
    delete m_bodyView.data();
    m_hotView = nullptr;
    QWidget* view = nullptr;
    // The view is rebuilt from m_hotStatus each time, so words that arrived during a search appear
    // on the next return to idle.
    if (m_hotStatus == HotWordsStatus::Loading) {
        view = new QWidget;
        auto* centre = new QVBoxLayout(view);
        centre->addWidget(new toolkit::ProgressSpinner(16, 3, toolkit::FrameScheduler::shared()), 0,
                          Qt::AlignCenter);
    } else if (m_hotStatus == HotWordsStatus::Loaded) {
        m_hotView =
            new HotWordsView(m_hotWords, [this](const QString& word) { onHotWordTap(word); });
        view = m_hotView;
    } else {
        view = new app::EmptyStateView({.message = app::currentUiTexts().searchTip()});
    }
    m_bodyView = view;
    m_body->addWidget(view);
    m_body->setCurrentWidget(view);
}

void SearchPage::resetResults() {
    // Removing tabs changes the current index, down to -1 for the last one. Without the blocker
    // the handler would store those values and switch pages while they are being deleted.
    const QSignalBlocker block(m_tabBar);
    while (m_tabBar->count() > 0) m_tabBar->removeTab(0);
    while (m_tabPages->count() > 0) {
        QWidget* page = m_tabPages->widget(0);
        // removeWidget takes the page out of the stack but does not delete it.
        m_tabPages->removeWidget(page);
        delete page;
    }
    m_tabKeys.clear();
    m_selectedTab = 0;
    // Dropping the group states also drops their changed callbacks, the old run's way to this
    // page.
    m_videoGroups.reset();
    m_bookGroups.reset();
    ++m_runNumber;
}

void SearchPage::addNewTabs() {
    // There is one key per tab, so the key count is the first group without a tab: with 2 tabs and
    // 3 groups just index 2 is built. Existing tabs keep their grids, which relies on new groups
    // being appended at the end.
    const int from = int(m_tabKeys.size());
    const int to = groupCount();
    for (int i = from; i < to; ++i) {
        SitePtr site;
        QString keyword;
        QString count;
        SearchResultGrid* grid = nullptr;
        if (m_kind) {
            const SearchGroup<BookItem>& group = m_bookGroups->groups[size_t(i)];
            site = group.site;
            keyword = group.keyword;
            count = countLabel(group.items.size(), group.hasMore);
            grid = new SearchResultGrid(m_services.browse, group, *m_kind);
        } else {
            const SearchGroup<VideoItem>& group = m_videoGroups->groups[size_t(i)];
            site = group.site;
            keyword = group.keyword;
            count = countLabel(group.items.size(), group.hasMore);
            grid = new SearchResultGrid(m_services.browse, group);
        }
        // A key of its own per run, so that a new run never reuses an old tab's state.
        m_tabKeys.push_back(site->key + QLatin1Char('_') + keyword + QLatin1Char('_') +
                            QString::number(m_runNumber));
        grid->setObjectName(m_tabKeys.back());
        m_tabPages->addWidget(grid);
        // Adding the first tab to an empty bar makes it current and would emit currentChanged. The
        // blocker ends with each pass of the loop, so the calls after it emit normally.
        const QSignalBlocker block(m_tabBar);
        const int tab = m_tabBar->addTab(site->name);
        auto* badge = new QLabel(count);
        badge->setObjectName(QStringLiteral("countBadge"));
        badge->setStyleSheet(QStringLiteral(
            "QLabel { background: palette(highlight); color: palette(highlighted-text); "
            "border-radius: 7px; padding: 0px 5px; }"));
        m_tabBar->setTabButton(tab, QTabBar::RightSide, badge);
    }
    // The user's tab stays selected when more sites answer; after a reset it is the first one.
    m_tabBar->setCurrentIndex(m_selectedTab);
    m_tabPages->setCurrentIndex(m_selectedTab);
}

QListWidget* SearchPage::chooseSearchSites() {
    toolkit::Navigator* navigator = toolkit::Navigator::of(this);
    if (!navigator) return nullptr;
    const runtime::SiteList all = sites();
    // An empty "ss" list restricts nothing, so the chooser can be edited as if the argument were
    // missing.
    const bool editable = !m_onlyKeys || m_onlyKeys->isEmpty();
    // The screen the app has is its window: the navigator fills it.
    const QSize screen = navigator->size();
    auto* dialog = new QWidget;
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(new QLabel(app::currentUiTexts().searchSite()));
    auto* list = new QListWidget;
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    for (const SitePtr& site : all) {
        auto* row = new QListWidgetItem(site->name, list);
        row->setSizeHint(QSize(0, kChooserRowHeight));
        // The box follows the site's flag; taps on the row or the box go through itemClicked.
        row->setFlags(Qt::ItemIsEnabled);
        // m_onlyKeys is dereferenced only when editable is false, which implies that it holds a
        // non-empty list.
        const bool ticked = editable ? site->searchable : m_onlyKeys->contains(site->key);
        row->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
    const int rows = siteChooserRowCount(screen.width(), screen.height());
    // At least 80 pixels of the window width stay free: a computed width of 700 in a window 600
    // wide becomes 520.
    const int width = int(
        std::min<double>(siteChooserWidth(screen.width(), screen.height()), screen.width() - 80));
    // The list is no taller than its sites need: 3 sites with room for 8 rows give 3 * 56 + 4 =
    // 172 pixels.
    list->setFixedSize(width, std::min(rows, int(all.size())) * kChooserRowHeight + 4);
    column->addWidget(list);
    if (editable) {
        column->addWidget(new QLabel(app::currentUiTexts().searchSiteTip()));
        QPointer<SearchPage> self(this);
        // Sets the boxes from the flags instead of flipping them, so they cannot drift from the
        // sites. The copied list holds shared pointers and therefore sees current flags.
        const auto refresh = [list, all] {
            for (int i = 0; i < list->count() && i < int(all.size()); ++i)
                list->item(i)->setCheckState(all[size_t(i)]->searchable ? Qt::Checked
                                                                        : Qt::Unchecked);
        };
        // The row number serves as the site index in toggleSite, so rows must stay in the order of
        // sites(). A fixed chooser gets neither this connection nor the long press.
        connect(list, &QListWidget::itemClicked, this,
                [this, list, refresh](QListWidgetItem* item) {
                    toggleSite(list->row(item));
                    refresh();
                });
        new LongPressFilter(list, [self, refresh] {
            if (!self) return;
            self->invertSites();
            refresh();
        });
    }
    dialog->setAutoFillBackground(true);
    // The backdrop is black with an alpha of 137 (0.54 * 255 = 137.7, cut to an integer).
    navigator->pushDialog(dialog, QColor(0, 0, 0, int(0.54 * 255)));
    return list;
}

void SearchPage::toggleSite(int index) {
    const runtime::SiteList& all = sites();
    // QListWidget::row gives -1 for an item it does not hold; such an index is ignored and nothing
    // is stored.
    if (index < 0 || index >= int(all.size())) return;
    all[size_t(index)]->searchable = !all[size_t(index)]->searchable;
    saveExclusions();
}

void SearchPage::invertSites() {
    // Flags on, off, on become off, on, off; the store is written once after the loop, not per
    // site.
    for (const SitePtr& site : sites()) site->searchable = !site->searchable;
    saveExclusions();
}

void SearchPage::saveExclusions() {
    // Each kind has its own key, so the choices do not mix: "vsf" without a kind, "rsf" for Read
    // and "csf" for any other book kind.
    QString key = QStringLiteral("vsf");
    if (m_kind)
        key = *m_kind == app::BookType::Read ? QStringLiteral("rsf") : QStringLiteral("csf");
    storeExclusions(m_services.browse.settings, key, sites());
}

// Static, with a QPointer, because the page may be deleted during the wait; the shared load stays
// alive in the coroutine without it.
QCoro::Task<void> SearchPage::applyHotWords(
    QPointer<SearchPage> self, std::shared_ptr<runtime::CancelableLoad<HotWordMap>> load) {
    const std::optional<HotWordMap> words = co_await runtime::awaitCancelable(load);
    if (!self || load->isCancelled()) co_return;
    // Set in every case, so a load without words still ends the spinner; Loaded therefore implies
    // a non-empty map.
    self->m_hotStatus = HotWordsStatus::None;
    if (words && !words->empty()) {
        self->m_hotWords = *words;
        self->m_hotStatus = HotWordsStatus::Loaded;
    }
    // During a search or over results the words are just kept, so the view in use is not replaced.
    if (self->m_searchState == 0) self->showIdleView();
}

}  // namespace quenlo::pages::browse
