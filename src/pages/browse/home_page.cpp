/*
 * Puts together the widgets of a home page and keeps them in step with a HomePageState, which
 * holds the current site, the load status and the categories. The state reports through two
 * notifiers: a site change refreshes the title, a load change makes rebuildBody() choose what
 * m_stack shows. User input runs the other way: the site chooser and the reload button only call
 * the state, and the result comes back as a notification. The history, search and push actions
 * leave the page through the enclosing Navigator and do nothing when there is none.
 */
#include "pages/browse/home_page.h"

#include "app/shell/main_page.h"
#include "app/ui/empty_state_view.h"
#include "app/ui/list_status_views.h"
#include "app/ui/route_table.h"
#include "app/ui/show_toast.h"
#include "app/ui_texts.h"
#include "base/app_log.h"
#include "pages/browse/category_list_page.h"
#include "pages/browse/site_chooser.h"
#include "platform/system_clipboard.h"
#include "toolkit/icon_table.h"
#include "toolkit/navigator.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace quenlo::pages::browse {

namespace {

constexpr int kBarHeight = 56;

QString text(const char* fallback, const char* key) {
    return app::lookupUiText(QString::fromUtf8(fallback), QString::fromLatin1(key));
}

// The site key is part of the page key because two sites may use the same type id: type "1" of
// sites "a" and "b" gives "a_1" and "b_1", so neither takes over the other's page.
QString pageKey(const runtime::SiteCategory& category) {
    return runtime::siteKeyOf(category.site) + QLatin1Char('_') + category.typeId;
}

// Built outside the coroutine below: g++ 12 rejects initializer lists inside coroutines.
base::ValueList supportArgs(const QString& text) {
    return base::ValueList{text};
}

// Whether the push site takes the text: a boolean "support" reply; every failure is false.
QCoro::Task<bool> askPushSupport(runtime::SiteCall call, runtime::SitePtr site, QString text) {
    // Blank text is turned down without asking the site. Trimming serves this test only; the site
    // gets the text as it was.
    if (text.trimmed().isEmpty()) co_return false;
    try {
        const std::optional<base::Value> reply =
            co_await call(site, QStringLiteral("support"), supportArgs(text));
        if (!reply) co_return false;
        // A reply of another type is thrown into the handler below, so it is logged and then
        // counts as unsupported, while an absent reply is a silent no.
        if (!reply->isBool())
            throw std::runtime_error(std::string("the \"support\" reply is not a truth value"));
        co_return reply->toBool();
    } catch (...) {
        base::logError(QStringLiteral("push support: ") + base::describeCurrentException());
        co_return false;
    }
}

}  // namespace

HomePage::HomePage(BrowseServices services, std::optional<app::BookType> kind, QWidget* parent)
    : QWidget(parent),
      m_services(services),
      m_state(new HomePageState(services, kind, this)),
      m_stack(new QStackedWidget),
      m_categoryView(new QWidget),
      m_tabBar(new QTabBar),
      m_pages(new QStackedWidget) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_appBar = new QWidget;
    m_appBar->setFixedHeight(kBarHeight);
    column->addWidget(m_appBar);
    column->addWidget(m_stack, 1);

    auto* categories = new QVBoxLayout(m_categoryView);
    categories->setContentsMargins(0, 0, 0, 0);
    categories->setSpacing(0);
    m_tabBar->setExpanding(false);
    m_tabBar->setUsesScrollButtons(true);
    m_tabBar->setDrawBase(false);
    // Flat tabs in the theme's colours: the selected one in the primary colour over its 2 px
    // indicator, the others in the text colour, none with a frame of the native style.
    m_tabBar->setStyleSheet(QStringLiteral(
        "QTabBar::tab { background: transparent; border: none; border-bottom: 2px solid "
        "transparent; padding: 10px 12px 8px 12px; margin: 0; color: palette(window-text); }"
        "QTabBar::tab:selected { color: palette(highlight); border-bottom: 2px solid "
        "palette(highlight); border-bottom-left-radius: 3px; border-bottom-right-radius: 3px; }"));
    // The tabs start at the category pages' padding, above their chips and cards.
    auto* tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(categoryPagePadding(), 0, 0, 0);
    tabRow->addWidget(m_tabBar, 1);
    categories->addLayout(tabRow);
    categories->addWidget(m_pages, 1);
    m_stack->addWidget(m_categoryView);
    // Tab and page indexes can be passed straight through because rebuildBody() adds page i and
    // tab i in the same step.
    connect(m_tabBar, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);

    connect(&m_state->currentSite(), &toolkit::ChangeNotifier::changed, this,
            &HomePage::updateTitle);
    connect(&m_state->loadModel(), &toolkit::ChangeNotifier::changed, this, &HomePage::rebuildBody);
    rebuild();
    // This comes last because the coroutine runs at once up to its first suspension: the
    // connections and the widgets its notifications touch must exist by then.
    m_state->start();
}

HomePage::~HomePage() = default;

QString HomePage::titleText() const {
    // There is no label while the empty-sites notice is shown, since rebuild() then returns before
    // making one.
    return m_titleLabel ? m_titleLabel->text() : QString();
}

// Null for a name without a button: "push" in a book home or without a push agent, and each name
// while the site list is empty.
QAbstractButton* HomePage::action(const QString& name) const {
    const auto found = m_actions.find(name);
    return found == m_actions.end() ? nullptr : found->second;
}

QWidget* HomePage::body() const {
    return m_stack->currentWidget();
}

std::vector<CategoryListPage*> HomePage::categoryPages() const {
    std::vector<CategoryListPage*> pages;
    // The cast holds because rebuildBody() is the one place that fills m_pages, and it adds
    // nothing but CategoryListPage. While a reload runs, these are still the pages of the last
    // successful load.
    for (int i = 0; i < m_pages->count(); ++i)
        pages.push_back(static_cast<CategoryListPage*>(m_pages->widget(i)));
    return pages;
}

void HomePage::rebuild() {
    // The app bar: the title and the actions, taken from the registry at this build.
    delete m_appBar->layout();
    // Deleting the layout leaves the widgets it arranged alive as children of the bar, so they are
    // deleted here. Only direct children are listed because each one takes its own descendants
    // with it.
    qDeleteAll(m_appBar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    // The map and the two title pointers refer to widgets just deleted, so they are reset before
    // the early return below can leave them dangling.
    m_actions.clear();
    m_titleButton = nullptr;
    m_titleLabel = nullptr;
    if (m_state->sites().empty()) {
        m_appBar->hide();
        if (!m_notice) {
            app::EmptyStateView::Fields fields;
            fields.message = text("站源数据列表为空", "sitesEmpty");
            fields.actionLabels = {text("去设置", "goToSetting"), text("重新加载", "reload")};
            fields.actionCallbacks = {[this] { emit sideDrawerRequested(); },
                                      [this] {
                                          if (auto* nav = toolkit::Navigator::of(this))
                                              nav->replaceNamed(QStringLiteral("/splashPage"));
                                      }};
            m_notice = new app::EmptyStateView(std::move(fields));
            m_stack->addWidget(m_notice);
        }
        m_stack->setCurrentWidget(m_notice);
        return;
    }
    m_appBar->show();
    auto* bar = new QHBoxLayout(m_appBar);
    // The main page's menu button lies over the bar's left end.
    bar->setContentsMargins(app::kMenuButtonRoom, 0, 4, 0);
    const SiteTitle title = makeSiteTitle(m_appBar);
    m_titleLabel = title.name;
    m_titleButton = title.button;
    connect(title.button, &QToolButton::clicked, this, [this] { openSiteChooser(); });
    bar->addWidget(title.button);
    bar->addStretch(1);
    const std::optional<app::BookType> kind = m_state->kind();
    // Buttons go in after the stretch, so the order of the addAction calls is their order from
    // left to right at the bar's right end.
    auto addAction = [&](const char* name, toolkit::IconRole icon, std::function<void()> run) {
        QToolButton* button = toolkit::makeGlyphButton(icon, 22, m_appBar);
        connect(button, &QToolButton::clicked, this, std::move(run));
        bar->addWidget(button);
        m_actions[QString::fromLatin1(name)] = button;
    };
    if (kind) {
        // The two book routes are handed the kind in different forms: the shelf gets the bare
        // BookType, the search a RouteArgumentMap with it under "bkType". A std::any has to be
        // read back as exactly the type put in.
        addAction("history", toolkit::IconRole::Bookshelf,
                  [this, kind] { openRoute(QStringLiteral("/book_history"), *kind); });
        addAction("search", toolkit::IconRole::Search, [this, kind] {
            openRoute(QStringLiteral("/book_search"),
                      app::RouteArgumentMap{{QStringLiteral("bkType"), *kind}});
        });
    } else {
        addAction("history", toolkit::IconRole::History,
                  [this] { openRoute(QStringLiteral("/video_history"), {}); });
        // The push agent is looked up when the bar is built; openPushedItem() looks again at the
        // tap, as the registry may have changed in between.
        if (m_services.registry->config.video.pushAgent)
            addAction("push", toolkit::IconRole::Push, [this] { openPushedItem(); });
        addAction("search", toolkit::IconRole::Search,
                  [this] { openRoute(QStringLiteral("/video_search"), {}); });
    }
    // Both are called directly since no notification has arrived yet for the widgets just made.
    updateTitle();
    rebuildBody();
}

void HomePage::updateTitle() {
    if (!m_titleLabel) return;
    const runtime::SitePtr site = m_state->currentSite().value();
    showSiteName(m_titleLabel, site ? site->name : QString());
}

CategoryListPage* HomePage::categoryPage(const runtime::SiteCategory& category) {
    const QString key = pageKey(category);
    const auto found = m_pagesByKey.find(key);
    // The QPointer turns null when its page is deleted elsewhere; such an entry counts as missing
    // and is overwritten below.
    if (found != m_pagesByKey.end() && found->second) return found->second;
    // The page gets its own copy of the category, because the state replaces its vector at each
    // status change. It has no parent yet; rebuildBody() hands it to m_pages.
    auto* page = new CategoryListPage(m_services, std::make_shared<runtime::SiteCategory>(category),
                                      m_state->kind());
    m_pagesByKey[key] = page;
    return page;
}

void HomePage::rebuildBody() {
    if (m_state->sites().empty()) return;
    delete m_status.data();
    const HomeStatus status = m_state->status();
    if (status != HomeStatus::Loaded) {
        QWidget* view = nullptr;
        if (status == HomeStatus::Loading) {
            view = new QWidget;
            auto* centre = new QVBoxLayout(view);
            centre->addWidget(new app::LoadingRow(text("正在加载分类...", "loadCate"), 16), 0,
                              Qt::AlignCenter);
        } else {
            app::EmptyStateView::Fields fields;
            fields.message = text("加载分类失败", "catesEmpty");
            fields.actionLabels = {text("重新加载", "reload")};
            fields.actionCallbacks = {[this] { m_state->reloadCurrentSite(); }};
            view = new app::EmptyStateView(std::move(fields));
        }
        m_status = view;
        m_stack->addWidget(view);
        m_stack->setCurrentWidget(view);
        return;
    }
    // Pages whose key is shown again keep their state; the others go.
    std::map<QString, QPointer<CategoryListPage>> kept;
    std::vector<CategoryListPage*> shown;
    // All pages are looked up or created before the old stack is emptied, so `kept` already says
    // which of the old ones survive.
    for (const runtime::SiteCategory& category : m_state->categories()) {
        CategoryListPage* page = categoryPage(category);
        kept[pageKey(category)] = page;
        shown.push_back(page);
    }
    while (m_pages->count() > 0) m_pages->removeWidget(m_pages->widget(0));
    // removeWidget() takes a page out of the stack without deleting it, so pages no longer wanted
    // are deleted here. With keys a_1 and a_2 before and a_2 and a_3 now, a_2 is reused, a_3 is
    // new and a_1 goes.
    for (auto& [key, page] : m_pagesByKey)
        if (page && !kept.count(key)) delete page.data();
    m_pagesByKey = std::move(kept);
    // Removing and adding tabs emits currentChanged, which would switch m_pages while it is half
    // filled. As the signal stays blocked to the end, the page index is set by hand below.
    const QSignalBlocker block(m_tabBar);
    while (m_tabBar->count() > 0) m_tabBar->removeTab(0);
    for (size_t i = 0; i < shown.size(); ++i) {
        m_pages->addWidget(shown[i]);
        m_tabBar->addTab(m_state->categories()[i].name);
    }
    // One category: its page alone, without a tab bar.
    m_tabBar->setVisible(shown.size() > 1);
    m_tabBar->updateGeometry();
    m_tabBar->setCurrentIndex(0);
    m_pages->setCurrentIndex(0);
    m_stack->setCurrentWidget(m_categoryView);
}

void HomePage::openRoute(const QString& name, std::any argument) {
    // The navigator is looked up at each call, since it depends on where the page sits in the
    // widget tree at that moment.
    if (auto* navigator = toolkit::Navigator::of(this))
        navigator->pushNamed(name, std::move(argument));
}

QListWidget* HomePage::openSiteChooser() {
    const runtime::SitePtr current = m_state->currentSite().value();
    // The callback may run after the page is gone, so it goes through a guarded pointer. The index
    // refers to the list passed here; chooseSite() checks it against the registry's list again.
    QPointer<HomePage> self(this);
    return showSiteChooser(this, m_state->sites(), current ? current->key : QString(),
                           [self](int index) {
                               if (self) self->m_state->chooseSite(index);
                           });
}

QCoro::Task<void> HomePage::openPushedItem() {
    const runtime::SitePtr push = m_services.registry->config.video.pushAgent;
    if (!push) co_return;
    QPointer<HomePage> self(this);
    // The clipboard is read once, before the wait, so the text the site was asked about is the
    // text that gets opened even if the clipboard changes meanwhile.
    const QString clip = platform::clipboardPlainText();
    const bool supported = co_await askPushSupport(m_services.call, push, clip);
    // The page may have been closed while the site was answering; no member may be touched before
    // this check.
    if (!self) co_return;
    if (supported) {
        runtime::VideoItem item = runtime::initVideoItem(clip, QStringLiteral("push"), push);
        item.circle = false;
        item.ratio = 0.7;
        item.radius = 5;
        openRoute(QStringLiteral("/video_detail"), item);
        co_return;
    }
    // A blank clipboard, a refusal and a failed call all end here, because askPushSupport() turns
    // each of them into false.
    app::showToast(text("未检测到支持的推送数据!", "notSupportPush"), this);
}

}  // namespace quenlo::pages::browse
