/*
 * Carries libmpv events from engine threads to a coroutine callback on the UI worker. A wakeup
 * posts a drain, the drain copies the waiting events into the route's queue, and a single loop
 * hands them to the callback. The handle map owns the routes, while a posted drain carries just a
 * number that is looked up again, so one that arrives after release finds nothing. Release has to
 * come before the handle is destroyed, and its completion marks the end of the last handler.
 */
#include "player/player_event_port.h"

#include "base/app_log.h"
#include "player/mpv_bindings.h"

#include <QCoreApplication>

namespace quenlo::player {

// Shared by the map and the loop in process(), so a release during a handler leaves the route
// alive until that handler returns.
struct PlayerEventPort::Route {
    std::uint64_t id = 0;
    std::shared_ptr<MpvBindings> bindings;
    mpv_handle* handle = nullptr;
    Callback callback;
    std::atomic<bool> wakeupPosted{false};  // set by engine threads, cleared on the UI worker
    std::deque<PlayerEvent> queue;
    bool running = false;
    bool released = false;
    Completion finished;  // succeeds once released and no handler is running
};

PlayerEvent copyPlayerEvent(const mpv_event& event) {
    PlayerEvent out;
    out.id = event.event_id;
    out.error = event.error;
    switch (event.event_id) {
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto* p = static_cast<const mpv_event_property*>(event.data);
            out.name = QString::fromUtf8(p->name);
            out.format = p->format;
            // A report without data keeps its name and format but has no value.
            if (!p->data) break;
            switch (p->format) {
                case MPV_FORMAT_FLAG:
                    out.value = *static_cast<const int*>(p->data) == 1;
                    break;
                case MPV_FORMAT_DOUBLE:
                    out.value = *static_cast<const double*>(p->data);
                    break;
                case MPV_FORMAT_INT64:
                    out.value = static_cast<long long>(*static_cast<const std::int64_t*>(p->data));
                    break;
                case MPV_FORMAT_STRING:
                    // For a string the data points to a char pointer, not to the characters, hence
                    // the extra dereference.
                    out.value = QString::fromUtf8(*static_cast<char* const*>(p->data));
                    break;
                case MPV_FORMAT_NODE:
                    out.value = nodeToValue(*static_cast<const mpv_node*>(p->data));
                    break;
                default:
                    break;
            }
            break;
        }
        case MPV_EVENT_START_FILE:
            if (event.data)
                out.entryId =
                    static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id;
            break;
        case MPV_EVENT_END_FILE: {
            const auto* end = static_cast<const mpv_event_end_file*>(event.data);
            out.reason = end->reason;
            out.entryId = end->playlist_entry_id;
            break;
        }
        case MPV_EVENT_LOG_MESSAGE: {
            const auto* m = static_cast<const mpv_event_log_message*>(event.data);
            out.prefix = QString::fromUtf8(m->prefix);
            out.level = QString::fromUtf8(m->level);
            out.text = QString::fromUtf8(m->text);
            break;
        }
        case MPV_EVENT_HOOK: {
            const auto* h = static_cast<const mpv_event_hook*>(event.data);
            out.hookName = QString::fromUtf8(h->name);
            out.hookId = h->id;
            break;
        }
        default:
            break;
    }
    return out;
}

PlayerEventPort& PlayerEventPort::instance() {
    static PlayerEventPort* port = new PlayerEventPort;  // lives for the process
    return *port;
}

bool PlayerEventPort::available(const MpvBindings& bindings) {
    return QCoreApplication::instance() && bindings.exports("mpv_set_wakeup_callback") &&
           bindings.exports("mpv_wait_event");
}

void PlayerEventPort::registerHandle(std::shared_ptr<MpvBindings> bindings, mpv_handle* handle,
                                     Callback callback) {
    auto route = std::make_shared<Route>();
    route->id = m_nextId++;
    route->bindings = std::move(bindings);
    route->handle = handle;
    route->callback = std::move(callback);
    // Both maps are filled before the wakeup callback is set, because a wakeup may come at once
    // from an engine thread and its drain has to find the route by number.
    m_routes[handle] = route;
    m_routesById[route->id] = route;
    route->bindings->setWakeupCallback(handle, &PlayerEventPort::onWakeup, route.get());
    // Events queued before the callback was set would otherwise wait for the next wakeup.
    const auto id = route->id;
    postToUiWorker([id] { instance().drain(id); });
}

// Engine thread. libmpv calls it under its wakeup lock, and clearing the callback takes that lock,
// so the route is alive here.
void PlayerEventPort::onWakeup(void* context) {
    auto* route = static_cast<Route*>(context);
    // Several wakeups before the next drain post one task: the first sees false and posts, the
    // others see true and return.
    if (route->wakeupPosted.exchange(true)) return;
    const auto id = route->id;
    postToUiWorker([id] { instance().drain(id); });
}

void PlayerEventPort::drain(std::uint64_t routeId) {
    auto it = m_routesById.find(routeId);
    if (it == m_routesById.end()) return;
    auto route = it->second.lock();
    if (!route || route->released) return;
    // Cleared before reading, so an event that arrives while the loop runs posts a new drain.
    // Clearing it afterwards could lose that wakeup and leave the event waiting.
    route->wakeupPosted = false;
    try {
        for (;;) {
            // A timeout of 0 keeps the UI worker from blocking; an empty engine queue gives
            // MPV_EVENT_NONE and ends the loop.
            const mpv_event* event = route->bindings->waitEvent(route->handle, 0);
            if (!event || event->event_id == MPV_EVENT_NONE) break;
            route->queue.push_back(copyPlayerEvent(*event));
        }
    } catch (...) {
        base::DebugLine() << "Player events not read:" << base::describeCurrentException();
    }
    // A loop that is still waiting in a handler takes the new events itself; a second one would
    // break their order.
    if (!route->running && !route->queue.empty()) process(route);
}

QCoro::Task<> PlayerEventPort::process(std::shared_ptr<Route> route) {
    route->running = true;
    while (!route->released && !route->queue.empty()) {
        PlayerEvent event = std::move(route->queue.front());
        route->queue.pop_front();
        try {
            co_await route->callback(std::move(event));
        } catch (...) {
            base::DebugLine() << "Player event handling failed:"
                              << base::describeCurrentException();
        }
    }
    route->running = false;
    if (route->released) route->finished.complete();
}

Completion PlayerEventPort::release(mpv_handle* handle) {
    auto it = m_routes.find(handle);
    if (it == m_routes.end()) {
        Completion done;
        done.complete();
        return done;
    }
    auto route = it->second;
    m_routes.erase(it);
    m_routesById.erase(route->id);
    // Once this returns, no engine thread still uses the raw route pointer, so the local shared
    // pointer may be the last owner.
    route->bindings->setWakeupCallback(handle, nullptr, nullptr);
    route->released = true;
    route->queue.clear();
    // With a handler in progress, process() completes this instead. A handler must therefore not
    // wait for the release of its own handle, since the completion waits for that handler to
    // return.
    if (!route->running) route->finished.complete();
    return route->finished;
}

}  // namespace quenlo::player
