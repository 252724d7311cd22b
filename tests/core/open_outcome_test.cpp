#include "core/open_outcome.h"

#include <unordered_set>

#include <gtest/gtest.h>

#include "core/l10n.h"
#include "support/lang_guard.h"

namespace tessaron {
namespace {

TEST(OpenOutcome, TextsAndWireForm) {
    struct Row {
        OpenOutcome outcome;
        const char *raw, *en, *zh;
    };
    const Row rows[] = {
        {OpenOutcome::opened, "opened", "Tessaron is open in Figma.", "Tessaron 已在 Figma 中打开。"},
        {OpenOutcome::figmaNotInstalled, "figma-not-installed", "Figma is not installed on this computer.",
         "这台电脑上没有安装 Figma。"},
        {OpenOutcome::noFileOpen, "no-file-open", "Open a Figma file first, then try again.",
         "请先打开一个 Figma 文件，然后再试一次。"},
        {OpenOutcome::accessDenied, "access-denied", "Tessaron is not allowed to open things in Figma yet.",
         "Tessaron 还没有被允许在 Figma 中打开内容。"},
        {OpenOutcome::menuItemMissing, "menu-item-missing",
         "Tessaron is not in Figma's menu yet. Run Set up again.",
         "Figma 的菜单中还没有 Tessaron。请点击“重新设置”。"},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(r.outcome.rawValue(), r.raw);
        EXPECT_EQ(OpenOutcome::fromRaw(r.raw), r.outcome);
        for (Lang lang : {Lang::en, Lang::zh}) {
            LangGuard guard(lang);
            EXPECT_EQ(r.outcome.english(), r.en);
            EXPECT_EQ(r.outcome.message(), lang == Lang::zh ? r.zh : r.en);
            // The wire form is English whatever the interface language.
            const nlohmann::json expected = {
                {"ok", r.outcome == OpenOutcome::opened}, {"outcome", r.raw}, {"message", r.en}};
            EXPECT_EQ(r.outcome.json(), expected);
        }
    }
}

TEST(OpenOutcome, OnlyExactRawValuesParse) {
    for (const char *raw : {"", "Opened", "opened ", "menu_item_missing", "figmaNotInstalled", "ok"})
        EXPECT_FALSE(OpenOutcome::fromRaw(raw).has_value()) << raw;
}

TEST(OpenOutcome, HashesByCase) {
    std::unordered_set<OpenOutcome> set(OpenOutcome::all.begin(), OpenOutcome::all.end());
    set.insert(OpenOutcome::opened);
    EXPECT_EQ(set.size(), 5u);
    EXPECT_EQ(set.count(OpenOutcome::noFileOpen), 1u);
}

} // namespace
} // namespace tessaron
