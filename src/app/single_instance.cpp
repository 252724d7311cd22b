#include "app/single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <sys/socket.h>
#include <unistd.h>

namespace tessaron {

namespace {
constexpr int waitMs = 1000;
const QByteArray reopenLine = "reopen\n";

bool peerIsThisUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

} // namespace

SingleInstance::SingleInstance(QString name, QObject *parent) : QObject(parent), name_(std::move(name)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultName() {
    // The runtime folder is the user's own (mode 0700); without one, a per-user name in /tmp, which the
    // server below makes accessible to this user only.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return QDir(runtime).filePath(QStringLiteral("tessaron.instance"));
    return QDir::temp().filePath(QStringLiteral("tessaron-%1.instance").arg(::getuid()));
}

bool SingleInstance::claim() {
    {
        QLocalSocket probe;
        probe.connectToServer(name_);
        if (probe.waitForConnected(waitMs)) {
            // Where the name lies in a shared folder, another user may listen there: that is no
            // Tessaron of ours to defer to, and not our file to replace. Run, without the hand-over.
            if (!peerIsThisUser(int(probe.socketDescriptor())))
                return true;
            probe.write(reopenLine);
            probe.waitForBytesWritten(waitMs);
            probe.disconnectFromServer();
            return false;
        }
    }
    // Nobody answers: whatever file is there is left from a process that is gone.
    QLocalServer::removeServer(name_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name_))
        return true; // run anyway; only the second-launch hand-over is lost
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *peer = server_->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                if (peer->canReadLine() && peer->readLine() == reopenLine)
                    emit reopenRequested();
            });
        }
    });
    return true;
}

} // namespace tessaron
