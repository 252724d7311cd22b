#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tessaron {

// The result of one attempt to open the plugin in Figma. A small class so the texts and the wire
// form sit beside the cases; compares and hashes by case.
class OpenOutcome {
  public:
    enum Value : std::uint8_t { opened, figmaNotInstalled, noFileOpen, accessDenied, menuItemMissing };

    static constexpr std::array<Value, 5> all = {opened, figmaNotInstalled, noFileOpen, accessDenied,
                                                 menuItemMissing};

    constexpr OpenOutcome(Value v) : value_(v) {}
    constexpr operator Value() const { return value_; }

    // Exactly one of the five raw values ("opened", "figma-not-installed", …); anything else gives nothing.
    static std::optional<OpenOutcome> fromRaw(std::string_view raw);

    std::string_view rawValue() const;
    // The English text, whatever the interface language.
    std::string_view english() const;
    // The text in the current interface language.
    std::string message() const;
    // {"ok": true only for opened, "outcome": raw value, "message": English text}: the socket reply.
    nlohmann::json json() const;

  private:
    Value value_;
};

} // namespace tessaron

template <> struct std::hash<tessaron::OpenOutcome> {
    std::size_t operator()(tessaron::OpenOutcome o) const noexcept {
        return std::hash<int>()(static_cast<int>(static_cast<tessaron::OpenOutcome::Value>(o)));
    }
};
