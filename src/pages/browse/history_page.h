#pragma once

// The watch history (video records, "/video_history") and the bookshelf of the novel or comic
// kind ("/book_history"): the records of one app-wide store as a grid of record cards, most
// recent first. A tap opens the item's detail; in delete mode it deletes the record, and a long
// press on the delete-mode icon clears the whole store. UI worker; the store outlives the page.

#include "pages/browse/browse_services.h"
#include "toolkit/list_page_controller.h"

#include <QWidget>

#include <optional>

class QLabel;
class QTimer;
class QToolButton;

namespace quenlo::toolkit {
class PagedListView;
}

namespace quenlo::pages::browse {

// The text a record's cover shows without a picture: none with a picture or without pict; else
// pict; else the name's first character; else "V" (for both pages).
std::optional<QString> recordCoverPlaceholderText(const app::HistoryRecord& record);

// The store as a paged list: every record is in memory, so there is no further page.
class RecordListSource : public toolkit::ListPageController {
    Q_OBJECT
public:
    explicit RecordListSource(app::RecordStore& store, QObject* parent = nullptr);
    ~RecordListSource() override;
    app::RecordStore& store() { return m_store; }
    int itemCount() const override { return int(m_store.records().size()); }
    bool hasMorePages() const override { return false; }

protected:
    QCoro::Task<bool> loadPage() override;
    void clearItems() override {}

private:
    app::RecordStore& m_store;
    int m_listener;
};

class HistoryPage : public QWidget {
    Q_OBJECT
public:
    // No kind: the watch history.
    HistoryPage(BrowseServices services, std::optional<app::BookType> kind,
                QWidget* parent = nullptr);
    ~HistoryPage() override;

    QString title() const;
    // The app bar's back arrow: closes the page.
    QToolButton* backButton() const { return m_back; }
    // Where the cards get their covers (null: none).
    PictureLoader* pictures() const { return m_services.pictures; }
    bool deleteMode() const { return m_deleteMode; }
    QToolButton* deleteModeButton() const { return m_deleteButton; }
    QLabel* clearAllHint() const { return m_hint; }
    toolkit::PagedListView* listView() const { return m_list; }

    void toggleDeleteMode();
    // The long press on the delete-mode icon: clears the store, only in delete mode.
    void onDeleteModeLongPress();
    void onRecordTap(int index);

private:
    QWidget* buildCard(int index);

    BrowseServices m_services;
    std::optional<app::BookType> m_kind;
    app::RecordStore& m_store;
    RecordListSource m_source;
    QToolButton* m_back;
    QLabel* m_title;
    QLabel* m_hint;
    QToolButton* m_deleteButton;
    QTimer* m_longPress;
    toolkit::PagedListView* m_list;
    bool m_deleteMode = false;
};

// "/video_history": the watch history, "观看记录".
class WatchHistoryPage : public HistoryPage {
public:
    explicit WatchHistoryPage(BrowseServices services, QWidget* parent = nullptr)
        : HistoryPage(std::move(services), std::nullopt, parent) {}
};

// "/book_history": the shelf of the novel or comic kind, "书架".
class BookshelfPage : public HistoryPage {
public:
    BookshelfPage(BrowseServices services, app::BookType kind, QWidget* parent = nullptr)
        : HistoryPage(std::move(services), kind, parent) {}
};

}  // namespace quenlo::pages::browse
