#pragma once

#include "services/desktop.h"

#include <memory>

namespace tessaron {

// The desktop the views use for the few things they do themselves: opening a web page and copying the
// sample sentence. The application installs its real desktop; until then (previews, the gallery,
// tests that install a recorder) nothing leaves the process.
namespace ViewDesktop {

void install(std::shared_ptr<Desktop> desktop);
Desktop &get();
void openUrl(const char *url);

} // namespace ViewDesktop
} // namespace tessaron
