#pragma once

// The book detail page ("/book_detail", arguments {"book": the BookItem, "bkType": its kind}) of
// novels, audio books and comics: always the cover layout (the cover at the top, the information
// beside or below it, the chapter area below), never a player. The page owns its event channel;
// the chapter panel, the readers and the audio-book page reach it only through the channel. While
// its chapter area exists it owns the visit's read record (found or made, restored, saved on every
// choice and reader position, removed on leaving when this visit made it and no chapter was
// opened), the detail's listener and the chapter controller with its loads.
//
// UI worker. Every load the page starts is cancelled when the page goes (or a reload takes the
// chapter area away), and nothing that arrives later touches it.

#include "pages/detail/book_detail_data.h"
#include "pages/detail/detail_page_base.h"

#include <QPointer>

#include <memory>
#include <optional>

class QToolButton;

namespace quenlo::pages::reader {
class BookDetailEvents;
class BookRecordVisit;
class ChapterController;
struct ChapterBook;
}  // namespace quenlo::pages::reader
namespace quenlo::pages::links {
class NavigatorLinkPage;
}

namespace quenlo::pages::detail {

class BookChapterPanel;
class VideoInfoView;

class BookDetailPage : public DetailPageBase {
    Q_OBJECT
public:
    BookDetailPage(DetailServices services, runtime::BookItem book, app::BookType kind,
                   QWidget* parent = nullptr);
    ~BookDetailPage() override;

    const BookDetail& detail() const { return *m_detail; }
    // The visit's record; null until the chapter area has found or made it.
    app::HistoryRecordPtr record() const;
    // Null until the record exists (and without volumes).
    reader::ChapterController* controller() const { return m_controller.get(); }

    BookChapterPanel* panel() const { return m_panel; }

    // The controls' actions.
    void reloadBookDetail() { postReload(); }
    void searchFromBookDetail();
    QWidget* openBookInfoSheet() { return openInfoSheet(); }
    void openLike(const runtime::BookItem& like);
    void onLinkTap(const QString& target) override;

    struct ChapterVisit;

private:
    void rebuildBody() override;
    void refreshDetail() override;
    void closeOnReply() override;
    InfoContent infoContent() const override;
    bool hasRecord() const override { return record() != nullptr; }
    void rebuildListArea() override;
    void handleBodyEvent(const app::AppEvent& event);
    void startChapterArea();
    void endChapterArea();
    void openReader();
    // An audio book's chosen chapter plays on the audio-book page.
    void playAudioBook();
    // Takes over the channel of this book's audio playback, when it plays on without its page.
    void reattachAudioBook();

    std::shared_ptr<BookDetail> m_detail;
    app::EventSubscription m_bodySubscription;
    std::shared_ptr<links::NavigatorLinkPage> m_linkPage;  // the link router holds it weakly

    // The chapter area's state: made with the loaded body, gone with it.
    std::shared_ptr<ChapterVisit> m_visit;
    std::shared_ptr<reader::ChapterBook> m_chapters;
    std::unique_ptr<reader::BookDetailEvents> m_events;
    std::unique_ptr<reader::ChapterController> m_controller;
    std::unique_ptr<toolkit::NavigatorObserver> m_readerWatch;

    BookChapterPanel* m_panel = nullptr;
};

}  // namespace quenlo::pages::detail
