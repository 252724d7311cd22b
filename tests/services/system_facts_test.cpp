#include "services/system_facts.h"

#include "support/scoped_env.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tessaron {
namespace {

TEST(SystemFactsTest, HomeAndLanguagesFollowTheEnvironmentOnEveryCall) {
    QTemporaryDir home;
    {
        testing::ScopedEnv homeEnv("HOME", home.path().toUtf8().constData());
        EXPECT_EQ(QDir(SystemFacts::home()).canonicalPath(), QDir(home.path()).canonicalPath());
    }
    EXPECT_NE(QDir(SystemFacts::home()).canonicalPath(), QDir(home.path()).canonicalPath());

    testing::ScopedEnv language("LANGUAGE", "zh_CN:en_US");
    EXPECT_EQ(SystemFacts::preferredLanguages(), (std::vector<std::string>{"zh_CN", "en_US"}));
}

TEST(SystemFactsTest, SystemDescriptionIsNeverEmpty) {
    EXPECT_FALSE(SystemFacts::osVersionText().isEmpty());
    EXPECT_GT(SystemFacts::osMajor(), 0);
    EXPECT_FALSE(SystemFacts::userName().isEmpty());
    EXPECT_FALSE(SystemFacts::hostName().isEmpty());
}

} // namespace
} // namespace tessaron
