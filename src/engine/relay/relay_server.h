#pragma once

// The relay: plugin sessions (one per Figma file with the plugin open) on the WebSocket side, MCP and
// query clients on relay.sock, and the routing of tool calls between them.
//
// Each MCP session's calls go to the file it is bound to by select_file, else to the most recently
// active file. Every call has a deadline; a plugin that outlives one is marked busy and gets no more
// calls until it answers. A plugin not heard from for wire::silentLimitMs is dropped. Answers go back
// only to the session that asked, and only once.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QTimer>
#include <QWebSocket>
#include <nlohmann/json.hpp>

#include "engine/line_buffer.h"
#include "engine/relay/plugin_listener.h"
#include "engine/relay_protocol.h"

namespace tessaron::engine::relay {

struct RelayOptions {
    std::filesystem::path socketPath;
    std::filesystem::path tokenFile;
    std::filesystem::path stateFile;
    std::vector<int> ports;
    int callDeadlineMs = relay::callDeadlineMs;
    int helloDeadlineMs;
    int silentLimitMs;
    std::int64_t maxUnsentBytes = 64 * 1024 * 1024; // a client that stops reading is dropped past this
};

class RelayServer : public QObject {
    Q_OBJECT
  public:
    explicit RelayServer(RelayOptions options, QObject *parent = nullptr);
    ~RelayServer() override;

    // Listens on relay.sock and a plugin port. False when relay.sock could not be had (the reason is in
    // the snapshot's errors); a plugin port that could not be had is reported, not fatal.
    bool start();
    // Says goodbye to the plugins and stops listening.
    void stop();

    RelaySnapshot snapshot() const;

  private:
    struct Plugin;
    struct Client;
    struct Call;

    // plugin side
    void onUpgraded(QWebSocket *socket);
    void onPluginText(Plugin &plugin, const QString &text);
    void onPluginHandshake(Plugin &plugin, const std::string &type, const nlohmann::json &message);
    void refusePlugin(Plugin &plugin, int closeCode);
    void onPluginResult(Plugin &plugin, const nlohmann::json &result);
    void dropPlugin(std::uint64_t id, int closeCode);
    void sendToPlugin(Plugin &plugin, const nlohmann::json &message);

    // agent side
    void onClientConnected();
    void onClientLine(Client &client, std::string_view line);
    void onClientCall(Client &client, const nlohmann::json &call);
    void dropClient(std::uint64_t id);
    void answer(Client &client, const std::string &callId, nlohmann::json reply);
    void answerError(Client &client, const std::string &callId, const std::string &reason,
                     const std::string &sentence);

    // routing
    Plugin *target(Client &client, std::string &reason, std::string &sentence);
    void dispatch(Client &client, const std::string &callId, const std::string &tool,
                  const nlohmann::json &args, std::int64_t waitUntil);
    void dispatchWaiting();
    nlohmann::json relayTool(Client &client, const std::string &tool, const nlohmann::json &args,
                             std::string &reason, std::string &sentence);
    void tick();
    void armTicker();

    void noteError(std::string text);
    void rememberPlugin(const std::string &version);
    Plugin *currentPlugin();

    RelayOptions options_;
    QLocalServer agents_;
    PluginListener pluginListener_;
    std::map<std::uint64_t, std::unique_ptr<Plugin>> plugins_;
    std::map<std::uint64_t, std::unique_ptr<Client>> clients_;
    std::map<std::string, Call> calls_; // by the id sent to the plugin
    struct Waiting {
        std::uint64_t client;
        std::string callId;
        std::string tool;
        nlohmann::json args;
        std::int64_t until;
    };
    std::deque<Waiting> waiting_;
    std::uint64_t nextSerial_ = 1;
    QTimer ticker_;
    int port_ = 0;
    std::string portProblem_;
    RelayRefusals refused_;
    std::deque<std::string> errors_;
    bool pluginSeen_ = false;
    std::string lastPluginVersion_;
};

} // namespace tessaron::engine::relay
