#pragma once

#include "core/l10n.h"

#include <QString>

#include <optional>
#include <string>

// The bridge between the core's UTF-8 texts and the QStrings the widgets show.
namespace tessaron {

inline QString qstr(const std::string &s) {
    return QString::fromStdString(s);
}
inline QString qstr(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The English or the Chinese text, whichever the interface language asks for, picked now.
inline QString pick(std::string_view en, std::string_view zh) {
    return qstr(L10n::t(en, zh));
}

} // namespace tessaron
