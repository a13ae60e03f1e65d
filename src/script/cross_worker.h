#pragma once

// Values between workers. A message holds only what any thread may read: plain values, send
// ports, host functions (run by whoever receives them), ScriptError (the error form), and the
// function and future forms below. encodeForWorker makes a message of a host value on the sending
// worker; decodeFromWorker makes a host value of it on the receiving one.

#include "base/value.h"
#include "base/value_future.h"
#include "base/worker_mailbox.h"
#include "script/script_error.h"
#include "script/script_reference.h"

#include <cstdint>
#include <memory>

namespace quenlo::script {

// The key of a reply or request map that reports a failure; its value is the ScriptError.
inline const QString kErrorValueKey = QStringLiteral("errorValue");
// The key under which a message carries its reply port.
inline const QString kReplyPortKey = QStringLiteral("replyPort");

// The function form: a function owned by the worker behind ownerPort, known there by id.
class FunctionForm : public base::Handle {
public:
    FunctionForm(std::int64_t id, base::SendPortPtr ownerPort)
        : m_id(id), m_ownerPort(std::move(ownerPort)) {}
    QString kind() const override { return QStringLiteral("function-form"); }
    std::int64_t id() const { return m_id; }
    const base::SendPortPtr& ownerPort() const { return m_ownerPort; }

private:
    std::int64_t m_id;
    base::SendPortPtr m_ownerPort;
};

// The future form: one answer still to come, delivered once into the receiver's mailbox.
class FutureForm : public base::Handle {
public:
    struct Relay;
    explicit FutureForm(std::shared_ptr<Relay> relay) : m_relay(std::move(relay)) {}
    QString kind() const override { return QStringLiteral("future-form"); }
    const std::shared_ptr<Relay>& relay() const { return m_relay; }

private:
    std::shared_ptr<Relay> m_relay;
};

// A function that stays on the worker that owns it and is called, kept and freed by messages.
// The owner's own object wraps the callable that really runs; a decoded copy knows the owner's id
// and port. Calls always give a future. Lives on one worker.
class CrossWorkerFunction : public ScriptReference, public Callable {
public:
    // The owner's object around a callable of this worker, entered in the live set.
    static std::shared_ptr<const CrossWorkerFunction> share(base::Value callable);
    // A copy on the receiving worker.
    CrossWorkerFunction(std::int64_t id, base::SendPortPtr ownerPort);
    ~CrossWorkerFunction() override;

    QString kind() const override { return QStringLiteral("cross-worker-function"); }
    QString textForm() const override { return QStringLiteral("CrossWorkerFunction"); }
    QString kindName() const override { return QStringLiteral("CrossWorkerFunction"); }
    void retain() const override;
    void release() const override;
    void free() const override;
    base::Value invoke(const base::ValueList& args, const base::Value& thisValue) const override;

    bool isOwner() const { return !m_ownerPort; }
    std::int64_t functionId() const { return m_functionId; }
    const base::SendPortPtr& ownerPort() const { return m_ownerPort; }
    std::int64_t keepAlive() const { return m_keepAlive; }
    // Owner only: the callable that calls run (none once freed).
    const base::Value& wrapped() const { return m_wrapped; }

private:
    CrossWorkerFunction() = default;
    void signal(const QString& what) const;

    std::int64_t m_functionId = 0;
    base::SendPortPtr m_ownerPort;         // set on a copy only
    mutable base::Value m_wrapped;         // owner only: the callable run
    mutable std::int64_t m_keepAlive = 0;  // owner only
    mutable bool m_freed = false;
};
using CrossWorkerFunctionPtr = std::shared_ptr<const CrossWorkerFunction>;

// A message form of a host value, made on the sending worker.
base::Value encodeForWorker(const base::Value& value);
// The map {errorValue: the error} for a failure.
base::Value encodeFailure(std::exception_ptr error);
// The host value of a message, made on the receiving worker.
base::Value decodeFromWorker(const base::Value& message);
// A reply that is the failure map raises its error; any other is decoded.
base::Value decodeReply(const base::Value& reply);

// The function form of a new function of this worker wrapping a host function.
base::Value shareFunction(base::Value callable);
// This worker's functions that others may call (by function id); for tests and shutdown.
std::size_t liveCrossWorkerFunctionCount();
// Frees every function this worker owns (the worker is ending).
void freeAllCrossWorkerFunctions();

}  // namespace quenlo::script
