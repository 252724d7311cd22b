// Every sentence the engine can put in a step must be one the app shows as it is.

#include <gtest/gtest.h>

#include "core/l10n.h"
#include "core/report.h"
#include "engine/step_messages.h"

namespace {

using namespace tessaron;

TEST(StepMessages, EveryMessagePassesThePlainEnglishFilter) {
    L10n::setLang(Lang::en);
    const auto all = engine::messages::all();
    ASSERT_GT(all.size(), 30u);
    for (const std::string &message : all) {
        EXPECT_FALSE(message.empty());
        EXPECT_EQ(PlainEnglish::safe(message), message) << "the app would hide: " << message;
    }
}

} // namespace
