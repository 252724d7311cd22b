#pragma once

// The stand-in browser-based Figma client: web_client.html shown by a real Chromium, started from a
// desktop entry the way the app starts a Chromium-based client. Shared by the tests and the timing run.

#include <chrono>
#include <optional>

#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <atomic>
#include <csignal>
#include <unistd.h>

#include "services/figma_app.h"
#include "services/linux/renderer_accessibility.h"

#include "services/linux/desktop_entry.h"
#include "services/linux/renderer_accessibility.h"
#include "support/a11y_desktop.h"

namespace tessaron::testing {

// Chromium's own program (the `chromium` command is a shell script that runs it), or empty.
inline QString chromiumProgram() {
    for (const char *path : {"/usr/lib/chromium/chromium", "/usr/lib/chromium-browser/chromium-browser"}) {
        if (QFile::exists(QString::fromLatin1(path)))
            return QString::fromLatin1(path);
    }
    return {};
}

class WebClient {
  public:
    // Writes the entry "web-figma.desktop" into the desktop's data dir, showing the page with `query`.
    WebClient(A11yDesktop &desktop, const QString &query) : desktop_(desktop) {
        // A profile of its own: a second Chromium on the same profile would hand its page to the first.
        static int made = 0;
        const QString profile = desktop.dataHome() + "/chromium-profile-" + QString::number(++made);
        QStringList words = {chromiumProgram(),
                             "--no-first-run",
                             "--no-default-browser-check",
                             "--user-data-dir=" + profile,
                             "--enable-logging=stderr",
                             "--disable-gpu",
                             "--window-position=0,0",
                             "--window-size=1024,700"};
        // Chromium refuses its sandbox to root.
        if (::geteuid() == 0)
            words << "--no-sandbox";
        words << "--app=file://" WEB_CLIENT_PAGE "?" + query;
        QFile entry(desktop.dataHome() + "/applications/web-figma.desktop");
        entry.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QStringList quoted;
        for (const QString &w : words)
            quoted << '"' + w + '"';
        entry.write(
            ("[Desktop Entry]\nType=Application\nName=Web Figma\nExec=" + quoted.join(' ') + "\n").toUtf8());
    }

    // Starts the client with the entry's command as the app would (`withSwitch`), or as a user's own
    // launcher that lacks the switch would; waits until the page has run its script.
    bool start(bool withSwitch = true) {
        const std::optional<DesktopEntry> entry = DesktopEntry::find("web-figma.desktop");
        if (!entry)
            return false;
        QStringList command = withSwitch ? RendererAccessibility::launchCommand(*entry) : entry->command;
        // The page's console goes to standard error; the shell passes it on as output, then becomes
        // Chromium (same process).
        process_ = desktop_.launch("/bin/sh", QStringList{"-c", "exec \"$0\" \"$@\" 2>&1"} + command);
        return logHas("\"ready\"", std::chrono::seconds(40));
    }

    // The page's console said `text` (within `limit`).
    bool logHas(const QString &text, std::chrono::milliseconds limit) {
        return process_.waitForText(text.toStdString(), limit);
    }

    pid_t pid() const { return process_.pid(); }

  private:
    A11yDesktop &desktop_;
    Child process_;
};

// The client as the opener sees it, pinned to the Chromium this test started: other Chromiums on the
// machine (a browser, other tests) run the same program, and finding the right one among them is the
// desktop entry's business, tested with the stand-in Figma.
class PinnedClient final : public FigmaApp {
  public:
    void pin(pid_t pid) { pid_ = pid; }
    bool installed() const override { return true; }
    std::optional<FigmaProcess> process() const override {
        const pid_t pid = pid_;
        if (pid <= 0 || ::kill(pid, 0) != 0)
            return std::nullopt;
        const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
        return FigmaProcess{pid, exe.mid(exe.lastIndexOf('/') + 1), 0,
                            RendererAccessibility::runningWithout(pid)};
    }
    void activate() override {}
    void restart() override {}

  private:
    std::atomic<pid_t> pid_{0};
};

} // namespace tessaron::testing
