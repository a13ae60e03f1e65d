/*
 * Computes where the episode buttons go and holds which episode is chosen, with no widget
 * involved. episodeLayout fixes the columns, rows and content size, and the cell, content and
 * scroll functions work from that result, so they agree on one geometry. The model looks its list
 * up by m_flag each time instead of keeping a pointer to it, and the positions it holds count in
 * the order shown.
 */
#include "pages/detail/episode_panel_model.h"

#include <algorithm>
#include <cmath>

namespace quenlo::pages::detail {

EpisodeLayout episodeLayout(int episodeCount, bool hasLikes, bool wide, double screenWidth,
                            double narrowColumn) {
    EpisodeLayout layout;
    layout.singleRow = hasLikes;
    layout.itemHeight = hasLikes ? 44 : 38;
    layout.itemWidth = (wide ? 2.4 : 1.2) * layout.itemHeight;
    // The minimum of 1 keeps the divisions by columns defined: an empty row, or a window narrower
    // than one column, still counts as one column.
    if (hasLikes)
        layout.columns = std::max(1, episodeCount);
    else
        layout.columns =
            std::max(1, int(std::floor(screenWidth / (wide ? 2 * narrowColumn : narrowColumn))));
    // Rounds up: 120 episodes in a 1000-wide narrow grid give 6 columns and 20 rows, 950 high. No
    // episodes give 0 rows and a height of -10, which episodeContentSize lifts to 0.
    layout.rows = episodeCount / layout.columns + (episodeCount % layout.columns ? 1 : 0);
    layout.contentHeight = layout.rows * layout.itemHeight + (layout.rows - 1) * layout.gap;
    layout.contentWidth = layout.columns * layout.itemWidth + (layout.columns - 1) * layout.gap;
    return layout;
}

double episodeScrollOffset(const EpisodeLayout& layout, int index, double viewportWidth,
                           double viewportHeight) {
    double target = 0, extent = 0, viewport = 0;
    if (layout.singleRow) {
        // Twelve items 52.8 wide in a 400-wide view: index 5 gives 140.4, while index 10 gives
        // 454.4 and is cut to the last offset, 743.6 - 400 = 343.6.
        target = index * (layout.itemWidth + layout.gap) + layout.itemWidth / 2 - viewportWidth / 2;
        extent = layout.contentWidth;
        viewport = viewportWidth;
    } else {
        const int row = index / layout.columns;
        target =
            (layout.itemHeight + layout.gap) * row + layout.itemHeight / 2 - viewportHeight / 2;
        extent = layout.contentHeight;
        viewport = viewportHeight;
    }
    if (target >= 0 && viewport <= extent) return std::min(target, extent - viewport);
    return 0;
}

namespace {

// Grid cells stretch to share the viewport, so itemWidth places cells in the row alone: 1000 wide
// with 6 columns gives (1000 - 50) / 6, about 158.3.
double gridCellWidth(const EpisodeLayout& layout, int viewportWidth) {
    return std::max(1.0, (viewportWidth - (layout.columns - 1) * layout.gap) / layout.columns);
}

}  // namespace

std::vector<std::pair<int, QRect>> episodeCellsNear(const EpisodeLayout& layout, int count,
                                                    const QRect& shown) {
    const double cellWidth =
        layout.singleRow ? layout.itemWidth : gridCellWidth(layout, shown.width());
    const QRect near =
        shown.adjusted(-shown.width(), -shown.height(), shown.width(), shown.height());
    std::vector<std::pair<int, QRect>> cells;
    for (int i = 0; i < count; ++i) {
        const int columnIndex = layout.singleRow ? i : i % layout.columns;
        const int rowIndex = layout.singleRow ? 0 : i / layout.columns;
        const QRect cell(int(columnIndex * (cellWidth + layout.gap)),
                         int(rowIndex * (layout.itemHeight + layout.gap)), int(cellWidth),
                         int(layout.itemHeight));
        if (cell.intersects(near)) cells.emplace_back(i, cell);
    }
    return cells;
}

QSize episodeContentSize(const EpisodeLayout& layout, int viewportWidth) {
    // Rounded up so that the last cell is not cut: 743.6 becomes 744.
    if (layout.singleRow) return QSize(int(std::ceil(layout.contentWidth)), int(layout.itemHeight));
    return QSize(viewportWidth, int(std::ceil(std::max(0.0, layout.contentHeight))));
}

QStringList jumpRangeLabels(int episodeCount) {
    QStringList labels;
    for (int start = 0; start < episodeCount; start += 50)
        labels << QStringLiteral("%1 - %2").arg(start + 1).arg(std::min(start + 50, episodeCount));
    return labels;
}

double episodeViewportHeight(double panelHeight, bool desktop) {
    return panelHeight - 40 - 8 - (desktop ? 8 : 0);
}

EpisodePanelModel::EpisodePanelModel(const PlayLists& lists, const QString& flag,
                                     std::int64_t index, bool wide, bool sort)
    : m_lists(lists), m_selected(index), m_wide(wide), m_sort(sort) {
    Q_ASSERT(!lists.empty());
    // From here on m_flag names an existing list, since chooseSource refuses unknown names too.
    m_flag = findPlayList(lists, flag) ? flag : lists.front().first;
}

EpisodeList EpisodePanelModel::displayed() const {
    const EpisodeList* list = findPlayList(m_lists, m_flag);
    return list ? displayedEpisodes(*list, m_sort) : EpisodeList();
}

int EpisodePanelModel::episodeCount() const {
    const EpisodeList* list = findPlayList(m_lists, m_flag);
    return list ? int(list->size()) : 0;
}

void EpisodePanelModel::select(std::int64_t index) {
    if (index < 0 || index >= episodeCount()) return;
    m_selected = index;
}

void EpisodePanelModel::chooseSource(const QString& name) {
    if (!findPlayList(m_lists, name)) return;
    m_flag = name;
    m_pendingPlay = true;
    // m_flag is already the new source, so episodeCount gives the new length: position 7 in a list
    // of 5 becomes 4, and an empty list gives 0.
    m_selected = std::clamp<std::int64_t>(m_selected, 0, std::max(0, episodeCount() - 1));
}

void EpisodePanelModel::toggleWide() {
    m_wide = !m_wide;
    ++m_listKey;
}

void EpisodePanelModel::toggleSort() {
    m_sort = !m_sort;
    // The chosen episode stays chosen, at its place in the new order: the highlight, the saved
    // choice and the player's previous and next all keep meaning the episode that plays. Retry
    // counts move with their episodes.
    const std::int64_t last = episodeCount() - 1;
    // With 12 episodes position 2 becomes 9 and 9 becomes 2; a position outside the list stays as
    // it is.
    const auto mirrored = [last](std::int64_t index) {
        return index >= 0 && index <= last ? last - index : index;
    };
    m_selected = mirrored(m_selected);
    // A fresh map is filled because moving counts in place could overwrite the partner position
    // before it was read.
    std::map<std::int64_t, int> retries;
    for (const auto& [index, count] : m_retries) retries[mirrored(index)] = count;
    m_retries = std::move(retries);
}

app::AppEvent EpisodePanelModel::selectEvent(bool play) const {
    return app::AppEvent(app::AppEventName::VodPlistSelect, m_flag, m_selected, m_wide, m_sort,
                         play);
}

std::optional<int> EpisodePanelModel::nextRetry() {
    // A position without an entry starts at 0 here. After three attempts the count stays at 3
    // until clearRetries removes it.
    int& count = m_retries[m_selected];
    if (count >= 3) return std::nullopt;
    return ++count;
}

}  // namespace quenlo::pages::detail
