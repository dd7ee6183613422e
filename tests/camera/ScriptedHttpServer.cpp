/*
 * Accepts loopback connections, cuts each socket's incoming bytes into header blocks, records
 * every request, and asks the script what to do with it, passing its zero-based index. A partial
 * block waits in the socket's "pending" property until more bytes arrive. An endless body is
 * topped up on each bytesWritten, and the bytes sent so far are counted in the socket's "sent"
 * property.
 */
#include "ScriptedHttpServer.h"

#include <QTcpSocket>

namespace
{

constexpr qint64 EndlessChunk = 64 * 1024;
// At 64 KiB a chunk, the stop comes after 4096 chunks.
constexpr qint64 EndlessLimit = 256 * 1024 * 1024; // a safety stop should a client never give up

} // namespace

bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    // Names compare without case, and the first matching header in arrival order wins.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

ScriptedResponse ScriptedResponse::answer(int status, const QByteArray &reason,
                                          const QList<QByteArray> &headers, const QByteArray &body)
{
    ScriptedResponse response;
    response.raw = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    for (const QByteArray &header : headers)
        response.raw += header + "\r\n";
    // Content-Length is the body's byte count; Connection: close tells the client that the socket
    // ends after this answer.
    response.raw +=
        "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    return response;
}

ScriptedResponse ScriptedResponse::hang()
{
    ScriptedResponse response;
    response.kind = Hang;
    return response;
}

ScriptedResponse ScriptedResponse::endlessBody()
{
    ScriptedResponse response;
    response.kind = EndlessBody;
    // There is no Content-Length, so the client can only see the body end when the connection
    // ends.
    response.raw = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nConnection: close\r\n\r\n";
    return response;
}

ScriptedHttpServer::ScriptedHttpServer(Script script) : m_script(std::move(script))
{
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedHttpServer::accept);
    // Port 0 lets the system pick a free port, which port() reads back.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qFatal("ScriptedHttpServer: cannot listen on 127.0.0.1");
}

ScriptedHttpServer::~ScriptedHttpServer() = default;

QString ScriptedHttpServer::url(const QString &target) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(target);
}

void ScriptedHttpServer::accept()
{
    // Each socket becomes a child of the server, so sockets still open go with it, and each
    // deletes itself once the peer disconnects.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void ScriptedHttpServer::read(QTcpSocket *socket)
{
    // The bytes of an unfinished header block saved on the last call come first.
    QByteArray buffer = socket->property("pending").toByteArray() + socket->readAll();
    // Only request lines and headers are parsed; bytes after a blank line count as the start of
    // the next request.
    for (qsizetype end; (end = buffer.indexOf("\r\n\r\n")) >= 0;) {
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        buffer.remove(0, end + 4);

        RecordedRequest request;
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        request.version = requestLine.value(2);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // Lines without a colon, or with one at the very start, are skipped.
            if (colon > 0)
                request.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
        }
        m_requests.append(request);

        const ScriptedResponse response = m_script(request, int(m_requests.size() - 1));
        switch (response.kind) {
        case ScriptedResponse::Answer:
            socket->write(response.raw);
            socket->disconnectFromHost();
            // Returning ends the loop, so later requests already in the buffer are neither
            // answered nor kept.
            return;
        case ScriptedResponse::Hang:
            // Nothing is sent, and the socket stays open until the client gives up.
            return;
        case ScriptedResponse::EndlessBody:
            socket->write(response.raw);
            connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { feedEndless(socket); });
            feedEndless(socket);
            return;
        }
    }
    socket->setProperty("pending", buffer);
}

void ScriptedHttpServer::feedEndless(QTcpSocket *socket)
{
    qint64 sent = socket->property("sent").toLongLong();
    // At most four chunks (256 KiB) are kept queued, so memory stays bounded however slowly the
    // client reads.
    while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 4 * EndlessChunk &&
           sent < EndlessLimit) {
        socket->write(QByteArray(EndlessChunk, '\xAB'));
        sent += EndlessChunk;
    }
    socket->setProperty("sent", sent);
    if (sent >= EndlessLimit)
        socket->disconnectFromHost();
}
