#include "engine/mcp/relay_link.h"

#include <unistd.h>

#include "engine/engine_paths.h"
#include "engine/relay_protocol.h"

namespace tessaron::engine::mcp {

namespace {
constexpr int firstRetryMs = 100;
constexpr int lastRetryMs = 2000;
} // namespace

RelayLink::RelayLink(QObject *parent) : QObject(parent), lines_(relay::maxAnswerLineBytes) {
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &RelayLink::attempt);
}

void RelayLink::start() {
    attempt();
}

void RelayLink::attempt() {
    if (socket_)
        socket_->deleteLater();
    socket_ = new QLocalSocket(this);
    socket_->setReadBufferSize(0);
    connect(socket_, &QLocalSocket::connected, this, &RelayLink::onConnected);
    connect(socket_, &QLocalSocket::disconnected, this, &RelayLink::onDisconnected);
    connect(socket_, &QLocalSocket::errorOccurred, this, [this, s = socket_](QLocalSocket::LocalSocketError) {
        if (s == socket_ && !up_ && !retry_.isActive()) {
            retryMs_ = retryMs_ == 0 ? firstRetryMs : std::min(retryMs_ * 2, lastRetryMs);
            retry_.start(retryMs_);
        }
    });
    connect(socket_, &QLocalSocket::readyRead, this, &RelayLink::onReadyRead);
    socket_->connectToServer(QString::fromStdString(paths::relaySocket().string()));
}

void RelayLink::onConnected() {
    up_ = true;
    retryMs_ = 0;
    nlohmann::json hello = {{"type", "hello"},
                            {"role", "mcp"},
                            {"client", client_},
                            {"clientVersion", clientVersion_},
                            {"pid", static_cast<long long>(::getpid())}};
    send(hello);
    emit up();
}

void RelayLink::onDisconnected() {
    if (up_) {
        up_ = false;
        emit down();
    }
    if (!retry_.isActive()) {
        retryMs_ = retryMs_ == 0 ? firstRetryMs : std::min(retryMs_ * 2, lastRetryMs);
        retry_.start(retryMs_);
    }
}

void RelayLink::setClient(const std::string &name, const std::string &version) {
    client_ = name;
    clientVersion_ = version;
    if (up_)
        send({{"type", "client"}, {"client", client_}, {"clientVersion", clientVersion_}});
}

bool RelayLink::send(const nlohmann::json &message) {
    if (!up_ || !socket_)
        return false;
    std::string line = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    line.push_back('\n');
    socket_->write(line.data(), static_cast<qint64>(line.size()));
    return true;
}

void RelayLink::onReadyRead() {
    QLocalSocket *s = socket_;
    while (s == socket_ && s->bytesAvailable() > 0) {
        const QByteArray chunk = s->read(64 * 1024);
        lines_.feed(
            std::string_view(chunk.constData(), static_cast<std::size_t>(chunk.size())),
            [this](std::string_view line) {
                auto j = nlohmann::json::parse(line, nullptr, false);
                if (j.is_object())
                    emit message(j);
            },
            [] {});
    }
}

} // namespace tessaron::engine::mcp
