#pragma once

#include "base/value.h"
#include "player/completion.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <mpv/client.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>

namespace quenlo::player {

class MpvBindings;

// One engine event, copied out of libmpv's memory before anything can wait, so handling never
// reads engine memory that the next drain may reuse.
struct PlayerEvent {
    mpv_event_id id = MPV_EVENT_NONE;
    int error = 0;
    // Property change: the property's name, its format and its value (flag as bool, double, int64,
    // text, or a node as list/map/scalar; none for format 0).
    QString name;
    mpv_format format = MPV_FORMAT_NONE;
    base::Value value;
    // End of file.
    int reason = 0;
    // Start and end of file: the playlist entry it concerns (libmpv 0.33 and later number entries
    // upwards and never reuse a number).
    std::int64_t entryId = 0;
    // Log message (untrimmed).
    QString prefix;
    QString level;
    QString text;
    // Hook.
    QString hookName;
    std::uint64_t hookId = 0;
};

PlayerEvent copyPlayerEvent(const mpv_event& event);

// The process's one event route from engines to the UI worker. libmpv's wakeup callback (on an
// engine thread) only posts to the UI worker; there the handle's queue is drained with
// mpv_wait_event(handle, 0), each event copied out, and the handle's callback run for one event at
// a time, in order, waiting for each. A failing callback is printed and the next event goes on.
// UI worker only, apart from the wakeup callback.
class PlayerEventPort {
public:
    using Callback = std::function<QCoro::Task<>(PlayerEvent)>;

    static PlayerEventPort& instance();

    // Whether the route can be set up for engines of this library (it needs the application
    // object and libmpv's wakeup and wait calls).
    static bool available(const MpvBindings& bindings);

    // Starts delivering the handle's events to `callback`.
    void registerHandle(std::shared_ptr<MpvBindings> bindings, mpv_handle* handle,
                        Callback callback);

    // Stops delivery for the handle: no wakeup reaches it any more and queued events are dropped.
    // The returned completion succeeds once the event being handled (if any) has finished; the
    // handle may be destroyed after that. An unknown handle gives a completed completion.
    Completion release(mpv_handle* handle);

    bool isRegistered(mpv_handle* handle) const { return m_routes.count(handle) > 0; }

private:
    struct Route;
    PlayerEventPort() = default;
    static void onWakeup(void* context);
    void drain(std::uint64_t routeId);
    static QCoro::Task<> process(std::shared_ptr<Route> route);

    std::unordered_map<mpv_handle*, std::shared_ptr<Route>> m_routes;
    std::unordered_map<std::uint64_t, std::weak_ptr<Route>> m_routesById;
    std::uint64_t m_nextId = 1;
};

}  // namespace quenlo::player
