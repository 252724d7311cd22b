#pragma once

#include "core/l10n.h"

namespace tessaron {

// Switches the interface language for the life of the guard, then restores the previous one.
class LangGuard {
  public:
    explicit LangGuard(Lang lang) : saved_(L10n::lang()) { L10n::setLang(lang); }
    ~LangGuard() { L10n::setLang(saved_); }
    LangGuard(const LangGuard &) = delete;
    LangGuard &operator=(const LangGuard &) = delete;

  private:
    Lang saved_;
};

} // namespace tessaron
