#pragma once

#include <memory>

#include <QStringList>
#include <qcoro/qcorotask.h>

#include "core/open_outcome.h"
#include "services/figma_menu_access.h"

namespace tessaron {

// Opens the plugin inside Figma the way a user would: checks installation and permission, brings
// Figma to the front, waits for its "Plugins" menu and presses Plugins › Development › <name>.
// A value record; each open() stands alone and keeps no state.
struct PluginOpener {
    std::shared_ptr<FigmaMenuAccess> access;
    // Seconds to wait, after activating Figma, for the "Plugins" menu-bar item.
    double waitForMenu = 12.0;
    // Seconds between two looks for that item.
    double pollInterval = 0.25;
    // Titles tried, in order, as the last step of the menu path.
    QStringList itemNames = {QStringLiteral("Tessaron")};

    // Call on the main thread (it activates Figma there); every other access call runs on a worker
    // thread and the pauses between looks hold no thread. Never fails: every failure is an outcome.
    // Works on a copy of the record, so the opener may go away while an attempt runs.
    QCoro::Task<OpenOutcome> open() const;
};

} // namespace tessaron
