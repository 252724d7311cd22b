#include "services/log.h"

#include <gtest/gtest.h>

namespace tessaron {
namespace {

const QLoggingCategory &(*const categories[])() = {logEngine, logSocket, logAccessibility, logNetwork,
                                                   logPreferences};

TEST(Log, CategoriesAreSilentUntilTurnedOnAndNamedPerService) {
    QStringList names;
    for (auto category : categories) {
        names << QString::fromLatin1(category().categoryName());
        EXPECT_FALSE(category().isDebugEnabled()) << names.back().toStdString();
        EXPECT_FALSE(category().isInfoEnabled()) << names.back().toStdString();
        EXPECT_FALSE(category().isWarningEnabled()) << names.back().toStdString();
    }
    EXPECT_EQ(names, QStringList({"tessaron.engine", "tessaron.socket", "tessaron.accessibility",
                                  "tessaron.network", "tessaron.preferences"}));

    Log::enableAll();
    for (auto category : categories) {
        EXPECT_TRUE(category().isDebugEnabled()) << category().categoryName();
        EXPECT_TRUE(category().isWarningEnabled()) << category().categoryName();
    }
    QLoggingCategory::setFilterRules({});
    EXPECT_FALSE(logSocket().isWarningEnabled());
}

} // namespace
} // namespace tessaron
