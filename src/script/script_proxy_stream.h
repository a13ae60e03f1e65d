#pragma once

// The host side of JSProxyStream: a response head and a body that a script produces piece by
// piece for the loopback proxy route.

#include "base/value.h"
#include "base/value_future.h"
#include "platform/byte_stream.h"

#include <QByteArray>

#include <memory>

namespace quenlo::script {

// One proxied response. The script side gives the head once and writes byte chunks; the route
// waits for the head signal, takes the body stream and reads it. Script host worker only.
//
// Back-pressure: a write is not taken (0) while nobody reads the body yet, and while the chunks
// written but not read reach kHighWater bytes; the script writes the same chunk again later. So a
// stream that nobody reads never grows without bound. Once closed (done, error, or the reader
// cancelled the body) every write answers -1. A writer held back waits on roomSignal(), which the
// reader completes as soon as it takes the chunk that makes room, so a relay never polls.
class ScriptProxyStream : public base::Handle {
public:
    static constexpr qsizetype kHighWater = 1 << 20;

    enum class WriteAnswer { Closed = -1, Paused = 0, Accepted = 1 };

    ScriptProxyStream();
    QString kind() const override { return QStringLiteral("proxy-stream"); }

    // Sets the status and headers and completes the head signal; a later head changes nothing.
    // Header values are texts or lists of texts.
    void head(int statusCode, base::ValueMap headers) const;
    WriteAnswer write(QByteArray bytes) const;
    // Ends the body after the chunks already taken. Safe to call again.
    void close() const;

    bool isHeaded() const;
    bool isClosed() const;
    // A write now would not be taken.
    bool isPaused() const;
    // Valid once headed.
    int statusCode() const;
    const base::ValueMap& headers() const;
    // Completes (with none) at the first head.
    base::ValueFuture headSignal() const;
    // Completes (with none) once a write would be taken or the stream is closed: at once when
    // that holds now, else when the reader starts, takes a chunk below the bound, or cancels.
    base::ValueFuture roomSignal() const;
    // The body, for its one reader: taking it starts the consumption. Its cancel closes the
    // stream and drops what was not read.
    platform::ByteStreamPtr body() const;

private:
    struct State;
    class Body;
    std::shared_ptr<State> m_state;
};
using ScriptProxyStreamPtr = std::shared_ptr<const ScriptProxyStream>;

// The stream a value stands for: the host object itself, or a map whose __hostObj is one.
ScriptProxyStreamPtr asProxyStream(const base::Value& value);

}  // namespace quenlo::script
