#pragma once

// The scrolling area of a detail panel's entries (episodes or chapters): a grid, or one sideways
// row, of buttons made only for the entries near the view and dropped when scrolled away, and the
// scroll that centres an entry (200 ms on the ease curve when animated). A button names only its
// position; what it shows as chosen is asked of its panel. UI worker; owned by its panel.

#include "pages/detail/episode_panel_model.h"

#include <QMargins>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

#include <functional>
#include <map>

class QVariantAnimation;

namespace quenlo::toolkit {
class FrameScheduler;
}

namespace quenlo::pages::detail {

// The button of one entry (an episode or a chapter): checkable, its frame and fill drawn by its
// style sheet, its name on one centred line inside it, cut at the edge (faded in the grid,
// clipped in the row) or, while the entry is selected and the name too long, scrolling as a
// marquee on `frames`. The button's text is the name, for what reads the button; the line draws
// it. UI worker.
class EntryButton : public QPushButton {
    Q_OBJECT
public:
    EntryButton(const QString& name, bool singleRow, toolkit::FrameScheduler& frames,
                QMargins padding, QWidget* parent = nullptr);
    // Checked or not; the name takes the matching colour and scrolls only while selected.
    void showSelected(bool selected);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class EntryButtonArea : public QScrollArea {
    Q_OBJECT
public:
    // Makes the button of the entry at a position, as a child of the given content widget.
    using MakeButton = std::function<QPushButton*(int index, QWidget* content)>;
    explicit EntryButtonArea(MakeButton make, QWidget* parent = nullptr);

    const EpisodeLayout& layoutValues() const { return m_layout; }
    const std::map<int, QPointer<QPushButton>>& buttons() const { return m_buttons; }
    // The offset along the list (horizontal in the row, vertical in the grid), and where a
    // running animated scroll is heading (the offset itself otherwise).
    int scrollOffset() const;
    int scrollTarget() const;

    // New entries: every button goes, the list starts at its beginning.
    void setEntries(const EpisodeLayout& layout, int count);
    // The same entries in another column count (a resize).
    void relayout(const EpisodeLayout& layout);
    void layoutButtons();
    // Centres the entry where the list allows it; `viewportHeight` is the grid's visible height.
    void scrollToEntry(int index, double viewportHeight, bool animate);

private:
    MakeButton m_make;
    EpisodeLayout m_layout;
    int m_count = 0;
    QWidget* m_content;
    std::map<int, QPointer<QPushButton>> m_buttons;
    QVariantAnimation* m_scroll = nullptr;
};

}  // namespace quenlo::pages::detail
