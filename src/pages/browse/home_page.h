#pragma once

// The home page of a content kind: the video tab (no kind) or the novel or comic tab. An app bar
// with the current site's name (a tap opens the site chooser) and the history, push (video, with
// a push site) and search actions; below it the site's categories as tabs of category list
// pages, a loading view, an error view with reload, or the empty-sites notice. Category pages are
// kept per site key and type id, so tab switches and rebuilds keep their state. UI worker.

#include "pages/browse/browse_services.h"
#include "pages/browse/home_page_state.h"

#include <QPointer>
#include <QWidget>

#include <map>

class QAbstractButton;
class QLabel;
class QListWidget;
class QStackedWidget;
class QTabBar;

namespace quenlo::pages::browse {

class CategoryListPage;

class HomePage : public QWidget {
    Q_OBJECT
public:
    // Starts the state at once (site choice, records, first load).
    HomePage(BrowseServices services, std::optional<app::BookType> kind, QWidget* parent = nullptr);
    ~HomePage() override;

    HomePageState& state() { return *m_state; }
    QAbstractButton* titleButton() const { return m_titleButton; }
    QString titleText() const;
    // The app-bar actions by name: "history", "push", "search".
    QAbstractButton* action(const QString& name) const;
    QTabBar* tabBar() const { return m_tabBar; }
    // The body shown now: the notice, loading, error or category view.
    QWidget* body() const;
    // The category pages shown now, in tab order.
    std::vector<CategoryListPage*> categoryPages() const;

    // The site chooser as a dialog over the navigator; null without a navigator.
    QListWidget* openSiteChooser();
    // The video pushed through the clipboard, when the push site supports it.
    QCoro::Task<void> openPushedItem();

signals:
    // The notice's "去设置": the enclosing frame opens its side drawer.
    void sideDrawerRequested();

private:
    void rebuild();
    void rebuildBody();
    void updateTitle();
    void openRoute(const QString& name, std::any argument);
    CategoryListPage* categoryPage(const runtime::SiteCategory& category);

    BrowseServices m_services;
    HomePageState* m_state;
    QWidget* m_appBar = nullptr;
    QAbstractButton* m_titleButton = nullptr;
    QLabel* m_titleLabel = nullptr;
    std::map<QString, QAbstractButton*> m_actions;
    QStackedWidget* m_stack;
    QPointer<QWidget> m_notice;
    QPointer<QWidget> m_status;  // loading or error
    QWidget* m_categoryView;
    QTabBar* m_tabBar;
    QStackedWidget* m_pages;
    // Pages by "<site key>_<type id>"; a page stays while its key is shown.
    std::map<QString, QPointer<CategoryListPage>> m_pagesByKey;
};

// The video tab's home ("home_site_vod").
class VideoHomePage : public HomePage {
public:
    explicit VideoHomePage(BrowseServices services, QWidget* parent = nullptr)
        : HomePage(std::move(services), std::nullopt, parent) {}
};

// The novel or comic tab's home ("home_site_read", "home_site_comic").
class BookHomePage : public HomePage {
public:
    BookHomePage(BrowseServices services, app::BookType kind, QWidget* parent = nullptr)
        : HomePage(std::move(services), kind, parent) {}
};

}  // namespace quenlo::pages::browse
