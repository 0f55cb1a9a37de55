#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvella::cli {

// Splits what a file descriptor delivers into lines at line feeds, dropping a carriage return
// before the line feed. Memory stays bounded: of a line longer than kMaxKept bytes only the
// fact that it is long is kept (no beacon line comes near that length).
class LineReader {
public:
    static constexpr std::size_t kMaxKept = 4096;

    struct Line {
        std::string_view bytes;  // valid until the next call
        bool tooLong;
        std::uint64_t number;  // 1-based
    };

    // `follow`: at the end, wait for the file to grow instead of ending (a regular file only).
    LineReader(int fd, bool follow);

    // The next line; false at the end, or on a read error (then error() is its errno).
    // `idle` runs before each read that may wait, so that output can be flushed first.
    template <typename Idle>
    bool next(Line& line, Idle idle);

    [[nodiscard]] int error() const { return m_error; }

private:
    enum class Fill { Data, End, Error };
    Fill fill();
    // The next whole line from the buffer; with `final`, also the rest without a line feed.
    bool takeLine(Line& line, bool final);
    bool waitForGrowth();

    int m_fd;
    bool m_follow;
    std::vector<char> m_buffer;
    std::size_t m_begin = 0;  // unread data is m_buffer[m_begin, m_end)
    std::size_t m_end = 0;
    std::string m_partial;  // the start of a line that a read cut, at most kMaxKept + 1 bytes
    bool m_partialTooLong = false;
    bool m_partialHandedOut = false;  // the last line was m_partial: clear it on the next call
    std::uint64_t m_number = 0;
    int m_error = 0;
};

template <typename Idle>
bool LineReader::next(Line& line, Idle idle)
{
    for (;;) {
        if (takeLine(line, false))
            return true;
        if (m_begin == m_end)
            idle();  // the next read may wait for more input
        switch (fill()) {
        case Fill::Data:
            continue;
        case Fill::Error:
            return false;
        case Fill::End:
            break;
        }
        if (m_follow) {
            if (waitForGrowth())
                continue;
        }
        return takeLine(line, true);  // the last line may lack its line feed
    }
}

}  // namespace orvella::cli
