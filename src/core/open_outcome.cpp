#include "core/open_outcome.h"

#include "core/l10n.h"

namespace tessaron {

namespace {

struct Texts {
    std::string_view raw;
    std::string_view en;
    std::string_view zh;
};

// In the order of OpenOutcome::Value.
constexpr Texts texts[] = {
    {"opened", "Tessaron is open in Figma.", "Tessaron 已在 Figma 中打开。"},
    {"figma-not-installed", "Figma is not installed on this computer.", "这台电脑上没有安装 Figma。"},
    {"no-file-open", "Open a Figma file first, then try again.", "请先打开一个 Figma 文件，然后再试一次。"},
    {"access-denied", "Tessaron is not allowed to open things in Figma yet.",
     "Tessaron 还没有被允许在 Figma 中打开内容。"},
    {"menu-item-missing", "Tessaron is not in Figma's menu yet. Run Set up again.",
     "Figma 的菜单中还没有 Tessaron。请点击“重新设置”。"},
};

const Texts &textsOf(OpenOutcome o) {
    return texts[static_cast<OpenOutcome::Value>(o)];
}

} // namespace

std::optional<OpenOutcome> OpenOutcome::fromRaw(std::string_view raw) {
    for (Value v : all) {
        if (texts[v].raw == raw)
            return OpenOutcome(v);
    }
    return std::nullopt;
}

std::string_view OpenOutcome::rawValue() const {
    return textsOf(*this).raw;
}

std::string_view OpenOutcome::english() const {
    return textsOf(*this).en;
}

std::string OpenOutcome::message() const {
    return L10n::t(textsOf(*this).en, textsOf(*this).zh);
}

nlohmann::json OpenOutcome::json() const {
    return nlohmann::json{
        {"ok", value_ == opened}, {"outcome", std::string(rawValue())}, {"message", std::string(english())}};
}

} // namespace tessaron
