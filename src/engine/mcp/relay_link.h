#pragma once

// The MCP server's connection to the relay over ~/.tessaron/relay.sock: says hello as an mcp client,
// sends calls and cancels, hands each answer line back, and reconnects after the relay goes away.

#include <memory>
#include <string>

#include <QLocalSocket>
#include <QObject>
#include <QTimer>
#include <nlohmann/json.hpp>

#include "engine/line_buffer.h"

namespace tessaron::engine::mcp {

class RelayLink : public QObject {
    Q_OBJECT
  public:
    explicit RelayLink(QObject *parent = nullptr);

    void start();
    bool connected() const { return up_; }
    // Who the agent is, sent in the hello and again when it changes.
    void setClient(const std::string &name, const std::string &version);
    // False when not connected (nothing is sent).
    bool send(const nlohmann::json &message);

  signals:
    void up();
    void down();
    void message(const nlohmann::json &message);

  private:
    void attempt();
    void onConnected();
    void onDisconnected();
    void onReadyRead();

    QLocalSocket *socket_ = nullptr;
    QTimer retry_;
    int retryMs_ = 0;
    bool up_ = false;
    std::string client_;
    std::string clientVersion_;
    LineBuffer lines_;
};

} // namespace tessaron::engine::mcp
