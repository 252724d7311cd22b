#pragma once

// `tessaron mcp`: reads JSON-RPC lines on standard input, answers on standard output, and carries tool
// calls to the relay. Ends when standard input ends.

#include <cstdint>
#include <map>
#include <string>

#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>
#include <nlohmann/json.hpp>

#include "engine/line_buffer.h"
#include "engine/mcp/mcp_protocol.h"
#include "engine/mcp/relay_link.h"

namespace tessaron::engine::mcp {

struct McpTimings {
    int callDeadlineMs;    // the relay's deadline for a plugin's answer
    int relayWaitMs;       // how long a call waits for the relay to come (back)
    int pluginWaitMs;      // how long a call waits for a plugin after asking the app to open one
    int openPluginMs;      // how long `open-plugin` may take
    int openPluginQuietMs; // `open-plugin` runs at most once in this time
    static McpTimings fromEnvironment();
};

class McpServer : public QObject {
    Q_OBJECT
  public:
    explicit McpServer(McpTimings timings, QObject *parent = nullptr);
    ~McpServer() override;
    void start();

  signals:
    void finished();

  private:
    enum class Stage { waitingForRelay, atRelay, openingPlugin, waitingForPlugin };
    struct Pending {
        ToolCall call;
        Stage stage = Stage::waitingForRelay;
        std::int64_t startedMs = 0;
        std::int64_t deadlineMs = 0;
        bool askedApp = false;
        std::int64_t lastProgressMs = 0;
        double progress = 0;
    };

    void onInput();
    void onLine(std::string_view line);
    void write(const nlohmann::json &message);
    void begin(ToolCall call);
    void sendToRelay(const std::string &key, Pending &p, int waitMs);
    void onRelayMessage(const nlohmann::json &message);
    void onRelayDown();
    void onRelayUp();
    void askAppToOpenPlugin();
    void onOpenPluginDone(bool ok);
    void finish(const std::string &key, const nlohmann::json &reply);
    void tick();
    std::int64_t now() const { return clock_.elapsed(); }

    McpTimings timings_;
    McpProtocol protocol_;
    RelayLink relay_;
    QSocketNotifier *stdin_ = nullptr;
    LineBuffer input_;
    std::map<std::string, Pending> pending_; // by our call id
    std::uint64_t nextId_ = 1;
    QTimer ticker_;
    QElapsedTimer clock_;
    QProcess *opener_ = nullptr;
    std::int64_t lastOpenMs_ = -1;
    bool lastOpenOk_ = false;
    int lastOpenCode_ = 0;
    bool inputDone_ = false;
    int stdinFlags_ = -1;
};

} // namespace tessaron::engine::mcp
