/*
 * Hands byte chunks from a writing script to one reader through a State shared by the stream and
 * its body. A write queues its chunk and a read stores its callback; both then call deliver(), so
 * whichever side comes second completes the hand-over. Writers are held back until body() is taken
 * and while the queue is at the bound, and roomSignal() gives them a promise that wakeWriter()
 * resolves. Closing lets the queued chunks drain before the end is reported, whereas cancelling
 * the body drops them.
 */
#include "script/script_proxy_stream.h"

#include "script/script_shared_buffer.h"

#include <deque>
#include <optional>

namespace quenlo::script {

struct ScriptProxyStream::State {
    bool headed = false;
    int statusCode = 0;
    base::ValueMap headers;
    base::ValuePromise headSignal;
    bool consuming = false;
    bool closed = false;
    std::deque<QByteArray> chunks;  // written, not yet read
    qsizetype queued = 0;
    platform::ByteStream::Reader reader;     // the read waiting for a chunk
    std::optional<base::ValuePromise> room;  // the writer waiting for room

    // A closed stream is not paused, so a waiting writer is woken and learns of the end from its
    // next write. The queue is measured before a chunk joins it: once consumed, a stream with
    // 1048575 bytes queued still takes one more chunk, whatever its size.
    bool paused() const { return !closed && (!consuming || queued >= kHighWater); }

    // Lets a waiting writer go on once it can; its continuation runs later, from the event loop.
    void wakeWriter() {
        if (room && !paused()) std::exchange(room, std::nullopt)->resolve(base::Value());
    }

    void deliver() {
        if (!reader) return;
        if (!chunks.empty()) {
            QByteArray chunk = std::move(chunks.front());
            chunks.pop_front();
            // Subtract before wakeWriter(), which tests this count, and before the move below
            // empties the chunk.
            queued -= chunk.size();
            wakeWriter();
            // The stored reader is cleared before the call, so a callback that reads again at once
            // can store its next reader without losing it.
            std::exchange(reader, {})(platform::StreamRead::chunk(std::move(chunk)));
        } else if (closed) {
            std::exchange(reader, {})(platform::StreamRead::end());
        }
    }
};

class ScriptProxyStream::Body : public platform::ByteStream {
public:
    explicit Body(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    void read(Reader reader) override {
        if (m_cancelled) return;
        m_state->reader = std::move(reader);
        m_state->deliver();
    }
    void cancel() override {
        if (m_cancelled) return;
        m_cancelled = true;
        m_state->closed = true;
        m_state->chunks.clear();
        m_state->queued = 0;
        // A read still waiting is dropped here without its callback being called.
        m_state->reader = {};
        m_state->wakeWriter();
    }

private:
    std::shared_ptr<State> m_state;
    bool m_cancelled = false;
};

ScriptProxyStream::ScriptProxyStream() : m_state(std::make_shared<State>()) {}

void ScriptProxyStream::head(int statusCode, base::ValueMap headers) const {
    if (m_state->headed) return;
    m_state->headed = true;
    m_state->statusCode = statusCode;
    m_state->headers = std::move(headers);
    m_state->headSignal.resolve(base::Value());
}

ScriptProxyStream::WriteAnswer ScriptProxyStream::write(QByteArray bytes) const {
    State& s = *m_state;
    if (s.closed) return WriteAnswer::Closed;
    if (isPaused()) return WriteAnswer::Paused;
    // An empty write is accepted but not queued, so the reader gets no empty chunk.
    if (!bytes.isEmpty()) {
        s.queued += bytes.size();
        s.chunks.push_back(std::move(bytes));
        s.deliver();
    }
    return WriteAnswer::Accepted;
}

void ScriptProxyStream::close() const {
    m_state->closed = true;
    m_state->wakeWriter();
    m_state->deliver();
}

bool ScriptProxyStream::isHeaded() const {
    return m_state->headed;
}

bool ScriptProxyStream::isClosed() const {
    return m_state->closed;
}

bool ScriptProxyStream::isPaused() const {
    return m_state->paused();
}

int ScriptProxyStream::statusCode() const {
    return m_state->statusCode;
}

const base::ValueMap& ScriptProxyStream::headers() const {
    return m_state->headers;
}

base::ValueFuture ScriptProxyStream::headSignal() const {
    return m_state->headSignal.future();
}

base::ValueFuture ScriptProxyStream::roomSignal() const {
    State& s = *m_state;
    if (!s.paused()) return base::readyFuture(base::Value());
    // Calls made while one wait is pending share its promise.
    if (!s.room) s.room.emplace();
    return s.room->future();
}

platform::ByteStreamPtr ScriptProxyStream::body() const {
    m_state->consuming = true;
    m_state->wakeWriter();
    return std::make_shared<Body>(m_state);
}

ScriptProxyStreamPtr asProxyStream(const base::Value& value) {
    const base::Value& object = value.isMap() ? value[kHostObjectKey] : value;
    if (!object.isHandle()) return nullptr;
    return std::dynamic_pointer_cast<const ScriptProxyStream>(object.toHandle());
}

}  // namespace quenlo::script
