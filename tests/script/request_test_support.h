#pragma once

// Waiting for tasks and streams in request tests, always bounded.

#include "platform/byte_stream.h"
#include "support/event_wait.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>
#include <QCoroTask>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

namespace quenlo::script::test {

// Runs the event loop until done() holds or maxMillis pass; returns whether it held.
inline bool spinFor(const std::function<bool()>& done, int maxMillis = 5000) {
    return quenlo::test::spinUntil(done, std::chrono::milliseconds(maxMillis));
}

// The task's value, or rethrows its failure; throws std::runtime_error when it takes too long.
template <class T>
T awaitTask(QCoro::Task<T> task, int maxMillis = 5000) {
    return quenlo::test::runTask(std::move(task), std::chrono::milliseconds(maxMillis));
}

// Reads a byte stream to its end; the failure text comes back in `error`.
struct StreamContents {
    QByteArray bytes;
    int chunks = 0;
    std::optional<QString> error;
};
inline StreamContents readAll(platform::ByteStream& stream, int maxMillis = 5000) {
    StreamContents out;
    bool done = false;
    std::function<void()> next = [&] {
        stream.read([&](platform::StreamRead step) {
            if (step.kind == platform::StreamRead::Kind::Data) {
                out.bytes += step.data;
                ++out.chunks;
                QMetaObject::invokeMethod(QCoreApplication::instance(), next, Qt::QueuedConnection);
                return;
            }
            if (step.kind == platform::StreamRead::Kind::Error) out.error = step.error;
            done = true;
        });
    };
    next();
    if (!spinFor([&] { return done; }, maxMillis)) {
        stream.cancel();
        throw std::runtime_error("the stream did not end in time");
    }
    return out;
}

}  // namespace quenlo::script::test
