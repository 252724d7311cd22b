#include "services/command_socket.h"

#include <filesystem>

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/open_outcome.h"
#include "support/unix_socket_client.h"

namespace tessaron {
namespace {

using nlohmann::json;

QString simEngine() {
    const char *bin = std::getenv("TESSARON_BINARY_DIR");
    return QString::fromStdString(
        (std::filesystem::path(bin ? bin : TESSARON_TEST_BINARY_DIR) / "tools" / "sim-engine" / "sim-engine")
            .string());
}

struct EngineRun {
    int exitCode = -1;
    QString output;
};

// Runs "sim-engine open-plugin" against `socketPath` while this thread serves the socket's handler.
EngineRun openPlugin(const QTemporaryDir &dir, const QString &socketPath) {
    QProcess engine;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir.path());
    env.insert("TESSARON_SIM_STATE", dir.filePath("sim-state.json"));
    env.insert("TESSARON_SOCKET", socketPath);
    engine.setProcessEnvironment(env);
    engine.start(simEngine(), {"open-plugin"});
    if (!engine.waitForStarted(10000))
        return {};
    const bool finished = testing::serveEventsUntil([&] { return engine.state() == QProcess::NotRunning; });
    if (!finished) {
        engine.kill();
        engine.waitForFinished();
        return {};
    }
    return {engine.exitCode(), QString::fromUtf8(engine.readAllStandardOutput())};
}

// The stand-in engine is a real client: it asks for "open-plugin" and reports the app's answer.
TEST(CommandSocketWithEngine, EngineReportsTheOutcomeItWasGiven) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(".tessaron/app.sock");
    struct Case {
        OpenOutcome outcome;
        int exitCode;
    };
    for (const Case c : {Case{OpenOutcome::opened, 0}, Case{OpenOutcome::accessDenied, 1}}) {
        SCOPED_TRACE(std::string(c.outcome.rawValue()));
        std::vector<QString> commands;
        CommandSocket socket(path, [&](QString command) -> QCoro::Task<json> {
            commands.push_back(command);
            co_return c.outcome.json();
        });
        ASSERT_FALSE(socket.start());
        const EngineRun run = openPlugin(dir, path);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.output.toStdString(), c.outcome.json().dump() + "\n");
        EXPECT_EQ(commands, std::vector<QString>{"open-plugin"});
        socket.stop();
    }
    EXPECT_EQ(openPlugin(dir, path).exitCode, 2) << "no socket listening any more";
}

} // namespace
} // namespace tessaron
