/*
 * Strips chunked transfer coding from an inner byte stream, asking for input only while a reader
 * waits. A read stores its reader and runs the pump, which decodes from a shared buffer and turns
 * to the inner stream when the buffer gives no answer yet. For "5\r\nhello\r\n0\r\n\r\n" the
 * states run Size, Data, DataEnd, Size, Trailer, Done, and the reader gets "hello", then the end.
 * One read gets at most one answer, so the consumer reads again for the next piece.
 */
#include "server/chunked_decoder.h"

#include <cctype>
#include <memory>

namespace quenlo::server {

namespace {

using platform::ByteStream;
using platform::ByteStreamPtr;
using platform::StreamRead;

// Bound on what may pile up in the buffer while the CRLF that ends a line has not arrived.
constexpr qsizetype kMaxLine = 4096;

class ChunkedDecoder final : public ByteStream,
                             public std::enable_shared_from_this<ChunkedDecoder> {
public:
    explicit ChunkedDecoder(ByteStreamPtr inner) : m_inner(std::move(inner)) {}

    void read(Reader reader) override {
        m_reader = std::move(reader);
        pump();
    }
    void cancel() override {
        m_reader = nullptr;
        m_buffer.clear();
        if (m_inner) std::exchange(m_inner, nullptr)->cancel();
    }

private:
    enum class State { Size, Data, DataEnd, Trailer, Done };

    // Answers the waiting reader from the buffer when it can, else asks the inner stream.
    void pump() {
        // A loop rather than recursion, so an inner stream that answers inside its read call does
        // not deepen the stack with each piece.
        while (m_reader) {
            StreamRead step;
            if (decode(step)) {
                // The reader is detached before it is called, because it may call read() again
                // from inside and store a new one.
                std::exchange(m_reader, nullptr)(std::move(step));
                return;
            }
            if (!m_inner || m_innerPending) return;
            m_innerPending = true;
            // 0 while the inner read call runs, 1 once its callback has run, 2 when the call
            // returned first. Only in the last case does the callback pump; otherwise this loop
            // carries on.
            auto sync = std::make_shared<int>(0);
            std::weak_ptr<ChunkedDecoder> weak = weak_from_this();
            m_inner->read([weak, sync](StreamRead in) {
                auto self = weak.lock();
                const bool later = *sync == 2;
                *sync = 1;
                // m_inner is null after a cancel or a failure, so an answer that still arrives is
                // dropped.
                if (!self || !self->m_inner) return;
                self->m_innerPending = false;
                if (in.kind == StreamRead::Kind::Data)
                    self->m_buffer += in.data;
                else if (in.kind == StreamRead::Kind::End)
                    self->m_innerEnded = true;
                else
                    self->m_innerError =
                        in.error.isEmpty() ? QStringLiteral("stream failed") : in.error;
                if (later) self->pump();
            });
            if (*sync != 1) {
                *sync = 2;
                return;
            }
        }
    }

    // Ends in Done, so a read after the failure gets a plain end.
    bool fail(StreamRead& out, const QString& why) {
        m_state = State::Done;
        if (m_inner) std::exchange(m_inner, nullptr)->cancel();
        out = StreamRead::failure(QStringLiteral("malformed chunked body: ") + why);
        return true;
    }

    // One answer for the reader from what is buffered, or false when more input is needed.
    bool decode(StreamRead& out) {
        for (;;) {
            if (m_state == State::Done) {
                out = StreamRead::end();
                return true;
            }
            if (!m_innerError.isEmpty()) {
                m_state = State::Done;
                out = StreamRead::failure(m_innerError);
                return true;
            }
            // Payload is taken by count, before the search for CRLF, since it may hold CRLF
            // itself. With 5 bytes left and "hel" buffered, 3 go out and 2 stay due.
            if (m_state == State::Data) {
                if (m_buffer.isEmpty()) return endCheck(out);
                const qsizetype n = qsizetype(std::min<qint64>(m_left, m_buffer.size()));
                out = StreamRead::chunk(m_buffer.left(n));
                m_buffer.remove(0, n);
                m_left -= n;
                if (m_left == 0) m_state = State::DataEnd;
                return true;
            }
            const qsizetype eol = m_buffer.indexOf("\r\n");
            if (eol < 0) {
                if (m_buffer.size() > kMaxLine) return fail(out, QStringLiteral("line too long"));
                return endCheck(out);
            }
            const QByteArray line = m_buffer.left(eol);
            m_buffer.remove(0, eol + 2);
            switch (m_state) {
                case State::Size: {
                    QByteArray size = line;
                    if (const qsizetype semi = size.indexOf(';'); semi >= 0) size.truncate(semi);
                    size = size.trimmed();
                    // Fifteen hex digits reach at most 2^60 - 1, so the conversion below cannot
                    // overflow.
                    bool ok = !size.isEmpty() && size.size() <= 15;
                    for (char c : size) ok = ok && std::isxdigit(uchar(c));
                    if (!ok) return fail(out, QStringLiteral("bad chunk size"));
                    m_left = size.toLongLong(nullptr, 16);
                    m_state = m_left == 0 ? State::Trailer : State::Data;
                    break;
                }
                case State::DataEnd:
                    if (!line.isEmpty())
                        return fail(out, QStringLiteral("chunk not followed by CRLF"));
                    m_state = State::Size;
                    break;
                case State::Trailer:
                    if (line.isEmpty()) {
                        m_state = State::Done;
                        // Trailer lines are dropped up to the empty one; input after that is not
                        // read.
                        if (m_inner) std::exchange(m_inner, nullptr)->cancel();
                    }
                    break;
                default:
                    break;
            }
        }
    }

    // With no complete unit buffered: wait for more, or fail when the input has ended.
    bool endCheck(StreamRead& out) {
        if (!m_innerEnded) return false;
        return fail(out, QStringLiteral("ends before the last chunk"));
    }

    ByteStreamPtr m_inner;
    Reader m_reader;
    QByteArray m_buffer;
    State m_state = State::Size;
    qint64 m_left = 0;
    bool m_innerPending = false;
    bool m_innerEnded = false;
    QString m_innerError;
};

}  // namespace

// Shared ownership is required: the pump's weak_from_this() would otherwise yield an empty pointer
// and drop the input.
ByteStreamPtr decodeChunkedStream(ByteStreamPtr inner) {
    return std::make_shared<ChunkedDecoder>(std::move(inner));
}

}  // namespace quenlo::server
