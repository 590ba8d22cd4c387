/*
 * Serves canned HTTP answers to clients on the local machine, one per connection, keyed by request
 * path. The constructor listens on an ephemeral port, `accept` wires each new socket to `answer`,
 * and `answer` buffers the request until its head is complete, then writes the response chosen by
 * `serve` (or a 404). Bodies can be written in full, cut off at `holdAfter` until `releaseHeld`
 * sends the rest, or repeated endlessly by `sendForever`. `requests_` counts every answered path.
 */
#include "LoopbackHttpServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace quillmark::testing {

LoopbackHttpServer::LoopbackHttpServer() : server_(std::make_unique<QTcpServer>()) {
    // Port 0 lets the system choose a free port; `url` reads the chosen one back through
    // `serverPort()`.
    server_->listen(QHostAddress::LocalHost, 0);
    QObject::connect(server_.get(), &QTcpServer::newConnection, server_.get(), [this] { accept(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    // Only held sockets are aborted here; a held socket already destroyed reads as null through
    // its QPointer and is skipped.
    for (Held& held : held_)
        if (held.socket) held.socket->abort();
}

QUrl LoopbackHttpServer::url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_->serverPort()).arg(path));
}

void LoopbackHttpServer::serve(const QString& path, Response response) { responses_.insert(path, std::move(response)); }

void LoopbackHttpServer::accept() {
    // Drains every pending connection, since one signal can stand for several clients.
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        // Each socket deletes itself once the client disconnects, so the server never frees
        // sockets directly.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
    }
}

void LoopbackHttpServer::answer(QTcpSocket* socket) {
    // Only one request per connection is answered; data arriving after it is ignored.
    if (socket->property("answered").toBool()) return;
    // Bytes are kept in a socket property between readyRead calls, because a request head can
    // arrive in pieces.
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    if (!request.contains("\r\n\r\n")) return;
    socket->setProperty("answered", true);
    // The path is the second space-separated token of the request line, e.g. "GET /feed.xml
    // HTTP/1.1" gives "/feed.xml", query string included; a malformed line counts under the empty
    // path.
    const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
    const QString path = requestLine.size() >= 2 ? QString::fromLatin1(requestLine[1]) : QString();
    requests_[path] += 1;
    const Response response = responses_.value(path, Response{404, "not found", {}, std::nullopt});
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
    // Endless bodies have no length, so the client can only tell the end by the connection
    // closing.
    if (!response.endless) head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    if (!response.location.isEmpty()) head += "Location: " + response.location + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    if (response.endless) return sendForever(socket, response.body);
    // A hold at or past the body's size is ignored, and the whole body is sent at once.
    if (response.holdAfter && *response.holdAfter < response.body.size()) {
        socket->write(response.body.left(*response.holdAfter));
        // The socket and the rest of its body are kept until `releaseHeld`; the connection stays
        // open meanwhile.
        held_.push_back({socket, response.body.mid(*response.holdAfter)});
        return;
    }
    socket->write(response.body);
    socket->disconnectFromHost();
}

// Tops up the socket's buffer whenever it drains, so that the client decides when it ends.
void LoopbackHttpServer::sendForever(QTcpSocket* socket, const QByteArray& body) {
    // The body is captured by value, so the lambda stays valid after `answer` returns; the
    // connection is dropped when the socket is destroyed.
    const auto topUp = [socket, body] {
        while (socket->bytesToWrite() < 4 * body.size()) socket->write(body);
    };
    // Every completed write tops the buffer up again to at least four copies of the body.
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
    topUp();
}

void LoopbackHttpServer::releaseHeld() {
    // Skips sockets the client has already closed and destroyed.
    for (Held& held : held_) {
        if (!held.socket) continue;
        held.socket->write(held.rest);
        held.socket->disconnectFromHost();
    }
    held_.clear();
}

}  // namespace quillmark::testing
