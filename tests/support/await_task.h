#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>

namespace tessaron::testing {

// Runs the event loop until `task` finishes or `limit` passes; nothing means it never finished, so a
// coroutine that never resumes fails the test instead of hanging it.
template <typename T>
std::optional<T> awaitTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    struct State {
        std::optional<T> result;
        QEventLoop loop;
    };
    auto state = std::make_shared<State>();
    auto drive = [](QCoro::Task<T> inner, std::shared_ptr<State> s) -> QCoro::Task<> {
        s->result = co_await std::move(inner);
        s->loop.quit();
    };
    drive(std::move(task), state);
    if (!state->result) {
        QTimer::singleShot(limit, &state->loop, &QEventLoop::quit);
        state->loop.exec();
    }
    return std::move(state->result);
}

} // namespace tessaron::testing
