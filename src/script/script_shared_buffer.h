#pragma once

// A byte buffer that stays on the host side while a script holds it: scripts pass it between
// files, proxy streams, requests and documents without copying the bytes into the engine.

#include "base/value.h"

#include <QByteArray>
#include <QMutex>

#include <memory>
#include <optional>

namespace quenlo::script {

// The key under which a script object of the class pattern keeps its host object.
inline const QString kHostObjectKey = QStringLiteral("__hostObj");

// The host object behind a buffer map. It lives as long as its last holder: the script's
// host-object slot, a consumer that took it, a handler still running. Made and used on the script
// host worker; the bytes are guarded so that a consumer on a short-lived worker may take them.
class ScriptSharedBuffer : public base::Handle {
public:
    explicit ScriptSharedBuffer(QByteArray bytes);
    QString kind() const override { return QStringLiteral("shared-buffer"); }

    // The number of bytes at creation (unchanged by free).
    qsizetype length() const { return m_length; }
    // The bytes (a shallow copy), or none once freed.
    std::optional<QByteArray> bytes() const;
    // The bytes, after which the buffer counts as freed (a consumer that answers with them).
    std::optional<QByteArray> take() const;
    // Drops the bytes; later calls change nothing.
    void free() const;
    bool isFreed() const;

private:
    const qsizetype m_length;
    mutable QMutex m_mutex;
    mutable std::optional<QByteArray> m_bytes;  // guarded by m_mutex
};
using ScriptSharedBufferPtr = std::shared_ptr<const ScriptSharedBuffer>;

// A new buffer holding bytes, as the host value that crosses into the engine as its host object.
ScriptSharedBufferPtr newSharedBuffer(QByteArray bytes);

// The buffer map a script is given for a buffer: __hostObj (the buffer), "length" (bytes at
// creation), "buffer" (a function giving the bytes as an array buffer, or undefined once freed)
// and "free" (a function dropping the bytes).
base::Value sharedBufferMap(const ScriptSharedBufferPtr& buffer);

// The buffer a value stands for: the host object itself, or a map whose __hostObj is one. Null
// for anything else.
ScriptSharedBufferPtr asSharedBuffer(const base::Value& value);
// Only the host object itself (what the __hostObj property of a buffer map holds).
ScriptSharedBufferPtr asSharedBufferObject(const base::Value& value);

}  // namespace quenlo::script
