#pragma once

#include "toolkit/list_page_controller.h"

#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <vector>

class QVBoxLayout;

namespace quenlo::toolkit {

class DragScroller;

// Columns of a grid whose cells are at most `largestCellWidth` wide with `gap` between them:
// ceil(width / (largestCellWidth + gap)), never fewer than 1 (also for a width of 0).
int gridColumnCount(double width, double largestCellWidth, double gap = 10);
// Width of each of `columns` cells sharing `width` with `gap` between them.
double gridCellWidth(double width, int columns, double gap = 10);

// A list or grid of a ListPageController's items with its status views. The status builder gives
// the view of a status; while the list is empty the view of FirstLoading, Empty or
// FirstLoadFailed fills the area in place of the items. With items, a footer follows the last
// one while pages remain or a further load runs or failed; when the footer comes into view the
// next page is loaded. The first load starts when the view is first shown. Grid cells are 10
// logical pixels apart and the footer spans the row. An optional header spans the top of the
// content, above the items or the full-area status, and scrolls with them. UI thread; the
// controller is not owned.
class PagedListView : public QScrollArea {
    Q_OBJECT
public:
    using ItemBuilder = std::function<QWidget*(int index)>;
    using StatusBuilder = std::function<QWidget*(ListStatus status)>;

    PagedListView(ListPageController* controller, ItemBuilder items, StatusBuilder statuses,
                  QWidget* parent = nullptr);
    ~PagedListView() override;

    // Switches to a grid whose cells are at most `largestCellWidth` wide (0: a list). A cell
    // height of 0 or less gives staggered columns of cells with their own heights.
    void setGrid(double largestCellWidth, double cellHeight);
    // Free room left and right of the grid's cells (0 by default): the columns share what is left
    // of the view's width. Header, status views and list rows still span the whole width.
    void setGridPadding(int padding);
    int gridPadding() const { return m_gridPadding; }
    // Pull at the start edge runs refresh (the page's reset, then refreshList with clearing).
    void setPullToRefresh(std::function<void()> refresh);
    // Puts `header` (owned from now on; null: none) at the top of the content, as wide as the
    // view and as high as it asks for; a hidden header takes no room. The header before it is
    // deleted. Its size, shape and visibility changes lay the content out again.
    void setHeader(QWidget* header);
    QWidget* header() const { return m_header; }

    ListPageController* controller() const { return m_controller; }
    // What the view shows now, for its readers: the full-area status when the list is empty, the
    // footer status, the item widgets and the grid's columns.
    std::optional<ListStatus> fullAreaStatus() const { return m_fullStatus; }
    std::optional<ListStatus> shownFooterStatus() const { return m_footerStatus; }
    QWidget* statusView() const { return m_statusView; }
    const std::vector<QPointer<QWidget>>& itemWidgets() const { return m_items; }
    int columns() const { return m_columns; }
    DragScroller* dragScroller() const { return m_scroller; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void layoutContent();
    void maybeLoadMore();
    int headerHeight(int width) const;

    QPointer<ListPageController> m_controller;
    ItemBuilder m_itemBuilder;
    StatusBuilder m_statusBuilder;
    QWidget* m_content;
    DragScroller* m_scroller;
    QPointer<QWidget> m_header;
    int m_headerRoom = 0;  // the header's height when the content was last laid out
    std::vector<QPointer<QWidget>> m_items;
    QPointer<QWidget> m_statusView;
    std::optional<ListStatus> m_fullStatus;
    std::optional<ListStatus> m_footerStatus;
    double m_cellWidth = 0;
    double m_cellHeight = 0;
    int m_columns = 1;
    int m_gridPadding = 0;
    bool m_loadQueued = false;
};

}  // namespace quenlo::toolkit
