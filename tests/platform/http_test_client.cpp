/*
 * Drives one TCP connection to a local server and cuts the received bytes into HTTP responses.
 * Socket signals append to m_buffer while waitUntil() spins the event loop, and read() keeps
 * calling takeOne(), which removes a response from the front once it is whole. Bytes left over
 * stay for the next read(), so pipelined answers can be taken in turn. The signals run on the
 * calling thread, so m_buffer grows while the event loop runs there and needs no lock.
 */
#include "http_test_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QThread>

namespace quenlo::test {

// The condition is tested before the clock, so one that comes true late still counts. It can be
// called twice a round, so a condition with side effects, such as the one in read(), must bear
// being repeated.
bool waitUntil(const std::function<bool()>& done, int maxMillis) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > maxMillis) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!done()) QThread::usleep(200);
    }
    return true;
}

std::optional<QString> WireResponse::header(const QString& name) const {
    for (const auto& [n, v] : headers)
        if (n == name.toLower()) return v;
    return std::nullopt;
}

int WireResponse::headerCount(const QString& name) const {
    int count = 0;
    for (const auto& h : headers) count += h.first == name.toLower() ? 1 : 0;
    return count;
}

RawHttpClient::RawHttpClient(quint16 port) : m_socket(std::make_unique<QTcpSocket>()) {
    QObject::connect(m_socket.get(), &QTcpSocket::readyRead, m_socket.get(), [this] {
        if (!m_reading) return;
        const QByteArray bytes = m_socket->readAll();
        m_received += bytes.size();
        m_buffer += bytes;
    });
    QObject::connect(m_socket.get(), &QTcpSocket::disconnected, m_socket.get(), [this] {
        // The last bytes are taken before m_closed is set, since the flag lets takeOne() treat the
        // buffered rest as a whole body.
        if (m_socket->bytesAvailable() > 0) m_buffer += m_socket->readAll();
        m_closed = true;
    });
    m_socket->connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    waitUntil([this] { return m_socket->state() == QAbstractSocket::ConnectedState; });
}

void RawHttpClient::setReading(bool on) {
    m_reading = on;
    m_socket->setReadBufferSize(on ? 0 : 16 * 1024);
    if (on) {
        // Bytes that came in while reading was off are fetched here, as readyRead is not repeated
        // for them.
        const QByteArray bytes = m_socket->readAll();
        m_received += bytes.size();
        m_buffer += bytes;
    }
}

RawHttpClient::~RawHttpClient() {
    // Drops the signal connections first: closing the socket in its destructor can emit
    // disconnected, whose lambda would use m_buffer after it was destroyed.
    m_socket->disconnect();
}

bool RawHttpClient::connected() const {
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

void RawHttpClient::send(const QByteArray& bytes) {
    m_socket->write(bytes);
    m_socket->flush();
}

bool RawHttpClient::isClosed() const {
    return m_closed;
}

bool RawHttpClient::waitClosed(int maxMillis) {
    return waitUntil([this] { return m_closed; }, maxMillis);
}

// Parses from the start on each call and changes m_buffer only on success, so an incomplete
// response is simply tried again when more bytes are in.
std::optional<WireResponse> RawHttpClient::takeOne(bool isHead, bool atEnd) {
    // Heads are small: looking only at the start keeps large bodies from being scanned again.
    const qsizetype headEnd = QByteArrayView(m_buffer)
                                  .first(std::min<qsizetype>(m_buffer.size(), 64 * 1024))
                                  .indexOf("\r\n\r\n");
    if (headEnd < 0) return std::nullopt;
    const QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
    WireResponse r;
    const QList<QByteArray> statusLine = lines.front().trimmed().split(' ');
    if (statusLine.size() < 2) return std::nullopt;
    r.status = statusLine[1].toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) continue;
        r.headers.emplace_back(QString::fromLatin1(line.left(colon)).toLower(),
                               QString::fromUtf8(line.mid(colon + 1).trimmed()));
    }
    qsizetype pos = headEnd + 4;
    // These answers end with their head whatever their headers say, so a content-length in an
    // answer to HEAD is not waited for.
    const bool noBody = isHead || r.status < 200 || r.status == 204 || r.status == 304;
    if (noBody) {
        m_buffer.remove(0, pos);
        return r;
    }
    if (r.header("transfer-encoding").value_or("").toLower() == "chunked") {
        r.chunked = true;
        // For example, with pos at 0, "5\r\nhello\r\n0\r\n\r\n" gives size 5 and pos 3, needs 10
        // bytes, and moves pos to 10; the line with size 0 then ends the body at pos 15.
        for (;;) {
            const qsizetype eol = m_buffer.indexOf("\r\n", pos);
            if (eol < 0) return std::nullopt;
            bool ok = false;
            const qsizetype size =
                m_buffer.mid(pos, eol - pos).split(';').front().toLongLong(&ok, 16);
            if (!ok) return std::nullopt;
            pos = eol + 2;
            if (size == 0) {
                const qsizetype end = m_buffer.indexOf("\r\n", pos);
                if (end < 0) return std::nullopt;
                pos = end + 2;
                break;
            }
            if (m_buffer.size() < pos + size + 2) return std::nullopt;
            r.body += m_buffer.mid(pos, size);
            pos += size + 2;
        }
    } else if (const auto length = r.header("content-length")) {
        const qsizetype n = length->toLongLong();
        if (m_buffer.size() < pos + n) return std::nullopt;
        r.body = m_buffer.mid(pos, n);
        pos += n;
    } else {
        // With neither framing header the body runs until the connection closes, so its length is
        // unknown before that.
        if (!atEnd) return std::nullopt;
        r.body = m_buffer.mid(pos);
        pos = m_buffer.size();
    }
    m_buffer.remove(0, pos);
    return r;
}

std::vector<WireResponse> RawHttpClient::read(int count, std::vector<bool> isHead) {
    isHead.resize(size_t(count), false);
    std::vector<WireResponse> out;
    waitUntil([&] {
        while (int(out.size()) < count) {
            auto one = takeOne(isHead[out.size()], m_closed);
            if (!one) break;
            out.push_back(std::move(*one));
        }
        return int(out.size()) == count || m_closed;
    });
    while (int(out.size()) < count && m_closed) {
        auto one = takeOne(isHead[out.size()], true);
        if (!one) break;
        out.push_back(std::move(*one));
    }
    return out;
}

WireResponse exchangeOnce(quint16 port, const QByteArray& request, bool isHead) {
    RawHttpClient client(port);
    client.send(request);
    auto responses = client.read(1, {isHead});
    // A status of 0 tells the caller that no whole response came.
    return responses.empty() ? WireResponse{} : responses.front();
}

}  // namespace quenlo::test
