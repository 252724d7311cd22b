#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <QEventLoop>
#include <QTimer>
#include <qcoro/qcorotask.h>

namespace tessaron::testing {

// Runs the event loop until the task finishes or the time-out passes; nothing when it timed out, so a
// coroutine that never resumes fails the test instead of hanging it.
template <typename T>
std::optional<T> awaitTask(QCoro::Task<T> task,
                           std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    struct State {
        std::optional<T> result;
        QEventLoop loop;
    };
    auto state = std::make_shared<State>();
    auto continuation = task.then([weak = std::weak_ptr<State>(state)](T value) {
        if (auto s = weak.lock()) {
            s->result = std::move(value);
            s->loop.quit();
        }
    });
    if (!state->result) {
        QTimer::singleShot(timeout, &state->loop, &QEventLoop::quit);
        state->loop.exec();
    }
    return std::move(state->result);
}

} // namespace tessaron::testing
