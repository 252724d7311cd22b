#pragma once

namespace tessaron::engine {

// Replaces this process with <resource dir>/libexec/tessaron-server and the same arguments (argv[1]
// onwards), for the commands that need Qt. Returns only when that fails: prints why on standard error
// and gives exit status 1.
int execServer(int argc, char **argv);

} // namespace tessaron::engine
