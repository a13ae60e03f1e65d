#include "script/script_shared_buffer.h"

#include "script/script_reference.h"

namespace quenlo::script {

ScriptSharedBuffer::ScriptSharedBuffer(QByteArray bytes)
    : m_length(bytes.size()), m_bytes(std::move(bytes)) {}

std::optional<QByteArray> ScriptSharedBuffer::bytes() const {
    QMutexLocker lock(&m_mutex);
    return m_bytes;
}

std::optional<QByteArray> ScriptSharedBuffer::take() const {
    QMutexLocker lock(&m_mutex);
    return std::exchange(m_bytes, std::nullopt);
}

void ScriptSharedBuffer::free() const {
    QMutexLocker lock(&m_mutex);
    m_bytes.reset();
}

bool ScriptSharedBuffer::isFreed() const {
    QMutexLocker lock(&m_mutex);
    return !m_bytes.has_value();
}

ScriptSharedBufferPtr newSharedBuffer(QByteArray bytes) {
    return std::make_shared<const ScriptSharedBuffer>(std::move(bytes));
}

base::Value sharedBufferMap(const ScriptSharedBufferPtr& buffer) {
    const base::Value bufferFn = newHostCallable(
        [buffer](const base::ValueList&, const base::Value&) -> base::Value {
            if (auto bytes = buffer->bytes()) return *bytes;
            return {};
        },
        {0, 0, false});
    const base::Value freeFn = newHostCallable(
        [buffer](const base::ValueList&, const base::Value&) {
            buffer->free();
            return base::Value();
        },
        {0, 0, false});
    return base::ValueMap{{kHostObjectKey, base::Value(base::HandlePtr(buffer))},
                          {QStringLiteral("length"), base::Value(qint64(buffer->length()))},
                          {QStringLiteral("buffer"), bufferFn},
                          {QStringLiteral("free"), freeFn}};
}

ScriptSharedBufferPtr asSharedBufferObject(const base::Value& value) {
    if (!value.isHandle()) return nullptr;
    return std::dynamic_pointer_cast<const ScriptSharedBuffer>(value.toHandle());
}

ScriptSharedBufferPtr asSharedBuffer(const base::Value& value) {
    if (value.isMap()) return asSharedBufferObject(value[kHostObjectKey]);
    return asSharedBufferObject(value);
}

}  // namespace quenlo::script
