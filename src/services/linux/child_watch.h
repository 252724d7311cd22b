#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QObject>
#include <QTimer>

#include "services/linux/child_process.h"

class QSocketNotifier;

namespace tessaron {

// One bounded run of a program, watched from the event loop of the calling thread: no thread of its own
// and no blocking call. The loop is woken by the output pipe and by the child's pidfd.
//
// The outcome (a ChildRun) is handed to `done` once the child has exited and its pipe reached end of
// file, or `tail` after the exit (a descendant may hold the pipe open), or at the deadline. Whatever is
// left of the child's process group then gets SIGTERM, and SIGKILL after the grace; the watch ends
// itself once the child is reaped. Runs still going when the application object goes away are ended
// the same way (endAll), without calling their `done`.
class ChildWatch : public QObject {
  public:
    using Done = std::function<void(ChildRun)>;

    // `done` is called exactly once, from the event loop, never from within start().
    static void start(const std::filesystem::path &program, const std::vector<std::string> &arguments,
                      const std::vector<std::string> &environment, ChildRun::Errors errors,
                      std::chrono::milliseconds timeout, std::chrono::milliseconds tail, Done done);

    // Ends every child still watched: SIGTERM to each group, up to the grace for them to go, then
    // SIGKILL; reaps them. Their `done` is not called. Blocks for at most the grace and a moment.
    static void endAll();
    // How many children are watched now (running, or being ended).
    static int count();

    ~ChildWatch() override;

  private:
    ChildWatch(child_process::Spawned child, std::chrono::milliseconds timeout,
               std::chrono::milliseconds tail, Done done);
    void onOutput();
    void onExitSignalled();
    // The deadline, or the wait for the last output after the exit, is over.
    void onTimeUp();
    void deliver(ChildRun::End end);
    void endGroup();
    void onGraceOver();
    void closeOutput();
    void finishIfDone();
    // Stops watching: out of the registry, descriptors closed, deleted later.
    void retire();

    pid_t pid_;
    int output_;
    int exitFd_;
    QSocketNotifier *outputNotifier_ = nullptr;
    QSocketNotifier *exitNotifier_ = nullptr;
    QTimer deadline_;
    QTimer tail_;
    QTimer grace_;
    QTimer exitPoll_; // only without pidfd
    std::chrono::milliseconds tailLength_;
    Done done_;
    std::string text_;
    bool overflowed_ = false;
    bool reaped_ = false;
    int exitStatus_ = -1;
    bool delivered_ = false;
    bool ending_ = false;    // SIGTERM sent to the group
    bool graceOver_ = false; // SIGKILL sent to the group
};

} // namespace tessaron
