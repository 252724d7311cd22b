#include "engine/relay/relay_server.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <malloc.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>

#include "engine/plugin_wire.h"
#include "engine/relay/install_token.h"
#include "engine/relay/plugin_handshake.h"
#include "services/atomic_file.h"
#include "version.h"

namespace tessaron::engine::relay {

namespace {

using nlohmann::json;

constexpr std::size_t maxErrors = 8;
constexpr std::size_t maxFileNameChars = 500;
constexpr std::size_t maxSentenceBytes = 1000;
constexpr int maxPluginCallsInFlight = 8192;
constexpr int maxClients = maxMcpSessions + 16; // mcp sessions plus status and doctor queries
constexpr int clientHelloDeadlineMs = 5000;
constexpr int tickMs = 250;

std::int64_t wallMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

std::int64_t steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string str(const json &j, const char *key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string inQuotes(const std::string &name) {
    return "\u201c" + name + "\u201d";
}

bool peerIsUs(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
           peer.uid == ::getuid();
}

} // namespace

struct RelayServer::Plugin {
    std::uint64_t id = 0;
    QWebSocket *socket = nullptr;
    QTimer *hello = nullptr;
    QTimer *silence = nullptr;
    std::unique_ptr<PluginHandshake> handshake; // from the hello until the welcome
    bool greeted = false;
    bool closing = false;
    std::string fileName;
    std::string version;
    bool outdated = false;
    bool busy = false;
    std::int64_t completed = 0;
    std::int64_t connectedMs = 0;
    std::int64_t lastActiveMs = 0;
    int inFlight = 0;
};

struct RelayServer::Client {
    std::uint64_t id = 0;
    QLocalSocket *socket = nullptr;
    QTimer *hello = nullptr;
    std::string role;
    std::string client;
    std::string clientVersion;
    std::int64_t pid = 0;
    std::string boundFile; // chosen with select_file
    std::string lastFile;  // where the last call went
    bool closing = false;
    LineBuffer lines{maxRequestLineBytes};
    std::map<std::string, std::string>
        calls; // the client's call id → the id sent to the plugin ("" while waiting)
};

struct RelayServer::Call {
    std::uint64_t client = 0;
    std::string callId;
    std::uint64_t plugin = 0;
    std::string tool;
    std::int64_t deadline = 0;
    bool abandoned = false; // answered already (deadline) or no longer wanted (cancel, client gone)
};

RelayServer::RelayServer(RelayOptions options, QObject *parent)
    : QObject(parent), options_(std::move(options)) {
    ticker_.setInterval(tickMs);
    connect(&ticker_, &QTimer::timeout, this, &RelayServer::tick);
    connect(&pluginListener_, &PluginListener::upgraded, this, &RelayServer::onUpgraded);
    connect(&pluginListener_, &PluginListener::refused, this, [this](const char *why) {
        const std::string w = why;
        (w == "origin" ? refused_.origin : w == "host" ? refused_.host : refused_.limits) += 1;
    });
    connect(&agents_, &QLocalServer::newConnection, this, &RelayServer::onClientConnected);
    pluginListener_.setHeadDeadlineMs(options_.helloDeadlineMs);
}

RelayServer::~RelayServer() = default;

bool RelayServer::start() {
    // What must survive a restart: whether a plugin was ever seen.
    if (std::ifstream in(options_.stateFile); in) {
        const auto j = json::parse(in, nullptr, false);
        if (j.is_object()) {
            pluginSeen_ = j.value("pluginSeen", false);
            lastPluginVersion_ = str(j, "lastPluginVersion");
        }
    }

    const QString path = QString::fromStdString(options_.socketPath.string());
    QLocalServer::removeServer(path); // we hold the lock, so a file left there is stale
    agents_.setSocketOptions(QLocalServer::UserAccessOption);
    agents_.setMaxPendingConnections(128);
    agents_.setListenBacklogSize(128); // many agents starting at once must not see EAGAIN
    if (!agents_.listen(path)) {
        noteError("The relay could not listen on " + options_.socketPath.string() + ": " +
                  agents_.errorString().toStdString());
        return false;
    }
    ::chmod(options_.socketPath.c_str(), 0600);

    std::vector<int> skipped;
    port_ = pluginListener_.listen(options_.ports, skipped);
    std::string list;
    for (std::size_t i = 0; i < options_.ports.size(); ++i)
        list += (i == 0                           ? ""
                 : i + 1 == options_.ports.size() ? " and "
                                                  : ", ") +
                std::to_string(options_.ports[i]);
    if (port_ == 0) {
        portProblem_ =
            "Ports " + list +
            " are all taken by other programs, so Figma cannot reach Tessaron. Quit the program that "
            "uses them, then restart Tessaron.";
        noteError(portProblem_);
    } else {
        for (const int p : skipped)
            noteError("Port " + std::to_string(p) + " is taken by another program; the relay listens on " +
                      std::to_string(port_) + " instead.");
    }
    return true;
}

void RelayServer::stop() {
    for (auto &[id, plugin] : plugins_)
        if (plugin->socket && !plugin->closing)
            plugin->socket->close(static_cast<QWebSocketProtocol::CloseCode>(wire::closeReplaced));
    pluginListener_.close();
    agents_.close();
    std::error_code ec;
    std::filesystem::remove(options_.socketPath, ec);
}

// ---- the plugin side ----

void RelayServer::onUpgraded(QWebSocket *socket) {
    int live = 0;
    for (const auto &[id, p] : plugins_)
        live += !p->closing;
    if (live >= maxPluginSessions) {
        ++refused_.limits;
        socket->close(static_cast<QWebSocketProtocol::CloseCode>(wire::closeProtocol));
        socket->deleteLater();
        return;
    }
    auto plugin = std::make_unique<Plugin>();
    Plugin &p = *plugin;
    p.id = nextSerial_++;
    p.socket = socket;
    p.connectedMs = wallMs();
    socket->setParent(this);
    socket->setMaxAllowedIncomingFrameSize(wire::maxFrameBytes);
    socket->setMaxAllowedIncomingMessageSize(wire::maxFrameBytes);
    p.hello = new QTimer(socket);
    p.hello->setSingleShot(true);
    p.silence = new QTimer(socket);
    p.silence->setSingleShot(true);
    const std::uint64_t id = p.id;
    connect(p.hello, &QTimer::timeout, this, [this, id] {
        ++refused_.token;
        dropPlugin(id, wire::closeHelloLate);
    });
    connect(p.silence, &QTimer::timeout, this, [this, id] {
        noteError("A Figma file stopped answering and was let go.");
        dropPlugin(id, wire::closeProtocol);
    });
    connect(socket, &QWebSocket::textMessageReceived, this, [this, id](const QString &text) {
        if (const auto it = plugins_.find(id); it != plugins_.end() && !it->second->closing)
            onPluginText(*it->second, text);
    });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this, id](const QByteArray &) {
        ++refused_.limits;
        dropPlugin(id, wire::closeProtocol);
    });
    connect(socket, &QWebSocket::disconnected, this, [this, id] { dropPlugin(id, 0); });
    p.hello->start(options_.helloDeadlineMs);
    plugins_.emplace(id, std::move(plugin));
}

void RelayServer::onPluginText(Plugin &plugin, const QString &text) {
    plugin.silence->start(options_.silentLimitMs);
    const QByteArray utf8 = text.toUtf8();
    const json message = json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
    const std::string type = message.is_object() ? str(message, "type") : std::string();
    if (!plugin.greeted) {
        if (static_cast<std::size_t>(utf8.size()) > wire::maxHandshakeFrameBytes)
            refusePlugin(plugin, wire::closeProtocol);
        else
            onPluginHandshake(plugin, type, message);
        return;
    }
    if (type == "result") {
        onPluginResult(plugin, message);
    } else if (type == "ping") {
        sendToPlugin(plugin, {{"type", "pong"}});
    } else if (type == "activity") {
        plugin.lastActiveMs = wallMs();
    } else if (type == "file") {
        const std::string name = str(message, "fileName");
        if (!name.empty() && name.size() <= maxFileNameChars * 4) {
            for (auto &[cid, client] : clients_) {
                if (client->boundFile == plugin.fileName)
                    client->boundFile = name;
                if (client->lastFile == plugin.fileName)
                    client->lastFile = name;
            }
            plugin.fileName = name;
        }
    } else if (type.empty()) {
        ++refused_.limits;
        dropPlugin(plugin.id, wire::closeProtocol);
    }
    // Other types are from a newer plugin; they are ignored.
}

void RelayServer::refusePlugin(Plugin &plugin, int closeCode) {
    ++refused_.token;
    plugin.handshake.reset();
    dropPlugin(plugin.id, closeCode);
}

// The relay proves itself first, so a panel that dialled a stranger's listener tells it nothing; both
// proofs name the relay's own port (see plugin_wire.h).
void RelayServer::onPluginHandshake(Plugin &plugin, const std::string &type, const json &message) {
    if (!plugin.handshake) {
        const std::string nonce = str(message, "nonce");
        if (type != "hello" || !isLowerHex(nonce, 2 * wire::nonceBytes)) {
            refusePlugin(plugin, wire::closeProtocol);
            return;
        }
        const auto token = readInstallToken(options_.tokenFile);
        if (!token) {
            refusePlugin(plugin, wire::closeBadToken);
            return;
        }
        plugin.handshake = std::make_unique<PluginHandshake>(*token, port_, nonce);
        sendToPlugin(plugin, {{"type", "challenge"},
                              {"nonce", plugin.handshake->relayNonce()},
                              {"proofs", plugin.handshake->relayProofs()}});
        return;
    }
    const std::string proof = str(message, "proof");
    if (type != "proof" || proof.size() != wire::proofHexDigits) {
        refusePlugin(plugin, wire::closeProtocol);
        return;
    }
    const ProofMatch match = plugin.handshake->check(proof);
    if (match == ProofMatch::none) {
        refusePlugin(plugin, wire::closeBadToken);
        return;
    }
    plugin.handshake.reset();
    plugin.hello->stop();
    plugin.greeted = true;
    plugin.version = str(message, "pluginVersion").substr(0, 50);
    plugin.fileName = str(message, "fileName").substr(0, maxFileNameChars * 4);
    if (plugin.fileName.empty())
        plugin.fileName = "Untitled";
    plugin.outdated = match == ProofMatch::previous || plugin.version != TESSARON_VERSION;
    plugin.lastActiveMs = wallMs();
    sendToPlugin(plugin,
                 {{"type", "welcome"}, {"relayVersion", TESSARON_VERSION}, {"outdated", plugin.outdated}});
    rememberPlugin(plugin.version);
    dispatchWaiting();
}

void RelayServer::onPluginResult(Plugin &plugin, const json &message) {
    const auto it = calls_.find(str(message, "id"));
    if (it == calls_.end() || it->second.plugin != plugin.id)
        return; // not a call of this plugin's: never routed anywhere
    Call call = std::move(it->second);
    calls_.erase(it);
    --plugin.inFlight;
    plugin.busy = false;
    const bool ok = message.value("ok", false) == true;
    if (ok)
        ++plugin.completed;
    if (call.abandoned)
        return;
    const auto c = clients_.find(call.client);
    if (c == clients_.end() || c->second->closing)
        return;
    Client &client = *c->second;
    client.calls.erase(call.callId);
    if (ok) {
        answer(client, call.callId,
               {{"type", "result"},
                {"id", call.callId},
                {"ok", true},
                {"result", message.value("result", json::object())},
                {"file", plugin.fileName}});
    } else {
        std::string sentence = str(message, "error");
        if (sentence.empty() || sentence.size() > maxSentenceBytes)
            sentence = "Figma could not do this in " + inQuotes(plugin.fileName) + ".";
        answerError(client, call.callId, "plugin", sentence);
    }
}

void RelayServer::sendToPlugin(Plugin &plugin, const json &message) {
    plugin.socket->sendTextMessage(
        QString::fromStdString(message.dump(-1, ' ', false, json::error_handler_t::replace)));
    if (plugin.socket->bytesToWrite() > options_.maxUnsentBytes) {
        ++refused_.limits;
        noteError("A Figma file stopped reading the relay's messages and was let go.");
        const auto id = plugin.id;
        QMetaObject::invokeMethod(
            this, [this, id] { dropPlugin(id, wire::closeProtocol); }, Qt::QueuedConnection);
    }
}

void RelayServer::dropPlugin(std::uint64_t id, int closeCode) {
    const auto it = plugins_.find(id);
    if (it == plugins_.end() || it->second->closing)
        return;
    Plugin &plugin = *it->second;
    plugin.closing = true;
    plugin.hello->stop();
    plugin.silence->stop();
    for (auto c = calls_.begin(); c != calls_.end();) {
        if (c->second.plugin != id) {
            ++c;
            continue;
        }
        if (!c->second.abandoned)
            if (const auto cl = clients_.find(c->second.client);
                cl != clients_.end() && !cl->second->closing) {
                cl->second->calls.erase(c->second.callId);
                answerError(
                    *cl->second, c->second.callId, "gone",
                    "Tessaron was closed in the Figma file " + inQuotes(plugin.fileName) +
                        " during this call, so it may not have been carried out; check the file and try "
                        "again.");
            }
        c = calls_.erase(c);
    }
    QWebSocket *socket = plugin.socket;
    socket->disconnect(this);
    if (closeCode != 0 && socket->state() == QAbstractSocket::ConnectedState)
        socket->close(static_cast<QWebSocketProtocol::CloseCode>(closeCode));
    else
        socket->abort();
    socket->deleteLater();
    QMetaObject::invokeMethod(
        this, [this, id] { plugins_.erase(id); }, Qt::QueuedConnection);
}

// ---- the agent side ----

void RelayServer::onClientConnected() {
    while (QLocalSocket *socket = agents_.nextPendingConnection()) {
        if (!peerIsUs(static_cast<int>(socket->socketDescriptor()))) {
            ++refused_.peer;
            socket->abort();
            socket->deleteLater();
            continue;
        }
        int live = 0;
        for (const auto &[id, c] : clients_)
            live += !c->closing;
        if (live >= maxClients) {
            ++refused_.limits;
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto client = std::make_unique<Client>();
        Client &c = *client;
        c.id = nextSerial_++;
        c.socket = socket;
        const std::uint64_t id = c.id;
        c.hello = new QTimer(socket);
        c.hello->setSingleShot(true);
        connect(c.hello, &QTimer::timeout, this, [this, id] { dropClient(id); });
        c.hello->start(clientHelloDeadlineMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, id] {
            const auto it = clients_.find(id);
            if (it == clients_.end())
                return;
            Client &cl = *it->second;
            while (!cl.closing && cl.socket->bytesAvailable() > 0) {
                const QByteArray chunk = cl.socket->read(64 * 1024);
                cl.lines.feed(
                    std::string_view(chunk.constData(), static_cast<std::size_t>(chunk.size())),
                    [this, &cl](std::string_view line) {
                        if (!cl.closing)
                            onClientLine(cl, line);
                    },
                    [this, &cl] {
                        ++refused_.limits;
                        noteError("A client sent a line longer than the relay takes; it was disconnected.");
                        dropClient(cl.id);
                    });
            }
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, id] { dropClient(id); });
        clients_.emplace(id, std::move(client));
    }
}

void RelayServer::onClientLine(Client &client, std::string_view line) {
    const json message = json::parse(line, nullptr, false);
    const std::string type = message.is_object() ? str(message, "type") : std::string();
    if (client.role.empty()) {
        const std::string role = type == "hello" ? str(message, "role") : std::string();
        if (role != "mcp" && role != "query") {
            dropClient(client.id);
            return;
        }
        if (role == "mcp") {
            int sessions = 0;
            for (const auto &[id, c] : clients_)
                sessions += c->role == "mcp" && !c->closing;
            if (sessions >= maxMcpSessions) {
                ++refused_.limits;
                dropClient(client.id);
                return;
            }
            client.client = str(message, "client").substr(0, 200);
            client.clientVersion = str(message, "clientVersion").substr(0, 100);
            if (const auto pid = message.find("pid"); pid != message.end() && pid->is_number_integer())
                client.pid = pid->get<std::int64_t>();
        }
        client.role = role;
        client.hello->stop();
        return;
    }
    if (client.role == "query") {
        if (type == "query") {
            answer(client, "", toJson(snapshot()));
            client.socket->disconnectFromServer(); // after what is written has gone out
        }
        return;
    }
    if (type == "call") {
        onClientCall(client, message);
    } else if (type == "cancel") {
        const std::string callId = str(message, "id");
        const auto it = client.calls.find(callId);
        if (it == client.calls.end())
            return;
        const std::string pluginCall = it->second;
        client.calls.erase(it);
        if (pluginCall.empty()) {
            std::erase_if(waiting_,
                          [&](const Waiting &w) { return w.client == client.id && w.callId == callId; });
        } else if (const auto c = calls_.find(pluginCall); c != calls_.end()) {
            c->second.abandoned = true;
            if (const auto p = plugins_.find(c->second.plugin); p != plugins_.end() && !p->second->closing)
                sendToPlugin(*p->second, {{"type", "cancel"}, {"id", pluginCall}});
        }
    } else if (type == "client") {
        client.client = str(message, "client").substr(0, 200);
        client.clientVersion = str(message, "clientVersion").substr(0, 100);
    }
}

void RelayServer::onClientCall(Client &client, const json &message) {
    const std::string callId = str(message, "id");
    const std::string tool = str(message, "tool");
    const json args = message.value("args", json::object());
    if (callId.empty() || callId.size() > 64 || tool.empty() || !args.is_object()) {
        answerError(client, callId, "bad-request", "The relay could not read this call; try again.");
        return;
    }
    if (client.calls.contains(callId)) {
        answerError(client, callId, "bad-request", "The relay already has a call with this id in flight.");
        return;
    }
    if (client.calls.size() >= static_cast<std::size_t>(maxCallsInFlight)) {
        ++refused_.limits;
        answerError(
            client, callId, "limit",
            "Too many calls from this session are waiting at once; wait for some to finish and try again.");
        return;
    }
    if (tool == "get_status" || tool == "list_files" || tool == "select_file") {
        std::string reason, sentence;
        json result = relayTool(client, tool, args, reason, sentence);
        if (!reason.empty())
            answerError(client, callId, reason, sentence);
        else
            answer(client, callId, {{"type", "result"}, {"id", callId}, {"ok", true}, {"result", result}});
        return;
    }
    std::int64_t waitMs = 0;
    if (const auto w = message.find("waitMs"); w != message.end() && w->is_number_integer())
        waitMs = std::clamp<std::int64_t>(w->get<std::int64_t>(), 0, 120000);
    dispatch(client, callId, tool, args, waitMs > 0 ? steadyMs() + waitMs : 0);
}

void RelayServer::answer(Client &client, const std::string &, json reply) {
    std::string line = reply.dump(-1, ' ', false, json::error_handler_t::replace);
    line.push_back('\n');
    client.socket->write(line.data(), static_cast<qint64>(line.size()));
    if (client.socket->bytesToWrite() > options_.maxUnsentBytes) {
        ++refused_.limits;
        noteError("An AI session stopped reading the relay's answers; it was disconnected.");
        dropClient(client.id);
    }
}

void RelayServer::answerError(Client &client, const std::string &callId, const std::string &reason,
                              const std::string &sentence) {
    answer(client, callId,
           {{"type", "result"}, {"id", callId}, {"ok", false}, {"reason", reason}, {"error", sentence}});
}

void RelayServer::dropClient(std::uint64_t id) {
    const auto it = clients_.find(id);
    if (it == clients_.end() || it->second->closing)
        return;
    Client &client = *it->second;
    client.closing = true;
    for (const auto &[callId, pluginCall] : client.calls)
        if (const auto c = calls_.find(pluginCall); !pluginCall.empty() && c != calls_.end()) {
            c->second.abandoned = true;
            if (const auto p = plugins_.find(c->second.plugin); p != plugins_.end() && !p->second->closing)
                sendToPlugin(*p->second, {{"type", "cancel"}, {"id", pluginCall}});
        }
    client.calls.clear();
    std::erase_if(waiting_, [id](const Waiting &w) { return w.client == id; });
    QLocalSocket *socket = client.socket;
    socket->disconnect(this);
    if (socket->bytesToWrite() > options_.maxUnsentBytes) {
        // A reader that stalled leaves its buffer to the allocator: give the pages back to the system.
        socket->abort();
        socket->deleteLater();
        QTimer::singleShot(100, this, [] { ::malloc_trim(0); }); // after the socket and its buffer are gone
    } else if (socket->state() == QLocalSocket::ConnectedState && socket->bytesToWrite() > 0 &&
               socket->bytesToWrite() <= options_.maxUnsentBytes) {
        // Let a query's answer go out; the socket goes once it is written or the peer leaves.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(2000, socket, [socket] { socket->abort(); });
    } else {
        socket->abort();
        socket->deleteLater();
    }
    QMetaObject::invokeMethod(
        this, [this, id] { clients_.erase(id); }, Qt::QueuedConnection);
}

// ---- routing ----

RelayServer::Plugin *RelayServer::currentPlugin() {
    Plugin *best = nullptr;
    for (auto &[id, p] : plugins_)
        if (p->greeted && !p->closing && !p->outdated && (!best || p->lastActiveMs > best->lastActiveMs))
            best = p.get();
    return best;
}

RelayServer::Plugin *RelayServer::target(Client &client, std::string &reason, std::string &sentence) {
    Plugin *bound = nullptr, *anyLive = nullptr;
    for (auto &[id, p] : plugins_) {
        if (!p->greeted || p->closing)
            continue;
        if (!anyLive || p->lastActiveMs > anyLive->lastActiveMs)
            anyLive = p.get();
        if (!client.boundFile.empty() && p->fileName == client.boundFile &&
            (!bound || p->lastActiveMs > bound->lastActiveMs))
            bound = p.get();
    }
    if (!anyLive) {
        reason = "no-plugin";
        sentence =
            "Tessaron is not open in any Figma file. Open it in Figma: Plugins › Development › Tessaron.";
        return nullptr;
    }
    if (!client.boundFile.empty()) {
        if (!bound) {
            reason = "unbound";
            sentence =
                "The Figma file " + inQuotes(client.boundFile) +
                " that this session works on is no longer open in Tessaron; open Tessaron in that file "
                "again, or choose another file with select_file.";
        }
        return bound;
    }
    if (Plugin *current = currentPlugin())
        return current;
    return anyLive;
}

void RelayServer::dispatch(Client &client, const std::string &callId, const std::string &tool,
                           const json &args, std::int64_t waitUntil) {
    std::string reason, sentence;
    Plugin *plugin = target(client, reason, sentence);
    if (!plugin) {
        if (reason == "no-plugin" && waitUntil > steadyMs()) {
            client.calls[callId] = "";
            waiting_.push_back({client.id, callId, tool, args, waitUntil});
            armTicker();
            return;
        }
        answerError(client, callId, reason, sentence);
        return;
    }
    if (plugin->busy || plugin->inFlight >= maxPluginCallsInFlight) {
        answerError(client, callId, "busy",
                    "Figma is still working on an earlier request in " + inQuotes(plugin->fileName) +
                        "; try again in a moment.");
        return;
    }
    const std::string pluginCall = "c" + std::to_string(nextSerial_++);
    calls_[pluginCall] =
        Call{client.id, callId, plugin->id, tool, steadyMs() + options_.callDeadlineMs, false};
    client.calls[callId] = pluginCall;
    client.lastFile = plugin->fileName;
    ++plugin->inFlight;
    sendToPlugin(*plugin, {{"type", "call"}, {"id", pluginCall}, {"tool", tool}, {"args", args}});
    armTicker();
}

void RelayServer::dispatchWaiting() {
    std::deque<Waiting> waiting;
    waiting.swap(waiting_);
    for (auto &w : waiting) {
        const auto c = clients_.find(w.client);
        if (c == clients_.end() || c->second->closing)
            continue;
        c->second->calls.erase(w.callId);
        dispatch(*c->second, w.callId, w.tool, w.args, w.until);
    }
}

json RelayServer::relayTool(Client &client, const std::string &tool, const json &args, std::string &reason,
                            std::string &sentence) {
    Plugin *current = currentPlugin();
    std::string effective = client.boundFile;
    if (effective.empty() && current)
        effective = current->fileName;
    json files = json::array();
    for (const auto &[id, p] : plugins_) {
        if (!p->greeted || p->closing)
            continue;
        json f = {{"fileName", p->fileName},
                  {"current", current == p.get()},
                  {"thisSession", p->fileName == effective},
                  {"outdated", p->outdated},
                  {"busy", p->busy}};
        if (tool == "get_status") {
            f["pluginVersion"] = p->version;
            f["completedCalls"] = p->completed;
        }
        files.push_back(std::move(f));
    }
    if (tool == "list_files")
        return {{"files", files}, {"boundFile", client.boundFile}};
    if (tool == "select_file") {
        const std::string name = str(args, "fileName");
        for (const auto &[id, p] : plugins_)
            if (p->greeted && !p->closing && p->fileName == name) {
                client.boundFile = name;
                client.lastFile = name;
                return {{"boundFile", name}};
            }
        reason = "not-found";
        sentence = "No Figma file named " + inQuotes(name) +
                   " has Tessaron open; list_files gives the names of the files where it is open.";
        return nullptr;
    }
    json agents = {{"claude", 0}, {"codex", 0}, {"other", 0}};
    for (const auto &[id, c] : clients_)
        if (c->role == "mcp" && !c->closing) {
            const auto agent = agentOfClient(c->client);
            agents[agent.empty() ? "other" : agent] = agents[agent.empty() ? "other" : agent].get<int>() + 1;
        }
    json status = {{"relayVersion", TESSARON_VERSION},
                   {"files", files},
                   {"boundFile", client.boundFile},
                   {"aiSessions", agents},
                   {"port", port_}};
    if (current)
        status["currentFile"] = current->fileName;
    if (!portProblem_.empty())
        status["problem"] = portProblem_;
    else if (files.empty())
        status["hint"] =
            "Tessaron is not open in any Figma file. Open it in Figma: Plugins › Development › Tessaron.";
    return status;
}

void RelayServer::armTicker() {
    if (!ticker_.isActive())
        ticker_.start();
}

void RelayServer::tick() {
    const auto now = steadyMs();
    bool active = false;
    for (auto &[pluginCall, call] : calls_) {
        if (call.abandoned)
            continue;
        if (call.deadline > now) {
            active = true;
            continue;
        }
        call.abandoned = true; // a late answer still frees the plugin
        std::string fileName;
        if (const auto p = plugins_.find(call.plugin); p != plugins_.end()) {
            p->second->busy = true;
            fileName = p->second->fileName;
            if (!p->second->closing)
                sendToPlugin(*p->second, {{"type", "cancel"}, {"id", pluginCall}});
        }
        if (const auto c = clients_.find(call.client); c != clients_.end() && !c->second->closing) {
            c->second->calls.erase(call.callId);
            answerError(*c->second, call.callId, "deadline",
                        "Figma did not answer within " +
                            std::to_string((options_.callDeadlineMs + 999) / 1000) + " seconds; the file " +
                            inQuotes(fileName) + " may be busy with a large task. Try again in a moment.");
        }
    }
    std::deque<Waiting> still;
    std::vector<Waiting> expired;
    for (auto &w : waiting_) {
        if (w.until > now)
            still.push_back(std::move(w));
        else
            expired.push_back(std::move(w));
    }
    waiting_.swap(still);
    for (auto &w : expired)
        if (const auto c = clients_.find(w.client); c != clients_.end() && !c->second->closing) {
            c->second->calls.erase(w.callId);
            answerError(*c->second, w.callId, "no-plugin",
                        "Tessaron is not open in any Figma file. Open it in Figma: Plugins › Development › "
                        "Tessaron.");
        }
    if (!active && waiting_.empty())
        ticker_.stop();
}

// ---- what status and doctor see ----

void RelayServer::noteError(std::string text) {
    errors_.push_back(std::move(text));
    while (errors_.size() > maxErrors)
        errors_.pop_front();
}

void RelayServer::rememberPlugin(const std::string &version) {
    if (pluginSeen_ && version == lastPluginVersion_)
        return;
    std::int64_t first = wallMs();
    if (std::ifstream in(options_.stateFile); in) {
        const auto j = json::parse(in, nullptr, false);
        if (j.is_object() && j.value("firstSeenMs", json()).is_number_integer())
            first = j["firstSeenMs"].get<std::int64_t>();
    }
    try {
        writeFileAtomically(
            options_.stateFile,
            json{{"pluginSeen", true}, {"firstSeenMs", first}, {"lastPluginVersion", version}}.dump() + "\n");
        pluginSeen_ = true;
        lastPluginVersion_ = version;
    } catch (const std::exception &e) {
        noteError(std::string("The relay could not write its state file: ") + e.what());
    }
}

RelaySnapshot RelayServer::snapshot() const {
    RelaySnapshot s;
    s.relayVersion = TESSARON_VERSION;
    s.port = port_;
    s.portProblem = portProblem_;
    const Plugin *current = const_cast<RelayServer *>(this)->currentPlugin();
    for (const auto &[id, p] : plugins_) {
        if (!p->greeted || p->closing)
            continue;
        std::int64_t bound = 0;
        for (const auto &[cid, c] : clients_)
            if (c->role == "mcp" && !c->closing &&
                (c->boundFile.empty() ? c->lastFile : c->boundFile) == p->fileName)
                ++bound;
        s.plugins.push_back({p->fileName, p->version, p->outdated, p->completed, bound, p->busy,
                             p->connectedMs, p->lastActiveMs});
    }
    if (current)
        s.currentFile = current->fileName;
    for (const auto &[id, c] : clients_)
        if (c->role == "mcp" && !c->closing)
            s.mcpSessions.push_back({c->client, agentOfClient(c->client), c->pid,
                                     c->boundFile.empty() ? c->lastFile : c->boundFile});
    s.refused = refused_;
    s.errors.assign(errors_.begin(), errors_.end());
    return s;
}

} // namespace tessaron::engine::relay
