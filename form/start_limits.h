#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "limits/limits.h"

// The limits a window starts with, for both windows.
namespace orvella::form {

// The limits of `file`, or without one of the user's default file; none without either. Only a
// regular file is read, so that the window opens at once. A file that cannot be read or is bad
// (a FIFO, too) gives no limits and `problem`, the one sentence that the window tells on
// standard error and in the input box's tool tip: a window started from a menu has no
// terminal to read, so it opens all the same.
struct StartLimits {
    std::optional<limits::LimitSet> limits;
    std::string problem;  // "FILE:LINE:COLUMN: REASON; the window shows no limits", or ""
};
[[nodiscard]] StartLimits startLimits(const std::optional<std::filesystem::path>& file);

}  // namespace orvella::form
