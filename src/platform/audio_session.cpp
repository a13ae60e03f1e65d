/*
 * Stands between the platform's media controls and the app's AudioHandler. Requests go inwards
 * through route(), which holds them until start() has made the handler. Published states and media
 * items go outwards through forward(), a queue that runs one platform call at a time in the order
 * of publishing. Failures on either way are logged and do not reach the caller.
 */
#include "platform/audio_session.h"

#include "base/app_log.h"

#include <algorithm>

namespace quenlo::platform {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// Reads leniently: a missing or non-text id or title becomes an empty string, while the other
// texts stay unset. The duration comes in milliseconds and is kept in microseconds, so 1500
// becomes 1500000.
AudioMediaItem audioMediaItemFromValue(const base::Value& value) {
    AudioMediaItem item;
    auto text = [&](const char* key) -> std::optional<QString> {
        const base::Value& v = value[key];
        return v.isText() ? std::optional<QString>(v.toText()) : std::nullopt;
    };
    item.id = text("id").value_or(QString());
    item.title = text("title").value_or(QString());
    item.album = text("album");
    item.artist = text("artist");
    item.genre = text("genre");
    item.artUri = text("artUri");
    if (const base::Value& d = value["duration"]; d.isInt())
        item.duration = std::chrono::duration_cast<microseconds>(milliseconds(d.toInt()));
    item.playable = value["playable"].boolOr(true);
    if (const base::Value& e = value["extras"]; e.isMap()) item.extras = e.toMap();
    return item;
}

// Keeps order and duplicates and drops what points outside the controls: with three controls, {0,
// 3, 2, -1} becomes {0, 2}.
std::vector<int> validCompactControlIndices(const AudioPlaybackState& state) {
    std::vector<int> valid;
    for (int index : state.compactControlIndices)
        if (index >= 0 && index < int(state.controls.size())) valid.push_back(index);
    return valid;
}

// The state is stored before the signal, so a slot that reads playbackState() already sees the new
// one.
void AudioHandler::publishPlaybackState(AudioPlaybackState state) {
    m_playbackState = std::move(state);
    emit playbackStateChanged(m_playbackState);
}

void AudioHandler::publishMediaItem(AudioMediaItem item) {
    m_mediaItem = std::move(item);
    emit mediaItemChanged(*m_mediaItem);
}

AudioSession::AudioSession(AudioSessionPlatform& platform, QObject* parent)
    : QObject(parent), m_platform(platform) {}

// Tells a drainForwards() still waiting on a platform call that the members are gone.
AudioSession::~AudioSession() {
    *m_alive = false;
}

QCoro::Task<AudioHandler*> AudioSession::start(HandlerFactory factory, AudioServiceConfig config) {
    m_config = std::move(config);
    try {
        // Requests that arrive during this wait are held, as there is no handler yet. A failure is
        // only logged, so the handler is made and playback can work without the platform side.
        co_await m_platform.configure(m_config, *this);
    } catch (...) {
        base::logError(QStringLiteral("Audio session platform side not configured: ") +
                       base::describeCurrentException());
    }
    m_handler = factory();
    connect(m_handler.get(), &AudioHandler::playbackStateChanged, this,
            [this](const AudioPlaybackState& published) {
                AudioPlaybackState state = published;
                // The platform side lays the compact view out of these: only real controls.
                state.compactControlIndices = validCompactControlIndices(state);
                // Only the change to Idle stops the service; a second Idle in a row does not. The
                // stop is queued after the controls update, so the platform gets the final state
                // first.
                const bool stops = state.processingState == AudioProcessingState::Idle &&
                                   m_lastProcessingState != AudioProcessingState::Idle;
                m_lastProcessingState = state.processingState;
                forward([this, state] { return m_platform.updateMediaControls(state); });
                if (stops) forward([this] { return m_platform.stopService(); });
            });
    connect(m_handler.get(), &AudioHandler::mediaItemChanged, this,
            [this](const AudioMediaItem& item) {
                forward([this, item] { return m_platform.updateMediaMetadata(item); });
            });
    // The signals are connected by now, so what these requests make the handler publish is
    // forwarded too. The list is moved out first, which keeps the loop clear of changes to the
    // member.
    auto held = std::exchange(m_heldRequests, {});
    for (auto& request : held) co_await route(std::move(request));
    co_return m_handler.get();
}

// A running drain picks up the new step itself; starting a second one would let platform calls
// overlap and overtake each other.
void AudioSession::forward(std::function<QCoro::Task<>()> step) {
    m_forwards.push_back(std::move(step));
    if (!m_forwarding) drainForwards();
}

QCoro::Task<> AudioSession::drainForwards() {
    // The coroutine keeps its own hold on the flag, because the session may be destroyed during
    // co_await. After each wait the flag must be checked before any member is touched.
    auto alive = m_alive;
    m_forwarding = true;
    while (*alive && !m_forwards.empty()) {
        auto step = std::move(m_forwards.front());
        m_forwards.pop_front();
        try {
            co_await step();
        } catch (...) {
            base::logError(QStringLiteral("Audio session platform side failed: ") +
                           base::describeCurrentException());
        }
    }
    if (*alive) m_forwarding = false;
}

// A held request completes for its caller at once, before the handler has seen it.
QCoro::Task<> AudioSession::route(Request request) {
    if (!m_handler) {
        m_heldRequests.push_back(std::move(request));
        co_return;
    }
    try {
        co_await request(*m_handler);
    } catch (...) {
        base::logError(QStringLiteral("Audio session request failed: ") +
                       base::describeCurrentException());
    }
}

QCoro::Task<> AudioSession::play() {
    co_await route([](AudioHandler& h) { return h.play(); });
}
QCoro::Task<> AudioSession::pause() {
    co_await route([](AudioHandler& h) { return h.pause(); });
}
QCoro::Task<> AudioSession::stop() {
    co_await route([](AudioHandler& h) { return h.stop(); });
}
QCoro::Task<> AudioSession::skipToNext() {
    co_await route([](AudioHandler& h) { return h.skipToNext(); });
}
QCoro::Task<> AudioSession::skipToPrevious() {
    co_await route([](AudioHandler& h) { return h.skipToPrevious(); });
}
QCoro::Task<> AudioSession::seek(microseconds position) {
    co_await route([position](AudioHandler& h) { return h.seek(position); });
}
QCoro::Task<> AudioSession::setRepeatMode(AudioRepeatMode mode) {
    co_await route([mode](AudioHandler& h) { return h.setRepeatMode(mode); });
}
QCoro::Task<> AudioSession::setShuffleMode(AudioShuffleMode mode) {
    co_await route([mode](AudioHandler& h) { return h.setShuffleMode(mode); });
}

// Without a handler there is no position to count from, so the jump is dropped, not held.
// Otherwise the target stays within the item: 195 s plus 10 s in an item of 200 s gives 200 s, and
// 5 s minus 10 s gives 0. The inner max keeps the upper bound from falling below the lower one,
// which std::clamp requires.
QCoro::Task<> AudioSession::seekBy(milliseconds delta) {
    if (!m_handler) co_return;
    const auto& item = m_handler->mediaItem();
    const microseconds end = item && item->duration ? *item->duration : microseconds(0);
    const microseconds target = std::clamp(m_handler->playbackState().position + delta,
                                           microseconds(0), std::max(end, microseconds(0)));
    co_await seek(target);
}

QCoro::Task<> AudioSession::fastForward() {
    co_await seekBy(m_config.fastForwardInterval);
}

QCoro::Task<> AudioSession::rewind() {
    co_await seekBy(-m_config.rewindInterval);
}

QCoro::Task<> AudioSession::click(MediaButton button) {
    switch (button) {
        case MediaButton::Media:
            // The single media button toggles by the last published state. Before the handler
            // exists it counts as play, which route() then holds.
            if (m_handler && m_handler->playbackState().playing) {
                co_await pause();
            } else {
                co_await play();
            }
            break;
        case MediaButton::Next:
            co_await skipToNext();
            break;
        case MediaButton::Previous:
            co_await skipToPrevious();
            break;
    }
}

}  // namespace quenlo::platform
