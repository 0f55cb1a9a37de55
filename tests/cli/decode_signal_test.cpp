// orvella-decode --follow on a growing log, ended by SIGTERM, SIGINT or SIGHUP while it
// writes or while it waits: every record it wrote is whole, to a file and to a pipe, and the
// status is 128 + the signal's number.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/record_checks.h"
#include "tests/support/sample_frames.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A temporary folder that is also the program's home and XDG folders.
struct TempHome {
    fs::path dir;
    TempHome()
    {
        std::string templ = (fs::temp_directory_path() / "orvella-signal-XXXXXX").string();
        dir = mkdtemp(templ.data());
    }
    ~TempHome() { fs::remove_all(dir); }
    [[nodiscard]] std::vector<std::string> environment() const
    {
        std::vector<std::string> env;
        for (const char* name :
             {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
            env.push_back(std::string(name) + "=" + dir.string());
        for (const char* keep : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char* value = std::getenv(keep))
                env.push_back(std::string(keep) + "=" + value);
        return env;
    }
};

std::string frameLine()
{
    const std::u16string frame = orvella::samples::makeFrame({});
    return std::string(frame.begin(), frame.end());  // ASCII
}

// Every record of `output` is whole and parses in `format`.
void expectWholeRecords(const std::string& format, const std::string& output)
{
    ASSERT_FALSE(output.empty());
    if (format == "csv") {
        std::size_t at = 0;
        std::size_t size = 0;
        const auto header = orvella::checks::csvRecordCells(output, size);
        ASSERT_TRUE(header);
        for (at = size; at < output.size(); at += size) {
            const auto cells = orvella::checks::csvRecordCells(std::string_view(output).substr(at), size);
            ASSERT_TRUE(cells) << "a cut record at byte " << at;
            ASSERT_EQ(*cells, *header);
        }
        return;
    }
    ASSERT_EQ(output.back(), '\n') << "the last record is cut";
    if (format == "text") {
        // A full frame's record: its heading and 25 lines (20 fields, two times, the position's
        // three), a blank line between records.
        std::size_t at = 0;
        while (at < output.size()) {
            std::size_t end = output.find("\n\n", at);
            end = end == std::string::npos ? output.size() : end + 1;
            const std::string record = output.substr(at, end - at);
            ASSERT_EQ(std::count(record.begin(), record.end(), '\n'), 26) << record;
            ASSERT_NE(record.find("VREG Box Temp: -999"), std::string::npos) << record;
            at = end + 1;
        }
        return;
    }
    std::size_t at = 0;
    while (at < output.size()) {
        const std::size_t end = output.find('\n', at);
        const std::string_view line = std::string_view(output).substr(at, end - at);
        if (format == "json")
            ASSERT_TRUE(orvella::checks::JsonReader::isValue(line) && line.ends_with("\"}")) << line;
        else
            ASSERT_TRUE(orvella::checks::isLinePoint(line, "orvella_beacon", "satellite")) << line;
        at = end + 1;
    }
}

struct Try {
    std::string format;
    bool toPipe;
    int signal;
    bool growing;  // the log still grows when the signal comes, else the program waits
};

void runTry(const Try& t, std::mt19937& random)
{
    SCOPED_TRACE(testing::Message() << t.format << (t.toPipe ? " to a pipe" : " to a file") << ", signal "
                                    << t.signal << (t.growing ? ", log growing" : ", waiting"));
    const TempHome home;
    const fs::path log = home.dir / "beacon.log";
    const fs::path outFile = home.dir / "out";
    std::string chunk;
    for (int i = 0; i < 200; ++i)
        chunk += frameLine() + "\n";
    {
        std::ofstream(log) << chunk;
    }

    int pipeFds[2] = {-1, -1};
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (t.toPipe)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<std::string> args{ORVELLA_DECODE, "--format=" + t.format, "--follow", log.string()};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText = home.environment();
    std::vector<char*> env;
    for (auto& e : envText)
        env.push_back(e.data());
    env.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, ORVELLA_DECODE, &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    ASSERT_EQ(spawned, 0);

    // The pipe is drained all along, so that the program never waits on it for long.
    std::string piped;
    std::thread reader([&] {
        char buffer[65536];
        for (;;) {
            pollfd ready{pipeFds[0], POLLIN, 0};
            if (poll(&ready, 1, 20000) != 1)
                break;  // bounded: the test fails below rather than hang
            const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            piped.append(buffer, static_cast<std::size_t>(n));
        }
    });
    std::atomic<bool> stop{false};
    std::thread grower([&] {
        std::ofstream out(log, std::ios::app);
        while (!stop) {
            out << chunk << std::flush;
            std::this_thread::sleep_for(1ms);
        }
    });
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::uniform_int_distribution<int>(30, 120)(random)));
    if (!t.growing) {
        stop = true;
        grower.join();
        std::this_thread::sleep_for(150ms);  // it reads to the end and waits
    }
    kill(pid, t.signal);

    int status = 0;
    pid_t ended = 0;
    for (auto deadline = std::chrono::steady_clock::now() + 20s;
         (ended = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(5ms);
    if (ended == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    stop = true;
    if (grower.joinable())
        grower.join();
    reader.join();
    close(pipeFds[0]);
    ASSERT_NE(ended, 0) << "still running 20 s after the signal";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + t.signal);
    std::string output = piped;
    if (!t.toPipe) {
        std::ifstream in(outFile, std::ios::binary);
        output.assign(std::istreambuf_iterator<char>(in), {});
    }
    expectWholeRecords(t.format, output);
}

// Every format, to a file and to a pipe, by each signal, while writing and while waiting.
TEST(DecodeSignals, EndAfterAWholeRecordWithTheSignalsStatus)
{
    std::mt19937 random(15);
    for (const char* format : {"text", "json", "csv", "influx"})
        for (const bool toPipe : {false, true})
            for (const int signal : {SIGTERM, SIGINT, SIGHUP})
                for (const bool growing : {true, false})
                    runTry({format, toPipe, signal, growing}, random);
}

}  // namespace
