#include "app/engine_dispatch.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "services/cli_engine.h"

namespace tessaron {

int dispatchToEngine(int argc, char **argv) {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::string engine =
        (CLIEngine::resourceDirectory(ec ? std::filesystem::path() : self) / "bin" / "tessaron").string();
    std::vector<char *> args{const_cast<char *>(engine.c_str())};
    for (int i = 2; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execv(engine.c_str(), args.data());
    std::fprintf(stderr, "tessaron: cannot start the engine %s: %s\n", engine.c_str(), std::strerror(errno));
    return 1;
}

} // namespace tessaron
