#pragma once

// The plugin side's listening end: TCP on 127.0.0.1 and ::1 at the first free candidate port, the
// upgrade request checked by upgrade_gate before any WebSocket handshake, then the handshake itself
// by Qt WebSockets. Hands on each upgraded connection; counts what it refused.

#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QTcpServer>
#include <QWebSocket>
#include <QWebSocketServer>

namespace tessaron::engine::relay {

class PluginListener : public QObject {
    Q_OBJECT
  public:
    explicit PluginListener(QObject *parent = nullptr);

    // Listens on the first of `ports` that is free on loopback. Returns the port, or 0 when none was.
    // `skipped` gets the ports found taken.
    int listen(const std::vector<int> &ports, std::vector<int> &skipped);
    int port() const { return port_; }
    // Connections whose upgrade is still being read.
    int pendingCount() const { return pending_; }
    void setMaxPending(int n) { maxPending_ = n; }
    void setHeadDeadlineMs(int ms) { headDeadlineMs_ = ms; }
    void close();

  signals:
    void upgraded(QWebSocket *socket);
    void refused(const char *why); // "origin", "host" or "limits"

  private:
    void onNewConnection(QTcpServer *server);
    void inspect(QTcpSocket *socket);

    std::vector<std::unique_ptr<QTcpServer>> servers_;
    QWebSocketServer websockets_;
    int port_ = 0;
    int pending_ = 0;
    int maxPending_ = 32;
    int headDeadlineMs_ = 5000;
};

} // namespace tessaron::engine::relay
