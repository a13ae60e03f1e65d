/*
 * Keeps the desktop's screen saver off while at least one holder wants the screen awake. acquire()
 * and release() adjust a count, apply() derives the wanted state from it, and sync() sends Inhibit
 * or UnInhibit over D-Bus to match. Calls are asynchronous: the cookie from the Inhibit answer is
 * what later ends the inhibition, and each successful answer runs sync() again in case the wish
 * changed meanwhile.
 */
#include "platform/screen_wake_lock.h"

#include "base/app_log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <utility>

namespace quenlo::platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");

QDBusMessage screenSaverCall(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

}  // namespace

// m_self is a shared cell holding this object's address. Pending answers keep the cell alive, and
// the destructor nulls it, so they can tell whether the lock still exists.
ScreenWakeLock::ScreenWakeLock(QDBusConnection bus)
    : m_bus(std::move(bus)), m_self(std::make_shared<ScreenWakeLock*>(this)) {}

ScreenWakeLock::~ScreenWakeLock() {
    *m_self = nullptr;
    // Sent without waiting: the desktop also drops the inhibition of a client that leaves the bus.
    if (m_cookie) m_bus.send(screenSaverCall(QStringLiteral("UnInhibit")) << *m_cookie);
}

void ScreenWakeLock::acquire() {
    ++m_count;
    apply();
}

// A release without a matching acquire leaves the count at 0 rather than making it negative.
void ScreenWakeLock::release() {
    if (m_count > 0) --m_count;
    apply();
}

void ScreenWakeLock::apply() {
    m_enabled = m_count >= 1;
    base::logDebug(QStringLiteral("murvo_player: wakelock: _count = %1").arg(m_count));
    sync();
}

// No cookie and no pending call means nothing is held. At most one Inhibit is under way at a time,
// so a second cookie cannot overwrite the first.
void ScreenWakeLock::sync() {
    if (m_inhibitPending) return;  // its answer calls again
    if (!m_enabled && m_cookie) {
        QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit")) << *m_cookie;
        // Forgotten at once, not on the answer, so an acquire right after this can send a new
        // Inhibit without waiting.
        m_cookie.reset();
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [self = m_self](QDBusPendingCallWatcher* done) {
                             done->deleteLater();
                             if (*self && done->isError())
                                 (*self)->logOnce(done->error().message());
                         });
        return;
    }
    if (!m_enabled || m_cookie) return;
    QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"))
                        << QStringLiteral("quenlo") << QStringLiteral("Playing a video");
    m_inhibitPending = true;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [self = m_self, bus = m_bus](QDBusPendingCallWatcher* done) mutable {
                         done->deleteLater();
                         ScreenWakeLock* lock = *self;
                         if (lock == nullptr) {
                             // The lock went meanwhile: what it took is given back.
                             QDBusPendingReply<std::uint32_t> reply = *done;
                             if (reply.isValid()) {
                                 bus.send(screenSaverCall(QStringLiteral("UnInhibit"))
                                          << reply.value());
                             }
                             return;
                         }
                         // Cleared before sync() runs below, which would otherwise return at its
                         // first check.
                         lock->m_inhibitPending = false;
                         QDBusPendingReply<std::uint32_t> reply = *done;
                         if (reply.isError()) {
                             lock->logOnce(reply.error().message());
                             return;  // no retry until the lock is taken again
                         }
                         lock->m_cookie = reply.value();
                         lock->sync();  // released meanwhile: given back at once
                     });
}

void ScreenWakeLock::logOnce(const QString& why) {
    // Only the first failure in the lock's life is logged; later ones are dropped, whatever their
    // reason.
    if (std::exchange(m_told, true)) return;
    base::logError(QStringLiteral("screen wake lock: the desktop's screen saver cannot be held "
                                  "off (") +
                   why + QLatin1Char(')'));
}

// A hold adds at most one to the lock's count, however often it is set to the same value. Without
// a lock, m_held stays unchanged.
void WakeLockHold::set(bool held) {
    if (held == m_held || m_lock == nullptr) return;
    m_held = held;
    if (held)
        m_lock->acquire();
    else
        m_lock->release();
}

}  // namespace quenlo::platform
