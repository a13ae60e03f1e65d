// File bodies: sent straight from the file (sendfile) over a real socket on 127.0.0.1, and the
// connection's handling of what a transport answers when it sends from a file.
#include "platform/file_span_stream.h"
#include "platform/http_server.h"

#include "http_test_client.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace quenlo::platform {
namespace {

using test::RawHttpClient;
using test::waitUntil;

// The fixed seed starts the same sequence on each call, so a failure can be repeated.
QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// A short write counts as a failure. The file is closed when the function returns, so the server
// then opens complete contents.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Whether the process still holds `fd` open on the file at `path`.
bool holdsOpen(int fd, const QString& path) {
    // A closed descriptor has no link under /proc/self/fd, which gives an error and so false. The
    // path is compared as well, because the system may hand the same number to another file soon
    // after the close.
    std::error_code error;
    const auto target = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
    return !error && target == std::filesystem::path(path.toStdString());
}

// A platform server on 127.0.0.1 whose every request is answered with `span` (made per request).
class FileBodies : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        server = std::make_unique<HttpServer>([this](HttpExchangePtr ex) {
            // A test has to set span before it sends its request, as the stream is made only when
            // the request arrives.
            auto stream = span();
            // Kept weakly, so the fixture does not itself hold the stream, and with it the file,
            // open.
            lastStream = stream;
            lastFd = stream->fd();
            ex->setHeader("content-length",
                          {QString::number(declared.value_or(stream->remaining()))});
            // The exchange is captured so that clientLeft() can be asked at the moment the body
            // ends. The calls are counted, not just flagged, so that a second one would show.
            ex->send(stream, [this, ex](bool ok, const QString& error) {
                ++dones, okay = ok, lastError = error, clientLeft = ex->clientLeft();
            });
        });
        // Port 0 lets the system choose a free port, which the tests read back from the server.
        ASSERT_TRUE(server->listen(QHostAddress(QHostAddress::LocalHost), 0));
    }

    QTemporaryDir dir;
    std::unique_ptr<HttpServer> server;
    std::function<std::shared_ptr<FileSpanStream>()> span;
    std::optional<qint64> declared;  // a content-length other than the span's
    std::weak_ptr<FileSpanStream> lastStream;
    int lastFd = -1;
    int dones = 0;
    bool okay = false;
    bool clientLeft = false;
    QString lastError;
};

TEST_F(FileBodies, SpansOfAFileArriveWholeAndKeepTheConnection) {
    const QString path = dir.filePath("media.bin");
    const QByteArray bytes = randomBytes(3 * 1024 * 1024 + 123);
    ASSERT_TRUE(writeFile(path, bytes));
    struct Case {
        const char* name;
        qint64 offset;
        std::optional<qint64> length;
    } const cases[] = {
        {"the whole file", 0, std::nullopt},
        {"a range inside it", 1000, 5000},
        {"a range to its end", 2 * 1024 * 1024, std::nullopt},
        {"a range past its end is cut to the file", bytes.size() - 10, 1000},
        {"an empty span", 10, 0},
    };
    // One client serves all the cases, so each later request also proves that the response before
    // it left the connection usable.
    RawHttpClient client(server->port());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        span = [&] { return FileSpanStream::open(path, c.offset, c.length); };
        const int before = dones;
        client.send("GET /f HTTP/1.1\r\nHost: h\r\n\r\n");
        const auto r = client.read(1);
        ASSERT_EQ(r.size(), 1u);
        // The expected length is cut at the file's end: for the range that starts 10 bytes before
        // it and asks for 1000, min(1000, 10) gives 10. The empty span gives 0.
        const qint64 length =
            std::min<qint64>(c.length.value_or(bytes.size()), bytes.size() - c.offset);
        EXPECT_EQ(r[0].status, 200);
        EXPECT_EQ(r[0].body, bytes.mid(c.offset, length));
        // The client can have the whole body before the server's callback has run, so the count is
        // waited for.
        ASSERT_TRUE(waitUntil([&] { return dones == before + 1; }));
        EXPECT_TRUE(okay) << lastError.toStdString();
        EXPECT_TRUE(waitUntil([&] { return !holdsOpen(lastFd, path); })) << "the file stayed open";
    }
    EXPECT_FALSE(client.isClosed());
}

TEST_F(FileBodies, AClientLeavingMidFileStopsTheBodyAndClosesTheFile) {
    const QString path = dir.filePath("big.bin");
    constexpr qint64 kSize = 64 * 1024 * 1024;
    ASSERT_TRUE(writeFile(path, randomBytes(kSize)));
    span = [&] { return FileSpanStream::open(path); };
    qint64 received = 0;
    {
        RawHttpClient client(server->port());
        client.send("GET /f HTTP/1.1\r\nHost: h\r\n\r\n");
        // More than 1 MiB of the 64 has arrived, so the body is under way when the client goes.
        ASSERT_TRUE(waitUntil([&] { return client.received() > 1024 * 1024; }));
        received = client.received();
        // abort() drops the socket at once, without the orderly close of a client that has
        // finished.
        client.socket().abort();
    }
    ASSERT_TRUE(waitUntil([&] { return dones > 0; })) << "the response never finished";
    EXPECT_EQ(dones, 1);
    EXPECT_FALSE(okay);
    EXPECT_TRUE(clientLeft);
    // Both are needed: the stream object has been released by everyone, and the descriptor no
    // longer points to the file.
    EXPECT_TRUE(waitUntil([&] { return lastStream.expired() && !holdsOpen(lastFd, path); }))
        << "the file stayed open after the client left";
    EXPECT_LT(received, kSize);
    EXPECT_TRUE(waitUntil([&] { return server->connectionCount() == 0; }));
}

TEST_F(FileBodies, AFileThatShrinksWhileSentEndsTheResponseShortAndCloses) {
    const QString path = dir.filePath("shrinking.bin");
    constexpr qint64 kSize = 64 * 1024 * 1024;
    ASSERT_TRUE(writeFile(path, randomBytes(kSize)));
    span = [&] { return FileSpanStream::open(path); };
    RawHttpClient client(server->port());
    client.setReading(false);  // the socket fills, so the body is still being sent
    client.send("GET /f HTTP/1.1\r\nHost: h\r\n\r\n");
    // lastFd starts at -1, so this waits until the handler has opened the file. Truncating earlier
    // would only make a smaller span with a matching length.
    ASSERT_TRUE(waitUntil([&] { return lastFd >= 0; }));
    // Truncating by path changes the same file the server holds open, so its descriptor meets the
    // new end at 1 MiB.
    ASSERT_EQ(::truncate(path.toLocal8Bit().constData(), 1024 * 1024), 0);
    client.setReading(true);
    // The head has already promised 64 MiB. With fewer bytes to send, only closing tells the
    // client that no more will come.
    ASSERT_TRUE(client.waitClosed()) << "the connection stayed open after the file shrank";
    ASSERT_TRUE(waitUntil([&] { return dones > 0; }));
    EXPECT_FALSE(okay);
    EXPECT_LT(client.received(), kSize);
    EXPECT_TRUE(waitUntil([&] { return !holdsOpen(lastFd, path); }));
}

TEST_F(FileBodies, SpansPastFourGigabytesOfASparseFile) {
    const QString path = dir.filePath("sparse.bin");
    // 4.5 GiB does not fit in 32 bits. An offset cut to 32 bits would land at 512 MiB, inside the
    // hole, and the body would begin with zeros instead of the marker.
    constexpr qint64 kOffset = 4LL * 1024 * 1024 * 1024 + 512LL * 1024 * 1024;
    const QByteArray marker = randomBytes(1024 * 1024);
    {
        const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, marker.constData(), size_t(marker.size()), off_t(kOffset)),
                  ssize_t(marker.size()));
        // Extends the file to 1 MiB past the marker, so the span's 100 extra bytes lie inside it
        // and read as zeros. The hole before the marker takes almost no disk space.
        ASSERT_EQ(::ftruncate(fd, off_t(kOffset + 2 * marker.size())), 0);
        ::close(fd);
    }
    span = [&] { return FileSpanStream::open(path, kOffset, marker.size() + 100); };
    RawHttpClient client(server->port());
    client.send("GET /f HTTP/1.1\r\nHost: h\r\n\r\n");
    const auto r = client.read(1);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].body.size(), marker.size() + 100);
    EXPECT_EQ(r[0].body.left(marker.size()), marker);
    EXPECT_EQ(r[0].body.mid(marker.size()), QByteArray(100, '\0'));
}

// A transport over memory whose sendFile answers as a test says: bytes from the file (pread),
// or a refusal, a full socket, or the file's end.
class FileTransport final : public MemoryTransport {
public:
    using MemoryTransport::MemoryTransport;
    void close() override { closed = true; }
    void abort() override { closed = true; }
    qint64 sendFile(int fd, qint64 offset, qint64 count) override {
        ++sendFileCalls;
        // Zero or a negative answer goes back unchanged and sends nothing. A positive one only
        // caps the count, and with no answer set the whole count is tried.
        if (answer) {
            const qint64 a = answer(offset);
            if (a <= 0) return a;
            count = std::min(count, a);
        }
        QByteArray part(count, Qt::Uninitialized);
        const ssize_t n = ::pread(fd, part.data(), size_t(count), off_t(offset));
        // A read error is reported like the file's end.
        if (n <= 0) return 0;
        // File bytes join the same memory as ordinary writes, so written() holds the head and the
        // body in the order they were sent.
        write(part.left(n));
        return n;
    }
    // Only counts the request. Nothing calls back from here, so the test has to resume the
    // connection itself.
    void notifyWritable() override { ++writableAsked; }

    // Given the offset of a call: 0 or a kSendFile* answer, or a most bytes to send.
    std::function<qint64(qint64 offset)> answer;
    int sendFileCalls = 0;
    int writableAsked = 0;
    bool closed = false;
};

TEST(FileBodyConnection, WhatTheTransportAnswersDecidesHowTheFileGoesOut) {
    QTemporaryDir dir;
    const QString path = dir.filePath("f.bin");
    constexpr qint64 kSize = 10 * 1024 * 1024;
    const QByteArray bytes = randomBytes(kSize);
    ASSERT_TRUE(writeFile(path, bytes));
    struct Case {
        const char* name;
        std::function<qint64(qint64)> answer;
        bool ok;
        bool sentFromFile;  // every byte went through sendFile
        // For the refusal after a first part, offset 0 sends 4096 bytes and the call at 4096 is
        // refused, so the rest is read and the body is still 10 MiB. For the early end, one call
        // sends 1 MiB and the next, at that offset, answers 0.
        qint64 bodyBytes;
    } const cases[] = {
        {"the kernel sends the file", {}, true, true, kSize},
        {"a refusal falls back to reading the file",
         [](qint64) { return HttpTransport::kSendFileUnsupported; }, true, false, kSize},
        {"a refusal after a first part reads the rest",
         [](qint64 offset) { return offset == 0 ? 4096 : HttpTransport::kSendFileUnsupported; },
         true, false, kSize},
        {"a file that ends early ends the response short",
         [](qint64 offset) { return offset >= 1024 * 1024 ? 0 : 1024 * 1024; }, false, true,
         1024 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto transport = std::make_unique<FileTransport>("GET /f HTTP/1.1\r\nHost: h\r\n\r\n");
        // The connection takes ownership of the transport, so this pointer is good only while the
        // connection lives.
        FileTransport* raw = transport.get();
        raw->answer = c.answer;
        int dones = 0;
        bool okay = false;
        bool closed = false;
        auto connection = std::make_shared<HttpConnection>(
            std::move(transport), HttpConnectionInfo{},
            [&](HttpExchangePtr ex) {
                // The full size is promised in every case, which is what makes the 1 MiB body a
                // short one.
                ex->setHeader("content-length", {QString::number(kSize)});
                ex->send(FileSpanStream::open(path),
                         [&](bool ok, const QString&) { ++dones, okay = ok; });
            },
            [&] { closed = true; });
        connection->readable();
        // Bursts give way to the loop: each written() event resumes the body.
        for (int i = 0; i < 64 && dones == 0; ++i) connection->written();
        ASSERT_EQ(dones, 1);
        EXPECT_EQ(okay, c.ok);
        const qsizetype headEnd = raw->written().indexOf("\r\n\r\n") + 4;
        // Without a blank line indexOf() gives -1 and headEnd is 3, so this also catches a missing
        // head.
        ASSERT_GT(headEnd, 4);
        // Comparing the bytes, not just their number, shows that nothing is lost or repeated where
        // reading takes over from sendFile at 4096.
        EXPECT_EQ(raw->written().mid(headEnd), bytes.left(c.bodyBytes));
        if (c.sentFromFile) {
            EXPECT_GT(raw->sendFileCalls, 0);
        }
        // Only a full 10 MiB sent through sendFile is expected to pause between bursts. The early
        // end stops after 1 MiB, so it is left out.
        if (c.sentFromFile && c.ok) {
            EXPECT_GT(raw->writableAsked, 0) << "no burst gave way";
        }
        EXPECT_EQ(raw->closed, !c.ok) << "a short response must close the connection";
        connection->abort();
    }
}

}  // namespace
}  // namespace quenlo::platform
