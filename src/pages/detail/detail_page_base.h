#pragma once

// The page-level steps both detail pages (video and book) take the same way: the event channel
// the page owns with its page listener, the load state that the page's "loaded" event sets and
// its "reload" event clears before the detail is loaded again, the detail load itself with the
// site's text replies to it, the channel getter that gives nothing once the channel is closed,
// and the close of the page. A page names its two events, builds its body for the load state and
// starts its load; the first thing its destructor does is stopPageEvents().
//
// UI worker. The channel is closed when the page goes; a load cancelled or ended after that
// touches nothing.

#include "app/event_channel.h"
#include "pages/detail/detail_layout.h"
#include "pages/detail/detail_services.h"
#include "runtime/cancelable_load.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>

namespace quenlo::pages::detail {

class DetailPageBase : public QWidget {
    Q_OBJECT
public:
    ~DetailPageBase() override;

    // 0 loading, 1 loaded.
    int loadState() const { return m_loadState; }
    app::EventChannel* channel() const { return m_channel; }
    app::EventChannelGetter channelGetter() const;
    const DetailLayout& layoutValues() const { return m_layout; }
    void closeDetailPage();

protected:
    struct PageEvents {
        app::AppEventName loaded;
        app::AppEventName reload;
    };
    DetailPageBase(DetailServices services, PageEvents events, QWidget* parent);

    // The body for the current load state, made again on every change of it.
    virtual void rebuildBody() = 0;
    // Starts the page's detail load through startDetailLoad().
    virtual void refreshDetail() = 0;
    // The site's "close" reply to the detail load.
    virtual void closeOnReply() = 0;

    // Posts the page's reload event on its channel.
    void postReload();
    // Starts `load` in place of the one before; the page's loaded event is posted once it has
    // ended without being cancelled.
    void startDetailLoad(QCoro::Task<void> load);
    // The handler of the site's text replies while the page lives: "reload" posts the reload
    // event, "close" runs closeOnReply(); true when the reply was one of them.
    std::function<bool(const QString& text)> textReplies();
    // Cancels the detail load and the page listener: no more load states reach the page.
    void stopPageEvents();

    DetailServices m_services;
    app::EventChannel* m_channel;
    DetailLayout m_layout;

private:
    void handlePageEvent(const app::AppEvent& event);
    bool handleTextReply(const QString& text);

    PageEvents m_events;
    app::EventSubscription m_pageSubscription;
    int m_loadState = 0;
    std::shared_ptr<runtime::CancelableLoad<bool>> m_detailLoad;
};

}  // namespace quenlo::pages::detail
