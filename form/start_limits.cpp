#include "start_limits.h"

namespace orvella::form {

StartLimits startLimits(const std::optional<std::filesystem::path>& file)
{
    const std::optional<std::filesystem::path> chosen = file ? file : limits::defaultFile();
    if (!chosen)
        return {};
    limits::Loaded loaded = limits::load(*chosen);
    if (loaded.error)
        return {std::nullopt, loaded.error->message() + "; the window shows no limits"};
    return {std::move(loaded.limits), {}};
}

}  // namespace orvella::form
