#pragma once

#include <string_view>

namespace orvella::text {

// Writes all of `bytes` to `fd`, going on after a short write or EINTR. Returns 0, or the
// errno of the write that failed (EIO for one that took nothing). Only write() is called, so
// a signal handler may use it too. On Windows, text for a console goes through WriteConsoleW
// (the bytes must then be UTF-8); to a pipe or a file the bytes go unchanged.
[[nodiscard]] int writeAll(int fd, std::string_view bytes);

}  // namespace orvella::text
