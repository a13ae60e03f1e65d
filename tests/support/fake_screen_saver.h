#pragma once

// A desktop's screen saver service for tests that run on a session bus of their own (under
// dbus-run-session): `org.freedesktop.ScreenSaver` at /org/freedesktop/ScreenSaver on a
// connection of its own, answering Inhibit with a new cookie and recording every call. The bus
// may deliver calls on its own thread: the records are guarded.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QStringList>

#include <cstdint>
#include <set>

namespace quenlo::test {

class FakeScreenSaver : public QDBusVirtualObject {
public:
    FakeScreenSaver()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                              QStringLiteral("fake-screen-saver"))) {
        m_registered =
            m_bus.registerVirtualObject(QStringLiteral("/org/freedesktop/ScreenSaver"), this) &&
            m_bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"));
    }
    ~FakeScreenSaver() override {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-screen-saver"));
    }
    FakeScreenSaver(const FakeScreenSaver&) = delete;
    FakeScreenSaver& operator=(const FakeScreenSaver&) = delete;

    bool registered() const { return m_registered; }
    // "Inhibit <application> <reason>" and "UnInhibit <cookie>", in the order they came.
    QStringList calls() const {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    // The inhibitions in force.
    std::size_t inhibitions() const {
        QMutexLocker lock(&m_mutex);
        return m_active.size();
    }

    QString introspect(const QString&) const override { return QString(); }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QLatin1String("org.freedesktop.ScreenSaver")) return false;
        const QVariantList args = message.arguments();
        QMutexLocker lock(&m_mutex);
        if (message.member() == QLatin1String("Inhibit") && args.size() == 2) {
            const std::uint32_t cookie = ++m_lastCookie;
            m_active.insert(cookie);
            m_calls << QStringLiteral("Inhibit %1 %2").arg(args[0].toString(), args[1].toString());
            connection.send(message.createReply(QVariant::fromValue(cookie)));
            return true;
        }
        if (message.member() == QLatin1String("UnInhibit") && args.size() == 1) {
            const std::uint32_t cookie = args[0].toUInt();
            m_active.erase(cookie);
            m_calls << QStringLiteral("UnInhibit %1").arg(cookie);
            connection.send(message.createReply());
            return true;
        }
        return false;
    }

private:
    QDBusConnection m_bus;
    bool m_registered = false;
    mutable QMutex m_mutex;
    QStringList m_calls;               // guarded by m_mutex
    std::set<std::uint32_t> m_active;  // guarded by m_mutex
    std::uint32_t m_lastCookie = 0;    // guarded by m_mutex
};

}  // namespace quenlo::test
