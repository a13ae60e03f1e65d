#pragma once

// The data side of the book detail page: the site's "detail" call of a novel, audio book or
// comic and the fields it fills (the information texts, the volumes of chapters, the likes), and
// what the information block shows of it. UI worker; the site call belongs to start-up.

#include "app/app_enums.h"
#include "pages/detail/video_detail_data.h"
#include "pages/detail/video_info_view.h"
#include "pages/reader/data/book_records.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <vector>

namespace quenlo::pages::detail {

// A book with what its detail adds. The page keeps one and shares it with its views.
struct BookDetail : DetailTexts {
    runtime::BookItem item;
    app::BookType kind = app::BookType::Read;
    reader::ChapterLists volumes;  // named chapter lists in the site's order
    std::vector<runtime::BookItem> likes;
};

BookDetail initBookDetail(runtime::BookItem book, app::BookType kind);

// Fills the detail from one record of a detail reply: "book_id", "book_name", "book_pic",
// "book_pict", "book_remarks", the "book_" texts and "detail"; the audio flag ("audio" == 1); the
// volumes from "volumes" and "urls" (a volume without a name is "Volume <n>"); the likes, parsed
// with the book's site and its circle, ratio and radius as defaults. Throws SiteResultError on a
// wrong type; a malformed like ends the likes.
void applyBookDetailRecord(BookDetail& detail, const base::ValueMap& record);

// Calls "detail" with [id] and fills the detail: the volumes are emptied first; a text reply
// goes to `onText` first; any failure is logged and leaves no volumes. Never fails.
QCoro::Task<void> loadBookDetail(runtime::SiteCall call, std::shared_ptr<BookDetail> detail,
                                 DetailTextHandler onText);

// The information block's texts of a book: author, reader, related, description; no gap counted
// after the description.
InfoContent bookInfoContent(const BookDetail& detail);

}  // namespace quenlo::pages::detail
