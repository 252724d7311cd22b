#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessaron {

// The interface language. A small class rather than a bare enum so that the choice rule can live
// beside the cases as Lang::from.
class Lang {
  public:
    enum Value : std::uint8_t { en, zh };

    constexpr Lang(Value v = en) : value_(v) {}
    constexpr operator Value() const { return value_; }

    // The first identifier decides: one starting with "zh" (any case) is Chinese, anything else English.
    static Lang from(const std::vector<std::string> &preferred);

  private:
    Value value_;
};

namespace L10n {

// The process language, chosen once from the environment on first use (thread-safe).
Lang lang();
// Replaces the process language; texts built afterwards follow it. Used by tests and tools.
void setLang(Lang lang);

// The user's preferred languages, most preferred first, as the locale environment states them:
// LANGUAGE (a colon-separated list), else LC_ALL, LC_MESSAGES, LANG.
std::vector<std::string> preferredLanguagesFromEnvironment();

std::string t(std::string_view en, std::string_view zh);

// Join names with " or " / " 或 " and " and " / " 和 ". `or` and `and` are C++ operator words,
// hence the trailing underscore.
std::string or_(const std::vector<std::string> &items);
std::string and_(const std::vector<std::string> &items);

// Wraps text in curly double quotes, “…”, in both languages.
std::string quote(std::string_view text);

} // namespace L10n
} // namespace tessaron
