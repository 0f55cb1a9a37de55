#include "form/start_limits.h"

namespace orvella::form {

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
