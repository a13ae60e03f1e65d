/*
 * Lets a test drive an asynchronous script host in plain sequential steps: each task becomes a
 * future, this thread's event loop spins until it is ready, and its value is returned. The fixture
 * prepares the host in a fixed order: options, js2Proxy and the APIs, the setup message, then the
 * server, whose port goes into the addresses tests request. Curl runs as a child process on the
 * same loop, so host work that needs this thread goes on while a request is open.
 */
#pragma once

// A real script host with the proxy stream, file and timer APIs and js2Proxy installed, its
// loopback server started on a free port, and curl as the client. The test thread plays the UI
// worker; every wait is bounded and fails with a message.

#include "base/json.h"
#include "base/value_future.h"
#include "runtime/loopback_routes.h"
#include "runtime/script_host_access.h"
#include "runtime/script_host_client.h"
#include "script/api_file.h"
#include "script/api_proxy_stream.h"
#include "script/api_timer.h"
#include "script/host_protocol.h"
#include "script/proxy_address.h"
#include "script/script_error.h"
#include "support/event_wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

namespace quenlo::runtime::test {

// Limits one wait, not a whole test: a test that finishes several tasks may spend this long on
// each.
inline constexpr int kLoopbackWaitMs = 5000;

inline void spinUntil(const std::function<bool()>& done, const char* what) {
    quenlo::test::spinOrThrow(done, what, std::chrono::milliseconds(kLoopbackWaitMs));
}

inline base::Value finishTask(QCoro::Task<base::Value> task) {
    const base::ValueFuture future = base::futureOfTask(std::move(task));
    spinUntil([&] { return future.isReady(); }, "the script host");
    return future.result();
}

// What curl received.
struct CurlAnswer {
    // Stays -1 when curl did not exit normally; status stays 0 when no status line came.
    int exitCode = -1;
    int status = 0;
    QByteArray head;  // the status line and headers, lower-cased names kept as sent
    QByteArray body;
    QByteArray error;

    // The values of every line of that header, in order.
    QList<QByteArray> headers(const QByteArray& name) const {
        QList<QByteArray> values;
        for (const QByteArray& line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
                values << line.mid(colon + 1).trimmed();
        }
        return values;
    }
    // An absent header gives nullopt, while one sent without a value gives an empty array. Of
    // repeated headers the first wins.
    std::optional<QByteArray> header(const QByteArray& name) const {
        const QList<QByteArray> values = headers(name);
        if (values.isEmpty()) return std::nullopt;
        return values.front();
    }
};

// Runs curl (bounded) while this thread's loop keeps running.
inline CurlAnswer curl(const QStringList& args) {
    QProcess process;
    QTemporaryDir dir;
    // The head goes to a file so that standard output holds the body alone. The file is deleted
    // with dir on return, so it must be read before then.
    const QString headFile = dir.filePath(QStringLiteral("head"));
    process.start(QStringLiteral("curl"),
                  QStringList{QStringLiteral("-sS"), QStringLiteral("--max-time"),
                              QStringLiteral("5"), QStringLiteral("-D"), headFile} +
                      args);
    spinUntil([&] { return process.state() == QProcess::NotRunning; }, "curl");
    CurlAnswer answer;
    answer.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    answer.body = process.readAllStandardOutput();
    answer.error = process.readAllStandardError();
    QFile head(headFile);
    if (head.open(QIODevice::ReadOnly)) answer.head = head.readAll();
    // "HTTP/1.1 206 Partial Content" splits at spaces into "HTTP/1.1", "206" and so on, which
    // gives 206. An empty head yields a single part, and the status stays 0.
    const QList<QByteArray> first = answer.head.split('\n').value(0).split(' ');
    if (first.size() >= 2) answer.status = first[1].toInt();
    return answer;
}

class LoopbackHostTest : public ::testing::Test {
protected:
    // Sources by address: "site:<text>" is the module text itself.
    static QCoro::Task<QString> inlineSources(QString address) {
        if (address.startsWith(QStringLiteral("site:"))) co_return address.mid(5);
        co_return QString();
    }

    void SetUp() override {
        setenv("UI_TEST", "true", 1);
        ASSERT_TRUE(documents.isValid());
        auto made = std::make_unique<ScriptHostClient>(
            inlineSources, script::ScriptLimits{std::nullopt, 300, std::nullopt});
        // Reads the current options and writes them back changed, so settings not named here keep
        // their values. adjustOptions runs last and can override the grace time too.
        LoopbackOptions options = made->loopbackOptions();
        options.proxyGrace = std::chrono::milliseconds(200);
        adjustOptions(options);
        made->setLoopbackOptions(options);
        // The access object takes over the client; this plain pointer does not own it.
        client = &access.install(std::move(made));
        const auto evaluator = [this](QString code) {
            return client->evaluateInScriptHost(std::move(code));
        };
        // An arrow function keeps the `this` of the code it was evaluated in, so names set through
        // it land there.
        const base::Value setter = eval(QStringLiteral("(key, val) => { this[key] = val; }"));
        finishVoid(script::installJs2Proxy(setter));
        finishVoid(script::installTimerApi(evaluator));
        finishVoid(script::installProxyStreamApi(evaluator));
        finishVoid(script::installFileApi(evaluator));
        ASSERT_EQ(send(base::ValueMap{{script::host::kTypeKey, script::host::kHostSetup},
                                      {script::host::kFilesBaseKey, documents.path()},
                                      {script::host::kMainPortKey, base::Value()}}),
                  base::Value(1));
        port = startServer(false);
        ASSERT_GT(port, 0);
    }

    // GoogleTest runs this even after a failed assertion in SetUp, when client may still be null.
    void TearDown() override {
        if (client && client->isSpawned()) {
            const base::Value closed = finishTask(client->sendCloseRequest());
            EXPECT_EQ(closed, base::Value(true));
        }
    }

    // Changes the server's options before the host starts.
    virtual void adjustOptions(LoopbackOptions&) {}

    int startServer(bool resume) {
        // The lambda captures nothing: a coroutine copies its parameters into its frame, whereas
        // captures would live in the lambda object.
        auto wrapped = [](ScriptHostClient* c, bool r) -> QCoro::Task<base::Value> {
            co_return base::Value(co_await startLoopbackServer(*c, r));
        };
        return int(finishTask(wrapped(client, resume)).toInt());
    }
    void finishVoid(QCoro::Task<void> task) {
        auto wrapped = [](QCoro::Task<void> t) -> QCoro::Task<base::Value> {
            co_await std::move(t);
            co_return base::Value();
        };
        finishTask(wrapped(std::move(task)));
    }
    base::Value eval(const QString& code) { return finishTask(client->evaluateInScriptHost(code)); }
    base::Value send(base::ValueMap request) {
        return finishTask(client->sendToScriptHost(std::move(request)));
    }
    // Loads a site module as the site runtime does; gives its script id.
    base::Value loadSite(const QString& source, const QString& key, int type) {
        return send(base::ValueMap{{script::host::kTypeKey, script::host::kHostScript},
                                   {script::host::kScriptOpKey, script::host::kScriptLoad},
                                   {script::host::kScriptArgsKey,
                                    base::Value(base::ValueList{QStringLiteral("site:") + source,
                                                                base::Value(), key, type})}});
    }
    // The address js2Proxy gives inside the host.
    QString proxyUrl(const QString& stype, const QString& key, const QString& url,
                     const QString& headersJson = QStringLiteral("{}"), bool web = false) {
        // stype and headersJson are pasted in as script source, so a string needs its own quotes;
        // key and url are quoted here. One arg call fills all five places, so a "%2" inside a url
        // is left alone.
        return eval(QStringLiteral("js2Proxy(%1, %2, %3, %4, %5)")
                        .arg(web ? "true" : "false", stype, base::toJsonText(base::Value(key)),
                             base::toJsonText(base::Value(url)), headersJson))
            .toText();
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }

    // Declared before access and so destroyed after it: the directory outlasts the host that uses
    // it.
    QTemporaryDir documents;
    ScriptHostAccess access;
    ScriptHostClient* client = nullptr;
    int port = 0;
};

}  // namespace quenlo::runtime::test
