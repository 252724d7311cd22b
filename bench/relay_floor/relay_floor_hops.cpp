// Two minimal hops that only move bytes, the floor for the MCP server and relay round trip:
//   relay_floor_hops pipe-to-unix PATH        standard input/output ⇄ a Unix socket (lines, as they come)
//   relay_floor_hops unix-to-websocket PATH PORT
//                                              a Unix socket server ⇄ the one WebSocket client on
//                                              127.0.0.1:PORT (each line becomes one text frame; each frame
//                                              one line)

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {

int pipeToUnix(const QString &path) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(3000))
        return 1;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[65536];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        socket.write(buffer, n);
    });
    QObject::connect(&socket, &QLocalSocket::readyRead, [&] {
        const QByteArray bytes = socket.readAll();
        std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
        std::fflush(stdout);
    });
    QObject::connect(&socket, &QLocalSocket::disconnected, &QCoreApplication::quit);
    return QCoreApplication::exec();
}

int unixToWebSocket(const QString &path, quint16 port) {
    QLocalServer local;
    QLocalServer::removeServer(path);
    QWebSocketServer web(QStringLiteral("floor"), QWebSocketServer::NonSecureMode);
    if (!local.listen(path) || !web.listen(QHostAddress::LocalHost, port))
        return 1;
    QLocalSocket *client = nullptr;
    QWebSocket *peer = nullptr;
    QByteArray partial;
    QObject::connect(&web, &QWebSocketServer::newConnection, [&] {
        peer = web.nextPendingConnection();
        QObject::connect(peer, &QWebSocket::textMessageReceived, [&](const QString &text) {
            if (client)
                client->write(text.toUtf8() + '\n');
        });
    });
    QObject::connect(&local, &QLocalServer::newConnection, [&] {
        client = local.nextPendingConnection();
        QObject::connect(client, &QLocalSocket::readyRead, [&] {
            partial += client->readAll();
            qsizetype nl;
            while ((nl = partial.indexOf('\n')) >= 0) {
                if (peer)
                    peer->sendTextMessage(QString::fromUtf8(partial.left(nl)));
                partial.remove(0, nl + 1);
            }
        });
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "pipe-to-unix") == 0)
        return pipeToUnix(QString::fromLocal8Bit(argv[2]));
    if (argc == 4 && std::strcmp(argv[1], "unix-to-websocket") == 0)
        return unixToWebSocket(QString::fromLocal8Bit(argv[2]), static_cast<quint16>(std::atoi(argv[3])));
    std::fprintf(stderr, "usage: relay_floor_hops pipe-to-unix PATH | unix-to-websocket PATH PORT\n");
    return 2;
}
