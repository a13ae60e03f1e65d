#pragma once

// The item list of one category of one site: the category's filter groups as rows of chips, a
// staggered grid of item cards that grows page by page, pull-to-refresh at the top and a
// back-to-top button once the list is scrolled past 300. The body of each category tab of the
// home pages and of the sub-category routes. Video variant without a kind, book variant with
// one. UI worker; owns its list source, shares the category with its opener.

#include "pages/browse/browse_services.h"
#include "pages/browse/category_list_source.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QToolButton;
class QVBoxLayout;

namespace quenlo::toolkit {
class PagedListView;
}

namespace quenlo::pages::browse {

// The free room at the left and right of a category page's chips and cards (5 on phones, 10
// elsewhere); the home pages start their category tabs there too.
int categoryPagePadding();

// The filter area scrolls with the cards: it is the list view's header.
class CategoryListPage : public QWidget {
    Q_OBJECT
public:
    CategoryListPage(BrowseServices services, std::shared_ptr<runtime::SiteCategory> category,
                     std::optional<app::BookType> kind, QWidget* parent = nullptr);
    ~CategoryListPage() override;

    runtime::SiteCategory& category() { return *m_category; }
    toolkit::ListPageController& source() const;
    toolkit::PagedListView* listView() const { return m_list; }
    // Where the cards get their covers (null: none).
    PictureLoader* pictures() const { return m_services.pictures; }
    // Item texts of the list, in order.
    QStringList itemIds() const;
    // The chips of each filter group, in order.
    const std::vector<std::vector<QAbstractButton*>>& chips() const { return m_chips; }
    // The rows of chips, at the top of the scrolling body (the list view's header).
    QWidget* filterArea() const { return m_filterArea; }
    bool backToTopVisible() const { return m_backToTopVisible; }
    QToolButton* backToTopButton() const { return m_backToTop; }

    // Chip `entry` of filter group `group`: selects its value and loads from page 1.
    void onFilterChipTap(int group, int entry);
    // Page 0, count unknown, and the list loaded again from page 1.
    QCoro::Task<bool> pullToRefresh();
    // Above 300 shows the button, below 300 hides it, exactly 300 leaves it.
    void onBackToTopScroll(int offset);
    void scrollToTop();
    // Cards within one screen of the shown part hold their covers; the others let them go.
    void updatePictureWindow();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildFilterArea();
    QWidget* buildCard(int index);
    void openItem(int index);
    void placeBackToTop();

    BrowseServices m_services;
    std::shared_ptr<runtime::SiteCategory> m_category;
    std::optional<app::BookType> m_kind;
    std::unique_ptr<VideoCategorySource> m_video;  // one of the two, by kind
    std::unique_ptr<BookCategorySource> m_book;
    QVBoxLayout* m_layout;
    QWidget* m_filterArea = nullptr;
    std::vector<std::vector<QAbstractButton*>> m_chips;
    toolkit::PagedListView* m_list;
    QToolButton* m_backToTop;
    bool m_backToTopVisible = false;
};

}  // namespace quenlo::pages::browse
