#pragma once

// The chapter panel of the book detail page: the toolbar (volume menu, order and width switches,
// jump menu), the chapters of the shown volume as buttons in a grid (or one sideways row when the
// detail has likes), and the guess-you-like grid below that row. It shows the chapter
// controller's model: the shown volume, the highlighted chapter and the order live there, every
// choice goes through it (and so onto the page's channel), and the panel follows its
// currentChanged(). Buttons are made only near the view and name only their position, so a
// dropped button leaves nothing behind. UI worker; the page owns the panel, the controller and
// the detail, and they outlive it.

#include "app/event_channel.h"
#include "pages/browse/picture_loader.h"
#include "pages/detail/book_detail_data.h"
#include "pages/detail/episode_panel_model.h"
#include "pages/reader/data/chapter_controller.h"
#include "toolkit/frame_scheduler.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace quenlo::pages::detail {

class ChapterToolbar;
class EntryButtonArea;

class BookChapterPanel : public QWidget {
    Q_OBJECT
public:
    using OpenLike = std::function<void(const runtime::BookItem& like)>;
    // Opens the reader of the book's kind for the chapter just chosen (not for audio books).
    using OpenReader = std::function<void()>;
    // `detail` must have a volume.
    // The highlighted chapter's marquee runs on `frames` (null: the app's shared scheduler).
    BookChapterPanel(std::shared_ptr<const BookDetail> detail,
                     reader::ChapterController& controller, browse::PictureLoader* pictures,
                     OpenLike openLike, OpenReader openReader, bool desktop,
                     toolkit::FrameScheduler* frames = nullptr, QWidget* parent = nullptr);
    ~BookChapterPanel() override;

    ChapterToolbar* toolbar() const { return m_toolbar; }
    EntryButtonArea* chapterArea() const { return m_chapters; }
    QWidget* likesArea() const { return m_likes; }
    QLabel* likesTitle() const { return m_likesTitle; }

    // The toolbar's actions and a tap, as the user would run them.
    void chooseVolume(const QString& name);
    void toggleWide();
    void toggleSort();
    void jumpTo(int index);
    void openChapterReader(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void refreshSelection();
    void scrollToChapterEntry(int index, bool animate);
    QPushButton* makeButton(int index, const app::VodEpisode& chapter, QWidget* content);
    EpisodeLayout layoutFor(double screenWidth) const;

    std::shared_ptr<const BookDetail> m_detail;
    reader::ChapterController& m_controller;
    OpenReader m_openReader;
    bool m_desktop;
    toolkit::FrameScheduler& m_frames;
    std::vector<app::VodEpisode> m_shown;
    ChapterToolbar* m_toolbar;
    EntryButtonArea* m_chapters;
    QLabel* m_likesTitle = nullptr;
    QWidget* m_likes = nullptr;
    bool m_layoutScheduled = false;
};

}  // namespace quenlo::pages::detail
