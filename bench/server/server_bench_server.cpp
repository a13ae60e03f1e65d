// A server of our framework for bench/server_bench.sh: GET /file streams the file named on the
// command line from disk (sent straight from the file, as the app's file bodies are); GET /hello
// answers a small fixed text. Prints the bound port, then serves until stdin closes or SIGTERM
// arrives.
#include "platform/file_span_stream.h"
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
                               200, server::Body(platform::FileSpanStream::open(path)),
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
