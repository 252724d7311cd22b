#pragma once

// Runs a coroutine to its end inside the Qt event loop of the calling thread, with a time limit, so that
// a coroutine that never resumes fails the test instead of hanging it.

#include <chrono>
#include <memory>
#include <optional>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <qcoro/qcorotask.h>

namespace tessaron::test {

// Processes events until `done()` holds or `limit` has passed; yields whether `done()` held.
template <typename Done> bool processEventsUntil(Done done, std::chrono::milliseconds limit) {
    QTimer wake; // keeps WaitForMoreEvents from sleeping past the limit
    wake.start(5);
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() >= limit.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The task's result, or none when it did not finish within `limit`.
template <typename T> std::optional<T> runTask(QCoro::Task<T> task, std::chrono::milliseconds limit) {
    struct State {
        bool done = false;
        std::optional<T> value;
    };
    auto state = std::make_shared<State>();
    std::move(task).then([state](T value) {
        state->value = std::move(value);
        state->done = true;
    });
    processEventsUntil([&] { return state->done; }, limit);
    return state->value;
}

// Whether the task finished within `limit`.
inline bool runTask(QCoro::Task<void> task, std::chrono::milliseconds limit) {
    auto done = std::make_shared<bool>(false);
    std::move(task).then([done] { *done = true; });
    return processEventsUntil([&] { return *done; }, limit);
}

} // namespace tessaron::test
