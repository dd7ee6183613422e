#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

// One request as it arrived: the request line split, and the headers in order.
struct RecordedRequest {
    QByteArray method;
    QByteArray target;
    QByteArray version;
    QList<QPair<QByteArray, QByteArray>> headers;

    bool hasHeader(const QByteArray &name) const;
    QByteArray header(const QByteArray &name) const; // first of that name (case-insensitive)
};

// What the server does with a request.
struct ScriptedResponse {
    enum Kind { Answer, Hang, EndlessBody };
    Kind kind = Answer;
    QByteArray raw; // status line, headers and body as sent (Answer); status line and headers (EndlessBody)

    // A complete answer with Content-Length; the connection closes after it.
    static ScriptedResponse answer(int status, const QByteArray &reason,
                                   const QList<QByteArray> &headers = {}, const QByteArray &body = {});
    static ScriptedResponse hang();
    static ScriptedResponse endlessBody();
};

// A loopback HTTP/1.1 server for tests: binds 127.0.0.1 on a free port, records
// every request, and answers each as the script says. It runs in the test's
// own thread; a synchronous client waiting in a local event loop keeps it going.
class ScriptedHttpServer : public QObject
{
    Q_OBJECT

public:
    using Script = std::function<ScriptedResponse(const RecordedRequest &request, int index)>;

    explicit ScriptedHttpServer(Script script);
    ~ScriptedHttpServer() override;

    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString &target) const;
    const QList<RecordedRequest> &requests() const { return m_requests; }

private:
    void accept();
    void read(QTcpSocket *socket);
    void feedEndless(QTcpSocket *socket);

    QTcpServer m_server;
    Script m_script;
    QList<RecordedRequest> m_requests;
};
