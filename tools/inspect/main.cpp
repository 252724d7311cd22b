// inspect: reads an engine's raw output (a file, or standard input) and prints what Tessaron makes of it.

#include "inspect_output.h"

#include "core/l10n.h"
#include "core/report.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view usage =
    "usage: inspect [--engine-error TEXT] [--access-granted] [--access-skipped] [--figma-running] "
    "[--plugin-seen] [--open-skipped] [--first-call-seen] [--ai-skipped] [--lang en|zh] [FILE|-]\n";

struct Options {
    tessaron::Snapshot snapshot;
    std::optional<tessaron::Lang> lang;
    std::optional<std::string> file;
};

// The options, or nothing when the arguments are not understood.
std::optional<Options> parseArguments(int argc, char **argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc)
                return std::nullopt;
            return std::string(argv[++i]);
        };
        if (arg == "--engine-error") {
            options.snapshot.engineError = value();
            if (!options.snapshot.engineError)
                return std::nullopt;
        } else if (arg == "--access-granted") {
            options.snapshot.accessGranted = true;
        } else if (arg == "--access-skipped") {
            options.snapshot.accessSkipped = true;
        } else if (arg == "--figma-running") {
            options.snapshot.figmaRunning = true;
        } else if (arg == "--plugin-seen") {
            options.snapshot.pluginSeen = true;
        } else if (arg == "--open-skipped") {
            options.snapshot.openSkipped = true;
        } else if (arg == "--first-call-seen") {
            options.snapshot.firstCallSeen = true;
        } else if (arg == "--ai-skipped") {
            options.snapshot.aiSkipped = true;
        } else if (arg == "--lang") {
            const auto lang = value();
            if (lang == "en")
                options.lang = tessaron::Lang::en;
            else if (lang == "zh")
                options.lang = tessaron::Lang::zh;
            else
                return std::nullopt;
        } else if (arg.starts_with("-") && arg != "-") {
            return std::nullopt;
        } else if (!options.file) {
            options.file = std::string(arg);
        } else {
            return std::nullopt;
        }
    }
    return options;
}

std::optional<std::string> readAll(const std::optional<std::string> &file) {
    if (!file || *file == "-")
        return std::string(std::istreambuf_iterator<char>(std::cin), {});
    std::ifstream in(*file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream data;
    data << in.rdbuf();
    return std::move(data).str();
}

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
            std::cout << usage;
            return 0;
        }
    }
    std::optional<Options> options = parseArguments(argc, argv);
    if (!options) {
        std::cerr << usage;
        return 2;
    }
    if (options->lang)
        tessaron::L10n::setLang(*options->lang);

    std::ios::sync_with_stdio(false);
    const std::optional<std::string> data = readAll(options->file);
    if (!data) {
        std::cerr << "inspect: cannot read " << *options->file << "\n";
        return 1;
    }
    options->snapshot.report = tessaron::ReportParser::parse(*data);
    std::cout << tessaron::inspect::describe(options->snapshot)
                     .dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
              << "\n";
    return 0;
}
