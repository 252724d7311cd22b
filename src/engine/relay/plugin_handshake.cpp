#include "engine/relay/plugin_handshake.h"

#include <QByteArray>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include "engine/plugin_wire.h"

namespace tessaron::engine::relay {

namespace {

std::string freshNonce() {
    QByteArray bytes(static_cast<qsizetype>(wire::nonceBytes), '\0');
    // The system generator reads the kernel's CSPRNG.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return bytes.toHex().toStdString();
}

} // namespace

std::string handshakeProof(std::string_view side, std::string_view token, int port,
                           std::string_view panelNonce, std::string_view relayNonce) {
    const QByteArray key =
        QByteArray::fromHex(QByteArray(token.data(), static_cast<qsizetype>(token.size())));
    std::string message;
    message.append(side).append("|").append(std::to_string(port)).append("|");
    message.append(panelNonce).append("|").append(relayNonce);
    const QByteArray mac = QMessageAuthenticationCode::hash(
        QByteArray(message.data(), static_cast<qsizetype>(message.size())), key, QCryptographicHash::Sha256);
    return mac.toHex().toStdString();
}

PluginHandshake::PluginHandshake(const InstallToken &token, int port, std::string_view panelNonce)
    : relayNonce_(freshNonce()) {
    relayProofs_.push_back(handshakeProof("relay", token.current, port, panelNonce, relayNonce_));
    panelCurrent_ = handshakeProof("panel", token.current, port, panelNonce, relayNonce_);
    if (!token.previous.empty()) {
        relayProofs_.push_back(handshakeProof("relay", token.previous, port, panelNonce, relayNonce_));
        panelPrevious_ = handshakeProof("panel", token.previous, port, panelNonce, relayNonce_);
    }
}

ProofMatch PluginHandshake::check(std::string_view panelProof) const {
    const bool isCurrent = sameSecret(panelCurrent_, panelProof);
    const bool isPrevious = sameSecret(panelPrevious_, panelProof);
    if (isCurrent)
        return ProofMatch::current;
    if (isPrevious)
        return ProofMatch::previous;
    return ProofMatch::none;
}

} // namespace tessaron::engine::relay
