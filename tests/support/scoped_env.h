#pragma once

// Sets (or unsets) an environment variable for the life of the object and restores it afterwards.

#include <optional>

#include <QByteArray>
#include <QtGlobal>

namespace tessaron::test {

class ScopedEnv {
  public:
    ScopedEnv(const char *name, std::optional<QByteArray> value) : name_(name) {
        if (qEnvironmentVariableIsSet(name))
            saved_ = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv() {
        if (saved_)
            qputenv(name_, *saved_);
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

  private:
    const char *name_;
    std::optional<QByteArray> saved_;
};

} // namespace tessaron::test
