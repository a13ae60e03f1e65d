// 256 MB fetched by curl through the loopback proxy route, from a site script that relays a local
// upstream with `req` into a JSProxyStream, against curl fetching the upstream directly, in one
// run: after one warm-up of each, kRounds rounds in which the side that goes first alternates;
// medians with their spread. Prints the process's resident memory before and at its peak during
// the proxied transfers (sampled every 20 ms). Goals: at least 0.5x the direct throughput, and
// resident memory flat: the peak at most kFlatMiB above the figure after a warm-up transfer, far
// below the body.
#include "base/json.h"
#include "base/value_future.h"
#include "bench_support.h"
#include "bench_verdicts.h"
#include "common/host_tasks.h"
#include "runtime/loopback_routes.h"
#include "runtime/script_host_client.h"
#include "script/api_proxy_stream.h"
#include "script/api_request.h"
#include "script/host_protocol.h"
#include "script/proxy_address.h"
#include "server/serving.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

using quenlo::base::Value;
using quenlo::base::ValueList;
using quenlo::base::ValueMap;
namespace host = quenlo::script::host;

constexpr qint64 kSize = 256LL << 20;
constexpr qint64 kChunk = 64 << 10;
constexpr int kRounds = 5;
// The growth of resident memory during a proxied transfer that still counts as flat.
constexpr double kFlatMiB = 32;

using quenlo::bench::finish;
using quenlo::bench::finishVoid;
using quenlo::bench::residentKiB;

QCoro::Task<QString> inlineSources(QString address) {
    co_return address.startsWith(QStringLiteral("site:")) ? address.mid(5) : QString();
}

// The upstream body: kSize bytes in 64 KiB chunks, made as they are pulled.
class UpstreamBody final : public quenlo::platform::ByteStream {
public:
    void read(Reader reader) override {
        if (m_sent >= kSize) return reader(quenlo::platform::StreamRead::end());
        m_sent += kChunk;
        reader(quenlo::platform::StreamRead::chunk(m_block));
    }
    void cancel() override {}

private:
    QByteArray m_block{kChunk, 'u'};
    qint64 m_sent = 0;
};

// curl's download speed in bytes per second; exits when curl fails or fetches the wrong size.
double curlSpeed(const QString& address, qint64* peakKiB) {
    QProcess curl;
    curl.start(QStringLiteral("curl"),
               {"-sS", "-o", "/dev/null", "-w", "%{size_download} %{speed_download}", address});
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout,
                     [&] { *peakKiB = std::max(*peakKiB, residentKiB()); });
    sampler.start(20);
    while (curl.state() != QProcess::NotRunning)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    const QList<QByteArray> figures = curl.readAllStandardOutput().split(' ');
    if (curl.exitCode() != 0 || figures.value(0).toLongLong() != kSize) {
        std::fprintf(stderr, "curl of %s failed: %s\n", address.toUtf8().constData(),
                     curl.readAllStandardError().constData());
        std::exit(1);
    }
    return figures.value(1).toDouble();
}

constexpr char kRelaySite[] = R"JS(
export async function proxy(parts) {
  const stream = new JSProxyStream();
  req(parts.join('/'), {buffer: 3, stream});
  return {buffer: 3, content: stream};
}
)JS";

}  // namespace

int main(int argc, char** argv) {
    setenv("UI_TEST", "false", 1);
    QCoreApplication app(argc, argv);
    QTemporaryDir documents;

    const auto upstream = quenlo::server::serveHttp(
        [](quenlo::server::ServerRequestPtr) {
            auto body = std::make_shared<quenlo::server::MessageBody>(
                std::make_shared<UpstreamBody>(), quenlo::server::MessageBody::Encoding::None,
                kSize);
            return quenlo::server::ready(quenlo::server::ServerResponse::create(
                200, quenlo::server::Body(std::move(body)),
                {{QStringLiteral("Content-Type"), "application/octet-stream"}}));
        },
        QHostAddress(QHostAddress::LocalHost), 0);
    const QString direct = QStringLiteral("http://127.0.0.1:%1/big.bin").arg(upstream->port());

    quenlo::runtime::ScriptHostClient client(inlineSources);
    const auto evaluate = [&client](QString code) {
        return client.evaluateInScriptHost(std::move(code));
    };
    const Value setter = finish(client.evaluateInScriptHost("(key, val) => { this[key] = val; }"));
    finishVoid(quenlo::script::installRequestApi(setter));
    finishVoid(quenlo::script::installJs2Proxy(setter));
    finishVoid(quenlo::script::installProxyStreamApi(evaluate));
    finish(client.sendToScriptHost(ValueMap{{host::kTypeKey, host::kHostSetup},
                                            {host::kFilesBaseKey, documents.path()},
                                            {host::kMainPortKey, Value()}}));
    auto start = [](quenlo::runtime::ScriptHostClient* c) -> QCoro::Task<Value> {
        co_return Value(co_await quenlo::runtime::startLoopbackServer(*c, false));
    };
    finish(start(&client));
    const Value id = finish(client.sendToScriptHost(
        ValueMap{{host::kTypeKey, host::kHostScript},
                 {host::kScriptOpKey, host::kScriptLoad},
                 {host::kScriptArgsKey,
                  Value(ValueList{QStringLiteral("site:") + kRelaySite, Value(), "relay", 1})}}));
    if (!id.isInt()) {
        std::fprintf(stderr, "the relay site did not load\n");
        return 1;
    }
    const QString proxied =
        finish(client.evaluateInScriptHost(QStringLiteral("js2Proxy(false, 1, 'relay', %1, {})")
                                               .arg(quenlo::base::toJsonText(Value(direct)))))
            .toText();

    qint64 ignored = 0, peak = 0;
    const double mb = double(1 << 20);
    // One warm-up of each side first: the first transfer sets up the pipeline's buffers once, and
    // "before" is the figure after it.
    curlSpeed(direct, &ignored);
    curlSpeed(proxied, &ignored);
    const qint64 before = residentKiB();
    const auto rounds = quenlo::bench::alternate(
        0, kRounds, [&] { return curlSpeed(direct, &ignored) / mb; },
        [&] { return curlSpeed(proxied, &peak) / mb; });
    finish(client.sendCloseRequest());
    using quenlo::bench::describe;
    using quenlo::bench::Verdicts;
    const auto directSpeed = quenlo::bench::spreadOf(rounds.ours);
    const auto proxySpeed = quenlo::bench::spreadOf(rounds.peer);
    std::printf("median of %d alternating rounds, spread in brackets\n", kRounds);
    std::printf("curl direct from the upstream   %s\n", describe(directSpeed, "MB/s").c_str());
    std::printf("curl through the proxy route    %s\n", describe(proxySpeed, "MB/s").c_str());
    std::printf("resident memory before %lld KiB, peak during proxied transfers %lld KiB\n",
                (long long)before, (long long)peak);
    Verdicts verdicts("proxy_bench");
    if (directSpeed.median <= 0 || proxySpeed.median <= 0)
        return verdicts.couldNotRun("a transfer failed");
    verdicts.ratio("proxy_route", proxySpeed.median, describe(proxySpeed, "MB/s"),
                   directSpeed.median, describe(directSpeed, "MB/s") + " direct",
                   Verdicts::Op::AtLeast, 0.5);
    const double growth = double(std::max<qint64>(peak - before, 0)) / 1024.0;
    verdicts.absolute("proxy_memory_growth", growth, describe(growth, "MiB"), Verdicts::Op::AtMost,
                      kFlatMiB, "MiB above the figure before");
    return verdicts.finish();
}
