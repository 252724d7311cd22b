// The per-tick renewal of "Figma is running" while Figma is closed, against looking at every process in
// /proc, with 1,000 extra processes running. BM_RenewalAgainstFullScan alternates the two in every
// iteration, so the machine's load weighs on both alike, and reports the ratio of their times.
//
//   build/bench/local_facts_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "services/linux/desktop_figma_app.h"
#include "services/linux/process_table.h"

namespace {

using Clock = std::chrono::steady_clock;

// 1,000 sleeping children, stopped by process id when the benchmark ends.
class Sleepers {
  public:
    explicit Sleepers(int count) {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                ::execl("/bin/sleep", "sleep", "600", static_cast<char *>(nullptr));
                ::_exit(127);
            }
            if (pid > 0)
                pids_.push_back(pid);
        }
    }
    ~Sleepers() {
        for (pid_t pid : pids_)
            ::kill(pid, SIGKILL);
        for (pid_t pid : pids_)
            ::waitpid(pid, nullptr, 0);
    }

  private:
    std::vector<pid_t> pids_;
};

// A Figma entry whose program is not running.
struct ClosedFigma {
    ClosedFigma() {
        QDir().mkpath(dir.path() + "/applications");
        QFile entry(dir.path() + "/applications/bench-figma.desktop");
        entry.open(QIODevice::WriteOnly);
        entry.write("[Desktop Entry]\nType=Application\nName=Figma\nExec=/opt/bench/figma %U\n");
        entry.close();
        qputenv("XDG_DATA_HOME", dir.path().toUtf8());
        qputenv("XDG_DATA_DIRS", (dir.path() + "/none").toUtf8());
    }
    QTemporaryDir dir;
};

const auto isFigma = [](const std::string &exe) { return exe == "/opt/bench/figma"; };

// Set up once for every run of the benchmark (the library calls it several times to size its loop).
struct Table {
    Sleepers sleepers{1000};
    ClosedFigma closed;
    tessaron::DesktopFigmaApp app{{QStringLiteral("bench-figma.desktop")}};
    tessaron::ProcessTable table{"/proc", [] { return Clock::now() + std::chrono::hours(1); }};

    Table() {
        // Once every process has been seen and is past its young time, as on every tick after the first.
        benchmark::DoNotOptimize(app.running());
        table.matching("figma", isFigma);
        std::this_thread::sleep_for(tessaron::ProcessTable::youngFor + std::chrono::seconds(1));
    }
};

void BM_RenewalAgainstFullScan(benchmark::State &state) {
    static Table fixture;
    auto &table = fixture.table;
    auto &app = fixture.app;
    double renewal = 0, full = 0, appRenewal = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(table.matching("figma", isFigma));
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(tessaron::ProcessTable::fullScan("/proc", isFigma));
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(app.running());
        auto t3 = Clock::now();
        renewal += std::chrono::duration<double>(t1 - t0).count();
        full += std::chrono::duration<double>(t2 - t1).count();
        appRenewal += std::chrono::duration<double>(t3 - t2).count();
    }
    state.counters["renewal_us"] = benchmark::Counter(renewal * 1e6 / double(state.iterations()));
    state.counters["full_us"] = benchmark::Counter(full * 1e6 / double(state.iterations()));
    state.counters["app_us"] = benchmark::Counter(appRenewal * 1e6 / double(state.iterations()));
    state.counters["ratio"] = benchmark::Counter(renewal / full);
    state.counters["app_ratio"] = benchmark::Counter(appRenewal / full);
}
BENCHMARK(BM_RenewalAgainstFullScan)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
