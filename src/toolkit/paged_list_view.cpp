#include "toolkit/paged_list_view.h"

#include "toolkit/staggered_grid.h"

#include "toolkit/drag_scroller.h"

#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace quenlo::toolkit {

namespace {
constexpr int kGap = 10;

bool fillsArea(ListStatus s) {
    return s == ListStatus::FirstLoading || s == ListStatus::Empty ||
           s == ListStatus::FirstLoadFailed;
}

// A scroll bar whose value changes repaint only where its handle was and where it is now: the
// rest of the bar looks the same at every value, and painting a long list's whole bar on every
// scroll step costs more than painting the step's content. A change at either end (where styles
// may show the arrows differently), of range or size, or under a style whose bars fade in and
// out repaints it whole.
class HandleScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void sliderChange(SliderChange change) override {
        const QRect handle = handleRect();
        const bool atEnd = value() == minimum() || value() == maximum();
        const bool moveOnly = change == SliderValueChange && !m_handle.isNull() && !atEnd &&
                              !m_wasAtEnd && size() == m_size &&
                              !style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this);
        // Styles draw the handle's outline a little outside its rectangle.
        if (moveOnly)
            update(m_handle.united(handle).adjusted(-kOutline, -kOutline, kOutline, kOutline));
        else
            QScrollBar::sliderChange(change);
        m_handle = handle;
        m_size = size();
        m_wasAtEnd = atEnd;
    }
    void changeEvent(QEvent* event) override {
        QScrollBar::changeEvent(event);
        if (event->type() == QEvent::StyleChange) m_handle = QRect();
    }

private:
    QRect handleRect() const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider,
                                       this);
    }

    static constexpr int kOutline = 2;
    QRect m_handle;  // where the handle was painted last; null: paint the whole bar next time
    QSize m_size;
    bool m_wasAtEnd = true;
};
}  // namespace

int gridColumnCount(double width, double largestCellWidth, double gap) {
    if (largestCellWidth + gap <= 0) return 1;
    return std::max(1, int(std::ceil(width / (largestCellWidth + gap))));
}

double gridCellWidth(double width, int columns, double gap) {
    columns = std::max(1, columns);
    return std::max(0.0, width - gap * (columns - 1)) / columns;
}

PagedListView::PagedListView(ListPageController* controller, ItemBuilder items,
                             StatusBuilder statuses, QWidget* parent)
    : QScrollArea(parent),
      m_controller(controller),
      m_itemBuilder(std::move(items)),
      m_statusBuilder(std::move(statuses)),
      m_content(new QWidget),
      m_scroller(DragScroller::ensureFor(this)) {
    setVerticalScrollBar(new HandleScrollBar(Qt::Vertical));
    setWidget(m_content);
    setWidgetResizable(false);
    m_content->installEventFilter(this);  // a header's size requests reach its parent
    // Opaque, so that a scroll can copy what is drawn already (see scrollContentsBy).
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rebuilds come after the notifying code has finished, never re-entrantly.
    connect(controller, &ChangeNotifier::changed, this, &PagedListView::rebuild,
            Qt::QueuedConnection);
    rebuild();
}

PagedListView::~PagedListView() = default;

void PagedListView::setGrid(double largestCellWidth, double cellHeight) {
    m_cellWidth = largestCellWidth;
    m_cellHeight = cellHeight;
    layoutContent();
}

void PagedListView::setGridPadding(int padding) {
    m_gridPadding = std::max(0, padding);
    layoutContent();
}

void PagedListView::setPullToRefresh(std::function<void()> refresh) {
    m_scroller->setPullToRefresh(DragScroller::Edge::Start, std::move(refresh));
}

void PagedListView::setHeader(QWidget* header) {
    if (header == m_header) return;
    delete m_header.data();
    m_header = header;
    if (header) {
        header->setParent(m_content);
        header->installEventFilter(this);
        header->show();
    }
    layoutContent();
}

int PagedListView::headerHeight(int width) const {
    if (!m_header || m_header->isHidden()) return 0;
    const int asked = m_header->hasHeightForWidth() ? m_header->heightForWidth(width)
                                                    : m_header->sizeHint().height();
    return std::max(0, std::clamp(asked, m_header->minimumHeight(), m_header->maximumHeight()));
}

bool PagedListView::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == m_header && (type == QEvent::ShowToParent || type == QEvent::HideToParent)) {
        layoutContent();
    } else if (watched == m_content && type == QEvent::LayoutRequest && m_header) {
        // A child asked for another size; only a header that no longer fits its room (the
        // height the items were placed under) lays out again.
        if (headerHeight(viewport()->width()) != m_headerRoom) layoutContent();
    }
    return QScrollArea::eventFilter(watched, event);
}

void PagedListView::rebuild() {
    if (!m_controller) return;
    const bool reset = m_controller->takeResetFlag();
    const int count = m_controller->itemCount();
    if (reset || count < int(m_items.size())) {
        for (auto& w : m_items) delete w.data();
        m_items.clear();
    }
    for (int i = int(m_items.size()); i < count; ++i) {
        QWidget* w = m_itemBuilder(i);
        w->setParent(m_content);
        w->show();
        m_items.emplace_back(w);
    }
    // The status view: full area while empty, else the footer while one is due.
    const ListStatus status = m_controller->status();
    std::optional<ListStatus> full, footer;
    if (count == 0 && fillsArea(status))
        full = status;
    else if (count > 0)
        footer = m_controller->footerStatus();
    if (full != m_fullStatus || footer != m_footerStatus || !m_statusView) {
        delete m_statusView.data();
        m_statusView = nullptr;
        if (full || footer) {
            m_statusView = m_statusBuilder(full ? *full : *footer);
            if (m_statusView) {
                m_statusView->setParent(m_content);
                m_statusView->show();
            }
        }
        m_fullStatus = full;
        m_footerStatus = footer;
    }
    layoutContent();
    if (isVisible()) maybeLoadMore();
}

void PagedListView::layoutContent() {
    const int width = viewport()->width();
    const bool grid = m_cellWidth > 0;
    // The cells' share of the width and where it starts.
    const int pad = grid ? std::min(m_gridPadding, width / 2) : 0;
    const int cellsWidth = width - 2 * pad;
    m_columns = grid ? gridColumnCount(cellsWidth, m_cellWidth, kGap) : 1;
    const double cellWidth = grid ? gridCellWidth(cellsWidth, m_columns, kGap) : width;
    const int top = headerHeight(width);
    if (top > 0) m_header->setGeometry(0, 0, width, top);
    m_headerRoom = top;
    int y = top;
    if (grid && m_cellHeight <= 0) {
        // Cells of their own heights: staggered, each under the column that is shortest so far.
        std::vector<int> heights;
        std::vector<QWidget*> shown;
        for (QWidget* w : m_items) {
            if (!w) continue;
            shown.push_back(w);
            heights.push_back(w->hasHeightForWidth() ? w->heightForWidth(int(cellWidth))
                                                     : w->sizeHint().height());
        }
        const std::vector<QRect> cells =
            staggeredPlacement(cellsWidth, m_columns, kGap, heights, &y);
        for (size_t i = 0; i < shown.size(); ++i)
            shown[i]->setGeometry(cells[i].translated(pad, top));
        y += top;
        if (!shown.empty()) y += kGap;
    }
    for (size_t i = 0; i < m_items.size() && !(grid && m_cellHeight <= 0); ++i) {
        QWidget* w = m_items[i];
        if (!w) continue;
        const int column = int(i) % m_columns;
        if (grid) {
            const int row = int(i) / m_columns;
            const int cellHeight = m_cellHeight > 0 ? int(m_cellHeight) : w->sizeHint().height();
            w->setGeometry(pad + int(column * (cellWidth + kGap)), top + row * (cellHeight + kGap),
                           int(cellWidth), cellHeight);
            y = w->geometry().bottom() + 1 + kGap;
        } else {
            const int h =
                w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
            w->setGeometry(0, y, width, h);
            y += h;
        }
    }
    if (grid && !m_items.empty()) y -= kGap;
    if (m_statusView) {
        if (m_fullStatus) {
            // The rest of the view under the header, at least the status view's own height.
            const int h = std::max(viewport()->height() - top, m_statusView->sizeHint().height());
            m_statusView->setGeometry(0, top, width, std::max(0, h));
            y = top + std::max(0, h);
        } else {
            const int h = std::max(0, m_statusView->sizeHint().height());
            m_statusView->setGeometry(0, y, width, h);
            y += h;
        }
    }
    m_content->resize(width, y);
}

void PagedListView::maybeLoadMore() {
    if (!m_controller || m_loadQueued || m_controller->isBusy()) return;
    const bool firstDue =
        m_controller->itemCount() == 0 && m_controller->status() == ListStatus::FirstLoading;
    bool footerShown = false;
    if (m_footerStatus == ListStatus::Idle && m_statusView) {
        // In view once its top is: a footer of no height at the very end lies on the view's
        // bottom edge when the list is scrolled to its end.
        footerShown =
            m_statusView->geometry().top() <= verticalScrollBar()->value() + viewport()->height();
    }
    if (!firstDue && !footerShown) return;
    m_loadQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_loadQueued = false;
        if (m_controller) m_controller->loadMore();
    });
}

void PagedListView::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    layoutContent();
    maybeLoadMore();
}

void PagedListView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    layoutContent();
    if (isVisible()) maybeLoadMore();
}

void PagedListView::scrollContentsBy(int dx, int dy) {
    // Scrolls the viewport with the content in it: what is drawn already is copied and only the
    // uncovered strip is painted, where moving the content widget (QScrollArea's way) would paint
    // every card in view again. QScrollArea's step then finds the content in place, or puts it
    // there when the viewport did not scroll (a hidden view scrolls nothing).
    if (widget() != nullptr) viewport()->scroll(dx, dy);
    QScrollArea::scrollContentsBy(dx, dy);
    maybeLoadMore();
}

}  // namespace quenlo::toolkit
