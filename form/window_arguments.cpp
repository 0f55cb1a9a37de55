#include "form/window_arguments.h"

#ifdef _WIN32
#include "text/wide_text.h"
#endif

namespace orvella::form {

const char kWindowUsage[] =
    "Usage: orvella-beacon [--limits FILE]\n"
    "Open the window of the Orvella Beacon Message Converter: paste or type one received beacon\n"
    "line (122 characters) into the input box at the top, and the boxes show its decoded\n"
    "fields.\n"
    "\n"
    "      --limits=FILE  colour the boxes whose values are out of the limits in FILE\n"
#ifdef _WIN32
    "                     (default %APPDATA%\\Orvella\\limits.toml, where it exists)\n"
#else
    "                     (default $XDG_CONFIG_HOME/orvella/limits.toml, else\n"
    "                     ~/.config/orvella/limits.toml, where it exists)\n"
#endif
    "  -h, --help         show this help and exit\n"
    "  -V, --version      show the version and exit\n"
    "\n"
    "Exit status: 0 when the window is closed, 2 on a usage error.\n";

namespace {

// An argument's text, for comparing and for messages. path::u8string() throws where a Windows
// argument is not valid UTF-16 (a lone surrogate), which would end the window before it opens:
// there a unit that is no character becomes U+FFFD instead.
std::u8string textOf(const std::filesystem::path& argument)
{
#ifdef _WIN32
    const std::string text = text::utf8FromWide(argument.native());
    return {text.begin(), text.end()};
#else
    return argument.u8string();  // bytes as given
#endif
}

}  // namespace

WindowArguments windowArguments(const std::vector<std::filesystem::path>& arguments)
{
    constexpr std::u8string_view limits = u8"--limits";
    WindowArguments found;
    bool options = true;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::u8string text = textOf(arguments[i]);
        if (options && text == limits) {
            if (i + 1 == arguments.size()) {
                found.error = "--limits needs a file: --limits FILE";
                return found;
            }
            found.limits = arguments[++i];
        } else if (options && text.size() > limits.size() && text.starts_with(limits) &&
                   text[limits.size()] == u8'=') {
            if (text.size() == limits.size() + 1) {
                found.error = "--limits needs a file: --limits FILE";
                return found;
            }
            // From the argument itself, so that a name that is not valid Unicode stays as given.
            found.limits = std::filesystem::path(arguments[i].native().substr(limits.size() + 1));
        } else if (options && (text == u8"-h" || text == u8"--help")) {
            found.help = true;
            return found;
        } else if (options && (text == u8"-V" || text == u8"--version")) {
            found.version = true;
            return found;
        } else if (options && text == u8"--") {
            options = false;
        } else {
            const bool option = options && text.size() > 1 && text[0] == u8'-';
            found.error = std::string(option ? "unknown option '" : "unexpected argument '") +
                          std::string(text.begin(), text.end()) + "'" +
                          (option ? "" : ": the window reads no file but a limits file, --limits FILE");
            return found;
        }
    }
    return found;
}

}  // namespace orvella::form
