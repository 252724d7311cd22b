#include "services/system_facts.h"

#include "core/l10n.h"
#include "core/os_release.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace tessaron::SystemFacts {
namespace {

std::string osReleaseText() {
    for (const char *path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly))
            return file.readAll().toStdString();
    }
    return {};
}

struct Uname {
    std::string release;
    std::string text;
};

Uname readUname() {
    struct utsname names {};
    if (uname(&names) != 0)
        return {};
    return {names.release, std::string(names.sysname) + " " + names.release + " " + names.version};
}

} // namespace

QString home() {
    return QDir::homePath();
}

QString userName() {
    struct passwd entry {};
    struct passwd *found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name &&
        *found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return qEnvironmentVariable("USER");
}

QString hostName() {
    return QSysInfo::machineHostName();
}

QString osVersionText() {
    return QString::fromStdString(OsRelease::versionText(osReleaseText(), readUname().text));
}

int osMajor() {
    return OsRelease::osMajor(osReleaseText(), readUname().release);
}

std::vector<std::string> preferredLanguages() {
    return L10n::preferredLanguagesFromEnvironment();
}

} // namespace tessaron::SystemFacts
