// One status() round trip against a trivial engine printing a 10 KB report, next to the physical floor:
// posix_spawn of the same program and reading its output to the end. Both measure wall time and this
// process's own CPU time (all threads, children excluded).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "services/cli_engine.h"
#include "services/linux/child_process.h"

extern char **environ;

namespace {

using tessaron::CLIEngine;
using tessaron::EngineReport;
using tessaron::ReportResult;

std::filesystem::path engineProgram;

// A report of about 10 KB: realistic steps, open files and load counts.
std::string tenKilobyteReport() {
    nlohmann::json steps = nlohmann::json::array();
    nlohmann::json report = {{"figmaRunning", true},
                             {"currentFile", "Design System"},
                             {"claude", {{"loaded", 2}}},
                             {"codex", {{"loaded", 0}}},
                             {"openFiles", nlohmann::json::array()}};
    for (int i = 0; report.dump().size() < 10 * 1024 - 200; ++i) {
        steps.push_back({{"id", "step-" + std::to_string(i)},
                         {"state", i % 3 ? "ok" : "todo"},
                         {"message", "Everything about step " + std::to_string(i) + " looks fine right now"},
                         {"fix", {{"label", "Run setup"}}}});
        report["steps"] = steps;
    }
    return report.dump();
}

// A /bin/sh script whose only work is the shell's built-in printf of the report.
std::filesystem::path writeEngine(const std::filesystem::path &dir) {
    const auto at = dir / "engine";
    std::ofstream(at) << "#!/bin/sh\nprintf '%s\\n' '" << tenKilobyteReport() << "'\n";
    std::filesystem::permissions(at, std::filesystem::perms(0755));
    return at;
}

std::size_t spawnAndReadToEnd(const std::filesystem::path &program) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::string path = program.string(), a1 = "status", a2 = "--json";
    char *argv[] = {path.data(), a1.data(), a2.data(), nullptr};
    pid_t pid = -1;
    ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::size_t total = 0;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        total += std::size_t(n);
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return total;
}

ReportResult statusRoundTrip(CLIEngine &engine) {
    ReportResult result;
    QEventLoop loop;
    bool done = false;
    auto drive = [&]() -> QCoro::Task<> {
        result = co_await engine.status();
        done = true;
        loop.quit();
    };
    drive();
    if (!done)
        loop.exec();
    return result;
}

void BM_SpawnAndReadFloor(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(spawnAndReadToEnd(engineProgram));
}
BENCHMARK(BM_SpawnAndReadFloor)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

void BM_StatusRoundTrip(benchmark::State &state) {
    CLIEngine engine(engineProgram, 30);
    for (auto _ : state) {
        const auto result = statusRoundTrip(engine);
        if (!std::holds_alternative<EngineReport>(result)) {
            state.SkipWithError("status() gave no report");
            break;
        }
        benchmark::DoNotOptimize(std::get<EngineReport>(result).steps.size());
    }
}
BENCHMARK(BM_StatusRoundTrip)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// For reference: a status() that ends at once (the engine is missing): the coroutine and the event loop
// round trip around a run, without the run.
void BM_HandOverOnly(benchmark::State &state) {
    CLIEngine missing("/nonexistent/engine", 30);
    for (auto _ : state)
        benchmark::DoNotOptimize(statusRoundTrip(missing));
}
BENCHMARK(BM_HandOverOnly)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// The floor, runSync and status(), alternated run by run, so that a change in the machine's load during the
// benchmark weighs on both sides of the ratio alike. Reports each side's own CPU per run and the CPU and
// wall-time ratios.
double processCpuMicros() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

void BM_StatusAgainstFloorAlternated(benchmark::State &state) {
    CLIEngine engine(engineProgram, 30);
    double floorCpu = 0, syncCpu = 0, statusCpu = 0, handOverCpu = 0;
    std::chrono::duration<double, std::micro> floorWall{}, statusWall{};
    for (auto _ : state) {
        const auto floorStart = std::chrono::steady_clock::now();
        const double start = processCpuMicros();
        benchmark::DoNotOptimize(spawnAndReadToEnd(engineProgram));
        const double afterFloor = processCpuMicros();
        floorWall += std::chrono::steady_clock::now() - floorStart;
        benchmark::DoNotOptimize(CLIEngine::runSync(engineProgram, {"status", "--json"}, 30));
        const double afterSync = processCpuMicros();
        const auto statusStart = std::chrono::steady_clock::now();
        const auto result = statusRoundTrip(engine);
        const double end = processCpuMicros();
        statusWall += std::chrono::steady_clock::now() - statusStart;
        if (!std::holds_alternative<EngineReport>(result)) {
            state.SkipWithError("status() gave no report");
            break;
        }
        CLIEngine missing("/nonexistent/engine", 30);
        const double beforeHandOver = processCpuMicros();
        benchmark::DoNotOptimize(statusRoundTrip(missing));
        handOverCpu += processCpuMicros() - beforeHandOver;
        floorCpu += afterFloor - start;
        syncCpu += afterSync - afterFloor;
        statusCpu += end - afterSync;
    }
    const double runs = double(state.iterations());
    state.counters["floor_cpu_us"] = floorCpu / runs;
    state.counters["run_sync_cpu_us"] = syncCpu / runs;
    state.counters["status_cpu_us"] = statusCpu / runs;
    state.counters["hand_over_cpu_us"] = handOverCpu / runs;
    state.counters["cpu_ratio"] = floorCpu > 0 ? statusCpu / floorCpu : 0;
    state.counters["wall_ratio"] = floorWall.count() > 0 ? statusWall / floorWall : 0;
}
BENCHMARK(BM_StatusAgainstFloorAlternated)->UseRealTime()->Unit(benchmark::kMicrosecond);

// For reference: the same run without leaving the calling thread.
void BM_RunSyncOnCallingThread(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(CLIEngine::runSync(engineProgram, {"status", "--json"}, 30));
}
BENCHMARK(BM_RunSyncOnCallingThread)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// For reference: the child run alone (spawn, watch, collect), without the executable check and parse.
void BM_ChildRunOnly(benchmark::State &state) {
    const std::vector<std::string> env(
        environ, environ + [] {
            int n = 0;
            while (environ[n])
                ++n;
            return n;
        }());
    for (auto _ : state)
        benchmark::DoNotOptimize(tessaron::ChildRun::run(
            engineProgram, {"status", "--json"}, env, tessaron::ChildRun::Errors::discard,
            std::chrono::steady_clock::now() + std::chrono::seconds(30), std::chrono::seconds(2)));
}
BENCHMARK(BM_ChildRunOnly)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// For reference: the share of the round trip that is parsing the report.
void BM_ParseTenKilobyteReport(benchmark::State &state) {
    const std::string output = tenKilobyteReport() + "\n";
    for (auto _ : state)
        benchmark::DoNotOptimize(tessaron::ReportParser::parse(output));
}
BENCHMARK(BM_ParseTenKilobyteReport)->Unit(benchmark::kMicrosecond);

// Prints the usual table, then status() against the floor as ratios.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto &run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                figures_[run.run_name.function_name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        for (const auto &run : runs)
            if (run.run_name.function_name == "BM_StatusAgainstFloorAlternated" &&
                (run.run_type == Run::RT_Iteration || run.aggregate_name == "median"))
                alternated_ = run.counters;
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (alternated_.count("cpu_ratio"))
            std::printf(
                "\nalternated run by run: own CPU floor %.0f us, status() %.0f us: %.2fx (goal <= 2x); wall "
                "%.2fx (goal <= 1.2x)\n",
                double(alternated_["floor_cpu_us"]), double(alternated_["status_cpu_us"]),
                double(alternated_["cpu_ratio"]), double(alternated_["wall_ratio"]));
        const auto floor = figures_.find("BM_SpawnAndReadFloor");
        const auto ours = figures_.find("BM_StatusRoundTrip");
        if (floor == figures_.end() || ours == figures_.end() || floor->second.first <= 0 ||
            floor->second.second <= 0)
            return;
        std::printf("\nstatus() / floor: wall %.2fx (goal <= 1.2x), own CPU %.2fx (goal <= 2x)\n",
                    ours->second.first / floor->second.first, ours->second.second / floor->second.second);
    }

  private:
    std::map<std::string, std::pair<double, double>> figures_;
    benchmark::UserCounters alternated_;
};

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    engineProgram = writeEngine(dir.path().toStdString());
    std::printf("engine report: %zu bytes\n", spawnAndReadToEnd(engineProgram));

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
