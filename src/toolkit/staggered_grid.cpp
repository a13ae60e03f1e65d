#include "toolkit/staggered_grid.h"

#include "toolkit/paged_list_view.h"

#include <algorithm>

namespace quenlo::toolkit {

std::vector<QRect> staggeredPlacement(int width, int columns, int gap,
                                      const std::vector<int>& heights, int* totalHeight) {
    columns = std::max(1, columns);
    const double cell = gridCellWidth(width, columns, gap);
    std::vector<int> bottoms(size_t(columns), 0);
    std::vector<QRect> out;
    out.reserve(heights.size());
    for (int h : heights) {
        const auto shortest = std::min_element(bottoms.begin(), bottoms.end());
        const int column = int(shortest - bottoms.begin());
        const int top = *shortest == 0 ? 0 : *shortest + gap;
        out.emplace_back(int(column * (cell + gap)), top, int(cell), h);
        *shortest = top + h;
    }
    if (totalHeight != nullptr) *totalHeight = *std::max_element(bottoms.begin(), bottoms.end());
    return out;
}

StaggeredGridLayout::StaggeredGridLayout(double largestCellWidth, int gap, QWidget* parent)
    : QLayout(parent), m_cellWidth(largestCellWidth), m_gap(gap) {}

StaggeredGridLayout::~StaggeredGridLayout() {
    for (QLayoutItem* item : m_items) delete item;
}

void StaggeredGridLayout::addItem(QLayoutItem* item) {
    m_items.push_back(item);
}

QLayoutItem* StaggeredGridLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? m_items[size_t(index)] : nullptr;
}

QLayoutItem* StaggeredGridLayout::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = m_items[size_t(index)];
    m_items.erase(m_items.begin() + index);
    return item;
}

int StaggeredGridLayout::columnsFor(int width) const {
    return gridColumnCount(width, m_cellWidth, m_gap);
}

std::vector<QRect> StaggeredGridLayout::place(int width, int* total) const {
    const int columns = columnsFor(width);
    const int cell = int(gridCellWidth(width, columns, m_gap));
    std::vector<int> heights;
    for (QLayoutItem* item : m_items)
        heights.push_back(item->hasHeightForWidth() ? item->heightForWidth(cell)
                                                    : item->sizeHint().height());
    return staggeredPlacement(width, columns, m_gap, heights, total);
}

QSize StaggeredGridLayout::sizeHint() const {
    const int width = int(m_cellWidth) * 2 + m_gap;
    return {width, heightForWidth(width)};
}

int StaggeredGridLayout::heightForWidth(int width) const {
    int total = 0;
    place(width, &total);
    return total;
}

void StaggeredGridLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const std::vector<QRect> places = place(rect.width(), nullptr);
    for (size_t i = 0; i < m_items.size(); ++i)
        m_items[i]->setGeometry(places[i].translated(rect.topLeft()));
}

}  // namespace quenlo::toolkit
