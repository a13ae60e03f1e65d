#include "platform/byte_stream.h"

namespace quenlo::platform {

namespace {

class ChunksStream final : public ByteStream {
public:
    explicit ChunksStream(QList<QByteArray> chunks) : m_chunks(std::move(chunks)) {}

    void read(Reader reader) override {
        while (m_next < m_chunks.size() && m_chunks[m_next].isEmpty()) ++m_next;
        if (m_next >= m_chunks.size()) {
            m_chunks.clear();
            reader(StreamRead::end());
            return;
        }
        reader(StreamRead::chunk(std::exchange(m_chunks[m_next++], QByteArray())));
    }
    void cancel() override {
        m_chunks.clear();
        m_next = 0;
    }

private:
    QList<QByteArray> m_chunks;
    qsizetype m_next = 0;
};

// Shared between a collecting loop and the reader it hands to the stream.
struct Collector : std::enable_shared_from_this<Collector> {
    ByteStreamPtr stream;
    std::function<void(StreamRead)> done;
    QByteArray bytes;
    bool inRead = false;
    bool answered = false;  // a reader ran while inRead was set

    void pump() {
        auto self = shared_from_this();
        for (;;) {
            inRead = true;
            answered = false;
            stream->read([self](StreamRead step) { self->take(std::move(step)); });
            inRead = false;
            if (!answered || !done) return;  // waits for the stream, or finished
        }
    }
    void take(StreamRead step) {
        answered = true;
        if (step.kind == StreamRead::Kind::Data) {
            bytes += step.data;
            if (!inRead) pump();
            return;
        }
        auto finish = std::exchange(done, nullptr);
        stream.reset();
        finish(step.kind == StreamRead::Kind::End ? StreamRead::chunk(std::move(bytes)) : step);
    }
};

}  // namespace

ByteStreamPtr chunksStream(QList<QByteArray> chunks) {
    return std::make_shared<ChunksStream>(std::move(chunks));
}

bool NextRead::await_suspend(std::coroutine_handle<> waiter) {
    // The reader may run at once (then the caller does not suspend) or later (then it resumes).
    auto state = std::make_shared<int>(0);  // 0: waiting, 1: answered at once, 2: suspended
    auto result = m_result;
    m_stream.read([state, result, waiter](StreamRead step) {
        *result = std::move(step);
        if (*state == 2)
            waiter.resume();
        else
            *state = 1;
    });
    if (*state == 1) return false;
    *state = 2;
    return true;
}

void collectStream(ByteStreamPtr stream, std::function<void(StreamRead)> done) {
    auto c = std::make_shared<Collector>();
    c->stream = std::move(stream);
    c->done = std::move(done);
    c->pump();
}

}  // namespace quenlo::platform
