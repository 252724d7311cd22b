#include "services/linux/child_watch.h"

#include <algorithm>
#include <csignal>
#include <mutex>
#include <set>
#include <thread>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <sys/wait.h>
#include <unistd.h>

namespace tessaron {
namespace {

using namespace std::chrono_literals;
using child_process::Read;
using child_process::signalGroup;

// Reads per wake-up of the output pipe: up to a megabyte, then the loop gets its turn again.
constexpr int readsPerWakeUp = 16;
// Without pidfd support (kernels before 5.3) the exit is noticed by polling in short steps.
constexpr auto exitPollStep = 20ms;
// QTimer counts in int milliseconds.
constexpr std::chrono::milliseconds longestTimer{std::chrono::hours(24 * 24)};

std::mutex registryLock;
std::set<ChildWatch *> &registry() {
    static std::set<ChildWatch *> watches;
    return watches;
}

bool reap(pid_t pid, int &exitStatus) {
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            exitStatus = child_process::statusFrom(status);
            return true;
        }
        if (done < 0 && errno == EINTR)
            continue;
        return done < 0 && errno == ECHILD;
    }
}

} // namespace

void ChildWatch::start(const std::filesystem::path &program, const std::vector<std::string> &arguments,
                       const std::vector<std::string> &environment, ChildRun::Errors errors,
                       std::chrono::milliseconds timeout, std::chrono::milliseconds tail, Done done) {
    static std::once_flag cleanUpAtExit;
    if (QCoreApplication::instance())
        std::call_once(cleanUpAtExit, [] { qAddPostRoutine(ChildWatch::endAll); });

    const auto child = child_process::spawn(program, arguments, environment, errors);
    if (child.pid < 0) {
        QTimer::singleShot(0, [done = std::move(done)] { done(ChildRun{}); });
        return;
    }
    auto *watch = new ChildWatch(child, std::clamp(timeout, 0ms, longestTimer), tail, std::move(done));
    std::lock_guard guard(registryLock);
    registry().insert(watch);
}

ChildWatch::ChildWatch(child_process::Spawned child, std::chrono::milliseconds timeout,
                       std::chrono::milliseconds tail, Done done)
    : pid_(child.pid), output_(child.output), exitFd_(child.exitFd), tailLength_(tail),
      done_(std::move(done)) {
    outputNotifier_ = new QSocketNotifier(output_, QSocketNotifier::Read, this);
    connect(outputNotifier_, &QSocketNotifier::activated, this, &ChildWatch::onOutput);
    if (exitFd_ >= 0) {
        exitNotifier_ = new QSocketNotifier(exitFd_, QSocketNotifier::Read, this);
        connect(exitNotifier_, &QSocketNotifier::activated, this, &ChildWatch::onExitSignalled);
    } else {
        exitPoll_.setInterval(exitPollStep);
        connect(&exitPoll_, &QTimer::timeout, this, &ChildWatch::onExitSignalled);
        exitPoll_.start();
    }
    deadline_.setSingleShot(true);
    deadline_.setTimerType(Qt::PreciseTimer);
    connect(&deadline_, &QTimer::timeout, this, &ChildWatch::onTimeUp);
    deadline_.start(timeout);
    tail_.setSingleShot(true);
    connect(&tail_, &QTimer::timeout, this, &ChildWatch::onTimeUp);
    grace_.setSingleShot(true);
    connect(&grace_, &QTimer::timeout, this, &ChildWatch::onGraceOver);
}

ChildWatch::~ChildWatch() {
    delete exitNotifier_;
    closeOutput();
    if (exitFd_ >= 0)
        ::close(exitFd_);
}

int ChildWatch::count() {
    std::lock_guard guard(registryLock);
    return int(registry().size());
}

void ChildWatch::onOutput() {
    for (int i = 0; i < readsPerWakeUp; ++i) {
        const Read read = child_process::readSome(output_, text_, overflowed_);
        if (delivered_)
            text_.clear(); // drained, not kept
        if (read == Read::again)
            return;
        if (read == Read::end) {
            closeOutput();
            finishIfDone();
            return;
        }
    }
}

void ChildWatch::onExitSignalled() {
    if (reaped_ || !reap(pid_, exitStatus_))
        return;
    reaped_ = true;
    if (exitNotifier_)
        exitNotifier_->setEnabled(false);
    exitPoll_.stop();
    if (!delivered_ && output_ >= 0) {
        // After the exit, output can only come from descendants still holding the pipe.
        const auto left = std::chrono::milliseconds(std::max(0, deadline_.remainingTime()));
        tail_.start(std::min(tailLength_, left));
        return;
    }
    finishIfDone();
}

void ChildWatch::onTimeUp() {
    if (reaped_) {
        // The child has exited, and what it wrote before is in the pipe; a descendant holds the pipe open.
        for (int i = 0; i < readsPerWakeUp && output_ >= 0 &&
                        child_process::readSome(output_, text_, overflowed_) == Read::data;
             ++i) {
        }
        deliver(ChildRun::End::exited);
    } else {
        deliver(ChildRun::End::timedOut);
    }
    endGroup();
}

void ChildWatch::deliver(ChildRun::End end) {
    if (delivered_)
        return;
    delivered_ = true;
    deadline_.stop();
    tail_.stop();
    ChildRun run;
    run.end = end;
    run.exitStatus = end == ChildRun::End::exited ? exitStatus_ : -1;
    run.output = std::move(text_);
    run.overflowed = overflowed_;
    text_ = {};
    auto done = std::move(done_);
    done_ = nullptr;
    // `done` may start other runs; this watch stays valid (it is only ever deleted later).
    done(std::move(run));
}

void ChildWatch::endGroup() {
    if (ending_)
        return;
    ending_ = true;
    signalGroup(pid_, SIGTERM);
    grace_.start(ChildRun::grace);
}

void ChildWatch::onGraceOver() {
    graceOver_ = true;
    signalGroup(pid_, SIGKILL);
    finishIfDone();
}

void ChildWatch::closeOutput() {
    if (output_ < 0)
        return;
    // Often called from the notifier's own signal: it goes later, and is off from now on.
    outputNotifier_->setEnabled(false);
    outputNotifier_->deleteLater();
    outputNotifier_ = nullptr;
    ::close(output_);
    output_ = -1;
}

void ChildWatch::finishIfDone() {
    if (!delivered_) {
        if (!reaped_ || output_ >= 0)
            return;
        deliver(ChildRun::End::exited);
    }
    if (!reaped_)
        return; // the pidfd tells when the leader goes (after SIGKILL at the latest)
    // While the leader was unreaped its process id, which names the group, could not be reused; from
    // here on the group lives only while some member does.
    if (!ending_) {
        if (!signalGroup(pid_, 0)) {
            retire();
            return;
        }
        endGroup();
        return;
    }
    if (graceOver_ || !signalGroup(pid_, 0))
        retire();
}

void ChildWatch::retire() {
    {
        std::lock_guard guard(registryLock);
        if (!registry().erase(this))
            return;
    }
    grace_.stop();
    closeOutput();
    deleteLater();
}

void ChildWatch::endAll() {
    std::vector<ChildWatch *> watches;
    {
        std::lock_guard guard(registryLock);
        watches.assign(registry().begin(), registry().end());
        registry().clear();
    }
    if (watches.empty())
        return;
    for (ChildWatch *watch : watches)
        signalGroup(watch->pid_, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + ChildRun::grace;
    auto allGone = [&] {
        bool gone = true;
        for (ChildWatch *watch : watches) {
            if (!watch->reaped_)
                watch->reaped_ = reap(watch->pid_, watch->exitStatus_);
            gone = gone && watch->reaped_ && !signalGroup(watch->pid_, 0);
        }
        return gone;
    };
    while (!allGone() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    for (ChildWatch *watch : watches) {
        signalGroup(watch->pid_, SIGKILL);
        while (!watch->reaped_ && ::waitpid(watch->pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        watch->reaped_ = true;
    }
    // SIGKILL takes a moment to end the rest of each group; wait for that briefly.
    const auto killed = std::chrono::steady_clock::now() + 500ms;
    while (!allGone() && std::chrono::steady_clock::now() < killed)
        std::this_thread::sleep_for(5ms);
    for (ChildWatch *watch : watches) {
        watch->done_ = nullptr;
        delete watch;
    }
}

} // namespace tessaron
