#include "engine/relay/plugin_listener.h"

#include <QTimer>

#include "engine/plugin_wire.h"
#include "engine/relay/upgrade_gate.h"

namespace tessaron::engine::relay {

PluginListener::PluginListener(QObject *parent)
    : QObject(parent), websockets_(QStringLiteral("tessaron"), QWebSocketServer::NonSecureMode) {
    websockets_.setHandshakeTimeout(std::chrono::milliseconds(wire::helloDeadlineMs));
    connect(&websockets_, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *socket = websockets_.nextPendingConnection())
            emit upgraded(socket);
    });
}

int PluginListener::listen(const std::vector<int> &ports, std::vector<int> &skipped) {
    for (const int port : ports) {
        auto v4 = std::make_unique<QTcpServer>();
        if (!v4->listen(QHostAddress::LocalHost, static_cast<quint16>(port))) {
            skipped.push_back(port);
            continue;
        }
        auto v6 = std::make_unique<QTcpServer>();
        if (!v6->listen(QHostAddress::LocalHostIPv6, static_cast<quint16>(port))) {
            if (v6->serverError() == QAbstractSocket::AddressInUseError) {
                skipped.push_back(port); // another program has the port on ::1
                continue;
            }
            v6.reset(); // no IPv6 loopback on this machine
        }
        servers_.push_back(std::move(v4));
        if (v6)
            servers_.push_back(std::move(v6));
        for (auto &server : servers_) {
            QTcpServer *s = server.get();
            s->setMaxPendingConnections(64);
            connect(s, &QTcpServer::newConnection, this, [this, s] { onNewConnection(s); });
        }
        port_ = port;
        return port;
    }
    return 0;
}

void PluginListener::close() {
    for (auto &server : servers_)
        server->close();
    servers_.clear();
    websockets_.close();
}

void PluginListener::onNewConnection(QTcpServer *server) {
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        if (pending_ >= maxPending_) {
            emit refused("limits");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++pending_;
        socket->setReadBufferSize(0);
        auto *deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, [this, socket] {
            --pending_;
            emit refused("limits");
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
        });
        deadline->start(headDeadlineMs_);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { inspect(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket, deadline] {
            if (!deadline->isActive())
                return;
            deadline->stop();
            --pending_;
            socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0)
            inspect(socket);
    }
}

void PluginListener::inspect(QTcpSocket *socket) {
    auto *deadline = socket->findChild<QTimer *>();
    if (!deadline || !deadline->isActive())
        return;
    // Peeked, not read: once it passes, Qt WebSockets reads the same bytes for its handshake.
    const QByteArray head = socket->peek(static_cast<qint64>(maxUpgradeHeadBytes));
    const auto verdict =
        checkUpgrade(std::string_view(head.constData(), static_cast<std::size_t>(head.size())),
                     static_cast<int>(socket->localPort()));
    if (verdict == UpgradeVerdict::incomplete)
        return;
    deadline->stop();
    --pending_;
    socket->disconnect(this);
    if (verdict == UpgradeVerdict::pass) {
        delete deadline;
        websockets_.handleConnection(socket);
        return;
    }
    emit refused(verdict == UpgradeVerdict::badOrigin ? "origin"
                 : verdict == UpgradeVerdict::badHost ? "host"
                                                      : "limits");
    socket->write(forbiddenResponse.data(), static_cast<qint64>(forbiddenResponse.size()));
    socket->disconnectFromHost();
    QTimer::singleShot(1000, socket, [socket] { socket->abort(); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

} // namespace tessaron::engine::relay
