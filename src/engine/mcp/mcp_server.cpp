#include "engine/mcp/mcp_server.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "engine/engine_paths.h"
#include "engine/relay_protocol.h"

namespace tessaron::engine::mcp {

namespace {

using nlohmann::json;

constexpr std::size_t maxInputLineBytes = 4 * 1024 * 1024;
constexpr int deadlineMarginMs = 5000; // the relay answers a late plugin first; this catches a hung relay
constexpr int progressEveryMs = 1000;

constexpr char sentenceAskedApp[] = "Tessaron is not open in any Figma file; I asked the Tessaron app to "
                                    "open it. If nothing happens, open it "
                                    "in Figma: Plugins › Development › Tessaron.";
constexpr char sentenceAppFailed[] = "Tessaron is not open in any Figma file, and the Tessaron app could not "
                                     "open it. Open it in Figma: Plugins › "
                                     "Development › Tessaron.";
constexpr char sentenceNoApp[] = "Tessaron is not open in any Figma file, and the Tessaron app is not "
                                 "running to open it. Open it in Figma: "
                                 "Plugins › Development › Tessaron.";
constexpr char sentenceNoRelay[] =
    "The Tessaron relay is not running; open the Tessaron app (or run `tessaron setup`) and try again.";
constexpr char sentenceRelayStopped[] = "The Tessaron relay stopped during this call, so it may not have "
                                        "been carried out; check the file and try "
                                        "again in a moment.";
constexpr char sentenceLate[] =
    "Figma did not answer in time; the file may be busy with a large task. Try again in a moment.";

int envMs(const char *name, int fallback) {
    if (const char *v = std::getenv(name); v && *v) {
        char *end = nullptr;
        const long n = std::strtol(v, &end, 10);
        if (end && *end == '\0' && n > 0 && n < 3600 * 1000)
            return static_cast<int>(n);
    }
    return fallback;
}

} // namespace

McpTimings McpTimings::fromEnvironment() {
    return {envMs("TESSARON_CALL_DEADLINE_MS", relay::callDeadlineMs), envMs("TESSARON_RELAY_WAIT_MS", 3000),
            envMs("TESSARON_PLUGIN_WAIT_MS", 20000), 15000, 60000};
}

McpServer::McpServer(McpTimings timings, QObject *parent)
    : QObject(parent), timings_(timings), input_(maxInputLineBytes) {
    clock_.start();
    ticker_.setInterval(250);
    connect(&ticker_, &QTimer::timeout, this, &McpServer::tick);
    connect(&relay_, &RelayLink::message, this, &McpServer::onRelayMessage);
    connect(&relay_, &RelayLink::up, this, &McpServer::onRelayUp);
    connect(&relay_, &RelayLink::down, this, &McpServer::onRelayDown);
}

McpServer::~McpServer() {
    if (stdinFlags_ >= 0)
        ::fcntl(STDIN_FILENO, F_SETFL, stdinFlags_); // the descriptor may be shared with a terminal
}

void McpServer::start() {
    stdinFlags_ = ::fcntl(STDIN_FILENO, F_GETFL);
    if (stdinFlags_ >= 0)
        ::fcntl(STDIN_FILENO, F_SETFL, stdinFlags_ | O_NONBLOCK);
    stdin_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(stdin_, &QSocketNotifier::activated, this, &McpServer::onInput);
    relay_.start();
}

void McpServer::onInput() {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0) {
            input_.feed(
                std::string_view(buffer, static_cast<std::size_t>(n)),
                [this](std::string_view line) { onLine(line); },
                [this] {
                    write(
                        McpProtocol::error(nullptr, rpc::parseError, "Parse error: the message is too long"));
                });
            if (inputDone_)
                return;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // End of input: the agent has gone; calls still at the relay end with our connection.
        stdin_->setEnabled(false);
        inputDone_ = true;
        emit finished();
        return;
    }
}

void McpServer::onLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    if (line.empty())
        return;
    Step step = protocol_.handle(line);
    if (step.clientChanged)
        relay_.setClient(protocol_.clientName(), protocol_.clientVersion());
    if (step.reply)
        write(*step.reply);
    if (step.call)
        begin(std::move(*step.call));
    if (step.cancelled) {
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (it->second.call.id != *step.cancelled)
                continue;
            if (it->second.stage == Stage::atRelay || it->second.stage == Stage::waitingForPlugin)
                relay_.send({{"type", "cancel"}, {"id", it->first}});
            pending_.erase(it); // a cancelled request gets no answer
            break;
        }
    }
}

void McpServer::write(const json &message) {
    if (inputDone_)
        return;
    std::string line = message.dump(-1, ' ', false, json::error_handler_t::replace);
    line.push_back('\n');
    const char *p = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            inputDone_ = true; // nobody reads us any more
            emit finished();
            return;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void McpServer::begin(ToolCall call) {
    const std::string key = std::to_string(nextId_++);
    Pending &p = pending_[key];
    p.call = std::move(call);
    p.startedMs = p.lastProgressMs = now();
    if (relay_.connected()) {
        sendToRelay(key, p, 0);
    } else {
        p.stage = Stage::waitingForRelay;
        p.deadlineMs = now() + timings_.relayWaitMs;
    }
    if (!ticker_.isActive())
        ticker_.start();
}

void McpServer::sendToRelay(const std::string &key, Pending &p, int waitMs) {
    p.stage = waitMs > 0 ? Stage::waitingForPlugin : Stage::atRelay;
    p.deadlineMs = now() + waitMs + timings_.callDeadlineMs + deadlineMarginMs;
    relay_.send(
        {{"type", "call"}, {"id", key}, {"tool", p.call.tool}, {"args", p.call.args}, {"waitMs", waitMs}});
}

void McpServer::onRelayUp() {
    for (auto &[key, p] : pending_)
        if (p.stage == Stage::waitingForRelay)
            sendToRelay(key, p, 0);
}

void McpServer::onRelayDown() {
    std::vector<std::string> lost;
    for (auto &[key, p] : pending_)
        if (p.stage == Stage::atRelay || p.stage == Stage::waitingForPlugin)
            lost.push_back(key);
    for (const auto &key : lost)
        finish(key, McpProtocol::failure(pending_[key].call, sentenceRelayStopped));
}

void McpServer::onRelayMessage(const json &message) {
    if (message.value("type", "") != "result" || !message.value("id", json()).is_string())
        return;
    const auto key = message["id"].get<std::string>();
    const auto it = pending_.find(key);
    if (it == pending_.end())
        return;
    Pending &p = it->second;
    if (message.value("ok", false)) {
        finish(key, McpProtocol::success(p.call, message.value("result", json::object())));
        return;
    }
    const std::string reason = message.value("reason", "");
    if (reason == "no-plugin") {
        if (p.askedApp) {
            finish(key, McpProtocol::failure(p.call, lastOpenOk_ ? sentenceAskedApp : sentenceAppFailed));
            return;
        }
        p.askedApp = true;
        p.stage = Stage::openingPlugin;
        p.deadlineMs = now() + timings_.openPluginMs + deadlineMarginMs;
        askAppToOpenPlugin();
        return;
    }
    const json error = message.value("error", json());
    finish(key, McpProtocol::failure(p.call, error.is_string() && !error.get<std::string>().empty()
                                                 ? error.get<std::string>()
                                                 : std::string(sentenceLate)));
}

void McpServer::askAppToOpenPlugin() {
    if (opener_)
        return; // already asking; its answer serves every waiting call
    if (lastOpenMs_ >= 0 && now() - lastOpenMs_ < timings_.openPluginQuietMs) {
        // Asked a moment ago: wait for the plugin as that answer allows, without asking again.
        QTimer::singleShot(0, this, [this] { onOpenPluginDone(lastOpenOk_); });
        return;
    }
    lastOpenMs_ = now();
    opener_ = new QProcess(this);
    // The engine program beside this server (<res>/bin/tessaron); this server itself has no open-plugin.
    opener_->setProgram(QString::fromStdString((paths::resourceDir() / "bin" / "tessaron").string()));
    opener_->setArguments({QStringLiteral("open-plugin")});
    opener_->setStandardInputFile(QProcess::nullDevice());
    opener_->setStandardOutputFile(QProcess::nullDevice()); // our standard output carries protocol only
    opener_->setStandardErrorFile(QProcess::nullDevice());
    connect(opener_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        opener_->deleteLater();
        opener_ = nullptr;
        lastOpenCode_ = status == QProcess::NormalExit ? code : 1;
        onOpenPluginDone(lastOpenCode_ == 0);
    });
    connect(opener_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart || !opener_)
            return;
        opener_->deleteLater();
        opener_ = nullptr;
        lastOpenCode_ = 2;
        onOpenPluginDone(false);
    });
    QTimer::singleShot(timings_.openPluginMs, opener_, [p = opener_] { p->kill(); });
    opener_->start();
}

void McpServer::onOpenPluginDone(bool ok) {
    lastOpenOk_ = ok;
    std::vector<std::string> keys;
    for (auto &[key, p] : pending_)
        if (p.stage == Stage::openingPlugin)
            keys.push_back(key);
    for (const auto &key : keys) {
        Pending &p = pending_[key];
        if (!ok)
            finish(key, McpProtocol::failure(p.call, lastOpenCode_ == 2 ? sentenceNoApp : sentenceAppFailed));
        else if (!relay_.connected())
            finish(key, McpProtocol::failure(p.call, sentenceNoRelay));
        else
            sendToRelay(key, p, timings_.pluginWaitMs);
    }
}

void McpServer::finish(const std::string &key, const json &reply) {
    pending_.erase(key);
    write(reply);
    if (pending_.empty())
        ticker_.stop();
}

void McpServer::tick() {
    const auto t = now();
    std::vector<std::pair<std::string, const char *>> late;
    for (auto &[key, p] : pending_) {
        if (t >= p.deadlineMs) {
            late.emplace_back(key, p.stage == Stage::waitingForRelay ? sentenceNoRelay : sentenceLate);
            continue;
        }
        if (p.call.progressToken && t - p.lastProgressMs >= progressEveryMs) {
            p.lastProgressMs = t;
            p.progress += 1;
            const char *what = p.stage == Stage::waitingForRelay ? "Waiting for the Tessaron relay"
                               : p.stage == Stage::openingPlugin
                                   ? "Asking the Tessaron app to open the plugin"
                               : p.stage == Stage::waitingForPlugin ? "Waiting for Tessaron to open in Figma"
                                                                    : "Waiting for Figma";
            write(McpProtocol::progress(p.call, p.progress, what));
        }
    }
    for (const auto &[key, sentence] : late) {
        const Stage stage = pending_[key].stage;
        if (stage == Stage::atRelay || stage == Stage::waitingForPlugin)
            relay_.send({{"type", "cancel"}, {"id", key}});
        finish(key, McpProtocol::failure(pending_[key].call, sentence));
    }
}

} // namespace tessaron::engine::mcp
