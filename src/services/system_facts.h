#pragma once

#include <string>
#include <vector>

#include <QString>

namespace tessaron::SystemFacts {

// The current user's home directory ($HOME, read on every call).
QString home();
// The current user's login name.
QString userName();
// The computer's host name.
QString hostName();
// The operating system's human-readable version text: PRETTY_NAME of /etc/os-release, else uname's
// system name, release and version.
QString osVersionText();
// The operating system's major version number: the leading number of VERSION_ID in /etc/os-release,
// else the kernel release's major number.
int osMajor();
// The user's preferred languages, most preferred first (from the locale environment).
std::vector<std::string> preferredLanguages();

} // namespace tessaron::SystemFacts
