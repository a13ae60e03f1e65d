#pragma once

// The steps both detail pages (video and book) take the same way: the event channel the page
// owns with its page listener, the load state that the page's "loaded" event sets and its
// "reload" event clears before the detail is loaded again, the detail load itself with the site's
// text replies to it, the channel getter that gives nothing once the channel is closed, the close
// of the page; and the body they build over it: the loading body, the top area, the information
// area and the back button placed for the layout of the page's size, the list area's column with
// its compact band, and the information sheet. A page names its two events, fills the top area
// and the list column, and starts its load; the first thing its destructor does is
// stopPageEvents().
//
// UI worker. The channel is closed when the page goes; a load cancelled or ended after that
// touches nothing. Every part of the body belongs to the body.

#include "app/event_channel.h"
#include "pages/detail/detail_layout.h"
#include "pages/detail/detail_services.h"
#include "pages/detail/video_info_view.h"
#include "runtime/cancelable_load.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QToolButton;
class QVBoxLayout;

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

    QWidget* body() const { return m_body; }
    QWidget* topArea() const { return m_topArea; }
    VideoInfoView* infoView() const { return m_info; }
    VideoInfoView* compactInfo() const { return m_compact; }
    QToolButton* expandButton() const { return m_expand; }
    QToolButton* backButton() const { return m_back; }
    QWidget* listArea() const { return m_listArea; }

    void closeDetailPage();
    // The information sheet of the collapsed layout; the sheet widget (over the navigator), or
    // null without a navigator.
    QWidget* openInfoSheet();
    // A link tapped in the information.
    virtual void onLinkTap(const QString& target) = 0;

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
    // The page's information, for its blocks, its sheet and their measure.
    virtual InfoContent infoContent() const = 0;
    // Whether the top area holds the embedded player rather than the cover.
    virtual bool hasPlayer() const { return false; }
    // Whether the page's record exists: a new layout makes the list area again only then.
    virtual bool hasRecord() const = 0;
    // Fills the list area: startListColumn(), the page's rows, showListColumn().
    virtual void rebuildListArea() = 0;
    // Places the body's parts for the page's size: the top area, the information area and the
    // back button (made anew when the layout's orientation or collapse changed) and the list area.
    virtual void placeLayers();

    void resizeEvent(QResizeEvent* event) override;

    // Deletes the body with all its parts.
    void clearBody();
    // Makes the body anew: while loading it holds the loading body and is shown (false); else it
    // is empty, to be filled (true).
    bool makeBody();
    // Makes the body's top area; its column, for the cover or the player.
    QVBoxLayout* makeTopArea();
    // Makes the body's list area last, places the parts and shows the body.
    void finishBody();
    // Empties the list area and gives its new column, with the compact band at its top when the
    // layout is collapsed.
    QVBoxLayout* startListColumn();
    // Shows what the list column holds.
    void showListColumn();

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
    QPointer<QWidget> m_body;
    QWidget* m_topArea = nullptr;
    QWidget* m_listArea = nullptr;

private:
    void handlePageEvent(const app::AppEvent& event);
    bool handleTextReply(const QString& text);

    PageEvents m_events;
    app::EventSubscription m_pageSubscription;
    int m_loadState = 0;
    std::shared_ptr<runtime::CancelableLoad<bool>> m_detailLoad;
    QWidget* m_infoArea = nullptr;
    VideoInfoView* m_info = nullptr;
    VideoInfoView* m_compact = nullptr;
    QToolButton* m_expand = nullptr;
    QToolButton* m_back = nullptr;
};

}  // namespace quenlo::pages::detail
