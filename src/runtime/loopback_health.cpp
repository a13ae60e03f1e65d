#include "runtime/loopback_health.h"

#include "base/app_log.h"
#include "runtime/loopback_routes.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>

#include <memory>

namespace quenlo::runtime {

namespace {

// The body of a reply decoded by the charset of its content type (UTF-8 when it names none).
QString replyText(QNetworkReply& reply, const QByteArray& body) {
    const QString type = reply.header(QNetworkRequest::ContentTypeHeader).toString();
    QByteArray charset = "UTF-8";
    for (const QString& part : type.split(u';')) {
        const QString p = part.trimmed();
        if (p.startsWith(QStringLiteral("charset="), Qt::CaseInsensitive))
            charset = p.mid(8).remove(u'"').toLatin1();
    }
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid()) decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder.decode(body);
}

}  // namespace

LoopbackHealth::LoopbackHealth(ScriptHostAccess& access, Sink sink)
    : m_access(access), m_sink(std::move(sink)) {
    if (!m_sink) m_sink = [](const QString& text) { base::logError(text); };
}

QCoro::Task<> LoopbackHealth::checkLoopbackServer() {
    if (m_port && *m_port != 0) {
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/check").arg(*m_port)));
        request.setTransferTimeout(5000);
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        co_await qCoro(reply.get()).waitForFinished();
        // Any HTTP status means the server answers; only a failed exchange restarts it.
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
            m_sink(replyText(*reply, reply->readAll()));
            co_return;
        }
    }
    ScriptHostClient* client = m_access.client();
    if (!client) co_return;
    try {
        m_port = co_await startLoopbackServer(*client, true);
    } catch (...) {
        base::logError(QStringLiteral("loopback server restart failed: ") +
                       base::describeCurrentException());
    }
}

void LoopbackHealth::handleApplicationState(Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive) return;
    // Returns at once: the check runs from the event loop.
    QTimer::singleShot(0, [this] { checkLoopbackServer(); });
}

}  // namespace quenlo::runtime
