/*
 * Serves a clamped span of a regular file as chunks, one pread per request. open() hands its
 * descriptor to adopt(), which checks it and fixes the span; read() then works forward through
 * m_offset and m_remaining. A consumer that sends bytes itself moves the same two fields with
 * advance().
 */
#include "platform/file_span_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenlo::platform {

std::shared_ptr<FileSpanStream> FileSpanStream::open(const QString& path, qint64 offset,
                                                     std::optional<qint64> length) {
    const QByteArray name = path.toLocal8Bit();
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path.toStdString() + ": " + std::strerror(errno));
    return adopt(fd, offset, length);
}

std::shared_ptr<FileSpanStream> FileSpanStream::adopt(int fd, qint64 offset,
                                                      std::optional<qint64> length) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw std::runtime_error("not a regular file");
    }
    const qint64 size = qint64(info.st_size);
    // With a size of 1000, offset 900 and length 300 give a span of 100; offset 1200 becomes 1000
    // with a span of 0.
    offset = std::clamp<qint64>(offset, 0, size);
    const qint64 span = std::min(length.value_or(size - offset), size - offset);
    return std::shared_ptr<FileSpanStream>(
        new FileSpanStream(fd, offset, std::max<qint64>(span, 0)));
}

FileSpanStream::~FileSpanStream() {
    close();
}

void FileSpanStream::read(Reader reader) {
    if (m_fd < 0 && m_remaining > 0) return;  // cancelled: no reader runs
    if (m_remaining == 0) {
        close();
        reader(StreamRead::end());
        return;
    }
    QByteArray chunk(qsizetype(std::min(m_remaining, kReadChunk)), Qt::Uninitialized);
    ssize_t n;
    do {
        // The offset is passed explicitly, so the descriptor's own file position plays no part.
        n = ::pread(m_fd, chunk.data(), size_t(chunk.size()), off_t(m_offset));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        // The text is taken before close(), which may overwrite errno.
        const QString error = QString::fromLocal8Bit(std::strerror(errno));
        close();
        m_remaining = 0;
        reader(StreamRead::failure(error));
        return;
    }
    if (n == 0) {
        // The file is shorter than when it was opened: the stream ends where the file does.
        close();
        m_remaining = 0;
        reader(StreamRead::end());
        return;
    }
    // pread may return less than asked; the uninitialised tail is cut off and the next read goes
    // on from there.
    chunk.truncate(qsizetype(n));
    // Counted before the reader runs, because the reader may call read() again from inside.
    advance(n);
    reader(StreamRead::chunk(std::move(chunk)));
}

// Leaves m_remaining as it is: a closed descriptor with bytes left is how read() knows of the
// cancellation.
void FileSpanStream::cancel() {
    close();
}

void FileSpanStream::advance(qint64 bytes) {
    m_offset += bytes;
    m_remaining = std::max<qint64>(m_remaining - bytes, 0);
}

void FileSpanStream::close() {
    if (m_fd < 0) return;
    ::close(m_fd);
    // Makes a repeated close do nothing, so a reused descriptor number is not closed by mistake.
    m_fd = -1;
}

}  // namespace quenlo::platform
