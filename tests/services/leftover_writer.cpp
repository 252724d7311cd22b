// Writes what the application writes, as fast as it can, until it is killed: the agent paths file in
// ~/.tessaron, the autostart entry (on and off) and the preferences store.
#include <QCoreApplication>
#include <QDir>

#include "services/atomic_file.h"
#include "services/linux/system_login_item.h"
#include "services/preferences.h"
#include "services/settings.h"

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    using namespace tessaron;
    const auto home = std::filesystem::path(QDir::homePath().toStdString()) / Settings::homeFolder;
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(SystemLoginItem::entryFile().parent_path());
    Preferences prefs = Preferences::standard();
    SystemLoginItem login;
    for (int i = 0;; ++i) {
        const std::string content =
            "{\"claude\":\"/opt/" + std::string(200'000, char('a' + i % 26)) + "\"}\n";
        writeFileAtomically(home / Settings::agentPathsFile, content);
        try {
            login.setEnabled(i % 2 == 0);
        } catch (...) {
        }
        prefs.setString(QStringLiteral("filler"), QString(20'000, QChar('a' + i % 26)));
    }
}
