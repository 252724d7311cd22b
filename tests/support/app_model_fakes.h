#pragma once

// Fake collaborators of the app model whose answers the test releases when it chooses, and a rig that
// builds a model over them. Everything the fakes record lives in shared state that outlives the model.

#include <atomic>
#include <coroutine>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QTimer>

#include "model/app_model.h"
#include "services/desktop.h"
#include "services/engine.h"
#include "services/figma_menu_access.h"
#include "services/login_item.h"

namespace tessaron::testing {

// One answer the test gives later. Awaiting it suspends until release(); the waiter resumes from the
// event loop, as it would after real work finished elsewhere.
template <typename T> class Pending {
  public:
    void release(T value) {
        value_ = std::move(value);
        if (waiter_) {
            auto waiter = std::exchange(waiter_, {});
            QTimer::singleShot(0, QCoreApplication::instance(), [waiter] { waiter.resume(); });
        }
    }
    bool released() const { return value_.has_value(); }
    bool awaited() const { return awaited_; }

    auto operator co_await() {
        struct Awaiter {
            Pending &p;
            bool await_ready() const { return p.value_.has_value(); }
            void await_suspend(std::coroutine_handle<> h) {
                p.awaited_ = true;
                p.waiter_ = h;
            }
            T await_resume() { return *p.value_; }
        };
        return Awaiter{*this};
    }

  private:
    std::optional<T> value_;
    std::coroutine_handle<> waiter_;
    bool awaited_ = false;
};

// What the fake engine was asked and the answers it is waiting to give.
struct EngineScript {
    struct SetupCall {
        bool restartFigma = false;
        std::shared_ptr<Pending<ReportResult>> answer = std::make_shared<Pending<ReportResult>>();
    };

    std::vector<std::shared_ptr<Pending<ReportResult>>> statusCalls;
    std::vector<SetupCall> setupCalls;
    int diagnosticsCalls = 0;
    std::string doctorText = "doctor says hi";
    // When set, status() / setup() answer with it at once instead of waiting for the test.
    std::optional<ReportResult> statusAnswer;
    std::optional<ReportResult> setupAnswer;

    // Releases the oldest status run still waiting; false when none waits.
    bool answerStatus(ReportResult result) {
        for (auto &call : statusCalls) {
            if (!call->released()) {
                call->release(std::move(result));
                return true;
            }
        }
        return false;
    }
    bool answerSetup(ReportResult result) {
        for (auto &call : setupCalls) {
            if (!call.answer->released()) {
                call.answer->release(std::move(result));
                return true;
            }
        }
        return false;
    }
    int waitingStatusRuns() const {
        int n = 0;
        for (const auto &call : statusCalls)
            n += call->released() ? 0 : 1;
        return n;
    }
};

class FakeEngine final : public Engine {
  public:
    explicit FakeEngine(std::shared_ptr<EngineScript> script) : script_(std::move(script)) {}

    QCoro::Task<ReportResult> status() override {
        auto script = script_;
        auto answer = std::make_shared<Pending<ReportResult>>();
        script->statusCalls.push_back(answer);
        if (script->statusAnswer)
            answer->release(*script->statusAnswer);
        co_return co_await *answer;
    }
    QCoro::Task<ReportResult> setup(bool restartFigma) override {
        auto script = script_;
        EngineScript::SetupCall call;
        call.restartFigma = restartFigma;
        script->setupCalls.push_back(call);
        auto answer = call.answer;
        if (script->setupAnswer)
            answer->release(*script->setupAnswer);
        co_return co_await *answer;
    }
    QCoro::Task<std::string> diagnostics() override {
        auto script = script_;
        ++script->diagnosticsCalls;
        co_return script->doctorText;
    }

  private:
    std::shared_ptr<EngineScript> script_;
};

// A login item that can be told to refuse every change.
class FakeLogin final : public LoginItem {
  public:
    bool isEnabled() const override { return enabled; }
    void setEnabled(bool on) override {
        requests.push_back(on);
        if (refuses)
            throw std::runtime_error("login item refused");
        enabled = on;
    }

    bool enabled = false;
    bool refuses = false;
    std::vector<bool> requests;
};

class FakeDesktop final : public Desktop {
  public:
    void openUrl(const QUrl &url) override { opened.push_back(url); }
    void copyText(const QString &text) override { copied.push_back(text); }
    std::optional<QString> chooseFile(const FileChooserOptions &options) override {
        chooserRuns.push_back(options);
        return chosen;
    }

    std::vector<QUrl> opened;
    std::vector<QString> copied;
    std::vector<FileChooserOptions> chooserRuns;
    // What the chooser yields: nothing is a cancelled chooser.
    std::optional<QString> chosen;
};

// Figma's menus as the plugin opener sees them, set by the test. Safe from the opener's worker thread.
class FakeMenu final : public FigmaMenuAccess {
  public:
    bool isTrusted() const override { return trusted; }
    bool figmaInstalled() const override { return installed; }
    void activateFigma() override { ++activations; }
    bool hasMenuBarItem(const QString &title) override {
        return menuShown && title == QLatin1String("Plugins");
    }
    bool press(const QStringList &) override { return pressWorks; }
    std::optional<OpenRoute> lastRoute() const override { return route; }
    bool blocked() override { return blockedNow; }

    std::optional<OpenRoute> route;
    std::atomic<bool> blockedNow{false};
    std::atomic<bool> trusted{true};
    std::atomic<bool> installed{true};
    std::atomic<bool> menuShown{true};
    std::atomic<bool> pressWorks{true};
    std::atomic<int> activations{0};
};

} // namespace tessaron::testing
