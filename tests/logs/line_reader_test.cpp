// The line reader following a file by its name where there is no inotify: it polls, and
// must still see every rotation, truncation and rewrite, and wait out whatever else takes
// the name (a FIFO, a folder) without blocking on it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "logs/line_reader.h"
#include "tests/support/log_steps.h"

namespace {

namespace fs = std::filesystem;
using orvella::logs::LineReader;

// Thrown by Events::idle and caught around the read loop, so that a row whose lines come late ends
// in a failed comparison instead of a hang.
struct TimedOut {};

// Collects the notices; gives up when the lines are late.
struct Events {
    // Set once for each row, so the time is shared by all of the row's lines and does not start
    // anew with each.
    std::chrono::steady_clock::time_point deadline;
    std::vector<std::string> notices;
    void idle() const
    {
        if (std::chrono::steady_clock::now() > deadline)
            throw TimedOut{};
    }
    void notice(std::string_view text) { notices.emplace_back(text); }
};

TEST(LineReaderPolling, FollowsTheName)
{
    using namespace orvella::samples::log_steps;
    // The process id keeps the folders of test runs going on at the same time apart.
    const fs::path dir = fs::temp_directory_path() / ("line-reader-test-" + std::to_string(getpid()));
    const std::string gone = "gone (No such file or directory), waiting for a file of that name";
    const std::string renewed = "a new file of that name, decoding it from line 1";
    const std::string truncated = "file truncated, decoding it again from line 1";
    const std::string aFifo = "not a regular file (a FIFO), waiting for a file of that name";
    const std::string aFolder = "not a regular file (a directory), waiting for a file of that name";
    struct Row {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> lines;  // "number text"
        std::vector<std::string> notices;
        bool fifoAtStart = false;
    };
    const Row rows[] = {
        {"appended", {append("b\n")}, {"1 a", "2 b"}, {}},
        {"renamed away, then a new file",
         {[](const fs::path& log) { fs::rename(log, log.string() + ".1"); },
          [](const fs::path& log) { std::ofstream(log.string() + ".1", std::ios::app) << "b\n"; },
          rewrite("c\n")},
         {"1 a", "2 b", "1 c"},
         {gone, renewed}},
        {"truncated and at once rewritten longer", {rewrite("c\nd\n")}, {"1 a", "1 c", "2 d"}, {truncated}},
        {"removed and made anew", {removeLog, rewrite("c\n")}, {"1 a", "1 c"}, {gone, renewed}},
        {"replaced by a FIFO, then by a file",
         {makeFifo, writerComesAndGoes, writerComesAndGoes, removeLog, rewrite("c\n")},
         {"1 a", "1 c"},
         {aFifo, gone, renewed}},
        {"replaced by a makeFolder, then by a file",
         {removeLog, makeFolder, removeLog, rewrite("c\n")},
         {"1 a", "1 c"},
         {gone, aFolder, gone, renewed}},
        {"a FIFO from the start, then a file",
         {writerComesAndGoes, removeLog, rewrite("c\n")},
         {"1 c"},
         {gone, renewed},
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        const fs::path log = dir / "live.log";
        int fd = -1;
        // The opening itself reports the FIFO through `why`, so the notices this row expects begin
        // with `gone`. The thread that brings a writer starts further down; an open that waited
        // for one would hang here.
        if (row.fifoAtStart) {
            ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
            std::string why;
            fd = LineReader::openFollowed(log.string(), why);  // at once, without a writer
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(why, aFifo);
        } else {
            // The temporary stream closes at the end of the statement, so "a" is in the file
            // before it is opened for reading.
            std::ofstream(log) << "a\n";
            fd = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
        }
        // Three poll intervals before each step let the reader see each state by itself; a removal
        // and a new file within one interval would leave no `gone` to notice.
        std::thread changes([&] {
            for (const Step& step : row.steps) {
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(3 * orvella::logs::FileWatch::kPollMilliseconds));
                step(log);
            }
        });
        LineReader reader(fd, log.string(), true, false);
        Events events{std::chrono::steady_clock::now() + std::chrono::seconds(10), {}};
        std::vector<std::string> lines;
        LineReader::Line line{};
        try {
            // The count is tested first: once the last expected line is in, another call would
            // wait for lines that do not come.
            while (lines.size() < row.lines.size() && reader.next(line, events))
                lines.push_back(std::to_string(line.number) + " " + std::string(line.bytes));
        } catch (const TimedOut&) {
        }
        // Joined before the comparisons and the next row's remove_all, since the thread uses this
        // iteration's `row` and `log` by reference.
        changes.join();
        EXPECT_EQ(lines, row.lines);
        EXPECT_EQ(events.notices, row.notices);
    }
    fs::remove_all(dir);
}

}  // namespace
