#include "start_limits.h"

namespace orvella::form {

LimitsArgument limitsArgument(const std::vector<std::filesystem::path>& arguments)
{
    constexpr std::u8string_view option = u8"--limits";
    LimitsArgument found;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::u8string text = arguments[i].u8string();
        if (text == option) {
            found.missing = i + 1 == arguments.size();
            if (!found.missing)
                found.file = arguments[++i];
        } else if (text.size() > option.size() && text.starts_with(option) && text[option.size()] == u8'=') {
            found.file = std::filesystem::path(text.substr(option.size() + 1));
            found.missing = false;
        }
    }
    return found;
}

StartLimits startLimits(const std::optional<std::filesystem::path>& file)
{
    const std::optional<std::filesystem::path> chosen = file ? file : limits::defaultFile();
    if (!chosen)
        return {};
    // A regular file only, also where --limits names it: a window started from a menu has
    // nothing that could end a wait for a FIFO's writer.
    limits::Loaded loaded = limits::load(*chosen, limits::Opening::RegularFile);
    if (loaded.error)
        return {std::nullopt, loaded.error->message() + "; the window shows no limits"};
    return {std::move(loaded.limits), {}};
}

}  // namespace orvella::form
