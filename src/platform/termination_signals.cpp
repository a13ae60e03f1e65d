/*
 * Turns a signal into a callback on the event loop. The handler can reach no object, so the
 * constructor publishes the pipe's write end in a global; the notifier on the read end then leads
 * to readSignal() and `m_end`.
 */
#include "platform/termination_signals.h"

#include "base/app_log.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>
#include <atomic>
#include <csignal>

namespace quenlo::platform {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};

// Written by the handler only (async-signal-safe: an atomic, write(2), signal(2), raise(3)).
std::atomic<int> g_writeEnd{-1};
std::atomic<int> g_received{0};

extern "C" void onTerminationSignal(int signal) {
    // fetch_add returns the old count: the first signal sees 0 and goes on, the next sees 1,
    // whichever of the two it is.
    if (g_received.fetch_add(1) > 0) {
        // The normal end is already under way and something asks again: end now.
        std::signal(signal, SIG_DFL);
        // The signal is blocked while its handler runs, so the default action strikes once the
        // handler returns.
        std::raise(signal);
        return;
    }
    const int fd = g_writeEnd.load();
    const unsigned char byte = static_cast<unsigned char>(signal);
    if (fd >= 0) (void)!::write(fd, &byte, 1);
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> end, QObject* parent)
    : QObject(parent), m_end(std::move(end)) {
    // Non-blocking, so the handler can never hang in write().
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        base::logError(QStringLiteral("termination signals: no pipe; SIGTERM and SIGINT kill"));
        return;
    }
    // Count and write end are set before the handlers are installed, so even an immediate signal
    // finds them ready.
    g_received.store(0);
    g_writeEnd.store(m_pipe[1]);
    m_notifier = std::make_unique<QSocketNotifier>(m_pipe[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readSignal(); });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals) sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    for (int signal : kSignals) std::signal(signal, SIG_DFL);
    g_writeEnd.store(-1);
    m_notifier.reset();
    for (int fd : m_pipe)
        if (fd >= 0) ::close(fd);
}

void TerminationSignals::readSignal() {
    unsigned char byte = 0;
    if (::read(m_pipe[0], &byte, 1) != 1) return;
    base::logError(QStringLiteral("signal %1: ending").arg(int(byte)));
    if (m_end) m_end(int(byte));
}

}  // namespace quenlo::platform
