#include "app/shell/poem_record.h"

#include "app/app_test_support.h"
#include "app/settings_store.h"

#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace quenlo::app {
namespace {

using test::runTask;

// A poem service on 127.0.0.1 that answers every request with one fixed response and keeps the
// request line it was sent.
class FakePoemService {
public:
    FakePoemService(int status, QByteArray body) {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this, status, body] {
            QTcpSocket* socket = m_server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, status, body] {
                requestLine = socket->readAll().split('\r').value(0);
                socket->write("HTTP/1.1 " + QByteArray::number(status) +
                              " X\r\nContent-Type: application/json\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" +
                              body);
                socket->disconnectFromHost();
            });
        });
    }
    QString address() const {
        return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort());
    }
    QByteArray requestLine;

private:
    QTcpServer m_server;
};

class PoemServiceTest : public test::DatabaseFixture {
protected:
    QString fetchAndStore(FakePoemService& service) {
        runTask(settings.writeSetting(SettingKey::PoemServiceUrl, base::Value(service.address())));
        runTask(fetchStartPoem(settings, network));
        return runTask(settings.readSetting<QString>(QStringLiteral("start_word"), "<none>"));
    }
    SettingsStore settings{db};
    QNetworkAccessManager network;
};

TEST_F(PoemServiceTest, AFetchedPoemIsStoredForTheNextStart) {
    FakePoemService service(200, R"({"content":"海上生明月","author":"张九龄","x":1})");
    EXPECT_EQ(fetchAndStore(service),
              R"({"content":"海上生明月","author":"张九龄","category":null})");
    EXPECT_EQ(service.requestLine, "GET /all HTTP/1.1");
}

TEST_F(PoemServiceTest, AFailedRequestStoresNothing) {
    for (auto [status, body] : {std::pair{404, QByteArray("{}")},
                                {200, QByteArray("null")},
                                {200, QByteArray("not json")}}) {
        FakePoemService service(status, body);
        EXPECT_EQ(fetchAndStore(service), "<none>") << status << " " << body.toStdString();
    }
}

TEST_F(PoemServiceTest, AReplyThatIsNoMapIsATypeError) {
    FakePoemService service(200, "[1,2]");
    runTask(settings.writeSetting(SettingKey::PoemServiceUrl, base::Value(service.address())));
    EXPECT_EQ(test::failureOf([&] { runTask(fetchStartPoem(settings, network)); }),
              "PoemRecord: the reply is not a map");
}

}  // namespace
}  // namespace quenlo::app
