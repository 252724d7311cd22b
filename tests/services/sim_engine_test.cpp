// The stand-in engine, driven through the real runner, as the app and the integration tests use it.
#include "services/cli_engine.h"

#include <QCoro/QCoroFuture>
#include <QLocalServer>
#include <QLocalSocket>
#include <QtConcurrent>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "support/await_task.h"
#include "support/scoped_env.h"
#include "support/script_dir.h"

namespace tessaron {
namespace {

using testing::awaitTask;
using testing::ScopedEnv;
using testing::ScriptDir;

std::filesystem::path simEngine() {
    const char *bin = std::getenv("TESSARON_BINARY_DIR");
    return std::filesystem::path(bin ? bin : TESSARON_TEST_BINARY_DIR) / "tools" / "sim-engine" /
           "sim-engine";
}

class SimEngineTest : public ::testing::Test {
  protected:
    ScriptDir home;
    ScopedEnv homeEnv{"HOME", home.path().c_str()};
    ScopedEnv state{"TESSARON_SIM_STATE",
                    nullptr}; // the default: ~/.tessaron/sim-state.json in the temp home
    ScopedEnv socket{"TESSARON_SOCKET", nullptr};
    CLIEngine engine{simEngine(), 10};

    void SetUp() override { ASSERT_TRUE(std::filesystem::exists(simEngine())) << simEngine(); }

    std::string sim(std::vector<std::string> args) const { return CLIEngine::runText(simEngine(), args, 10); }
    void scenario(const std::string &name) const { ASSERT_EQ(sim({"scenario", name}), "\nexit code 0"); }
    void set(const std::string &at, const std::string &value) const {
        ASSERT_EQ(sim({"set", at, value}), "\nexit code 0");
    }
    nlohmann::json stateFile() const { return nlohmann::json::parse(home.read(".tessaron/sim-state.json")); }

    EngineReport report(QCoro::Task<ReportResult> task) {
        auto result = awaitTask(std::move(task));
        if (!result || !std::holds_alternative<EngineReport>(*result)) {
            ADD_FAILURE() << (result ? std::get<EngineFailure>(*result).message : "never finished");
            return {};
        }
        return std::get<EngineReport>(*result);
    }
    std::string states(const EngineReport &r) const {
        std::string out;
        for (const auto &s : r.steps)
            out += s.id + "=" + s.rawState + " ";
        return out;
    }
};

TEST_F(SimEngineTest, ScenariosGiveTheirStartingPoints) {
    struct Case {
        const char *name;
        std::string steps;
    };
    const Case cases[] = {
        {"fresh",
         "figma=ok agent-claude=todo agent-codex=skip plugin=todo runtime=todo relay=todo skill=todo "},
        {"no-figma",
         "figma=todo agent-claude=todo agent-codex=skip plugin=todo runtime=todo relay=todo skill=todo "},
        {"no-agent",
         "figma=ok agent-claude=skip agent-codex=skip plugin=todo runtime=todo relay=todo skill=todo "},
        {"first-launch", "figma=ok agent-claude=todo agent-codex=skip plugin=needs-figma-launch runtime=todo "
                         "relay=todo skill=todo "},
        {"done", "figma=ok agent-claude=ok agent-codex=skip plugin=ok runtime=ok relay=ok skill=ok "},
        {"broken-relay",
         "figma=ok agent-claude=ok agent-codex=skip plugin=ok runtime=ok relay=fail skill=ok "},
        {"outdated-file",
         "figma=ok agent-claude=ok agent-codex=skip plugin=ok runtime=ok relay=ok skill=ok "},
    };
    for (const auto &c : cases) {
        scenario(c.name);
        EXPECT_EQ(states(report(engine.status())), c.steps) << c.name;
    }
}

TEST_F(SimEngineTest, DoneAndBrokenAndOutdatedReportTheirFiles) {
    scenario("done");
    auto r = report(engine.status());
    EXPECT_EQ(r.currentFile, "Design System");
    EXPECT_EQ(r.figmaRunning, true);
    EXPECT_EQ(r.loaded, (std::map<std::string, std::int64_t>{{"agent-claude", 1}}));
    ASSERT_EQ(r.openFiles.size(), 1u);
    EXPECT_EQ(r.openFiles[0].completedCalls, 3);

    scenario("broken-relay");
    r = report(engine.status());
    EXPECT_EQ(r.step("relay")->state, StepState::fail);
    EXPECT_TRUE(PlainEnglish::safe(r.step("relay")->message)) << "the relay message must be plain";

    scenario("outdated-file");
    r = report(engine.status());
    EXPECT_EQ(r.currentFile, std::nullopt);
    ASSERT_EQ(r.openFiles.size(), 1u);
    EXPECT_TRUE(r.openFiles[0].outdated);
}

TEST_F(SimEngineTest, SetupMovesTheStateForwardLikeARealSetup) {
    scenario("fresh");
    auto r = report(engine.setup(false));
    EXPECT_EQ(states(r), "figma=ok agent-claude=ok agent-codex=skip plugin=ok runtime=ok relay=ok skill=ok ");
    EXPECT_EQ(r.loaded, (std::map<std::string, std::int64_t>{{"agent-claude", 0}}));
    EXPECT_EQ(stateFile()["lastSetup"], (nlohmann::json{{"runs", 1}, {"restartFigma", false}}));

    // While Figma runs the plugin is added only when Figma may be restarted.
    scenario("fresh");
    set("/figma/running", "true");
    EXPECT_EQ(report(engine.setup(false)).step("plugin")->rawState, "todo");
    EXPECT_EQ(report(engine.setup(true)).step("plugin")->rawState, "ok");
    EXPECT_EQ(stateFile()["lastSetup"], (nlohmann::json{{"runs", 2}, {"restartFigma", true}}));

    // Before Figma has run once the plugin waits for it, whatever setup does.
    scenario("first-launch");
    EXPECT_EQ(report(engine.setup(true)).step("plugin")->rawState, "needs-figma-launch");
    set("/figma/running", "true");
    EXPECT_EQ(report(engine.status()).step("plugin")->rawState, "todo");
    EXPECT_EQ(report(engine.setup(true)).step("plugin")->rawState, "ok");
}

TEST_F(SimEngineTest, KnobsShapeTheAnswer) {
    scenario("fresh");
    set("/knobs/prefix", "\"progress 1/2\\nprogress 2/2\\n\"");
    set("/knobs/exitStatus", "3");
    EXPECT_EQ(report(engine.status()).step("figma")->state, StepState::ok);

    set("/knobs/noJson", "true");
    auto result = awaitTask(engine.status());
    ASSERT_TRUE(result);
    EXPECT_EQ(std::get<EngineFailure>(*result).message, "Tessaron got an answer it could not read.");

    set("/knobs/noJson", "false");
    set("/knobs/delaySeconds", "3");
    result = awaitTask(CLIEngine(simEngine(), 0.3).status());
    ASSERT_TRUE(result);
    EXPECT_EQ(std::get<EngineFailure>(*result).message, "That took too long. Try again.");
}

TEST_F(SimEngineTest, DoctorNamesHomeUserAndHost) {
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const auto text = awaitTask(engine.diagnostics()).value_or("");
    EXPECT_NE(text.find("home: " + home.path().string()), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("host: ") + host), std::string::npos) << text;
    EXPECT_NE(text.find("user: "), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\nexit code 0")) << text;
}

TEST_F(SimEngineTest, StateFileFollowsTessaronSimState) {
    const auto elsewhere = home.path() / "other" / "state.json";
    ScopedEnv env("TESSARON_SIM_STATE", elsewhere.c_str());
    scenario("done");
    EXPECT_TRUE(std::filesystem::exists(elsewhere));
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".tessaron" / "sim-state.json"));
    const auto unknown = sim({"scenario", "nonsense"});
    EXPECT_NE(unknown.find("unknown scenario nonsense"), std::string::npos) << unknown;
    EXPECT_TRUE(unknown.ends_with("\nexit code 64")) << unknown;
}

// The app's side of the command socket: one request line in, one reply line out.
class OneReplyServer {
  public:
    OneReplyServer(const std::filesystem::path &at, QByteArray reply) : reply_(std::move(reply)) {
        std::filesystem::create_directories(at.parent_path());
        server_.listen(QString::fromStdString(at.string()));
        QObject::connect(&server_, &QLocalServer::newConnection, [this] {
            QLocalSocket *client = server_.nextPendingConnection();
            QObject::connect(client, &QLocalSocket::readyRead, [this, client] {
                if (!client->canReadLine())
                    return;
                request = client->readLine();
                client->write(reply_);
                client->disconnectFromServer();
            });
        });
    }
    QByteArray request;

  private:
    QLocalServer server_;
    QByteArray reply_;
};

TEST_F(SimEngineTest, OpenPluginAsksTheAppOverTheCommandSocket) {
    auto openPlugin = [&]() -> QCoro::Task<std::string> {
        co_return co_await QtConcurrent::run(
            [] { return CLIEngine::runText(simEngine(), {"open-plugin"}, 10); });
    };
    {
        OneReplyServer app(home.path() / ".tessaron" / "app.sock", "{\"ok\":true,\"outcome\":\"opened\"}\n");
        EXPECT_EQ(awaitTask(openPlugin()), "{\"ok\":true,\"outcome\":\"opened\"}\n\nexit code 0");
        EXPECT_EQ(app.request, "{\"cmd\":\"open-plugin\"}\n");
    }
    {
        const auto at = home.path() / "elsewhere.sock";
        ScopedEnv env("TESSARON_SOCKET", at.c_str());
        OneReplyServer app(at, "{\"ok\":false,\"outcome\":\"no-permission\"}\n");
        EXPECT_EQ(awaitTask(openPlugin()), "{\"ok\":false,\"outcome\":\"no-permission\"}\n\nexit code 1");
    }
    const auto text = awaitTask(openPlugin()).value_or("");
    EXPECT_TRUE(text.ends_with("\nexit code 2")) << text;
}

} // namespace
} // namespace tessaron
