#pragma once

// The book detail page's own listener on its event channel, as far as records and readers need
// it: a chapter choice and a reader's position go into the read record, and a chapter's play data
// becomes the content event of the reader (or the audio-book page) that waits for it. UI worker;
// owned by the detail page with the visit and the channel it was given.

#include "app/event_channel.h"
#include "pages/reader/data/book_records.h"

#include <memory>
#include <optional>

namespace quenlo::pages::reader {

// The event that answers a chapter's play reply, with the chapter's stored position:
// comics: "book_comic_loaded" [chapter, addresses as texts, position] when "content" is a list;
// audio books: "book_start_play" [address, headers, chapter, opening ms, ending ms, position] when
// "url" is a non-empty text, none for an empty one; novels: "book_novel_loaded" [chapter, text,
// position] when "content" is a text. Anything else: "book_loaded_error" [chapter].
std::optional<app::AppEvent> bookContentEvent(const base::ValueMap& reply,
                                              const app::VodEpisode& chapter, app::BookType kind,
                                              bool audio, const app::HistoryRecord* record);

class BookDetailEvents {
public:
    // Subscribes when the getter gives a channel. `visit` and `lists` must outlive this object.
    BookDetailEvents(app::EventChannelGetter channel, BookRecordVisit& visit,
                     const ChapterLists& lists, app::BookType kind, bool audio);

    void handleBookDetailEvent(const app::AppEvent& event);

private:
    app::EventChannelGetter m_channel;
    BookRecordVisit& m_visit;
    const ChapterLists& m_lists;
    app::BookType m_kind;
    bool m_audio;
    app::EventSubscription m_subscription;
};

}  // namespace quenlo::pages::reader
