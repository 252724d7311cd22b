#pragma once

// The stand-in browser-based Figma client: web_client.html shown by a real Chromium, started from a
// desktop entry the way the app starts a Chromium-based client. Shared by the tests and the timing run.

#include <chrono>
#include <optional>

#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>
#include <unistd.h>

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
        const QString profile = desktop.dataHome() + "/chromium-profile";
        QStringList words = {chromiumProgram(), "--no-first-run", "--no-default-browser-check",
                             "--user-data-dir=" + profile, "--enable-logging=stderr",
                             "--disable-gpu", "--window-position=0,0", "--window-size=1024,700"};
        // Chromium refuses its sandbox to root.
        if (::geteuid() == 0)
            words << "--no-sandbox";
        words << "--app=file://" WEB_CLIENT_PAGE "?" + query;
        QFile entry(desktop.dataHome() + "/applications/web-figma.desktop");
        entry.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QStringList quoted;
        for (const QString &w : words)
            quoted << '"' + w + '"';
        entry.write(("[Desktop Entry]\nType=Application\nName=Web Figma\nExec=" + quoted.join(' ') + "\n").toUtf8());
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
        if (!logHas("\"ready\"", std::chrono::seconds(40)))
            return false;
        // Chromium builds the page's accessible tree after the script ran. A first look while it is half
        // built leaves libatspi's cached copy of it out of date (see the README): let it settle.
        QThread::sleep(2);
        return true;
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

} // namespace tessaron::testing
