// orvella-chart and orvella-decode find the same frames in the same tricky logs: the chart's
// input is read here in the process, and orvella-decode runs as a program on the same file,
// at the same time where the log is followed through a rotation, a truncation or a rewrite.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "chart/log_input.h"
#include "tests/support/log_steps.h"
#include "tests/support/sample_frames.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using orvella::chart::LogInput;
using orvella::chart::Sample;
using orvella::chart::SampleReader;
using Clock = std::chrono::steady_clock;

// Frame k: its GPS time k seconds after frame 0's, in the same week, so that its UTC time is
// k seconds later too.
std::string frame(int k)
{
    const std::string seconds = std::to_string(345600 + k) + ".00000";
    const std::u16string wide(seconds.begin(), seconds.end());
    return orvella::samples::ascii(orvella::samples::makeFrame({.seconds = wide}));
}

// Which frame a sample is, by its time.
std::string frameOf(const Sample& sample)
{
    static const double first = SampleReader().read(frame(0))->time;
    return std::to_string(static_cast<std::int64_t>(sample.time - first));
}

// orvella-decode with `args`: its JSON Lines on a pipe, its messages dropped.
struct Decode {
    pid_t pid = -1;
    int out = -1;
    std::string text;  // what it wrote so far

    explicit Decode(const std::vector<std::string>& args)
    {
        std::signal(SIGPIPE, SIG_IGN);
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
        std::vector<std::string> words{ORVELLA_DECODE, "--format=json"};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : words)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, ORVELLA_DECODE, &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(pipeEnds[1]);
        out = pipeEnds[0];
    }
    ~Decode()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0)
            close(out);
    }
    Decode(const Decode&) = delete;
    Decode& operator=(const Decode&) = delete;

    // Reads what comes for at most `wait`; false at the end of the output.
    bool readFor(std::chrono::milliseconds wait)
    {
        pollfd ready{out, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(wait.count())) != 1)
            return true;
        char buffer[65536];
        const ssize_t n = read(out, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        text.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    // The frames of the records written so far.
    [[nodiscard]] std::vector<std::string> frames() const
    {
        // By the GPS seconds, which name the frame whatever time scale its "utc" is in.
        std::vector<std::string> found;
        SampleReader reader;
        std::size_t at = 0;
        for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string_view record = std::string_view(text).substr(at, end - at);
            const std::size_t seconds = record.find("\"gps_seconds\":");
            if (seconds != std::string_view::npos && reader.read(record))
                found.push_back(std::to_string(std::atoll(record.data() + seconds + 14) - 345600));
        }
        return found;
    }
};

class SameFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("same-frames-test-" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        // orvella-decode runs with a home of its own.
        for (const char* name :
             {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
            setenv(name, m_dir.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path m_dir;
};

TEST_F(SameFrames, InEveryLineEnd)
{
    const std::string tooLong(5000, 'F');
    struct Row {
        const char* name;
        std::string log;
        std::vector<std::string> frames;
    };
    const Row rows[] = {
        {"line feeds", frame(1) + "\n" + frame(2) + "\n", {"1", "2"}},
        {"CR LF", frame(1) + "\r\n" + frame(2) + "\r\n", {"1", "2"}},
        {"lone CR", frame(1) + "\r" + frame(2) + "\r" + frame(3), {"1", "2", "3"}},
        {"a byte order mark", "\xEF\xBB\xBF" + frame(1) + "\n" + frame(2) + "\n", {"1", "2"}},
        {"all three, the last line without its end",
         frame(1) + "\r\n" + frame(2) + "\r" + frame(3) + "\n" + frame(4),
         {"1", "2", "3", "4"}},
        {"an empty line and a line over 4 KiB between",
         frame(1) + "\n\n" + tooLong + "\r\n" + frame(2) + "\n",
         {"1", "2"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path log = m_dir / "station.log";
        std::ofstream(log, std::ios::binary | std::ios::trunc) << row.log;
        std::vector<std::string> chart;
        std::vector<std::string> told;
        LogInput input(
            log.string(), false, false, false, [&](const Sample& s) { chart.push_back(frameOf(s)); },
            [&](const std::string& text) { told.push_back(text); });
        input.read();
        EXPECT_TRUE(input.ended());
        EXPECT_EQ(told, std::vector<std::string>{});
        EXPECT_EQ(chart, row.frames);

        Decode decode({log.string()});
        ASSERT_GT(decode.pid, 0);
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < deadline && decode.readFor(std::chrono::milliseconds(100))) {
        }
        EXPECT_EQ(decode.frames(), row.frames);
    }
}

// Both follow the same log by its name while it changes in steps. The chart drops what it
// read of a file that is read again from its start ("again"); orvella-decode just goes on.
TEST_F(SameFrames, FollowingTheName)
{
    using namespace orvella::samples::log_steps;
    struct Row {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> frames;  // as the chart takes them
    };
    const Row rows[] = {
        {"appended in pieces, a CR LF cut apart",
         {append(frame(2).substr(0, 40)), append(frame(2).substr(40) + "\r"),
          append("\n" + frame(3) + "\r\n")},
         {"1", "2", "3"}},
        {"rotated by a rename, then a new file",
         {renameTo("live.log.1"), rewrite(frame(2) + "\n")},
         {"1", "2"}},
        {"removed and made anew", {removeLog, rewrite(frame(2) + "\n")}, {"1", "2"}},
        {"truncated, then written",
         {append(frame(2) + "\n"), rewrite(""), append(frame(3) + "\n")},
         {"1", "2", "again", "3"}},
        {"rewritten longer at once", {rewrite(frame(2) + "\n" + frame(3) + "\n")}, {"1", "again", "2", "3"}},
        {"rewritten with a byte order mark and lone CRs",
         {rewrite("\xEF\xBB\xBF" + frame(2) + "\r" + frame(3) + "\r")},
         {"1", "again", "2", "3"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(m_dir / "logs");
        fs::create_directories(m_dir / "logs");
        const fs::path log = m_dir / "logs" / "live.log";
        std::ofstream(log, std::ios::binary) << frame(1) + "\n";

        std::vector<std::string> chart;
        LogInput input(
            log.string(), true, true, false, [&](const Sample& s) { chart.push_back(frameOf(s)); },
            [](const std::string&) {}, [&] { chart.push_back("again"); });
        Decode decode({"--follow", log.string()});
        ASSERT_GT(decode.pid, 0);
        // Both at the end of the first frame, then each step a little apart.
        const auto settle = [&](std::chrono::milliseconds wait) {
            const auto until = Clock::now() + wait;
            while (Clock::now() < until) {
                input.read();
                decode.readFor(std::chrono::milliseconds(20));
            }
        };
        settle(std::chrono::milliseconds(500));
        for (const Step& step : row.steps) {
            step(log);
            settle(std::chrono::milliseconds(500));
        }
        std::vector<std::string> decoded = row.frames;
        std::erase(decoded, "again");
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < deadline &&
               (chart.size() < row.frames.size() || decode.frames().size() < decoded.size()))
            settle(std::chrono::milliseconds(100));
        settle(std::chrono::milliseconds(300));  // nothing more may come
        EXPECT_FALSE(input.ended());
        EXPECT_EQ(chart, row.frames);
        EXPECT_EQ(decode.frames(), decoded);
    }
}

}  // namespace
