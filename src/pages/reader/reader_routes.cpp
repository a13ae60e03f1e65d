/*
 * Connects the two reader pages to the route table and ends chapter loading when one of them
 * closes. Registration stores a factory per path, and each factory builds a new page from its own
 * copy of the services. The watch adds itself to the navigator on construction, looks at the name
 * of the route that goes away on a pop or a replace, and cancels the controller's pending loads
 * when that route is a reader.
 */
#include "pages/reader/reader_routes.h"

#include "app/ui/route_table.h"
#include "pages/reader/comic_reader_page.h"
#include "pages/reader/data/chapter_controller.h"
#include "pages/reader/novel_reader_page.h"
#include "toolkit/navigator.h"

#include <QPointer>

namespace quenlo::pages::reader {

namespace {

// leaving() compares route names with these two, so a path changed in registerReaderRoutes() must
// change here as well.
const QString kNovelRoute = QStringLiteral("/book_novel_reader");
const QString kComicRoute = QStringLiteral("/book_comic_reader");

class ReaderCloseWatch : public toolkit::NavigatorObserver {
public:
    ReaderCloseWatch(toolkit::Navigator& navigator, ChapterController& controller)
        : m_navigator(&navigator), m_controller(&controller) {
        navigator.addObserver(this);
    }
    ~ReaderCloseWatch() override {
        if (m_navigator) m_navigator->removeObserver(this);
    }
    void didPush(toolkit::Route*, toolkit::Route*) override {}
    void didPop(toolkit::Route* route, toolkit::Route*) override { leaving(route); }
    void didReplace(toolkit::Route*, toolkit::Route* oldRoute) override { leaving(oldRoute); }

private:
    void leaving(toolkit::Route* route) {
        if (!route || !m_controller) return;
        if (route->name() == kNovelRoute || route->name() == kComicRoute)
            m_controller->cancelPendingLoads();
    }

    // Both pointers turn null when their object is destroyed, so the watch may outlive the
    // navigator or the controller and then skips its calls on it.
    QPointer<toolkit::Navigator> m_navigator;
    QPointer<ChapterController> m_controller;
};

}  // namespace

void registerReaderRoutes(app::RouteTable& routes, const ReaderServices& services) {
    routes.setReaderPage("/book_novel_reader",
                         [services](QWidget*, const app::EventChannelGetter& channel) {
                             return new NovelReaderPage(channel, services);
                         });
    routes.setReaderPage("/book_comic_reader",
                         [services](QWidget*, const app::EventChannelGetter& channel) {
                             return new ComicReaderPage(channel, services);
                         });
}

std::unique_ptr<toolkit::NavigatorObserver> cancelLoadsWhenReadersClose(
    toolkit::Navigator& navigator, ChapterController& controller) {
    return std::make_unique<ReaderCloseWatch>(navigator, controller);
}

}  // namespace quenlo::pages::reader
