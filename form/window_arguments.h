#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What the window reads of its command line, for both windows.
namespace orvella::form {

// A window's arguments (its name and the toolkit's own options left out): "--limits FILE" or
// "--limits=FILE" (the last one counts), "-h" or "--help", "-V" or "--version", "--" before
// nothing. The first of --help and --version ends the reading; anything else, an option or a
// word, is a usage error that `error` names, and ends it too.
struct WindowArguments {
    std::optional<std::filesystem::path> limits;
    bool help = false;
    bool version = false;
    std::string error;  // "unknown option '--x'", "--limits needs a file: --limits FILE", or ""
};
[[nodiscard]] WindowArguments windowArguments(const std::vector<std::filesystem::path>& arguments);

// What --help writes; --version writes "orvella-beacon VERSION" and a line end.
extern const char kWindowUsage[];
// After a usage error, on the line below it.
inline constexpr char kTryHelp[] = "Try 'orvella-beacon --help' for more information.";

}  // namespace orvella::form
