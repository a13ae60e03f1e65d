// A server of our framework for bench/server_bench.sh: GET /file streams the file named on the
// command line from disk; GET /hello answers a small fixed text. Prints the bound port, then
// serves until stdin closes or SIGTERM arrives.
#include "server/router.h"
#include "server/serving.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <unistd.h>
#include <csignal>
#include <cstdio>

namespace {

using namespace quenlo;

// A file read in large chunks as the socket drains.
class FileStream final : public platform::ByteStream {
public:
    explicit FileStream(const QString& path) : m_file(path) { m_file.open(QIODevice::ReadOnly); }
    void read(Reader reader) override {
        if (!m_file.isOpen()) {
            reader(platform::StreamRead::failure(m_file.errorString()));
            return;
        }
        const QByteArray chunk = m_file.read(kChunk);
        if (chunk.isEmpty()) {
            m_file.close();
            reader(platform::StreamRead::end());
            return;
        }
        reader(platform::StreamRead::chunk(chunk));
    }
    void cancel() override { m_file.close(); }

private:
    static constexpr qint64 kChunk = 512 * 1024;
    QFile m_file;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [PORT]\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const quint16 port = argc > 2 ? quint16(std::atoi(argv[2])) : 0;
    const qint64 size = QFile(path).size();

    server::Router router;
    router.addGetRoute("/file", server::Handler([path, size](server::ServerRequestPtr) {
                           return server::ready(server::newHttpResponse(
                               200, server::Body(std::make_shared<FileStream>(path)),
                               {{"content-length", QString::number(size)},
                                {"content-type", "application/octet-stream"}}));
                       }));
    router.addGetRoute("/hello", server::Handler([](server::ServerRequestPtr) {
                           return server::ready(server::newHttpResponse(
                               200, "Hello, world!", {{"content-type", "text/plain"}}));
                       }));
    auto http = server::serveHttp(router.handler(), QHostAddress(QHostAddress::LocalHost), port);
    std::printf("%u\n", unsigned(http->port()));
    std::fflush(stdout);

    std::signal(SIGTERM, [](int) { _exit(0); });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char byte;
        if (::read(STDIN_FILENO, &byte, 1) <= 0) app.quit();
    });
    return app.exec();
}
