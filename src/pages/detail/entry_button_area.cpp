/*
 * Shows a scrollable set of entry buttons while keeping widgets only for the cells near the
 * visible part. Every scroll bar change runs layoutButtons(), which reuses, makes and deletes
 * buttons by entry index. setEntries() starts over with a new set, relayout() adapts to a new
 * geometry, and scrollToEntry() moves the bars, which brings the buttons along. A button draws its
 * frame itself and leaves the name to a child line that scrolls while selected.
 */
#include "pages/detail/entry_button_area.h"

#include "toolkit/animation.h"
#include "toolkit/overflow_line.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVariantAnimation>

#include <cmath>

namespace quenlo::pages::detail {

EntryButton::EntryButton(const QString& name, bool singleRow, toolkit::FrameScheduler& frames,
                         QMargins padding, QWidget* parent)
    : QPushButton(name, parent) {
    // Must come before showSelected(), because setChecked() has no effect on a button that is not
    // checkable.
    setCheckable(true);
    setToolTip(name);
    auto* line = new toolkit::OverflowLine(
        name, frames,
        {.marquee = {.pixelsPerSecond = 40, .blank = 10, .fadeFraction = 0.1},
         .cut = singleRow ? toolkit::OverflowLine::Cut::Clip : toolkit::OverflowLine::Cut::Fade},
        this);
    line->setObjectName(QStringLiteral("entryName"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(padding);
    row->addWidget(line);
    showSelected(false);
}

void EntryButton::showSelected(bool selected) {
    setChecked(selected);
    auto* line = findChild<toolkit::OverflowLine*>(QString(), Qt::FindDirectChildrenOnly);
    if (!line) return;
    // The button's look comes from a style sheet, which also rules its children's colours: the
    // name takes its colour the same way (and passes it on to its marquee).
    line->setStyleSheet(selected ? QStringLiteral("color:palette(highlighted-text);")
                                 : QStringLiteral("color:palette(button-text);"));
    line->setScrolling(selected);
}

void EntryButton::paintEvent(QPaintEvent*) {
    // The frame and fill only: the line inside draws the name.
    QStyleOptionButton option;
    initStyleOption(&option);
    // The name stays the button's text but is cleared from this copy of the options; otherwise it
    // would be painted a second time under the line.
    option.text.clear();
    QStylePainter(this).drawControl(QStyle::CE_PushButton, option);
}

EntryButtonArea::EntryButtonArea(MakeButton make, QWidget* parent)
    : QScrollArea(parent), m_make(std::move(make)), m_content(new QWidget) {
    setFrameShape(QFrame::NoFrame);
    // layoutButtons() sizes the content itself, from the layout and the viewport's width; a
    // resizable widget would be given its size by the scroll area instead.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(m_content);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &EntryButtonArea::layoutButtons);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &EntryButtonArea::layoutButtons);
}

int EntryButtonArea::scrollOffset() const {
    return m_layout.singleRow ? horizontalScrollBar()->value() : verticalScrollBar()->value();
}

int EntryButtonArea::scrollTarget() const {
    // While a scroll runs, the bar's value is only a point on the way, so the animation's end is
    // given.
    if (m_scroll && m_scroll->state() == QAbstractAnimation::Running)
        return m_scroll->endValue().toInt();
    return scrollOffset();
}

void EntryButtonArea::setEntries(const EpisodeLayout& layout, int count) {
    // Buttons are kept by index alone, so any left over would be reused under the new set with the
    // old entry's name.
    for (auto& [index, button] : m_buttons) delete button.data();
    m_buttons.clear();
    m_layout = layout;
    m_count = count;
    if (m_layout.singleRow) {
        setFixedHeight(int(std::ceil(m_layout.itemHeight)) + 2);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    // Needed even after the two resets: a bar already at 0 emits no valueChanged and so lays out
    // nothing.
    layoutButtons();
}

void EntryButtonArea::relayout(const EpisodeLayout& layout) {
    // With an unchanged column count the stored layout stays, and the cells are only placed again
    // for the current viewport.
    if (layout.columns != m_layout.columns) m_layout = layout;
    layoutButtons();
}

void EntryButtonArea::layoutButtons() {
    const QSize size = viewport()->size();
    // Resized before the bars are read, since a smaller content can lower their values.
    m_content->resize(episodeContentSize(m_layout, size.width()));
    const QRect shown(horizontalScrollBar()->value(), verticalScrollBar()->value(), size.width(),
                      size.height());
    std::map<int, QPointer<QPushButton>> kept;
    for (const auto& [i, cell] : episodeCellsNear(m_layout, m_count, shown)) {
        auto existing = m_buttons.find(i);
        QPushButton* button = existing != m_buttons.end() && existing->second
                                  ? existing->second.data()
                                  : m_make(i, m_content);
        // Taking a button out of the old map protects it from the deletion below. If 0 to 11
        // existed and 4 to 15 are now near, 4 to 11 are reused, 12 to 15 made and 0 to 3 deleted.
        // A button already destroyed elsewhere reads as null and is made again.
        if (existing != m_buttons.end()) existing->second = nullptr;
        button->setGeometry(cell);
        button->show();
        kept[i] = button;
    }
    for (auto& [index, button] : m_buttons) delete button.data();
    m_buttons = std::move(kept);
}

void EntryButtonArea::scrollToEntry(int index, double viewportHeight, bool animate) {
    const QSize size = viewport()->size();
    // With several rows the height used is never more than the real viewport's: 600 asked for in a
    // viewport 400 high counts as 400.
    const double offset = episodeScrollOffset(
        m_layout, index, size.width(),
        m_layout.singleRow ? viewportHeight : std::min<double>(viewportHeight, size.height()));
    QScrollBar* bar = m_layout.singleRow ? horizontalScrollBar() : verticalScrollBar();
    if (!animate) {
        bar->setValue(int(std::lround(offset)));
        return;
    }
    if (!m_scroll) {
        m_scroll = toolkit::makeListScrollAnimation(this);
    }
    m_scroll->stop();
    // The animation is reused, so the previous connection has to go: it may drive the other bar,
    // and connections would otherwise pile up with each scroll.
    disconnect(m_scroll, &QVariantAnimation::valueChanged, nullptr, nullptr);
    connect(m_scroll, &QVariantAnimation::valueChanged, bar,
            [bar](const QVariant& v) { bar->setValue(v.toInt()); });
    m_scroll->setStartValue(bar->value());
    m_scroll->setEndValue(int(std::lround(offset)));
    m_scroll->start();
}

}  // namespace quenlo::pages::detail
