/*
 * Gives the benchmarks their ways to run child programs, drive coroutine tasks and wait on the Qt
 * event loop, and turns samples into figures. A task is wrapped so that its end and any caught
 * exception land in a shared record, which one of two wait loops then watches. The loops differ
 * only in whether they poll or sleep between events. Both process events on the calling thread, so
 * a QCoreApplication must exist first.
 */
#include "bench_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>

namespace quenlo::bench {

bool runProgram(const QString& program, const QStringList& args, int boundMs) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    // A program that cannot start also makes waitForFinished return false.
    return p.waitForFinished(boundMs) && p.exitStatus() == QProcess::NormalExit &&
           p.exitCode() == 0;
}

bool ensureMpvCommandLine() {
    if (!QStandardPaths::findExecutable("mpv").isEmpty()) return true;
    std::printf("installing the mpv command line for the comparison\n");
    const QStringList install{"apt-get", "install", "-y", "-q", "mpv"};
    if (geteuid() == 0) {
        runProgram("apt-get", install.mid(1));
    } else {
        // With -n sudo fails at once instead of asking for a password.
        runProgram("sudo", QStringList{"-n"} + install);
    }
    // The lookup decides, not the installer's exit status.
    return !QStandardPaths::findExecutable("mpv").isEmpty();
}

bool waitUntil(const std::function<bool()>& done, int boundMs) {
    QDeadlineTimer deadline(boundMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

namespace {
struct Outcome {
    bool done = false;
    bool failed = false;
};
// The frame holds its own reference to the outcome, so the record does not depend on the waiting
// caller's.
QCoro::Task<> capture(QCoro::Task<> task, std::shared_ptr<Outcome> outcome) {
    try {
        co_await task;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "command failed: %s\n", e.what());
        outcome->failed = true;
    }
    outcome->done = true;
}

bool runWith(QCoro::Task<> task, int boundMs, bool (*wait)(const std::function<bool()>&, int)) {
    auto outcome = std::make_shared<Outcome>();
    auto running = capture(std::move(task), outcome);
    return wait([&] { return outcome->done; }, boundMs) && !outcome->failed;
}
}  // namespace

bool run(QCoro::Task<> task, int boundMs) {
    return runWith(std::move(task), boundMs, waitUntil);
}

bool waitSleeping(const std::function<bool()>& done, int boundMs) {
    // The timer's event wakes the loop at the bound when nothing else does.
    QTimer bound;
    bound.setSingleShot(true);
    bound.start(boundMs);
    while (!done()) {
        if (!bound.isActive()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool runSleeping(QCoro::Task<> task, int boundMs) {
    return runWith(std::move(task), boundMs, waitSleeping);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // An even count gives the upper middle value: 1, 2, 3, 4 gives 3, where spreadOf gives 2.5.
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    // For 30 values and q 0.99, ceil(29.7) is rank 30, the largest; q 0 gives rank 0, raised to 1
    // below.
    const auto rank = std::size_t(std::ceil(std::clamp(q, 0.0, 1.0) * double(v.size())));
    return v[std::clamp<std::size_t>(rank, 1, v.size()) - 1];
}

qint64 residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

}  // namespace quenlo::bench
