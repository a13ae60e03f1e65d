// Fetches a 256 MiB body served on 127.0.0.1 three ways and prints the times and the ratios
// against curl: (a) `curl -o /dev/null`, (b) requestWithOptions reading it as a stream, (c) a
// script's req streaming it into a JSFile. After one warm-up of each, kRounds rounds in which the
// side that goes first rotates; each figure is the median of its rounds. curl is timed as a whole
// process (its start included), ours in-process. Each round of (c) writes a new file: the one
// the round before left is removed before the clock starts, since curl's /dev/null has no old
// content to truncate (overwriting 256 MiB costs ext4 the freeing of the old pages at the open and
// a forced write-back at the close, together more than the transfer). Goals: (b) at least 0.8x
// curl's rate, (c) at least 0.5x.
#include "base/value_future.h"
#include "bench_verdicts.h"
#include "platform/http_server.h"
#include "script/api_class.h"
#include "script/api_file.h"
#include "script/api_request.h"
#include "script/files_root.h"
#include "script/request_wrapper.h"
#include "script/script_reference.h"
#include "script/script_runtime.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace quenlo;

constexpr qint64 kBodySize = 256LL * 1024 * 1024;
constexpr qint64 kChunk = 1024 * 1024;
constexpr int kRounds = 5;

// The body: one shared 1 MiB chunk handed out again and again.
class BigBody final : public platform::ByteStream {
public:
    explicit BigBody(QByteArray chunk) : m_chunk(std::move(chunk)) {}
    void read(Reader reader) override {
        if (m_sent >= kBodySize) {
            reader(platform::StreamRead::end());
            return;
        }
        m_sent += kChunk;
        reader(platform::StreamRead::chunk(m_chunk));
    }
    void cancel() override { m_sent = kBodySize; }

private:
    QByteArray m_chunk;
    qint64 m_sent = 0;
};

// The platform server on a thread of its own.
class ServerThread : public QThread {
public:
    quint16 port() const { return m_port.load(); }

protected:
    void run() override {
        QByteArray chunk(kChunk, 'q');
        platform::HttpServer server([chunk](platform::HttpExchangePtr ex) {
            ex->setHeader(QStringLiteral("content-length"), {QString::number(kBodySize)});
            ex->setHeader(QStringLiteral("content-type"),
                          {QStringLiteral("application/octet-stream")});
            ex->send(std::make_shared<BigBody>(chunk), [](bool, const QString&) {});
        });
        server.listen(QHostAddress(QHostAddress::LocalHost), 0);
        m_port.store(server.port());
        exec();
    }

private:
    std::atomic<quint16> m_port{0};
};

void spinUntil(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

double curlSeconds(const QString& url) {
    QElapsedTimer clock;
    clock.start();
    const int status = QProcess::execute(
        QStringLiteral("curl"),
        {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"), url});
    if (status != 0) std::fprintf(stderr, "curl failed (%d)\n", status);
    return clock.nsecsElapsed() / 1e9;
}

QCoro::Task<qint64> streamBytes(QString url) {
    script::RequestOptions options;
    options.responseType = script::ResponseType::Stream;
    script::RequestResult result = co_await script::requestWithOptions(
        url, script::ResultKind::Response, std::nullopt, std::nullopt, options);
    platform::ByteStreamPtr body = std::get<script::HttpResponse>(result).stream;
    qint64 total = 0;
    for (;;) {
        platform::StreamRead step = co_await platform::nextRead(*body);
        if (step.kind != platform::StreamRead::Kind::Data) break;
        total += step.data.size();
    }
    co_return total;
}

double wrapperSeconds(const QString& url, qint64& received) {
    QElapsedTimer clock;
    clock.start();
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        received = co_await streamBytes(url);
        done = true;
    };
    auto task = run();
    spinUntil([&] { return done; });
    return clock.nsecsElapsed() / 1e9;
}

double scriptSeconds(const QString& url, const QString& filesBase, qint64& written) {
    script::ScriptRuntime runtime(
        {}, [](const QString&) -> QString { return {}; }, [](const base::Value&) {});
    script::setWorkerFilesBase(filesBase);
    auto finish = [](QCoro::Task<void> task) {
        bool done = false;
        auto wrap = [&](QCoro::Task<void> t) -> QCoro::Task<> {
            co_await std::move(t);
            done = true;
        };
        auto running = wrap(std::move(task));
        spinUntil([&] { return done; });
    };
    const base::Value setter =
        runtime.evaluateScript(QStringLiteral("(key, val) => { globalThis[key] = val; }"));
    finish(script::installRequestApi(setter));
    script::releaseAllIn(setter);
    finish(script::installFileApi([&runtime](QString code) -> QCoro::Task<base::Value> {
        co_return runtime.evaluateScript(code);
    }));

    const QString target = script::filesRootFolder(filesBase) + QStringLiteral("/big.bin");
    QFile::remove(target);
    QElapsedTimer clock;
    clock.start();
    const base::Value promise = runtime.evaluateScript(
        QStringLiteral("req('%1', {buffer: 3, stream: new JSFile('big.bin')})"
                       ".then((r) => r.error)")
            .arg(url));
    const auto future = base::asFuture(promise);
    spinUntil([&] { return future->isReady(); });
    const double seconds = clock.nsecsElapsed() / 1e9;
    const base::Value error = future->result();
    if (!error.textOr(QString()).isEmpty())
        std::fprintf(stderr, "req failed: %s\n", qPrintable(error.toText()));
    written = QFileInfo(target).size();
    runtime.closeJobPort();
    runtime.close();
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ServerThread server;
    server.start();
    while (server.port() == 0) QThread::msleep(5);
    const QString url = QStringLiteral("http://127.0.0.1:%1/big").arg(server.port());
    QTemporaryDir files;

    const double mib = kBodySize / (1024.0 * 1024.0);
    bool complete = true;
    const std::vector<std::function<double()>> sides = {
        [&] { return mib / curlSeconds(url); },
        [&] {
            qint64 received = 0;
            const double seconds = wrapperSeconds(url, received);
            complete = complete && received == kBodySize;
            return mib / seconds;
        },
        [&] {
            qint64 written = 0;
            const double seconds = scriptSeconds(url, files.path(), written);
            complete = complete && written == kBodySize;
            return mib / seconds;
        },
    };
    const std::vector<std::vector<double>> rates = bench::rotate(1, kRounds, sides);
    server.quit();
    server.wait();

    using bench::describe;
    using bench::Verdicts;
    Verdicts verdicts("request_bench");
    if (!complete) return verdicts.couldNotRun("a transfer ended short of the body");
    const auto curl = bench::spreadOf(rates[0]), stream = bench::spreadOf(rates[1]),
               file = bench::spreadOf(rates[2]);
    std::printf("body: %.0f MiB from 127.0.0.1, median of %d rotating rounds\n", mib, kRounds);
    std::printf("(a) curl -o /dev/null (a whole process)  %s\n", describe(curl, "MiB/s").c_str());
    std::printf("(b) requestWithOptions stream (in-process) %s\n",
                describe(stream, "MiB/s").c_str());
    std::printf("(c) req streaming into a new JSFile (in-process) %s\n",
                describe(file, "MiB/s").c_str());
    const std::string curlText = describe(curl, "MiB/s") + " curl (process)";
    verdicts.ratio("request_stream", stream.median, describe(stream, "MiB/s") + " (in-process)",
                   curl.median, curlText, Verdicts::Op::AtLeast, 0.8);
    verdicts.ratio("request_into_file", file.median,
                   describe(file, "MiB/s") + " (in-process, a new file)", curl.median, curlText,
                   Verdicts::Op::AtLeast, 0.5);
    return verdicts.finish();
}
