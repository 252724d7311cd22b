#include "engine/engine_paths.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace tessaron::engine::paths {

std::filesystem::path home() {
    if (const char *h = std::getenv("HOME"); h && *h)
        return h;
    if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

std::filesystem::path dataDir() {
    return home() / ".tessaron";
}

std::filesystem::path relaySocket() {
    return dataDir() / "relay.sock";
}

std::filesystem::path relayLock() {
    return dataDir() / "relay.lock";
}

std::filesystem::path relayState() {
    return dataDir() / "relay-state.json";
}

std::filesystem::path installedPlugin() {
    return dataDir() / "plugin";
}

std::filesystem::path installToken() {
    return dataDir() / "install-token";
}

std::filesystem::path appSocket() {
    if (const char *s = std::getenv("TESSARON_SOCKET"); s && *s)
        return s;
    return dataDir() / "app.sock";
}

std::filesystem::path self() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path("tessaron") : exe;
}

std::filesystem::path resourceDir() {
    return self().parent_path().parent_path();
}

} // namespace tessaron::engine::paths
