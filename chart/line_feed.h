#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace orvella::chart {

// Cuts what a file descriptor delivers into lines at line feeds (a carriage return before one
// dropped), one read at a time, so that it serves a blocking loop and an event loop alike.
// A line longer than kMaxKept bytes is skipped: no input line of a chart comes near it.
class LineFeed {
public:
    static constexpr std::size_t kMaxKept = 8192;
    using OnLine = std::function<void(std::string_view)>;

    explicit LineFeed(int fd) : m_fd(fd) {}

    enum class Read { Data, End, Error, Again };
    // One read(); every line it completes goes to `onLine`.
    Read readOnce(const OnLine& onLine);
    // The last line, where the input ended without a line feed.
    void finish(const OnLine& onLine);
    // Forgets a cut line, after the file was truncated and is read again from the start.
    void reset();

private:
    void take(std::string_view piece, const OnLine& onLine);

    int m_fd;
    std::string m_partial;
    bool m_skipping = false;
};

}  // namespace orvella::chart
