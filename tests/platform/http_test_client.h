#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quenlo::test {

// Runs the current thread's event loop until `done` holds or about ten seconds pass; returns
// whether it held. The bound only keeps a broken test from hanging.
bool waitUntil(const std::function<bool()>& done, int maxMillis = 10000);

// One response as it came over the wire.
struct WireResponse {
    int status = 0;
    std::vector<std::pair<QString, QString>> headers;  // names in lower case, one line each
    QByteArray body;                                   // chunked coding undone
    bool chunked = false;

    std::optional<QString> header(const QString& name) const;
    int headerCount(const QString& name) const;
};

// A raw HTTP client on 127.0.0.1: sends bytes as given and reads responses by the framing rules,
// so tests see exactly what the server put on the wire.
class RawHttpClient {
public:
    explicit RawHttpClient(quint16 port);
    ~RawHttpClient();
    bool connected() const;
    void send(const QByteArray& bytes);
    // Waits for `count` responses (or the connection's end). `isHead[i]` marks answers to HEAD,
    // which carry no body.
    std::vector<WireResponse> read(int count, std::vector<bool> isHead = {});
    // Waits until the server closed the connection, at most `maxMillis`.
    bool waitClosed(int maxMillis = 10000);
    bool isClosed() const;
    // Bytes received and not yet taken by read().
    const QByteArray& pending() const { return m_buffer; }
    QTcpSocket& socket() { return *m_socket; }
    // Stops (or resumes) taking bytes off the socket, so the kernel buffers fill up and the
    // server sees a client that does not read.
    void setReading(bool on);
    qint64 received() const { return m_received; }

private:
    // Takes one response off the buffer when it is complete.
    std::optional<WireResponse> takeOne(bool isHead, bool atEnd);

    std::unique_ptr<QTcpSocket> m_socket;
    QByteArray m_buffer;
    bool m_closed = false;
    bool m_reading = true;
    qint64 m_received = 0;
};

// Sends one request on a fresh connection and reads its answer.
WireResponse exchangeOnce(quint16 port, const QByteArray& request, bool isHead = false);

}  // namespace quenlo::test
