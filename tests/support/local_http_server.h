#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests of the online services. It records every request
// exactly as it arrived and answers with a configurable status and body, or never answers at all.

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "support/run_task.h"

namespace tessaron::test {

class LocalHttpServer {
  public:
    struct Request {
        QByteArray requestLine; // e.g. "GET /p.gif?v=app-1.0.0&i=... HTTP/1.1"
        QByteArray method;
        QByteArray target; // path and query as sent
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;

        // The first header of that name (case-insensitive), if any.
        std::optional<QByteArray> header(const QByteArray &name) const {
            for (const auto &[key, value] : headers)
                if (key.compare(name, Qt::CaseInsensitive) == 0)
                    return value;
            return std::nullopt;
        }
        QByteArray path() const {
            return target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
        }
        QByteArray query() const {
            return target.indexOf('?') < 0 ? QByteArray() : target.mid(target.indexOf('?') + 1);
        }
    };

    struct Reply {
        // The usual reply in one brace list; the rarer kinds are set by name afterwards.
        Reply(int status = 200, QByteArray body = {}, bool hang = false)
            : status(status), body(std::move(body)), hang(hang) {}

        int status;
        QByteArray body;
        bool hang; // read the request, never answer
        // Instead of `body`: a body without end (zeros, up to 1 GiB, then the connection closes), with
        // `declaredLength` as its Content-Length when set and none otherwise.
        bool endless = false;
        std::optional<qint64> declaredLength;
        // Instead of `body`: a 1000-byte body (with its Content-Length) sent one byte every so often.
        std::optional<std::chrono::milliseconds> trickleEvery;
    };

    LocalHttpServer() {
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { accept(); });
        server_.listen(QHostAddress::LocalHost, 0);
    }

    bool listening() const { return server_.isListening(); }
    quint16 port() const { return server_.serverPort(); }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
    QString url(const QString &path) const { return origin() + path; }

    // The answer for requests whose path is `path` (without query); others get `fallback`.
    void reply(const QByteArray &path, Reply reply) { replies_[path] = std::move(reply); }
    void replyToAll(Reply reply) { fallback_ = std::move(reply); }

    const std::vector<Request> &requests() const { return requests_; }

    // Serves until `count` requests have arrived or `limit` has passed.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return processEventsUntil([&] { return requests_.size() >= count; }, limit);
    }

  private:
    void accept() {
        while (QTcpSocket *socket = server_.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                serve(socket, *buffer);
            });
        }
    }

    // Handles every complete request in the buffer (keep-alive connections may carry several).
    void serve(QTcpSocket *socket, QByteArray &buffer) {
        while (true) {
            int headerEnd = buffer.indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            Request request;
            QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
            request.requestLine = lines.takeFirst().trimmed();
            QList<QByteArray> parts = request.requestLine.split(' ');
            if (parts.size() == 3) {
                request.method = parts[0];
                request.target = parts[1];
            }
            qsizetype length = 0;
            for (const QByteArray &line : lines) {
                int colon = line.indexOf(':');
                if (colon <= 0)
                    continue;
                QByteArray name = line.left(colon).trimmed();
                QByteArray value = line.mid(colon + 1).trimmed();
                request.headers.append({name, value});
                if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                    length = value.toLongLong();
            }
            if (buffer.size() < headerEnd + 4 + length)
                return;
            request.body = buffer.mid(headerEnd + 4, length);
            buffer.remove(0, headerEnd + 4 + length);

            auto found = replies_.find(request.path());
            const Reply &answer = found == replies_.end() ? fallback_ : found->second;
            requests_.push_back(std::move(request));
            if (answer.hang)
                continue;
            if (answer.endless) {
                sendEndless(socket, answer.declaredLength);
                return;
            }
            if (answer.trickleEvery) {
                sendTrickle(socket, *answer.trickleEvery);
                return;
            }
            QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + " Status\r\n" +
                                  "Content-Type: application/json\r\nContent-Length: " +
                                  QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n" +
                                  answer.body;
            socket->write(response);
            socket->disconnectFromHost();
        }
    }

    static void sendEndless(QTcpSocket *socket, std::optional<qint64> declaredLength) {
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
        if (declaredLength)
            head += "Content-Length: " + QByteArray::number(*declaredLength) + "\r\n";
        socket->write(head + "\r\n");
        auto sent = std::make_shared<qint64>(0);
        auto more = [socket, sent] {
            static const QByteArray chunk(64 * 1024, '0');
            constexpr qint64 limit = qint64(1) << 30;
            while (socket->state() == QAbstractSocket::ConnectedState &&
                   socket->bytesToWrite() < 4 * chunk.size() && *sent < limit) {
                socket->write(chunk);
                *sent += chunk.size();
            }
            if (*sent >= limit)
                socket->disconnectFromHost();
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
        more();
    }

    static void sendTrickle(QTcpSocket *socket, std::chrono::milliseconds every) {
        constexpr int length = 1000;
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                      QByteArray::number(length) + "\r\nConnection: close\r\n\r\n");
        auto *timer = new QTimer(socket);
        auto sent = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent] {
            socket->write(" ");
            if (++*sent >= length) {
                timer->stop();
                socket->disconnectFromHost();
            }
        });
        timer->start(every);
    }

    QTcpServer server_;
    std::map<QByteArray, Reply> replies_;
    Reply fallback_;
    std::vector<Request> requests_;
};

} // namespace tessaron::test
