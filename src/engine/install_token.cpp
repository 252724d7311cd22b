#include "engine/install_token.h"

#include <chrono>
#include <stdexcept>
#include <sys/random.h>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/engine_paths.h"
#include "engine/file_read.h"
#include "services/atomic_file.h"

namespace tessaron::engine {

namespace {

bool isToken(const std::string &s) {
    return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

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
    const FileRead read = readFileSafely(paths::installToken(), 4096);
    if (!read.ok())
        return std::nullopt;
    const auto json = nlohmann::json::parse(read.content, nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    InstallToken token;
    token.current = json.value("current", "");
    token.previous = json.value("previous", "");
    if (const auto it = json.find("issuedMs"); it != json.end() && it->is_number_integer())
        token.issuedMs = it->get<std::int64_t>();
    if (!isToken(token.current))
        return std::nullopt;
    if (!isToken(token.previous))
        token.previous.clear();
    return token;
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
    const nlohmann::json json = {{"current", token.current}, {"previous", token.previous}, {"issuedMs", token.issuedMs}};
    writeFileAtomically(paths::installToken(), json.dump() + "\n", 0600);
}

} // namespace tessaron::engine
