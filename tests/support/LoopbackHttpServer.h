#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

namespace testsupport {

// A small HTTP server on 127.0.0.1 for tests of the program's requests. It
// answers every request with `status` and `body`, or holds the answer back
// while `holdAnswers` is set until release() is called.
class LoopbackHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QByteArray contentType;
        QByteArray body;
    };

    LoopbackHttpServer();
    QUrl baseUrl() const;

    int status = 200;
    QByteArray body = "OK";
    bool holdAnswers = false;

    const QList<Request>& requests() const { return m_requests; }
    // Answers the requests held back so far.
    void release();

private:
    void readFrom(QTcpSocket* socket);
    void answer(QTcpSocket* socket);

    QTcpServer m_server;
    QList<Request> m_requests;
    QList<QTcpSocket*> m_held;
};

} // namespace testsupport
