#include "services/login_item.h"
#include "services/null_engine.h"

#include <gtest/gtest.h>

#include "support/await_task.h"

namespace tessaron {
namespace {

using testing::awaitTask;

TEST(NullEngine, ReportOperationsFailWithPreviewAndDiagnosticsAreEmpty) {
    NullEngine engine;
    const ReportResult preview = EngineFailure{"preview"};
    EXPECT_EQ(awaitTask(engine.status()), preview);
    EXPECT_EQ(awaitTask(engine.setup(false)), preview);
    EXPECT_EQ(awaitTask(engine.setup(true)), preview);
    EXPECT_EQ(awaitTask(engine.diagnostics()), std::string());
}

TEST(NullLogin, RemembersTheSwitchAndNeverFails) {
    NullLogin login;
    EXPECT_FALSE(login.isEnabled());
    EXPECT_NO_THROW(login.setEnabled(true));
    EXPECT_TRUE(login.isEnabled());
    EXPECT_NO_THROW(login.setEnabled(false));
    EXPECT_NO_THROW(login.setEnabled(false));
    EXPECT_FALSE(login.isEnabled());
}

} // namespace
} // namespace tessaron
