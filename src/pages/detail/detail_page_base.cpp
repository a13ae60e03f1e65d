/*
 * Runs the shared life of a detail page: loading, rebuilding, laying out and reloading. A load
 * started by startDetailLoad() reports its end as an event on the page's own channel, and
 * handlePageEvent() then sets the state and calls the subclass's rebuildBody(). The building steps
 * depend on each other: clearBody(), makeBody(), and for a loaded page makeTopArea() and
 * finishBody(), which places everything. Later resizes go through placeLayers() again, which
 * remakes parts only when the kind of layout changes.
 */
#include "pages/detail/detail_page_base.h"

#include "app/detached_task.h"
#include "base/app_log.h"
#include "pages/detail/detail_cover.h"
#include "pages/detail/detail_page_parts.h"
#include "toolkit/navigator.h"

#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include <optional>

namespace quenlo::pages::detail {

namespace {

// Gives a load without a result a value, so that an empty optional is left to mean that the load
// did not finish.
QCoro::Task<std::optional<bool>> ended(QCoro::Task<void> load) {
    co_await std::move(load);
    co_return true;
}

}  // namespace

DetailPageBase::DetailPageBase(DetailServices services, PageEvents events, QWidget* parent)
    : QWidget(parent),
      m_services(std::move(services)),
      m_channel(new app::EventChannel(app::EventChannel::Delivery::Queued, this)),
      m_events(events) {
    m_pageSubscription =
        m_channel->subscribe([this](const app::AppEvent& event) { handlePageEvent(event); });
}

// The load and the subscription end first, then the channel closes, so getters still held
// elsewhere return null from here on.
DetailPageBase::~DetailPageBase() {
    stopPageEvents();
    m_channel->close();
}

// The getter may outlive the page, so it holds the channel weakly and checks it at each call.
// Callers should ask anew for each post and not keep the pointer.
app::EventChannelGetter DetailPageBase::channelGetter() const {
    QPointer<app::EventChannel> weak = m_channel;
    return [weak]() -> app::EventChannel* {
        return weak && !weak->isClosed() ? weak.data() : nullptr;
    };
}

void DetailPageBase::closeDetailPage() {
    if (toolkit::Navigator* navigator = toolkit::Navigator::of(this)) navigator->pop();
}

QWidget* DetailPageBase::openInfoSheet() {
    return pushInfoSheet(this, infoContent(), m_layout.landscape,
                         [this](const QString& t) { onLinkTap(t); });
}

// Goes through the queued channel and not straight to the rebuild, so a click handler can return
// before the body with its button is taken down.
void DetailPageBase::postReload() {
    app::postAppEvent(channelGetter()(), app::AppEvent(m_events.reload));
}

void DetailPageBase::startDetailLoad(QCoro::Task<void> load) {
    // At most one load counts at a time; a new one cancels the one before.
    if (m_detailLoad) m_detailLoad->cancel();
    m_detailLoad = runtime::CancelableLoad<bool>::start(
        ended(std::move(load)), [] { base::logDebug(QStringLiteral("detail load cancelled")); });
    // The coroutine takes what it needs as parameters and captures nothing: parameters are copied
    // into its frame, while captures would die with the temporary lambda at the end of this
    // statement.
    app::runDetached(
        [](QPointer<QObject> page, app::EventChannelGetter channel, app::AppEventName loaded,
           std::shared_ptr<runtime::CancelableLoad<bool>> load) -> QCoro::Task<void> {
            const std::optional<bool> done = co_await runtime::awaitCancelable(load);
            // Both the load and the page may have gone during the wait, and in either case no
            // event is posted.
            if (!done || !page) co_return;
            app::postAppEvent(channel(), app::AppEvent(loaded));
        }(this, channelGetter(), m_events.loaded, m_detailLoad),
        QStringLiteral("detail load"));
}

// The returned function can be kept longer than the page; once the page is gone it answers false,
// as for a text it does not know.
std::function<bool(const QString& text)> DetailPageBase::textReplies() {
    QPointer<DetailPageBase> self = this;
    return [self](const QString& text) { return self && self->handleTextReply(text); };
}

// True tells the caller that the text was a command and has been dealt with. The match is exact,
// so "Reload" is not taken.
bool DetailPageBase::handleTextReply(const QString& text) {
    if (text == QLatin1String("reload")) {
        postReload();
        return true;
    }
    if (text == QLatin1String("close")) {
        closeOnReply();
        return true;
    }
    return false;
}

void DetailPageBase::stopPageEvents() {
    if (m_detailLoad) m_detailLoad->cancel();
    m_pageSubscription.cancel();
}

// The state is set before each rebuild because makeBody() chooses between the loading view and the
// real body by it. On a reload the loading view is up before the old load is cancelled and
// refreshDetail() is called.
void DetailPageBase::handlePageEvent(const app::AppEvent& event) {
    if (event.is(m_events.loaded)) {
        m_loadState = 1;
        rebuildBody();
    } else if (event.is(m_events.reload)) {
        m_loadState = 0;
        rebuildBody();
        if (m_detailLoad) m_detailLoad->cancel();
        refreshDetail();
    }
}

// Deleting the body takes its child widgets with it, so the plain pointers to them are reset here.
// It has to run before makeBody(), which overwrites m_body without deleting the old one.
void DetailPageBase::clearBody() {
    delete m_body.data();
    m_info = m_compact = nullptr;
    m_expand = m_back = nullptr;
    m_listArea = m_topArea = m_infoArea = nullptr;
}

// False means the loading view is complete and the caller must stop; true means the caller goes on
// to fill the body.
bool DetailPageBase::makeBody() {
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("detailBody"));
    m_body->setGeometry(rect());
    if (loadState() != 0) return true;
    buildLoadingBody(m_body, [this] { closeDetailPage(); });
    m_body->show();
    return false;
}

// A cover has to become a direct child of this area, as placeLayers() looks for it there and no
// deeper.
QVBoxLayout* DetailPageBase::makeTopArea() {
    m_topArea = new QWidget(m_body);
    m_topArea->setObjectName(QStringLiteral("topArea"));
    auto* column = new QVBoxLayout(m_topArea);
    column->setContentsMargins(0, 0, 0, 0);
    return column;
}

void DetailPageBase::finishBody() {
    m_listArea = new QWidget(m_body);
    m_listArea->setObjectName(QStringLiteral("listArea"));
    // The top area and the list area must both exist by now: without the first, placeLayers()
    // returns early, and it sets the second's geometry.
    placeLayers();
    m_body->show();
}

void DetailPageBase::placeLayers() {
    if (!m_body) return;
    m_body->setGeometry(rect());
    if (loadState() == 0 || !m_topArea) return;
    const bool player = hasPlayer();
    const InfoContent content = infoContent();
    // The third value is the top inset. It is 0 here, so the areas start at the page's own top
    // edge and no status strip results.
    const DetailLayoutInput input{
        double(width()), double(height()),          0,
        player,          content.texts->detailFlag, content.texts->hasInfoText()};
    const QFont body = font();
    const double measured =
        measureVideoInfoHeight(content, videoInfoTitleFont(body), body, width() - 20);
    const DetailLayout layout = videoDetailLayout(input, measured);
    // Going from 500 x 800 to 600 x 800 stays portrait and just moves the parts, while 800 x 500
    // turns landscape and remakes them. A missing information area marks a fresh body, which is
    // filled even if the layout is the same as before.
    const bool changed = layout.landscape != m_layout.landscape ||
                         layout.collapsed != m_layout.collapsed || !m_infoArea;
    // Stored before the list is rebuilt below, because startListColumn() reads the collapsed flag
    // from it.
    m_layout = layout;
    m_topArea->setGeometry(layout.topArea.toRect());
    if (auto* cover = m_topArea->findChild<CoverView*>(QString(), Qt::FindDirectChildrenOnly))
        cover->setPortrait(!layout.landscape);
    if (changed) {
        delete m_infoArea;
        m_infoArea = nullptr;
        m_info = nullptr;
        delete m_back;
        m_back = nullptr;
        if (!layout.collapsed) {
            // Beside a landscape cover the name line leaves the cover's width free.
            const bool coverLandscape = layout.landscape && !player;
            m_info = new VideoInfoView(content,
                                       {.titleInset = coverLandscape ? layout.topArea.width() : -1},
                                       [this](const QString& t) { onLinkTap(t); });
            m_infoArea = makeInfoScroll(m_body, m_info);
            m_infoArea->show();
        } else {
            m_infoArea = new QWidget(m_body);
        }
        // Without the player the layout always has its back button.
        if (layout.back != BackButtonCorner::None) {
            m_back = makeBackButton(m_body, layout.back, [this] { closeDetailPage(); });
            m_back->show();
        }
        // The compact block lives in the list column, so a change of layout has to remake the list
        // too. Before there is a record this is skipped.
        if (hasRecord()) rebuildListArea();
    }
    m_infoArea->setGeometry(layout.infoArea.toRect());
    // In a low window the list can start below the bottom edge: with a height of 300 and a list
    // top of 460 the height becomes 0, not -160.
    m_listArea->setGeometry(10, int(layout.listTop), width() - 20,
                            std::max(0, height() - int(layout.listTop)));
    if (m_back) placeBackButton(m_back, layout.back, width());
}

void DetailPageBase::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeLayers();
}

// Starts the list column afresh and returns it for the subclass to append its list. When
// collapsed, the information band goes in first, and its expand control opens the full sheet.
QVBoxLayout* DetailPageBase::startListColumn() {
    m_compact = nullptr;
    m_expand = nullptr;
    QVBoxLayout* column = resetListColumn(m_listArea);
    if (m_layout.collapsed) {
        const CompactBand band = addCompactBand(
            *column, m_listArea, infoContent(), [this](const QString& t) { onLinkTap(t); },
            [this] { openInfoSheet(); });
        m_compact = band.compact;
        m_expand = band.expand;
    }
    return column;
}

// Widgets added to a parent that is already visible do not appear at once by themselves, so this
// is called after the column is filled. It also shows direct children that were hidden on purpose.
void DetailPageBase::showListColumn() {
    for (QWidget* child : m_listArea->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->show();
}

}  // namespace quenlo::pages::detail
