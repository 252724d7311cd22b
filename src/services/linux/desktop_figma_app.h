#pragma once

#include <atomic>
#include <optional>

#include <QStringList>

#include "services/figma_app.h"
#include "services/linux/desktop_entry.h"

namespace tessaron {

// The Figma app as its desktop entry describes it. Installed = one of the entry ids has a usable entry;
// running = a process whose executable is the entry's program.
class DesktopFigmaApp final : public FigmaApp {
  public:
    // Entry ids tried in order.
    explicit DesktopFigmaApp(QStringList entryIds);

    // TESSARON_FIGMA_APP when set (".desktop" may be left off), else the known ids of the Figma clients
    // for Linux.
    static QStringList entryIdsFromEnvironment();

    bool installed() const override { return entry().has_value(); }
    std::optional<FigmaProcess> process() const override;
    void activate() override;

    std::optional<DesktopEntry> entry() const;

  private:
    QStringList entryIds_;
    // The process found last time: usually still the one, which saves a scan of /proc every second.
    mutable std::atomic<qint64> lastPid_{0};
};

} // namespace tessaron
