#pragma once

// The search pages: "/video_search" (no kind) and "/book_search" (novels and audio books, or
// comics). One keyword goes to every searchable site of the kind, at most six at a time; the app
// bar shows how many have answered, and each site that found items becomes a result tab with the
// site name and a count. Before a search the video page shows the hot words (else a tip); a
// chooser switches sites in and out of search and stores the choice ("vsf", "rsf", "csf").
// Route arguments: "wd" (a keyword to search at once), "ss" (only these site keys, chooser
// fixed), "bkType" (the book page's kind). UI worker; a run or hot-word load that ends after the
// page has gone changes nothing.

#include "app/app_enums.h"
#include "app/ui/route_table.h"
#include "pages/browse/browse_services.h"
#include "pages/browse/hot_words.h"
#include "runtime/cancelable_load.h"
#include "runtime/site_search.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QListWidget;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace quenlo::toolkit {
class ProgressSpinner;
}

namespace quenlo::pages::browse {

class SearchResultGrid;

struct SearchServices {
    BrowseServices browse;
    std::shared_ptr<HotWordCache> hotWords;  // null: the video page shows no hot words
};

// The idle view's words: still loading, nothing found, or loaded.
enum class HotWordsStatus { Loading, None, Loaded };

class SearchPage : public QWidget {
    Q_OBJECT
public:
    // No kind: the video page. Starts the hot-word load; a "wd" argument is searched after the
    // first frame.
    SearchPage(SearchServices services, std::optional<app::BookType> kind,
               app::RouteArgumentMap arguments, QWidget* parent = nullptr);
    ~SearchPage() override;

    std::optional<app::BookType> kind() const { return m_kind; }
    // Where the result cards get their covers (null: none).
    PictureLoader* pictures() const { return m_services.browse.pictures; }
    // 0 idle, 1 searching, -1 nothing found, any other value: results (a new value on each
    // refresh).
    std::int64_t searchState() const { return m_searchState; }
    // "done/total" while sites are out; "d:" in front once all answered (or before a run).
    QString progressText() const { return m_progressText; }
    // The button beside the field: 0 none, 1 clear, 2 back to the hot words.
    int inputAction() const { return m_inputAction; }
    HotWordsStatus hotWordsStatus() const { return m_hotStatus; }
    const HotWordMap& hotWords() const { return m_hotWords; }

    QLineEdit* searchField() const { return m_field; }
    // The app bar's back arrow: closes the page.
    QToolButton* backButton() const { return m_back; }
    // The app-bar buttons: "clear", "hotWords", "sites", "search".
    QAbstractButton* action(const QString& name) const;
    QLabel* progressLabel() const { return m_progressLabel; }
    toolkit::ProgressSpinner* progressSpinner() const { return m_progressSpinner; }
    QWidget* body() const;
    HotWordsView* hotWordsView() const { return m_hotView; }
    QTabBar* tabBar() const { return m_tabBar; }
    std::vector<SearchResultGrid*> resultGrids() const;
    const std::shared_ptr<runtime::SearchRun>& currentRun() const { return m_run; }
    int groupCount() const;

    // Starts a run for the trimmed keyword; the previous run is cancelled first.
    void runSearch(const QString& keyword, bool showEmptyNotice = true);
    // Puts "wd" into the field and searches it.
    void startSearchFromArgs();
    // The site chooser as a dialog over the navigator; null without a navigator.
    QListWidget* chooseSearchSites();
    // A hot word: into the field, then searched.
    void onHotWordTap(const QString& word);

    // The tab label of a group: its count, "+" when more pages exist, "999+" from 1000.
    static QString countLabel(std::size_t count, bool hasMore);

protected:
    // The first show puts the keyboard focus into the search field, so typing goes there.
    void showEvent(QShowEvent* event) override;

private:
    const runtime::SiteList& sites() const;
    void buildAppBar(QWidget* bar);
    void onFieldEdited(const QString& text);
    void clearField();
    void setInputAction(int action);
    void setProgress(const QString& text);
    void onRunChanged();
    void setSearchState(std::int64_t state);
    void showBody();
    void showIdleView();
    void addNewTabs();
    void resetResults();
    void toggleSite(int index);
    void invertSites();
    void saveExclusions();
    static QCoro::Task<void> applyHotWords(
        QPointer<SearchPage> self, std::shared_ptr<runtime::CancelableLoad<HotWordMap>> load);

    SearchServices m_services;
    std::optional<app::BookType> m_kind;
    app::RouteArgumentMap m_arguments;
    std::optional<QStringList> m_onlyKeys;  // "ss"

    std::int64_t m_searchState = 0;
    QString m_progressText = QStringLiteral("d:");
    int m_inputAction = 0;
    HotWordsStatus m_hotStatus = HotWordsStatus::Loading;
    HotWordMap m_hotWords;
    std::shared_ptr<runtime::CancelableLoad<HotWordMap>> m_hotLoad;
    std::shared_ptr<runtime::SearchRun> m_run;  // the current run, or none
    // The run's view of the page, by kind; a new one per run so a cancelled run reaches nothing.
    std::shared_ptr<runtime::SearchPageState<runtime::VideoItem>> m_videoGroups;
    std::shared_ptr<runtime::SearchPageState<runtime::BookItem>> m_bookGroups;
    int m_selectedTab = 0;
    std::uint64_t m_runNumber = 0;  // part of the result grids' keys

    bool m_shownOnce = false;
    QToolButton* m_back = nullptr;
    QLineEdit* m_field = nullptr;
    QWidget* m_progress = nullptr;
    QLabel* m_progressLabel = nullptr;
    toolkit::ProgressSpinner* m_progressSpinner = nullptr;
    std::map<QString, QAbstractButton*> m_actions;
    QStackedWidget* m_body;
    QPointer<QWidget> m_bodyView;  // the idle, searching or empty view shown now
    HotWordsView* m_hotView = nullptr;
    QWidget* m_results;
    QTabBar* m_tabBar;
    QStackedWidget* m_tabPages;
    std::vector<QString> m_tabKeys;  // one per tab page, in group order
};

// "/video_search".
class VideoSearchPage : public SearchPage {
public:
    VideoSearchPage(SearchServices services, app::RouteArgumentMap arguments,
                    QWidget* parent = nullptr)
        : SearchPage(std::move(services), std::nullopt, std::move(arguments), parent) {}
};

// "/book_search": the kind comes from the argument "bkType" (novels when it is missing).
class BookSearchPage : public SearchPage {
public:
    BookSearchPage(SearchServices services, app::RouteArgumentMap arguments,
                   QWidget* parent = nullptr)
        : SearchPage(std::move(services), kindOf(arguments), arguments, parent) {}
    static app::BookType kindOf(const app::RouteArgumentMap& arguments);
};

}  // namespace quenlo::pages::browse
