#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

typedef struct _GMainContext GMainContext;

namespace tessaron {

// libatspi for the whole process, on one worker thread. Every libatspi call goes through run(), which
// makes sure the library is connected to the current accessibility bus first (resolving the bus address
// with a timed D-Bus call, so a stuck bus launcher cannot stall the library's own start) and then runs
// the work on the worker thread, blocking the caller until it is done.
class AtspiSession {
  public:
    static AtspiSession &instance();

    // `work` when libatspi is ready, else `fallback`.
    template <typename R> R run(std::function<R()> work, R fallback) {
        auto task = std::make_shared<std::packaged_task<R()>>(
            [this, work = std::move(work), fallback] { return ready() ? work() : fallback; });
        std::future<R> result = task->get_future();
        post([task] { (*task)(); });
        return result.get();
    }

    // Worker thread only (inside run()): handles the messages that arrived meanwhile, so libatspi's cache
    // follows the changes apps reported (a menu that opened, a state that changed).
    void pump();
    // Worker thread only: the next run() starts libatspi afresh, with empty caches. For an app whose
    // tree libatspi only knows through its cache, when that cache missed a change.
    void restartLater() { restart_ = true; }
    // Counts the starts of libatspi (what was registered with it goes with each restart).
    int generation() const { return generation_; }

    AtspiSession(const AtspiSession &) = delete;
    AtspiSession &operator=(const AtspiSession &) = delete;

  private:
    AtspiSession();
    void post(std::function<void()> job);
    void loop();
    // Worker thread only: connects (or reconnects after the bus moved) and handles pending messages.
    bool ready();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::thread::id workerId_;
    std::string address_;
    bool initialized_ = false;
    bool restart_ = false;
    int generation_ = 0;
    GMainContext *context_ = nullptr;
};

} // namespace tessaron
