/*
 * Carries messages between threads by queueing closures on the receiving thread's Qt event loop.
 * SendPort::send wraps a message and the port's shared state in a task, Mailbox::post queues it on
 * the thread's one target object, and the closed flags are tested again when the task runs.
 * Mailboxes and ports must be made on the thread that is to receive, because the Mailbox
 * constructor binds the current thread's inbox.
 */
#include "base/worker_mailbox.h"

#include <QMetaObject>

namespace quenlo::base {

struct SendPort::State {
    std::shared_ptr<Mailbox> mailbox;
    ReceivePort::Handler handler;  // receiving thread only
    std::atomic<bool> closed{false};
    bool oneShot = false;
};

// One event target per thread, shared by all the thread's mailboxes. It dies with the thread;
// posts after that are refused rather than sent to a deleted object.
struct Mailbox::ThreadInbox {
    std::mutex mutex;  // guards target
    QObject* target = nullptr;
    ~ThreadInbox() = default;
};

namespace {
// Runs onExit when its thread ends. The inbox is held as void because Mailbox::ThreadInbox is
// private and cannot be named here.
struct ThreadInboxOwner {
    std::shared_ptr<void> inbox;
    std::function<void()> onExit;
    ~ThreadInboxOwner() {
        if (onExit) onExit();
    }
};
}  // namespace

std::shared_ptr<Mailbox::ThreadInbox> Mailbox::threadInbox() {
    thread_local ThreadInboxOwner owner;
    if (!owner.inbox) {
        auto inbox = std::make_shared<ThreadInbox>();
        inbox->target = new QObject;
        owner.inbox = inbox;
        owner.onExit = [inbox] {
            std::lock_guard lock(inbox->mutex);
            delete inbox->target;
            inbox->target = nullptr;
        };
    }
    return std::static_pointer_cast<ThreadInbox>(owner.inbox);
}

Mailbox::Mailbox() : m_thread(QThread::currentThread()), m_inbox(threadInbox()) {}

std::shared_ptr<Mailbox> Mailbox::create() {
    return std::shared_ptr<Mailbox>(new Mailbox);
}

Mailbox::~Mailbox() {
    close();
}

bool Mailbox::post(std::function<void()> task) {
    if (m_closed.load()) return false;
    // The lock is held from the null check through invokeMethod, so the thread's exit cannot
    // delete the target in between.
    std::lock_guard lock(m_inbox->mutex);
    if (!m_inbox->target) return false;
    // A queued task does not keep its mailbox alive: once the last owner lets go, the task does
    // nothing.
    std::weak_ptr<Mailbox> weak = weak_from_this();
    QMetaObject::invokeMethod(
        m_inbox->target,
        [weak, task = std::move(task)] {
            auto self = weak.lock();
            if (self && !self->isClosed()) task();
        },
        Qt::QueuedConnection);
    return true;
}

void Mailbox::close() {
    m_closed.store(true);
}

std::shared_ptr<Mailbox> Mailbox::current() {
    thread_local std::shared_ptr<Mailbox> mailbox = create();
    return mailbox;
}

bool SendPort::send(Value message) const {
    if (m_state->closed.load()) return false;
    auto state = m_state;
    // The task shares the state, which owns the mailbox, so a message under way still arrives
    // after the last SendPort is gone.
    return state->mailbox->post([state, message = std::move(message)] {
        if (state->closed.load()) return;
        if (state->oneShot) {
            // Closing before the call makes messages already queued behind this one return early.
            // Moving the handler out releases what it captured when the call ends.
            state->closed.store(true);
            state->mailbox->close();
            auto handler = std::move(state->handler);
            handler(message);
            return;
        }
        state->handler(message);
    });
}

std::shared_ptr<const SendPort> SendPort::oneShot(std::function<void(const Value&)> fn) {
    auto state = std::make_shared<State>();
    state->mailbox = Mailbox::create();
    state->handler = std::move(fn);
    state->oneShot = true;
    return std::make_shared<SendPort>(state);
}

ReceivePort::ReceivePort(Handler handler) : m_state(std::make_shared<SendPort::State>()) {
    m_state->mailbox = Mailbox::create();
    m_state->handler = std::move(handler);
    m_port = std::make_shared<SendPort>(m_state);
}

ReceivePort::~ReceivePort() {
    close();
}

void ReceivePort::close() {
    m_state->closed.store(true);
    m_state->mailbox->close();
}

bool ReceivePort::isClosed() const {
    return m_state->closed.load();
}

SendPortPtr asSendPort(const Value& value) {
    if (!value.isHandle()) return nullptr;
    return std::dynamic_pointer_cast<const SendPort>(value.toHandle());
}

}  // namespace quenlo::base
