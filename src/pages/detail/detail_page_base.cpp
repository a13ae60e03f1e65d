#include "pages/detail/detail_page_base.h"

#include "app/detached_task.h"
#include "base/app_log.h"
#include "toolkit/navigator.h"

#include <QPointer>

#include <optional>

namespace quenlo::pages::detail {

namespace {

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

DetailPageBase::~DetailPageBase() {
    stopPageEvents();
    m_channel->close();
}

app::EventChannelGetter DetailPageBase::channelGetter() const {
    QPointer<app::EventChannel> weak = m_channel;
    return [weak]() -> app::EventChannel* {
        return weak && !weak->isClosed() ? weak.data() : nullptr;
    };
}

void DetailPageBase::closeDetailPage() {
    if (toolkit::Navigator* navigator = toolkit::Navigator::of(this)) navigator->pop();
}

void DetailPageBase::postReload() {
    app::postAppEvent(channelGetter()(), app::AppEvent(m_events.reload));
}

void DetailPageBase::startDetailLoad(QCoro::Task<void> load) {
    if (m_detailLoad) m_detailLoad->cancel();
    m_detailLoad = runtime::CancelableLoad<bool>::start(
        ended(std::move(load)), [] { base::logDebug(QStringLiteral("detail load cancelled")); });
    app::runDetached(
        [](QPointer<QObject> page, app::EventChannelGetter channel, app::AppEventName loaded,
           std::shared_ptr<runtime::CancelableLoad<bool>> load) -> QCoro::Task<void> {
            const std::optional<bool> done = co_await runtime::awaitCancelable(load);
            if (!done || !page) co_return;
            app::postAppEvent(channel(), app::AppEvent(loaded));
        }(this, channelGetter(), m_events.loaded, m_detailLoad),
        QStringLiteral("detail load"));
}

std::function<bool(const QString& text)> DetailPageBase::textReplies() {
    QPointer<DetailPageBase> self = this;
    return [self](const QString& text) { return self && self->handleTextReply(text); };
}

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

}  // namespace quenlo::pages::detail
