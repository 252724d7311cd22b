#include "engine/server_exec.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/engine_paths.h"

namespace tessaron::engine {

int execServer(int argc, char **argv) {
    const std::string server = (paths::resourceDir() / "libexec" / "tessaron-server").string();
    std::vector<char *> args;
    args.push_back(const_cast<char *>(server.c_str()));
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execv(server.c_str(), args.data());
    std::fprintf(stderr, "tessaron: cannot start %s: %s\n", server.c_str(), std::strerror(errno));
    return 1;
}

} // namespace tessaron::engine
