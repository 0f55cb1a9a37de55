// The line reader following a file by its name where there is no inotify: it polls, and
// must still see every rotation, truncation and rewrite.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "line_reader.h"

namespace {

namespace fs = std::filesystem;
using orvella::beaconlog::LineReader;

// Thrown by Events::idle to break out of reader.next, which has no other way to stop waiting for a
// line that never comes; the test catches it around its read loop.
struct TimedOut {};

// Collects the notices; gives up when the lines are late.
struct Events {
    std::chrono::steady_clock::time_point deadline;
    std::vector<std::string> notices;
    void idle() const
    {
        if (std::chrono::steady_clock::now() > deadline)
            throw TimedOut{};
    }
    // Copies the text, so the view need not outlive the call.
    void notice(std::string_view text) { notices.emplace_back(text); }
};

TEST(LineReaderPolling, FollowsTheName)
{
    const fs::path dir = fs::temp_directory_path() / ("line-reader-test-" + std::to_string(getpid()));
    using Step = std::function<void(const fs::path& log)>;
    const auto write = [](std::ios::openmode mode, std::string text) {
        // Captures by copy because the step runs on another thread after this lambda has returned.
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before the next step's wait begins.
        return Step([=](const fs::path& log) { std::ofstream(log, mode | std::ios::binary) << text; });
    };
    struct Row {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> lines;  // "number text"
        std::size_t notices;
    };
    // Numbers start again at 1 with each new content. In the truncation row the file grows from 2
    // bytes to 4, so a reader that merely went on from offset 2 would give "2 d" and miss "1 c".
    const Row rows[] = {
        {"appended", {write(std::ios::app, "b\n")}, {"1 a", "2 b"}, 0},
        {"renamed away, then a new file",
         {[](const fs::path& log) { fs::rename(log, log.string() + ".1"); },
          [](const fs::path& log) { std::ofstream(log.string() + ".1", std::ios::app) << "b\n"; },
          write(std::ios::trunc, "c\n")},
         {"1 a", "2 b", "1 c"},
         2},
        {"truncated and at once rewritten longer",
         {write(std::ios::trunc, "c\nd\n")},
         {"1 a", "1 c", "2 d"},
         1},
        {"removed and made anew",
         {[](const fs::path& log) { fs::remove(log); }, write(std::ios::trunc, "c\n")},
         {"1 a", "1 c"},
         2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        const fs::path log = dir / "live.log";
        std::ofstream(log) << "a\n";
        std::thread changes([&] {
            for (const Step& step : row.steps) {
                // Waiting three polls before each step, the first included, lets the reader take
                // in one state before the next replaces it.
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(3 * orvella::beaconlog::FileWatch::kPollMilliseconds));
                step(log);
            }
        });
        LineReader reader(::open(log.c_str(), O_RDONLY | O_CLOEXEC), log.string(), true, false);
        // One deadline covers the whole row, waits between steps included.
        Events events{std::chrono::steady_clock::now() + std::chrono::seconds(10), {}};
        std::vector<std::string> lines;
        LineReader::Line line{};
        try {
            // The count is tested first, since one more call after the last expected line would
            // wait until the deadline.
            while (lines.size() < row.lines.size() && reader.next(line, events))
                lines.push_back(std::to_string(line.number) + " " + std::string(line.bytes));
        } catch (const TimedOut&) {
        }
        // Joined on the timeout path too: destroying a joinable thread ends the program, and the
        // next row deletes the directory.
        changes.join();
        EXPECT_EQ(lines, row.lines);
        EXPECT_EQ(events.notices.size(), row.notices);
    }
    fs::remove_all(dir);
}

}  // namespace
