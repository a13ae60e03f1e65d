#pragma once

// The two reader routes and the hook that ends a book page's chapter loads when its reader
// closes. UI worker.

#include "pages/reader/reader_services.h"

#include <memory>

namespace quenlo::app {
class RouteTable;
}
namespace quenlo::toolkit {
class Navigator;
class NavigatorObserver;
}  // namespace quenlo::toolkit

namespace quenlo::pages::reader {

class ChapterController;

// Registers "/book_novel_reader" and "/book_comic_reader". The services are copied; what they
// point to must outlive every reader.
void registerReaderRoutes(app::RouteTable& routes, const ReaderServices& services);

// Watches the navigator: when a reader route leaves it, the controller's loads and prefetches in
// flight are dropped. The detail page keeps the observer as long as its controller; it removes
// itself from the navigator when destroyed.
std::unique_ptr<toolkit::NavigatorObserver> cancelLoadsWhenReadersClose(
    toolkit::Navigator& navigator, ChapterController& controller);

}  // namespace quenlo::pages::reader
