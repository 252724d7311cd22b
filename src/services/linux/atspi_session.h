#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;

namespace tessaron {

// The accessibility bus for the whole process: one connection of its own (GDBus) and one worker thread
// that runs the work of run(). Reads and actions are plain method calls on that bus, each with its own
// time-out, so an app that never answers costs that time-out and no more. (libatspi is not used for
// this: it takes an app's offer of a direct connection, and when a message of the app arrives during a
// call whose handling makes a call of its own, it waits with no time limit for a dispatch that never
// comes; Chromium's stream of events makes that happen within its first few reads.)
//
// A watchdog bounds every run(): when the work has not finished within its limit the caller gets the
// fallback at once, the stuck worker is left to end by itself (every later call of that work fails
// without waiting) and the work still queued goes to a new worker.
class AtspiSession {
  public:
    static AtspiSession &instance();

    using Clock = std::chrono::steady_clock;
    // What one run() may take at most: the opener's whole wait for the menu.
    static constexpr std::chrono::milliseconds runLimit{12000};

    // `work` on the worker once the bus is connected, else `fallback`; `fallback` too when the work has
    // not finished within `limit` (work that had not even started by then never runs). The work must own
    // what it uses, as it may outlive the call.
    template <typename R>
    R run(std::function<R()> work, R fallback, std::chrono::milliseconds limit = runLimit) {
        const Clock::time_point deadline = Clock::now() + limit;
        auto task =
            std::make_shared<std::packaged_task<R()>>([this, work = std::move(work), fallback, deadline] {
                if (Clock::now() >= deadline || !startWork(deadline))
                    return fallback;
                return work();
            });
        std::future<R> result = task->get_future();
        if (!post([task] { (*task)(); }))
            return result.get(); // ran here, on the worker
        if (result.wait_until(deadline) != std::future_status::ready) {
            abandonWorker();
            return fallback;
        }
        return result.get();
    }

    // Worker only: one method call on the accessibility bus; the reply's body (owned by the caller), or
    // null on an error, a reply of another type, or no answer within the call's time-out or before the
    // run's limit. Takes `parameters` when floating, like GDBus. `replyType` like "(u)".
    GVariant *call(const std::string &destination, const std::string &path, const char *interface,
                   const char *method, GVariant *parameters, const char *replyType);
    // Worker only: the process of a connection on the bus (its unique name), or 0.
    unsigned processOf(const std::string &busName);

    AtspiSession(const AtspiSession &) = delete;
    AtspiSession &operator=(const AtspiSession &) = delete;

  private:
    struct Worker;

    AtspiSession() = default;
    // Queues the job for the worker; false when called on the worker, which ran it at once.
    bool post(std::function<void()> job);
    void startWorker();
    void loop(std::shared_ptr<Worker> self);
    void abandonWorker();
    // Worker only: the bus is connected (reconnected after it moved or closed); the calls of this work
    // end at `deadline`.
    bool startWork(Clock::time_point deadline);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::shared_ptr<Worker> worker_;
    std::string address_;
    GDBusConnection *bus_ = nullptr;
};

} // namespace tessaron
