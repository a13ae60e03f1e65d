#include "pages/detail/book_chapter_panel.h"

#include "app/ui_texts.h"
#include "pages/detail/entry_button_area.h"
#include "pages/detail/panel_column.h"

#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace quenlo::pages::detail {

namespace {

// Chapter grid columns: the window width over 300 (600 with wide buttons).
constexpr double kChapterColumn = 300;

}  // namespace

BookChapterPanel::BookChapterPanel(std::shared_ptr<const BookDetail> detail,
                                   reader::ChapterController& controller,
                                   browse::PictureLoader* pictures, OpenLike openLike,
                                   OpenReader openReader, bool desktop,
                                   toolkit::FrameScheduler* frames, QWidget* parent)
    : QWidget(parent),
      m_detail(std::move(detail)),
      m_controller(controller),
      m_openReader(std::move(openReader)),
      m_desktop(desktop),
      m_frames(frames ? *frames : toolkit::FrameScheduler::shared()) {
    setObjectName(QStringLiteral("chapterPanel"));
    const PanelParts parts = buildDetailPanelColumn(
        this, m_desktop, m_detail, m_detail->volumes, m_controller.currentFlag(),
        [this](const QString& name) { chooseVolume(name); },
        [this](int index, QWidget* content) {
            return makeButton(index, m_shown[std::size_t(index)], content);
        },
        QStringLiteral("B"), pictures, std::move(openLike));
    m_toolbar = parts.toolbar;
    m_chapters = parts.entries;
    m_chapters->setObjectName(QStringLiteral("chapters"));
    m_likesTitle = parts.likes.title;
    m_likes = parts.likes.grid;

    // A reader's move (or the panel's own tap) brings the chapter into view and marks it.
    connect(&m_controller, &reader::ChapterController::currentChanged, this, [this](int index) {
        refreshSelection();
        scrollToChapterEntry(index, true);
    });
    rebuild();
}

BookChapterPanel::~BookChapterPanel() = default;

EpisodeLayout BookChapterPanel::layoutFor(double screenWidth) const {
    return episodeLayout(int(m_shown.size()), !m_detail->likes.empty(), m_controller.wide(),
                         screenWidth, kChapterColumn);
}

void BookChapterPanel::rebuild() {
    m_shown = m_controller.displayedList();
    m_chapters->setEntries(layoutFor(window() ? window()->width() : width()), int(m_shown.size()));
    // The highlighted chapter comes back into view once the panel has its size.
    if (!m_layoutScheduled) {
        m_layoutScheduled = true;
        QTimer::singleShot(0, this, [this] {
            m_layoutScheduled = false;
            m_chapters->layoutButtons();
            scrollToChapterEntry(m_controller.currentIndex(), false);
        });
    }
}

void BookChapterPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_chapters->relayout(layoutFor(window() ? window()->width() : width()));
}

QPushButton* BookChapterPanel::makeButton(int index, const app::VodEpisode& chapter,
                                          QWidget* content) {
    // Padding 8 at the sides and 3 above and below; the highlighted name scrolls when too long.
    auto* button = new EntryButton(chapter.name, m_chapters->layoutValues().singleRow, m_frames,
                                   QMargins(8, 3, 8, 3), content);
    button->setObjectName(QStringLiteral("chapter"));
    button->showSelected(m_controller.isHighlighted(index));
    button->setStyleSheet(QStringLiteral(
        "QPushButton{border-radius:4px;border:none;"
        "background:rgba(127,127,127,15);}"
        "QPushButton:checked{background:palette(highlight);color:palette(highlighted-text);}"));
    // The button names only its position; the highlight is read from the controller.
    connect(button, &QPushButton::clicked, this, [this, index] { openChapterReader(index); });
    return button;
}

void BookChapterPanel::refreshSelection() {
    for (const auto& [index, button] : m_chapters->buttons())
        if (button)
            static_cast<EntryButton*>(button.data())
                ->showSelected(m_controller.isHighlighted(index));
}

void BookChapterPanel::scrollToChapterEntry(int index, bool animate) {
    m_chapters->scrollToEntry(index, episodeViewportHeight(height(), m_desktop), animate);
}

void BookChapterPanel::chooseVolume(const QString& name) {
    m_controller.showList(name);
    rebuild();
}

void BookChapterPanel::toggleWide() {
    m_controller.setWide(!m_controller.wide());
    rebuild();
}

void BookChapterPanel::toggleSort() {
    // The controller maps the chosen chapter to its place in the new order.
    m_controller.setSort(!m_controller.sort());
    rebuild();
}

void BookChapterPanel::jumpTo(int index) {
    scrollToChapterEntry(index, true);
}

void BookChapterPanel::openChapterReader(int index) {
    if (index < 0 || index >= int(m_shown.size())) return;
    m_controller.openChapter(index);
    if (m_openReader) m_openReader();  // a reader, or the audio-book page for an audio book
}

}  // namespace quenlo::pages::detail
