#pragma once

// The one-relay-per-user lock: an exclusive flock on ~/.tessaron/relay.lock, held for the life of the
// process (the kernel lets go when the process ends, however it ends).

#include <filesystem>

namespace tessaron::engine::relay {

class InstanceLock {
  public:
    // Tries once, without waiting. held() tells whether this process is now the one.
    explicit InstanceLock(const std::filesystem::path &file);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    bool held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// Creates `dir` (and missing parents) with mode 0700, and narrows an existing one of ours to 0700.
bool makePrivateDir(const std::filesystem::path &dir);

} // namespace tessaron::engine::relay
