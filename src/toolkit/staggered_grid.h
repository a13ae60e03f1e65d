#pragma once

#include <QLayout>
#include <QRect>

#include <vector>

namespace quenlo::toolkit {

// Places cells of the given heights in `columns` columns of equal width (gap between columns and
// between cells): each cell goes under the column that is shortest so far, the leftmost on a tie.
// Returns one rectangle per height, and the total height through `totalHeight`.
std::vector<QRect> staggeredPlacement(int width, int columns, int gap,
                                      const std::vector<int>& heights, int* totalHeight = nullptr);

// A masonry layout over staggeredPlacement: items keep their own height for the column width
// (heightForWidth when they have one, else their size hint). Columns as gridColumnCount gives
// for the largest cell width, at least 1.
class StaggeredGridLayout : public QLayout {
public:
    StaggeredGridLayout(double largestCellWidth, int gap = 10, QWidget* parent = nullptr);
    ~StaggeredGridLayout() override;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return int(m_items.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override { return {0, 0}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    int columnsFor(int width) const;

private:
    std::vector<QRect> place(int width, int* total) const;

    double m_cellWidth;
    int m_gap;
    std::vector<QLayoutItem*> m_items;
};

}  // namespace quenlo::toolkit
