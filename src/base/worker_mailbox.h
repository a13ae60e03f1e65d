#pragma once

#include "base/value.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace quenlo::base {

// The inbox of one worker: tasks posted from any thread run, one at a time and in order, on the
// thread that created the mailbox, through that thread's Qt event loop. Closing drops every task
// not yet run and refuses later ones. Owned by shared pointer; any thread may post or close.
class Mailbox : public std::enable_shared_from_this<Mailbox> {
public:
    // Call on the receiving thread.
    static std::shared_ptr<Mailbox> create();
    ~Mailbox();
    Mailbox(const Mailbox&) = delete;
    Mailbox& operator=(const Mailbox&) = delete;

    // False when the mailbox is closed (the task is dropped).
    bool post(std::function<void()> task);
    void close();
    bool isClosed() const { return m_closed.load(); }
    QThread* thread() const { return m_thread; }

    // The mailbox of the calling thread, made on first use (for resuming coroutines and posting
    // to oneself). Lives until the thread ends.
    static std::shared_ptr<Mailbox> current();

private:
    Mailbox();

    struct ThreadInbox;
    static std::shared_ptr<ThreadInbox> threadInbox();

    std::atomic<bool> m_closed{false};
    QThread* m_thread = nullptr;           // set once
    std::shared_ptr<ThreadInbox> m_inbox;  // the receiving thread's event target
};

// The send side of a receive port: what another worker holds to send it messages. Safe to copy
// and use from any thread.
class SendPort : public Handle {
public:
    struct State;
    explicit SendPort(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    QString kind() const override { return QStringLiteral("port"); }
    // Delivers the message into the port's mailbox; false when the port is closed.
    bool send(Value message) const;
    // A port that hands its first message to fn on the calling thread and then closes.
    static std::shared_ptr<const SendPort> oneShot(std::function<void(const Value&)> fn);

private:
    std::shared_ptr<State> m_state;
};
using SendPortPtr = std::shared_ptr<const SendPort>;

// A port owned by the worker that made it: messages sent to its SendPort reach the handler on that
// worker's thread until close(). Not copyable; the owning worker alone closes it.
class ReceivePort {
public:
    using Handler = std::function<void(const Value&)>;
    // Call on the receiving thread.
    explicit ReceivePort(Handler handler);
    ~ReceivePort();
    ReceivePort(const ReceivePort&) = delete;
    ReceivePort& operator=(const ReceivePort&) = delete;

    SendPortPtr sendPort() const { return m_port; }
    // A Value holding sendPort(), to put into a message.
    Value sendPortValue() const { return Value(HandlePtr(m_port)); }
    void close();
    bool isClosed() const;

private:
    std::shared_ptr<SendPort::State> m_state;
    SendPortPtr m_port;
};

// The send port inside a message value, or null when the value holds none.
SendPortPtr asSendPort(const Value& value);

}  // namespace quenlo::base
