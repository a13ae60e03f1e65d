#pragma once

#include "platform/byte_stream.h"

#include <QString>

#include <optional>

namespace quenlo::platform {

// A byte stream whose bytes are a span of an open file. Read like any stream (in large chunks,
// with pread), and recognised by the HTTP connection, which hands the span to the socket straight
// from the file with sendfile, skipping the copies through user memory; where the kernel refuses
// that for a file or a socket, the connection reads the stream as usual. The descriptor is closed
// on cancel(), at the end of the span, and when the stream goes. Used on the thread that made it.
class FileSpanStream final : public ByteStream {
public:
    // Opens `path` read-only for `length` bytes from `offset` (to the file's end without a
    // length). Throws std::runtime_error when the file cannot be opened.
    static std::shared_ptr<FileSpanStream> open(const QString& path, qint64 offset = 0,
                                                std::optional<qint64> length = std::nullopt);
    // Takes over `fd`, a descriptor open for reading on a regular file, on the same terms. Throws
    // std::runtime_error (having closed it) when it is not a regular file.
    static std::shared_ptr<FileSpanStream> adopt(int fd, qint64 offset = 0,
                                                 std::optional<qint64> length = std::nullopt);
    ~FileSpanStream() override;
    FileSpanStream(const FileSpanStream&) = delete;
    FileSpanStream& operator=(const FileSpanStream&) = delete;

    void read(Reader reader) override;
    void cancel() override;
    FileSpanStream* fileSpan() override { return m_fd >= 0 ? this : nullptr; }

    // The open descriptor (-1 once closed), where the span goes on and how much of it is left.
    int fd() const { return m_fd; }
    qint64 offset() const { return m_offset; }
    qint64 remaining() const { return m_remaining; }
    // Counts `bytes` as sent by the consumer itself (sendfile).
    void advance(qint64 bytes);

    static constexpr qint64 kReadChunk = 256 * 1024;

private:
    FileSpanStream(int fd, qint64 offset, qint64 length)
        : m_fd(fd), m_offset(offset), m_remaining(length) {}
    void close();

    int m_fd;
    qint64 m_offset;
    qint64 m_remaining;
};

}  // namespace quenlo::platform
