#pragma once

// The hot-word source of the book search page. Books have no hot-word service, so the page is
// given an empty map (tab name -> list of words) and offers no hot words. UI worker.

#include "app/app_enums.h"
#include "base/value.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace quenlo::pages::browse {

// `kind` is the search page's book kind, set when its state is made. Completes with an empty map;
// fails with StateError when the kind is not set yet (the page asked before its state existed).
QCoro::Task<std::optional<base::ValueMap>> loadBookHotWords(std::optional<app::BookType> kind);

}  // namespace quenlo::pages::browse
