/*
 * Answers a request for hot words with an empty map, once the book kind is known to be set.
 */
#include "pages/browse/book_hot_words.h"

#include "app/app_errors.h"

namespace quenlo::pages::browse {

QCoro::Task<std::optional<base::ValueMap>> loadBookHotWords(std::optional<app::BookType> kind) {
    // Thrown inside a coroutine, this reaches the caller when the task is awaited, not at the
    // call.
    if (!kind)
        throw app::StateError(
            QStringLiteral("book hot words: the search page's book kind is not set"));
    co_return base::ValueMap{};
}

}  // namespace quenlo::pages::browse
