// Copying a 256 MB file from a site script: (a) JSFile reads of 64 KiB chunks, each written to
// another JSFile; (b) the whole file taken into a shared buffer with `shared` and written from it.
// Each run is a whole script host, from starting the worker to the closed copy, against `cp` of
// the same file in the same run (a process of its own: both sides are whole runs). After one
// warm-up of each, kRounds rounds in which the side that goes first rotates; prints the medians
// with their spread and judges the goal: (a) at least 0.5x cp.
#include "base/value_future.h"
#include "bench_verdicts.h"
#include "common/host_tasks.h"
#include "runtime/script_host_client.h"
#include "script/api_file.h"
#include "script/files_root.h"
#include "script/host_protocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using quenlo::base::Value;
using quenlo::base::ValueMap;

constexpr qint64 kFileSize = 256LL << 20;
constexpr int kRounds = 5;

using quenlo::bench::finish;
using quenlo::bench::finishVoid;

QCoro::Task<QString> noSources(QString) {
    co_return QString();
}

const char kChunked[] = R"JS((async () => {
  const src = new JSFile('in.bin'); const dst = new JSFile('out.bin');
  await src.open('r'); await dst.open('w');
  for (;;) {
    const chunk = await src.read(65536);
    if (chunk.byteLength === 0) break;
    await dst.write(chunk);
  }
  await src.close(); await dst.close();
  return await dst.size();
})())JS";

const char kShared[] = R"JS((async () => {
  const src = new JSFile('in.bin'); const dst = new JSFile('out.bin');
  await src.open('r'); await dst.open('w');
  const whole = await src.shared();
  await dst.write(whole.__hostObj);
  whole.free();
  await src.close(); await dst.close();
  return await dst.size();
})())JS";

// Seconds for one whole script host run of the script.
double scriptRun(const QString& filesBase, const char* script) {
    const auto start = Clock::now();
    quenlo::runtime::ScriptHostClient client(noSources);
    client.spawnScriptHostWorker();
    finish(client.sendToScriptHost(
        ValueMap{{quenlo::script::host::kTypeKey, quenlo::script::host::kHostSetup},
                 {quenlo::script::host::kFilesBaseKey, filesBase},
                 {quenlo::script::host::kMainPortKey, Value()}}));
    finishVoid(quenlo::script::installFileApi(
        [&client](QString code) { return client.evaluateInScriptHost(std::move(code)); }));
    const Value size = finish(client.evaluateInScriptHost(QString::fromUtf8(script)));
    finish(client.sendCloseRequest());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (size != Value(kFileSize)) {
        std::fprintf(stderr, "the script copied the wrong size\n");
        std::exit(1);
    }
    return seconds;
}

double cpRun(const QString& from, const QString& to) {
    const auto start = Clock::now();
    if (QProcess::execute(QStringLiteral("cp"), {from, to}) != 0) {
        std::fprintf(stderr, "cp failed\n");
        std::exit(1);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    setenv("UI_TEST", "false", 1);
    QCoreApplication app(argc, argv);
    QTemporaryDir base;
    const QString root = quenlo::script::filesRootFolder(base.path());
    QDir().mkpath(root);
    const QString input = root + QStringLiteral("/in.bin");
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly)) return 1;
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qint64 done = 0; done < kFileSize; done += block.size()) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()),
                                                  block.size() / 4);
            file.write(block);
        }
    }
    const double mb = double(kFileSize) / (1 << 20);
    const std::vector<std::function<double()>> sides = {
        [&] { return mb / cpRun(input, root + QStringLiteral("/cp.bin")); },
        [&] { return mb / scriptRun(base.path(), kChunked); },
        [&] { return mb / scriptRun(base.path(), kShared); },
    };
    const std::vector<std::vector<double>> rates = quenlo::bench::rotate(1, kRounds, sides);
    using quenlo::bench::describe;
    using quenlo::bench::Verdicts;
    const auto cp = quenlo::bench::spreadOf(rates[0]), chunked = quenlo::bench::spreadOf(rates[1]),
               shared = quenlo::bench::spreadOf(rates[2]);
    std::printf("median of %d rotating rounds, spread in brackets\n", kRounds);
    std::printf("cp                          %s\n", describe(cp, "MB/s").c_str());
    std::printf("JSFile 64 KiB chunks        %s\n", describe(chunked, "MB/s").c_str());
    std::printf("JSFile shared buffer        %s\n", describe(shared, "MB/s").c_str());
    Verdicts verdicts("script_file_bench");
    verdicts.ratio("script_file_copy_chunks", chunked.median, describe(chunked, "MB/s"), cp.median,
                   describe(cp, "MB/s") + " cp", Verdicts::Op::AtLeast, 0.5);
    return verdicts.finish();
}
