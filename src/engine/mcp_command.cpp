#include <csignal>

#include <QCoreApplication>

#include "engine/commands.h"
#include "engine/mcp/mcp_server.h"

namespace tessaron::engine {

int mcpCommand(const Arguments &args) {
    if (!args.empty())
        return usageError("mcp takes no arguments");
    std::signal(SIGPIPE, SIG_IGN);
    int argc = 1;
    char name[] = "tessaron";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    mcp::McpServer server(mcp::McpTimings::fromEnvironment());
    QObject::connect(&server, &mcp::McpServer::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    server.start();
    return app.exec();
}

} // namespace tessaron::engine
