#include "core/l10n.h"
#include "support/lang_guard.h"

#include <gtest/gtest.h>

namespace tessaron {
namespace {

TEST(LangFrom, OnlyTheFirstEntryDecides) {
    struct Case {
        std::vector<std::string> preferred;
        Lang expected;
    };
    const Case cases[] = {
        {{"zh-Hans-CN"}, Lang::zh},
        {{"zh-Hant-TW"}, Lang::zh},
        {{"ZH"}, Lang::zh},
        {{"zh_CN.UTF-8"}, Lang::zh},
        {{"en-GB", "zh-Hans"}, Lang::en},
        {{"fr-FR", "zh"}, Lang::en},
        {{}, Lang::en},
        {{""}, Lang::en},
        {{"z"}, Lang::en},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Lang::from(c.preferred), c.expected) << (c.preferred.empty() ? "(empty)" : c.preferred[0]);
}

TEST(L10nJoin, SeparatorsFollowTheLanguage) {
    const std::vector<std::string> two{"Claude Code", "Codex"};
    const std::vector<std::string> three{"A", "B", "C"};
    {
        LangGuard en(Lang::en);
        EXPECT_EQ(L10n::or_(two), "Claude Code or Codex");
        EXPECT_EQ(L10n::and_(three), "A and B and C");
        EXPECT_EQ(L10n::t("yes", "是"), "yes");
    }
    {
        LangGuard zh(Lang::zh);
        EXPECT_EQ(L10n::or_(two), "Claude Code 或 Codex");
        EXPECT_EQ(L10n::and_(three), "A 和 B 和 C");
        EXPECT_EQ(L10n::t("yes", "是"), "是");
    }
    EXPECT_EQ(L10n::and_({}), "");
    EXPECT_EQ(L10n::or_({"Codex"}), "Codex");
}

TEST(L10nQuote, CurlyQuotesInBothLanguages) {
    for (Lang lang : {Lang::en, Lang::zh}) {
        LangGuard guard(lang);
        EXPECT_EQ(L10n::quote("Design"), "\u201CDesign\u201D");
    }
}

TEST(L10nEnvironment, LanguageListThenLocaleVariables) {
    setenv("LANGUAGE", "zh_CN:en_US", 1);
    setenv("LANG", "en_US.UTF-8", 1);
    EXPECT_EQ(L10n::preferredLanguagesFromEnvironment(), (std::vector<std::string>{"zh_CN", "en_US"}));
    unsetenv("LANGUAGE");
    unsetenv("LC_ALL");
    setenv("LC_MESSAGES", "zh_TW.UTF-8", 1);
    EXPECT_EQ(L10n::preferredLanguagesFromEnvironment(), (std::vector<std::string>{"zh_TW.UTF-8"}));
    unsetenv("LC_MESSAGES");
    EXPECT_EQ(L10n::preferredLanguagesFromEnvironment(), (std::vector<std::string>{"en_US.UTF-8"}));
}

} // namespace
} // namespace tessaron
