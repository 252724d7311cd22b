#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaron::VersionCompare {

// Major, minor, patch.
using Version = std::array<std::int64_t, 3>;

// "v1.2.3", " 1.2 ", "V2": up to three dot-separated runs of ASCII digits, an optional leading v/V,
// missing numbers read as 0. Anything else (suffixes, empty pieces, signs, overflow) gives no result.
std::optional<Version> parse(std::string_view text);

// True exactly when both parse and `version` is greater than `than`.
bool isNewer(std::string_view version, std::string_view than);

// The decision of the update check on the body of the latest-release reply: the reply's "tag_name"
// without one leading v/V when it names a version newer than `running`; otherwise none (also for a
// body that is not a JSON object or has no string "tag_name").
std::optional<std::string> newerReleaseTag(std::string_view releaseJson, std::string_view running);

} // namespace tessaron::VersionCompare
