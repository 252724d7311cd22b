#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <QTemporaryDir>

namespace tessaron::testing {

// A temporary folder for small shell scripts that stand in for other programs.
class ScriptDir {
  public:
    std::filesystem::path path() const { return dir_.path().toStdString(); }

    // Writes an executable /bin/sh script with `body` and returns its location.
    std::filesystem::path script(const std::string &name, const std::string &body) const {
        return file(name, "#!/bin/sh\n" + body + "\n", true);
    }

    std::filesystem::path file(const std::string &name, const std::string &content,
                               bool executable = false) const {
        const auto at = path() / name;
        std::filesystem::create_directories(at.parent_path());
        std::ofstream(at, std::ios::binary | std::ios::trunc) << content;
        std::filesystem::permissions(at, executable ? std::filesystem::perms(0755)
                                                    : std::filesystem::perms(0644));
        return at;
    }

    std::string read(const std::string &name) const {
        std::ifstream in(path() / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  private:
    QTemporaryDir dir_;
};

} // namespace tessaron::testing
