#pragma once

#include <atomic>
#include <mutex>
#include <optional>

#include <QStringList>

#include "services/figma_app.h"
#include "services/linux/desktop_entry.h"
#include "services/linux/process_table.h"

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
    // A running Figma is raised through the desktop's activation interfaces (see window_raise.h) and
    // never started again; one that is not running is started from its entry.
    void activate() override;
    void restart() override;

    std::optional<DesktopEntry> entry() const;
    // The id of the entry in use, or empty.
    QString entryId() const;

    // When a process started, in seconds since 1970-01-01 UTC; 0 when unknown.
    static double startTimeOf(qint64 pid);

  private:
    // The command that starts Figma from its entry.
    static QStringList launchCommand(const DesktopEntry &entry);
    bool hiddenUntilRestart(qint64 pid, double startedAt) const;

    QStringList entryIds_;
    // The process found last time: usually still the one, which saves a look at /proc every second.
    mutable std::atomic<qint64> lastPid_{0};
    // Whether that process was started without what shows it to the accessibility bus: fixed for the
    // life of a process, so read once per process.
    struct Hidden {
        qint64 pid = 0;
        double startedAt = 0;
        bool hidden = false;
    };
    mutable std::mutex hiddenMutex_;
    mutable Hidden hidden_;
    // The other processes, remembered between looks so that only new ones are read.
    mutable std::mutex tableMutex_;
    mutable ProcessTable table_;
};

} // namespace tessaron
