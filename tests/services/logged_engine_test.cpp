#include "services/log.h"
#include "services/logged_engine.h"
#include "support/await_task.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace tessaron {
namespace {

// Answers every run at once with the result it is given.
class AnsweringEngine : public Engine {
  public:
    explicit AnsweringEngine(ReportResult answer) : answer_(std::move(answer)) {}
    // A copy each time: co_return may move from what it is given.
    QCoro::Task<ReportResult> status() override { co_return ReportResult(answer_); }
    QCoro::Task<ReportResult> setup(bool) override { co_return ReportResult(answer_); }

  private:
    ReportResult answer_;
};

TEST(LoggedEngine, AFailedRunIsAWarningInTheEngineCategoryAndTheResultPassesThrough) {
    using testing::LogCapture;
    LoggedEngine quiet(std::make_unique<AnsweringEngine>(EngineFailure{"The engine timed out."}));
    auto result = testing::awaitTask(quiet.status());
    ASSERT_TRUE(result);
    ASSERT_TRUE(std::holds_alternative<EngineFailure>(*result));
    EXPECT_EQ(std::get<EngineFailure>(*result).message, "The engine timed out.");

    LogCapture capture;
    result = testing::awaitTask(quiet.setup(true));
    ASSERT_TRUE(result);
    ASSERT_EQ(LogCapture::lines().size(), 2) << LogCapture::lines().join('\n').toStdString();
    EXPECT_EQ(LogCapture::lines()[0], "debug tessaron.engine: engine setup --restart-figma started");
    EXPECT_TRUE(LogCapture::lines()[1].startsWith(
        "warning tessaron.engine: engine setup --restart-figma gave no report after "));
    EXPECT_TRUE(LogCapture::lines()[1].endsWith("ms: The engine timed out."))
        << LogCapture::lines()[1].toStdString();

    LogCapture::lines().clear();
    LoggedEngine working(std::make_unique<AnsweringEngine>(EngineReport{}));
    result = testing::awaitTask(working.status());
    ASSERT_TRUE(result);
    EXPECT_TRUE(std::holds_alternative<EngineReport>(*result));
    ASSERT_EQ(LogCapture::lines().size(), 2);
    EXPECT_TRUE(LogCapture::lines()[1].startsWith("debug tessaron.engine: engine status finished in "));
}

} // namespace
} // namespace tessaron
