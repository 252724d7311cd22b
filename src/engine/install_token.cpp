#include "engine/install_token.h"

#include <chrono>
#include <stdexcept>
#include <sys/random.h>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/engine_paths.h"
#include "services/atomic_file.h"

namespace tessaron::engine {

namespace {

std::string randomHex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    for (std::size_t done = 0; done < bytes;) {
        const ssize_t n = ::getrandom(raw.data() + done, bytes - done, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "no random bytes");
        }
        done += std::size_t(n);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : raw) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

} // namespace

std::optional<InstallToken> readInstallToken() {
    return relay::readInstallToken(paths::installToken());
}

InstallToken freshToken(const std::optional<InstallToken> &old) {
    InstallToken token;
    token.current = randomHex(32);
    token.previous = old ? old->current : "";
    token.issuedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    return token;
}

void writeInstallToken(const InstallToken &token) {
    const nlohmann::json json = {
        {"current", token.current}, {"previous", token.previous}, {"issuedMs", token.issuedMs}};
    writeFileAtomically(paths::installToken(), json.dump() + "\n", 0600);
}

} // namespace tessaron::engine
