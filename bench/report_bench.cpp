// The report parser plus everything derived from a report, against a bare nlohmann parse of the same bytes.
//
//   build/bench/report_bench                    timings (Google Benchmark)
//   bench/report_callgrind.sh                   instruction counts under callgrind, and their ratio
//
// With --callgrind the program skips Google Benchmark and runs each case a fixed number of times between
// callgrind client requests, so each case's instructions land in a dump of their own.

#include "core/flow.h"
#include "core/report.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define TESSARON_HAVE_CALLGRIND 1
#endif

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace tessaron;

std::string stepJson(const std::string &id, const std::string &status, const std::string &message,
                     const std::string &fix) {
    return R"({"id":")" + id + R"(","status":")" + status + R"(","message":")" + message +
           R"(","fix":{"label":")" + fix + R"(","command":"tessaron setup --only )" + id + R"("}})";
}

// A status report of the kind the engine prints, grown to at least `size` bytes with open files and
// the engine's recent log lines (a key the application ignores).
std::string makeReport(std::size_t size) {
    std::string steps = "[";
    const char *standard[][3] = {
        {"figma", "installed", "Figma desktop app is installed"},
        {"agent-claude", "connected", "Claude Code has Tessaron in its settings"},
        {"agent-codex", "todo", "Codex was found; Tessaron is not in its settings yet"},
        {"agent-manual", "skip", "No agent was located by hand"},
        {"plugin", "ok", "Added to Figma"},
        {"node", "ok", "Runtime 20.11 found"},
        {"runtime", "ok", "Background service installed"},
        {"relay", "ok", "Background service running"},
        {"platform", "ok", "This system is supported"},
        {"skill", "todo", "Instructions for your AI are not installed"},
    };
    for (std::size_t i = 0; i < std::size(standard); ++i)
        steps += (i ? "," : "") + stepJson(standard[i][0], standard[i][1], standard[i][2], "Set up");
    steps += "]";

    std::string head =
        R"({"version":"1.4.1","figmaRunning":true,"currentFile":"Landing page – v3","steps":)" + steps +
        R"(,"claude":{"loaded":2,"config":"/home/ann/.claude.json"},)" +
        R"("codex":{"loaded":0,"config":"/home/ann/.codex/config.toml"},"openFiles":[)";
    std::string files;
    std::string log;
    for (int i = 0; head.size() + files.size() + log.size() + 16 < size; ++i) {
        if (i % 4 == 0) {
            files += (files.empty() ? "" : ",") + std::string(R"({"fileName":"Design review )") +
                     std::to_string(i) + R"(","aiSessions":)" + std::to_string(i % 3) + R"(,"outdated":)" +
                     (i % 8 == 0 ? "true" : "false") + R"(,"completedCalls":)" + std::to_string(i) + "}";
        }
        log += (log.empty() ? "" : ",") + std::string(R"({"t":"2026-12-16T06:)") +
               std::to_string(10 + i % 50) + R"(:00Z","level":"info","text":"relay: forwarded request )" +
               std::to_string(i) + R"( to the plugin in 12 ms, \u2713 done"})";
    }
    return head + files + R"(],"log":[)" + log + "]}\n";
}

struct Derived {
    SetupStage stage;
    std::size_t items = 0;
};

// Everything the application derives from one engine output.
[[gnu::noinline]] Derived parseAndDerive(const std::string &bytes) {
    Snapshot snapshot;
    snapshot.report = ReportParser::parse(bytes);
    snapshot.figmaRunning = true;
    snapshot.accessGranted = true;
    Derived out;
    out.stage = Flow::stage(snapshot);
    out.items = Flow::checklist(snapshot).size() + Flow::health(snapshot).size() +
                Flow::connection(snapshot).size() + Flow::menuStatus(snapshot);
    return out;
}

[[gnu::noinline]] std::size_t bareParse(const std::string &bytes) {
    return nlohmann::json::parse(bytes, nullptr, false).size();
}

const std::string &report10k() {
    static const std::string bytes = makeReport(10 * 1024);
    return bytes;
}

const std::string &report1m() {
    static const std::string bytes = makeReport(1024 * 1024);
    return bytes;
}

// The same 10 KB report behind the progress lines the engine prints first.
const std::string &report10kWithProgress() {
    static const std::string bytes =
        "Tessaron 1.4.1 · checking this computer\n  Figma … found\n" + report10k();
    return bytes;
}

void BM_BareParse(benchmark::State &state, const std::string &(*bytes)()) {
    for (auto _ : state)
        benchmark::DoNotOptimize(bareParse(bytes()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes().size()));
}

void BM_ParseAndDerive(benchmark::State &state, const std::string &(*bytes)()) {
    for (auto _ : state)
        benchmark::DoNotOptimize(parseAndDerive(bytes()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes().size()));
}

BENCHMARK_CAPTURE(BM_BareParse, 10KB, report10k);
BENCHMARK_CAPTURE(BM_ParseAndDerive, 10KB, report10k);
BENCHMARK_CAPTURE(BM_ParseAndDerive, 10KB_after_progress_lines, report10kWithProgress);
BENCHMARK_CAPTURE(BM_BareParse, 1MB, report1m);
BENCHMARK_CAPTURE(BM_ParseAndDerive, 1MB, report1m);

// Each case's instructions go to a dump named after it; the first call of each warms up outside the count.
int runUnderCallgrind() {
#ifdef TESSARON_HAVE_CALLGRIND
    struct Case {
        const char *name;
        const std::string &(*bytes)();
        bool derive;
        int repeats;
    };
    const Case cases[] = {
        {"bare/10KB", report10k, false, 50},
        {"derive/10KB", report10k, true, 50},
        {"derive/10KB_after_progress_lines", report10kWithProgress, true, 50},
        {"bare/1MB", report1m, false, 3},
        {"derive/1MB", report1m, true, 3},
    };
    for (const Case &c : cases) {
        const std::string &bytes = c.bytes();
        std::size_t sink = c.derive ? parseAndDerive(bytes).items : bareParse(bytes);
        CALLGRIND_TOGGLE_COLLECT;
        for (int i = 0; i < c.repeats; ++i)
            sink += c.derive ? parseAndDerive(bytes).items : bareParse(bytes);
        CALLGRIND_TOGGLE_COLLECT;
        char label[96];
        std::snprintf(label, sizeof label, "%s x%d", c.name, c.repeats);
        CALLGRIND_DUMP_STATS_AT(label);
        benchmark::DoNotOptimize(sink);
        std::printf("%s: %zu bytes, %d calls\n", c.name, bytes.size(), c.repeats);
    }
    return 0;
#else
    std::fprintf(stderr, "built without valgrind/callgrind.h\n");
    return 1;
#endif
}

} // namespace

int main(int argc, char **argv) {
    if (argc > 1 && std::strcmp(argv[1], "--callgrind") == 0)
        return runUnderCallgrind();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
