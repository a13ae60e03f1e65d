#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <coroutine>
#include <functional>
#include <memory>

namespace quenlo::platform {

class FileSpanStream;

// One step of a byte stream: a chunk of bytes, the end, or a failure with its text.
struct StreamRead {
    enum class Kind { Data, End, Error };
    Kind kind = Kind::End;
    QByteArray data;
    QString error;

    static StreamRead chunk(QByteArray bytes) { return {Kind::Data, std::move(bytes), {}}; }
    static StreamRead end() { return {}; }
    static StreamRead failure(QString text) { return {Kind::Error, {}, std::move(text)}; }
};

// A one-consumer stream of byte chunks that the consumer pulls, so that a slow consumer holds the
// producer back. Used on the thread that made it only.
//
// read(): asks for the next step; `reader` runs exactly once, perhaps before read() returns,
// unless the stream is cancelled first. At most one read is outstanding. After End or Error the
// consumer reads no more.
// cancel(): the consumer stops; the stream releases what it holds at once and never runs a
// pending reader. Safe to call again and after the end.
class ByteStream {
public:
    using Reader = std::function<void(StreamRead)>;
    virtual ~ByteStream() = default;
    virtual void read(Reader reader) = 0;
    virtual void cancel() = 0;
    // The file span behind the stream when its bytes are exactly that span of an open file (see
    // file_span_stream.h), so that a consumer may send them without reading them; else null.
    virtual FileSpanStream* fileSpan() { return nullptr; }
};
using ByteStreamPtr = std::shared_ptr<ByteStream>;

// A stream of chunks already in memory; empty chunks are skipped.
ByteStreamPtr chunksStream(QList<QByteArray> chunks);
inline ByteStreamPtr bytesStream(QByteArray bytes) {
    return chunksStream({std::move(bytes)});
}

// `co_await nextRead(stream)` yields the stream's next step; it does not suspend when the stream
// answers at once. The stream must outlive the wait.
class NextRead {
public:
    explicit NextRead(ByteStream& stream) : m_stream(stream) {}
    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> waiter);
    StreamRead await_resume() { return std::move(*m_result); }

private:
    ByteStream& m_stream;
    std::shared_ptr<StreamRead> m_result = std::make_shared<StreamRead>();
};
inline NextRead nextRead(ByteStream& stream) {
    return NextRead(stream);
}

// Reads the whole stream and runs `done` once with all its bytes (as one Data step, also when
// empty) or with its failure. Keeps the stream alive until then.
void collectStream(ByteStreamPtr stream, std::function<void(StreamRead)> done);

}  // namespace quenlo::platform
