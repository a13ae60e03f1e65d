#pragma once

// The state of the play-source and episode panel, apart from its widgets: the chosen list, the
// selected position (in the order shown), the layout switches, the pending play of the first
// layout and of every source change, the retry counts, and the layout and scroll arithmetic.
// Episode buttons are made and dropped as the list scrolls; they read the selection from here
// and keep nothing of their own. UI worker.

#include "app/event_channel.h"
#include "pages/detail/play_lists.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace quenlo::pages::detail {

// Sizes of the episode area.
struct EpisodeLayout {
    bool singleRow = false;  // with likes: one horizontally scrolling row
    double itemHeight = 38;
    double itemWidth = 45.6;
    double gap = 10;
    int columns = 1;
    int rows = 0;
    double contentWidth = 0;
    double contentHeight = 0;
};
// With likes: 44 high, one row of all episodes; without: 38 high, the screen width over twice
// `narrowColumn` (wide) or `narrowColumn` columns, at least one (150 for episodes, 300 for book
// chapters). Wide items are 2.4 item heights wide, others 1.2.
EpisodeLayout episodeLayout(int episodeCount, bool hasLikes, bool wide, double screenWidth,
                            double narrowColumn = 150);

// The cells of the items near the view (a screen's worth on either side of `shown`, the
// viewport's rectangle in content coordinates), by position; grid cells share the viewport's
// width. Items farther away get no widget.
std::vector<std::pair<int, QRect>> episodeCellsNear(const EpisodeLayout& layout, int count,
                                                    const QRect& shown);
// The size of the content the cells lie on for a viewport width.
QSize episodeContentSize(const EpisodeLayout& layout, int viewportWidth);

// The offset that centres the item at `index` where the list allows it, never past either end.
double episodeScrollOffset(const EpisodeLayout& layout, int index, double viewportWidth,
                           double viewportHeight);

// One label per started block of 50: "1 - 50", "51 - 100", "101 - 120".
QStringList jumpRangeLabels(int episodeCount);

// The height left for the episodes below the 40-high header and its gap of 8 (and 8 more at the
// bottom on desktops).
double episodeViewportHeight(double panelHeight, bool desktop);

class EpisodePanelModel {
public:
    // The creation step: the flag when a list has that name, else the first list's name.
    // `lists` must not be empty and must outlive the model.
    EpisodePanelModel(const PlayLists& lists, const QString& flag, std::int64_t index, bool wide,
                      bool sort);

    const QString& flag() const { return m_flag; }
    std::int64_t selectedIndex() const { return m_selected; }
    bool wide() const { return m_wide; }
    bool sort() const { return m_sort; }
    bool pendingPlay() const { return m_pendingPlay; }
    std::uint64_t listKey() const { return m_listKey; }
    const PlayLists& lists() const { return m_lists; }
    // The chosen list in the order shown.
    EpisodeList displayed() const;
    int episodeCount() const;
    bool isSelected(std::int64_t index) const { return index == m_selected; }

    // A tap or a move asked by the player: selects the position (inside the list).
    void select(std::int64_t index);
    // Another source: plays after the next layout. A selection beyond the new list's end moves
    // to its last episode, so the play request names an episode that exists.
    void chooseSource(const QString& name);
    void toggleWide();
    // Reverses the order; the selection follows its episode to its new position.
    void toggleSort();
    // After a layout: whether a play is pending (and clears it).
    bool takePendingPlay() { return std::exchange(m_pendingPlay, false); }

    // ["vod_plist_select", flag, selected index, wide, sort, play].
    app::AppEvent selectEvent(bool play) const;

    // The next retry attempt for the selected position (1, 2, 3), none once three were made.
    std::optional<int> nextRetry();
    void clearRetries(std::int64_t index) { m_retries.erase(index); }

private:
    const PlayLists& m_lists;
    QString m_flag;
    std::int64_t m_selected = 0;
    bool m_wide = false;
    bool m_sort = false;
    bool m_pendingPlay = true;
    std::uint64_t m_listKey = 1;
    std::map<std::int64_t, int> m_retries;
};

}  // namespace quenlo::pages::detail
