// Times the header handling that a client controls: building a HeaderMap of many distinct names,
// and a connection reading one request head (100 header lines, the most it serves; 8,000 empty
// header lines, which it refuses with 431). Prints the time per header line at each size: a
// figure that stays flat as the size grows shows the work is linear in the number of lines.
#include "platform/http_connection.h"
#include "server/header_map.h"

#include <QCoreApplication>

#include <cstdio>
#include <ctime>
#include <vector>

namespace {

using namespace quenlo;

// CPU time of this thread in nanoseconds: steadier than wall time on a shared machine.
double threadNanos() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// Runs `work` for about 100 ms to warm up, then until it has used about a second of CPU; the
// mean CPU time per run in nanoseconds. Shorter runs gave figures that swung by a factor of two.
template <typename Work>
double nanosPerRun(Work work) {
    for (const double warm = threadNanos(); threadNanos() - warm < 1e8;) work();
    const double start = threadNanos();
    int runs = 0;
    while (threadNanos() - start < 1e9) {
        work();
        ++runs;
    }
    return (threadNanos() - start) / runs;
}

void headerMapBuild(int count) {
    std::vector<server::HeaderMap::Entry> entries;
    for (int i = 0; i < count; ++i)
        entries.emplace_back(QStringLiteral("x-%1").arg(i), QStringList{QStringLiteral("v")});
    const double ns = nanosPerRun([&] { server::HeaderMap map(entries); });
    std::printf("HeaderMap of %5d names: %9.1f us, %6.1f ns per name\n", count, ns / 1000,
                ns / count);
}

void requestHead(int lines) {
    QByteArray request = "GET / HTTP/1.1\r\nHost: h\r\n";
    for (int i = 1; i < lines; ++i) request += "x" + QByteArray::number(i) + ":\r\n";
    request += "\r\n";
    QByteArray status;
    const double ns = nanosPerRun([&] {
        auto transport = std::make_unique<platform::MemoryTransport>(request);
        platform::MemoryTransport* raw = transport.get();
        auto connection = std::make_shared<platform::HttpConnection>(
            std::move(transport), platform::HttpConnectionInfo{},
            [](platform::HttpExchangePtr ex) {
                ex->setHeader(QStringLiteral("content-length"), {QStringLiteral("0")});
                ex->send(nullptr, [](bool, const QString&) {});
            },
            nullptr);
        connection->readable();
        connection->abort();
        status = raw->written().mid(9, 3);
    });
    std::printf("request head of %5d lines: %9.1f us, %6.1f ns per line, answered %s\n", lines,
                ns / 1000, ns / lines, status.isEmpty() ? "nothing" : status.constData());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    for (int count : {100, 1000, 8000}) headerMapBuild(count);
    for (int lines : {10, 100, 8000}) requestHead(lines);
    return 0;
}
