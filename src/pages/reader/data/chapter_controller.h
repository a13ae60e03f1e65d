#pragma once

// The chapter controller of a book detail page: which chapter list is shown and which chapter is
// current, the one place that turns the readers' "previous", "next" and "replay" requests (and
// the audio-book page's reports) into chapter changes, and the chapter load with its content
// cache and the prefetch of the next two chapters. The chapter panel shows its model: it reads
// the current list, index and order from here and follows currentChanged(); no row of the panel
// is called back, so rows may be built and dropped lazily.
//
// Thread: the UI worker. Owned by the detail page; the channel getter and the site call must stay
// valid while it lives. Loads and prefetches still running when it is destroyed or
// cancelPendingLoads() runs are dropped: their replies are neither cached nor posted.

#include "app/event_channel.h"
#include "app/value_records.h"
#include "base/value.h"
#include "base/value_future.h"
#include "pages/reader/data/book_records.h"
#include "runtime/site_call.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>

#include <memory>

namespace quenlo::pages::reader {

// What the controller needs of the book detail.
struct ChapterBook {
    runtime::SitePtr site;
    app::BookType kind = app::BookType::Read;
    bool audio = false;
    ChapterLists lists;
};

class ChapterController : public QObject {
    Q_OBJECT
public:
    ChapterController(app::EventChannelGetter channel, std::shared_ptr<const ChapterBook> book,
                      ChapterPanelStart start, runtime::SiteCall call, QObject* parent = nullptr);
    ~ChapterController() override;

    const QString& currentFlag() const { return m_currentFlag; }
    int currentIndex() const { return m_currentIndex; }
    const QString& selectedFlag() const { return m_selectedFlag; }
    int selectedIndex() const { return m_selectedIndex; }
    bool wide() const { return m_wide; }
    bool sort() const { return m_sort; }
    // Chapters in the list named by the current flag.
    int chapterCount() const;
    // That list in the order shown.
    std::vector<app::VodEpisode> displayedList() const;
    // Whether the panel shows the chapter at `index` as the chosen one.
    bool isHighlighted(int index) const;

    // The user switched the panel to another list: it becomes current, its index the selected
    // index when it is the selected list, else 0.
    void showList(const QString& flag);
    // The panel's chapter tap: the chapter at `index` of the list shown becomes current and is
    // posted as opened (the short choice), which the detail page saves with "keep".
    void openChapter(int index);
    // The order toggle: the current and the selected index are mapped to the same chapters in
    // the new order (i becomes n - 1 - i), and the choice is posted in its long form (nothing
    // opens). The width toggle posts the same.
    void setSort(bool sort);
    void setWide(bool wide);

    // The channel listener.
    void handleChapterNavigation(const app::AppEvent& event);

    // Stores the reply under the chapter when its "content" is usable for the kind: a non-empty
    // text for novels, a non-empty list for comics. Whether it was stored.
    bool cacheChapterContent(const base::ValueMap& reply, const app::VodEpisode& chapter);
    const base::ValueMap* cachedContent(const app::VodEpisode& chapter) const;
    bool hasPendingLoad(const app::VodEpisode& chapter) const {
        return m_pending.contains(chapter);
    }
    // Drops every load and prefetch in flight (the reader that waited for them has closed).
    void cancelPendingLoads();

signals:
    // The current chapter moved: the panel brings it into view and marks it.
    void currentChanged(int index);

private:
    void postSelect();
    void postEvent(app::AppEvent event);
    void loadCurrent();
    QCoro::Task<void> loadChapter(app::VodEpisode chapter, int index);
    QCoro::Task<void> prefetch(app::VodEpisode chapter);

    app::EventChannelGetter m_channel;
    std::shared_ptr<const ChapterBook> m_book;
    runtime::SiteCall m_call;
    app::EventSubscription m_subscription;
    QString m_currentFlag;
    int m_currentIndex = 0;
    QString m_selectedFlag;
    int m_selectedIndex = 0;
    bool m_wide = false;
    bool m_sort = false;
    QHash<app::VodEpisode, base::ValueMap> m_cache;
    QHash<app::VodEpisode, base::ValuePromise> m_pending;  // prefetches in flight
    // Renewed by cancelPendingLoads(): a load of an older generation drops its reply.
    std::shared_ptr<int> m_generation = std::make_shared<int>(0);
};

}  // namespace quenlo::pages::reader
