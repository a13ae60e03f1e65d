/*
 * Delivers app events from posters to subscribed listeners and maps event names to their text and
 * back. Subscribing stores a listener under a fresh id and returns a handle that carries the
 * channel and that id; cancelling the handle removes the entry. Posting records the ids present,
 * then delivers at once or through the event loop, looking each id up again before calling its
 * listener. Closing makes later posts be logged and dropped but leaves the listeners registered.
 */
#include "app/event_channel.h"

#include "base/app_log.h"

#include <QMetaObject>

#include <algorithm>
#include <array>

namespace quenlo::app {

namespace {

// Rows must stand in the enumeration's order, since appEventName uses the enumerator's value as
// the index: a new event goes in at the same place in both, and the array size grows with it.
constexpr std::array<std::pair<AppEventName, std::string_view>, 49> kEventNames = {{
    {AppEventName::VodDetailLoaded, "vod_detail_loaded"},
    {AppEventName::VodDetailRealod, "vod_detail_realod"},
    {AppEventName::VodDetailRecordLoaded, "vod_detail_record_loaded"},
    {AppEventName::VodPlistSelect, "vod_plist_select"},
    {AppEventName::VodPlaydataLoadStart, "vod_playdata_load_start"},
    {AppEventName::VodPlaydataLoaded, "vod_playdata_loaded"},
    {AppEventName::VodStartPlay, "vod_start_play"},
    {AppEventName::VodPlayPos, "vod_play_pos"},
    {AppEventName::VodPlayStartEnd, "vod_play_start_end"},
    {AppEventName::VodPlayCompleted, "vod_play_completed"},
    {AppEventName::VodPlayRetry, "vod_play_retry"},
    {AppEventName::VodPlayNext, "vod_play_next"},
    {AppEventName::VodPlayPrev, "vod_play_prev"},
    {AppEventName::VodPlayReplay, "vod_play_replay"},
    {AppEventName::VodPlayRetryStart, "vod_play_retry_start"},
    {AppEventName::VodPlayRetryOver, "vod_play_retry_over"},
    {AppEventName::VodPlistHadNext, "vod_plist_had_next"},
    {AppEventName::VodPlistHadPrev, "vod_plist_had_prev"},
    {AppEventName::VodPlayerFit, "vod_player_fit"},
    {AppEventName::PanFileLoaded, "pan_file_loaded"},
    {AppEventName::PanStopPlay, "pan_stop_play"},
    {AppEventName::PanStartPlay, "pan_start_play"},
    {AppEventName::PanPlistHadNext, "pan_plist_had_next"},
    {AppEventName::PanPlistHadPrev, "pan_plist_had_prev"},
    {AppEventName::PanPlayPos, "pan_play_pos"},
    {AppEventName::PanPlayStartEnd, "pan_play_start_end"},
    {AppEventName::PanPlayCompleted, "pan_play_completed"},
    {AppEventName::PanPlayRetry, "pan_play_retry"},
    {AppEventName::PanPlayNext, "pan_play_next"},
    {AppEventName::PanPlayPrev, "pan_play_prev"},
    {AppEventName::PanPlayReplay, "pan_play_replay"},
    {AppEventName::PanPlayRetryStart, "pan_play_retry_start"},
    {AppEventName::PanPlayRetryOver, "pan_play_retry_over"},
    {AppEventName::BookDetailLoaded, "book_detail_loaded"},
    {AppEventName::BookDetailRealod, "book_detail_realod"},
    {AppEventName::BookDetailRecordLoaded, "book_detail_record_loaded"},
    {AppEventName::BookPlistSelect, "book_plist_select"},
    {AppEventName::BookPlaydataLoaded, "book_playdata_loaded"},
    {AppEventName::BookNovelLoaded, "book_novel_loaded"},
    {AppEventName::BookComicLoaded, "book_comic_loaded"},
    {AppEventName::BookStartPlay, "book_start_play"},
    {AppEventName::BookLoadedError, "book_loaded_error"},
    {AppEventName::BookReadPos, "book_read_pos"},
    {AppEventName::BookReadPrev, "book_read_prev"},
    {AppEventName::BookReadNext, "book_read_next"},
    {AppEventName::BookReadReplay, "book_read_replay"},
    {AppEventName::BookPlistHadNext, "book_plist_had_next"},
    {AppEventName::BookPlistHadPrev, "book_plist_had_prev"},
    {AppEventName::BookAudioPostion, "book_audio_postion"},
}};

QString textOf(std::string_view s) {
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

}  // namespace

QString appEventName(AppEventName name) {
    const auto& entry = kEventNames[std::size_t(name)];
    Q_ASSERT(entry.first == name);
    return textOf(entry.second);
}

// Scans the table from the start and compares exactly, case included: "vod_play_pos" gives
// VodPlayPos, while "Vod_play_pos" gives no value.
std::optional<AppEventName> appEventFromName(const QString& name) {
    for (const auto& [event, text] : kEventNames)
        if (name == textOf(text)) return event;
    return std::nullopt;
}

EventSubscription::EventSubscription(EventChannel* channel, std::uint64_t id)
    : m_channel(channel), m_id(id) {}

// Takes over the registration without touching the channel's list; the source is left with id 0,
// so cancelling it afterwards removes nothing.
EventSubscription::EventSubscription(EventSubscription&& other) noexcept
    : m_channel(std::move(other.m_channel)), m_id(std::exchange(other.m_id, 0)) {
    other.m_channel.clear();
}

EventSubscription& EventSubscription::operator=(EventSubscription&& other) noexcept {
    if (this != &other) {
        // The registration held so far must end first; once its id is overwritten, this handle
        // could no longer remove that listener.
        cancel();
        m_channel = std::move(other.m_channel);
        other.m_channel.clear();
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void EventSubscription::cancel() {
    // Clearing both members below makes a second cancel do nothing.
    if (m_channel && m_id) m_channel->unsubscribe(m_id);
    m_channel.clear();
    m_id = 0;
}

bool EventSubscription::isActive() const {
    return m_channel && m_id;
}

EventChannel::EventChannel(Delivery delivery, QObject* parent)
    : QObject(parent), m_delivery(delivery) {}

EventChannel::~EventChannel() = default;

EventSubscription EventChannel::subscribe(Listener listener) {
    const std::uint64_t id = m_nextId++;
    m_listeners.push_back({id, std::move(listener)});
    return EventSubscription(this, id);
}

void EventChannel::unsubscribe(std::uint64_t id) {
    std::erase_if(m_listeners, [id](const Entry& e) { return e.id == id; });
}

void EventChannel::post(AppEvent event) {
    if (m_closed) {
        base::logError(
            QStringLiteral("Event channel: \"%1\" posted after close, dropped").arg(event.name()));
        return;
    }
    // Only the listeners present now receive the event, even when delivery comes later.
    std::vector<std::uint64_t> present;
    // Ids are kept rather than the listeners themselves, so a cancellation before delivery still
    // takes effect: with 1, 2 and 3 present, if 1 cancels 2, only 1 and 3 run.
    present.reserve(m_listeners.size());
    for (const Entry& e : m_listeners) present.push_back(e.id);
    if (m_delivery == Delivery::Synchronous) {
        deliver(event, present);
        return;
    }
    // With this as the context object, Qt runs the call in the channel's thread and discards it if
    // the channel is destroyed first. The lambda owns the event and the ids because post has
    // returned by then.
    QMetaObject::invokeMethod(
        this,
        [this, event = std::move(event), present = std::move(present)] { deliver(event, present); },
        Qt::QueuedConnection);
}

void EventChannel::deliver(const AppEvent& event, const std::vector<std::uint64_t>& listeners) {
    for (std::uint64_t id : listeners) {
        // Looked up at each step: a listener may cancel itself or others while handling.
        auto it = std::find_if(m_listeners.begin(), m_listeners.end(),
                               [id](const Entry& e) { return e.id == id; });
        if (it == m_listeners.end()) continue;
        // A copy, because the listener may subscribe or cancel while it runs, which can move or
        // destroy the stored entry.
        const Listener listener = it->listener;
        try {
            listener(event);
        } catch (...) {
            // Caught for each listener separately, so the ones after it still get the event.
            base::logError(QStringLiteral("Event channel: listener of \"%1\" failed: %2")
                               .arg(event.name(), base::describeCurrentException()));
        }
    }
}

void EventChannel::close() {
    // Delivery does not check this flag: an event queued before closing still reaches its
    // listeners.
    m_closed = true;
}

void postAppEvent(EventChannel* channel, AppEvent event) {
    if (channel) channel->post(std::move(event));
}

}  // namespace quenlo::app
