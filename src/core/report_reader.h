#pragma once

#include <cstddef>
#include <optional>

#include "core/report.h"

namespace tessaron {

// Documents nested deeper than this are treated as unreadable. A report is four levels deep; the bound
// keeps recursive operations on a document tree (copy, comparison, dump) far from the stack limit
// whatever the engine prints.
inline constexpr std::size_t maxReportDepth = 256;

// Reads a report straight from the JSON text [first, last), without building the document tree: only
// the values a report uses are kept, everything else is checked by the parser and dropped. The result
// is what reading the tree would give, duplicate keys included (the last one counts). Nothing when the
// text is not one JSON object or array, or is nested deeper than `maxReportDepth`.
std::optional<EngineReport> readReport(const char *first, const char *last);

} // namespace tessaron
