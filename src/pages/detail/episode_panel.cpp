/*
 * Keeps the panel's widgets, its model and the page's event channel in step. A user action or a
 * player event changes the model first; the buttons are then rebuilt or just refreshed from it,
 * and the result is posted as a select event. A rebuild has two halves: the new entries go in at
 * once, while placing the buttons, scrolling to the selection and any pending play wait for the
 * event loop. Positions count in the displayed order, so they index m_shown.
 */
#include "pages/detail/episode_panel.h"

#include "pages/detail/panel_column.h"
#include "toolkit/icon_table.h"

#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace quenlo::pages::detail {

EpisodePanel::EpisodePanel(app::EventChannelGetter channelOf,
                           std::shared_ptr<const VideoDetail> detail, EpisodePanelStart start,
                           browse::PictureLoader* pictures, OpenLike openLike, bool desktop,
                           toolkit::FrameScheduler* frames, QWidget* parent)
    : QWidget(parent),
      m_channelOf(std::move(channelOf)),
      m_detail(std::move(detail)),
      m_model(m_detail->playLists, start.flag, start.index, start.wide, start.sort),
      m_desktop(desktop),
      m_frames(frames ? *frames : toolkit::FrameScheduler::shared()) {
    // The model starts with a play pending; taking it here and dropping the answer keeps the first
    // layout from posting a play request.
    if (!start.play) m_model.takePendingPlay();
    const PanelParts parts = buildDetailPanelColumn(
        this, m_desktop, m_detail, m_detail->playLists, m_model.flag(),
        [this](const QString& name) { chooseSource(name); },
        [this](int index, QWidget* content) {
            // Runs later, whenever an entry comes near the view, so m_shown must match the entries
            // last given to the area.
            return makeButton(index, m_shown[std::size_t(index)], content);
        },
        QStringLiteral("V"), pictures, std::move(openLike));
    m_toolbar = parts.toolbar;
    m_episodes = parts.entries;
    m_episodes->setObjectName(QStringLiteral("episodes"));
    m_likesTitle = parts.likes.title;
    m_likes = parts.likes.grid;

    if (app::EventChannel* channel = m_channelOf ? m_channelOf() : nullptr)
        m_subscription =
            channel->subscribe([this](const app::AppEvent& event) { handlePanelEvent(event); });
    rebuild();
}

EpisodePanel::~EpisodePanel() = default;

QToolButton* EpisodePanel::sourceButton() const {
    return m_toolbar->sourceButton();
}
QToolButton* EpisodePanel::orderButton() const {
    return m_toolbar->orderButton();
}
QToolButton* EpisodePanel::widthButton() const {
    return m_toolbar->widthButton();
}
QToolButton* EpisodePanel::jumpButton() const {
    return m_toolbar->jumpButton();
}
QMenu* EpisodePanel::sourceMenu() const {
    return m_toolbar->sourceMenu();
}
QMenu* EpisodePanel::jumpMenu() const {
    return m_toolbar->jumpMenu();
}

QString EpisodePanel::shownSource() const {
    return m_model.flag();
}

int EpisodePanel::scrollOffset() const {
    return m_episodes->scrollOffset();
}

QScrollArea* EpisodePanel::episodeArea() const {
    return m_episodes;
}

const EpisodeLayout& EpisodePanel::layoutValues() const {
    return m_episodes->layoutValues();
}

const std::map<int, QPointer<QPushButton>>& EpisodePanel::episodeButtons() const {
    return m_episodes->buttons();
}

void EpisodePanel::rebuild() {
    // First, because layoutFor counts m_shown and the buttons made after setEntries read their
    // episodes from it.
    m_shown = m_model.displayed();
    m_toolbar->showVolume(m_model.flag());
    m_episodes->setEntries(layoutFor(window() ? window()->width() : width()), int(m_shown.size()));
    // Several rebuilds before the event loop runs share one deferred layout. The flag is lowered
    // before the work, so a rebuild set off by that work can schedule the next.
    if (!m_layoutScheduled) {
        m_layoutScheduled = true;
        QTimer::singleShot(0, this, [this] {
            m_layoutScheduled = false;
            afterPanelLayout();
        });
    }
}

EpisodeLayout EpisodePanel::layoutFor(double screenWidth) const {
    return episodeLayout(int(m_shown.size()), !m_detail->likes.empty(), m_model.wide(),
                         screenWidth);
}

void EpisodePanel::afterPanelLayout() {
    m_episodes->layoutButtons();
    scrollToEpisode(int(m_model.selectedIndex()), false);
    // Taken once per request: after that, a rebuild by a width or order switch finds nothing
    // pending and starts no play.
    if (m_model.takePendingPlay()) post(m_model.selectEvent(true));
}

void EpisodePanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The window's width sets the column count, not the panel's own, just as in rebuild.
    m_episodes->relayout(layoutFor(window() ? window()->width() : width()));
}

QPushButton* EpisodePanel::makeButton(int index, const VodEpisode& episode, QWidget* content) {
    auto* button = new EntryButton(episode.name, layoutValues().singleRow, m_frames,
                                   QMargins(4, 0, 4, 0), content);
    button->setObjectName(QStringLiteral("episode"));
    button->setAccessibleName(episode.name);
    button->showSelected(m_model.isSelected(index));
    button->setStyleSheet(QStringLiteral(
        "QPushButton{border-radius:5px;border:none;"
        "background:rgba(127,127,127,15);}"
        "QPushButton:checked{background:palette(highlight);color:palette(highlighted-text);}"));
    // The button reads its state from the model and names only its position: a button that has
    // been dropped leaves nothing behind.
    connect(button, &QPushButton::clicked, this, [this, index] {
        // A click flips a checkable button's own mark first, so tapping the selected episode would
        // clear it; selectEpisode writes the model's answer back. The tapped episode then has its
        // three retries again.
        selectEpisode(index);
        m_model.clearRetries(index);
    });
    return button;
}

// The cast holds because makeButton makes the area's buttons, all of them EntryButtons. Entries
// without a button need nothing here: they read the selection when their button is made.
void EpisodePanel::refreshSelection() {
    for (const auto& [index, button] : m_episodes->buttons())
        if (button)
            static_cast<EntryButton*>(button.data())->showSelected(m_model.isSelected(index));
}

void EpisodePanel::scrollToEpisode(int index, bool animate) {
    m_episodes->scrollToEntry(index, episodeViewportHeight(height(), m_desktop), animate);
}

// Posts nothing itself: the model marks a play as pending and the deferred layout sends it, with
// the selection already fitted to the new source.
void EpisodePanel::chooseSource(const QString& name) {
    m_model.chooseSource(name);
    rebuild();
}

void EpisodePanel::toggleWide() {
    m_model.toggleWide();
    rebuild();
    post(m_model.selectEvent(false));
}

void EpisodePanel::toggleSort() {
    m_model.toggleSort();
    rebuild();
    post(m_model.selectEvent(false));
}

void EpisodePanel::jumpTo(int index) {
    scrollToEpisode(index, true);
}

void EpisodePanel::selectEpisode(std::int64_t index) {
    // Needed although the model checks the range too: without it a bad index would still post a
    // play of the old selection. Choosing the current position again does post a play, which
    // replay and retry rely on.
    if (index < 0 || index >= m_model.episodeCount()) return;
    m_model.select(index);
    refreshSelection();
    post(m_model.selectEvent(true));
    scrollToEpisode(int(index), true);
}

void EpisodePanel::post(app::AppEvent event) {
    app::postAppEvent(m_channelOf ? m_channelOf() : nullptr, std::move(event));
}

void EpisodePanel::handlePanelEvent(const app::AppEvent& event) {
    using app::AppEventName;
    const std::int64_t selected = m_model.selectedIndex();
    const std::int64_t last = m_model.episodeCount() - 1;
    if (event.is(AppEventName::VodPlistSelect)) {
        const std::int64_t index = event.item<std::int64_t>(2);
        // With 12 episodes, position 0 answers false here and true for next; position 11 answers
        // true and false.
        post(app::AppEvent(AppEventName::VodPlistHadPrev, index >= 1));
        post(app::AppEvent(AppEventName::VodPlistHadNext, index < last));
    } else if (event.is(AppEventName::VodPlayPrev)) {
        if (selected >= 1) selectEpisode(selected - 1);
    } else if (event.is(AppEventName::VodPlayNext) || event.is(AppEventName::VodPlayCompleted)) {
        // A completed episode counts as a move to the next; on the last one no further play is
        // requested.
        if (selected < last) selectEpisode(selected + 1);
    } else if (event.is(AppEventName::VodPlayReplay)) {
        // A replay starts the count over; a retry must not, or its limit would never be reached.
        m_model.clearRetries(selected);
        selectEpisode(selected);
    } else if (event.is(AppEventName::VodPlayRetry)) {
        if (const std::optional<int> attempt = m_model.nextRetry()) {
            // The attempt number is posted ahead of the play request.
            post(app::AppEvent(AppEventName::VodPlayRetryStart, *attempt));
            selectEpisode(selected);
        } else {
            post(app::AppEvent(AppEventName::VodPlayRetryOver));
        }
    }
}

}  // namespace quenlo::pages::detail
