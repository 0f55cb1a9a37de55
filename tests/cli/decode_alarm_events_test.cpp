// orvella-decode --alarm-events, run as a user would: a small log's events worked out by hand in
// every format, a noisy log that the rules quieten, and staleness by the clock while following.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/limit_cases.h"
#include "tests/support/sample_frames.h"

namespace {

namespace fs = std::filesystem;
using orvella::samples::makeFrame;

struct Result {
    int status = -1;
    std::string out, err;
};

class DecodeAlarmEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string templ = (fs::temp_directory_path() / "decode-alarm-events-XXXXXX").string();
        m_dir = mkdtemp(templ.data());
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string file(const std::string& name, const std::string& content)
    {
        const fs::path path = m_dir / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }
    static std::string slurp(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Starts the program in the test's folder, standard input empty, its output into files.
    // `input`: a descriptor for its standard input, else /dev/null.
    pid_t start(const std::vector<std::string>& args, int input = -1)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (input >= 0)
            posix_spawn_file_actions_adddup2(&actions, input, 0);
        else
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        const std::string out = (m_dir / "stdout").string(), err = (m_dir / "stderr").string();
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addchdir_np(&actions, m_dir.c_str());
        std::vector<std::string> argvText{ORVELLA_DECODE};
        argvText.insert(argvText.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argvText)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> envText{"HOME=" + m_dir.string()};
        for (const char* keep : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char* value = std::getenv(keep))
                envText.push_back(std::string(keep) + "=" + value);
        std::vector<char*> env;
        for (auto& e : envText)
            env.push_back(e.data());
        env.push_back(nullptr);
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, ORVELLA_DECODE, &actions, nullptr, argv.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        return spawned == 0 ? pid : -1;
    }
    Result finish(pid_t pid)
    {
        Result r;
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid)
            return r;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = slurp(m_dir / "stdout");
        r.err = slurp(m_dir / "stderr");
        return r;
    }
    Result run(const std::vector<std::string>& args) { return finish(start(args)); }

    fs::path m_dir;
};

// A frame of a satellite with its battery count and temperature, `k` ten-second steps after
// GPS week 1620, second 345678: 2011-01-27T00:01:18 GPS, 00:01:03 UTC (15 leap seconds).
std::string frameLine(char16_t satellite, int count, int temperature, int k)
{
    const std::u16string sat(1, satellite);
    const auto digits = [](int value, std::size_t width) {
        std::string text = std::to_string(value);
        return std::u16string(width - text.size(), u'0') + std::u16string(text.begin(), text.end());
    };
    const std::u16string seconds = digits(345678 + 10 * k, 6) + u".00000";
    const std::u16string battery = digits(count, 3), temp = digits(temperature, 4);
    return orvella::samples::ascii(
        makeFrame({.satellite = sat, .seconds = seconds, .battery = battery, .batteryTemp = temp}));
}

// 2026-01-01T00:00:00Z, and `k` ten-second steps after it, as a reception time.
std::string received(int k)
{
    return std::to_string(1767225600 + 10 * k);
}

constexpr std::string_view kSmallLimits = R"(# battery counts: ORVE2 has its own temperature
[limits]
battery_count = { yellow_low = 280, red_low = 200, persistence = 2 }
[satellite.ORVE2.limits]
battery_temp = { red_high = 30 }
)";

std::string smallLog()
{
    return received(0) + " " + frameLine(u'1', 250, 25, 0) + "\n" +  // one frame low: nothing yet
           received(1) + " " + frameLine(u'1', 250, 25, 1) + "\n" +  // two: raised
           received(2) + " " + frameLine(u'2', 300, 31, 2) + "\n" +  // ORVE2's own entry, at once
           "not a frame\n" +                                         //
           received(4) + " " + frameLine(u'1', 150, 25, 4) + "\n" +  // one red
           received(5) + " " + frameLine(u'1', 150, 25, 5) + "\n" +  // two: changed
           received(6) + " " + frameLine(u'2', 300, 25, 6) + "\n";   // returned
}

TEST_F(DecodeAlarmEvents, EachFormatOfASmallLog)
{
    const std::string limits = file("limits.toml", std::string(kSmallLimits));
    file("small.log", smallLog());
    const struct {
        const char* format;
        std::string expected;
    } rows[] = {
        {"json",
         R"({"event":"raised","satellite":"ORVE1","station":"kiruna","key":"battery_count","from":"normal","to":"yellow_low","value":250,"limit":280,"time":"2026-01-01T00:00:10Z","utc":"2011-01-27T00:01:13Z","received":"2026-01-01T00:00:10Z","file":"small.log","line":2})"
         "\n"
         R"({"event":"raised","satellite":"ORVE2","station":"kiruna","key":"battery_temp","from":"normal","to":"red_high","value":31,"limit":30,"time":"2026-01-01T00:00:20Z","utc":"2011-01-27T00:01:23Z","received":"2026-01-01T00:00:20Z","file":"small.log","line":3})"
         "\n"
         R"({"event":"changed","satellite":"ORVE1","station":"kiruna","key":"battery_count","from":"yellow_low","to":"red_low","value":150,"limit":200,"time":"2026-01-01T00:00:50Z","utc":"2011-01-27T00:01:53Z","received":"2026-01-01T00:00:50Z","file":"small.log","line":6})"
         "\n"
         R"({"event":"returned","satellite":"ORVE2","station":"kiruna","key":"battery_temp","from":"red_high","to":"normal","value":25,"limit":30,"time":"2026-01-01T00:01:00Z","utc":"2011-01-27T00:02:03Z","received":"2026-01-01T00:01:00Z","file":"small.log","line":7})"
         "\n"},
        {"csv",
         "event,satellite,station,key,from,to,value,limit,time,utc,received,file,line,user,comment,until\r\n"
         "raised,ORVE1,kiruna,battery_count,normal,yellow_low,250,280,2026-01-01T00:00:10Z,2011-01-27T00:01:"
         "13Z,"
         "2026-01-01T00:00:10Z,small.log,2,,,\r\n"
         "raised,ORVE2,kiruna,battery_temp,normal,red_high,31,30,2026-01-01T00:00:20Z,2011-01-27T00:01:23Z,"
         "2026-01-01T00:00:20Z,small.log,3,,,\r\n"
         "changed,ORVE1,kiruna,battery_count,yellow_low,red_low,150,200,2026-01-01T00:00:50Z,2011-01-27T00:"
         "01:53Z,"
         "2026-01-01T00:00:50Z,small.log,6,,,\r\n"
         "returned,ORVE2,kiruna,battery_temp,red_high,normal,25,30,2026-01-01T00:01:00Z,2011-01-27T00:02:03Z,"
         "2026-01-01T00:01:00Z,small.log,7,,,\r\n"},
        {"influx",
         "orvella_alarm,satellite=ORVE1,station=kiruna,key=battery_count event=\"raised\",from=\"normal\","
         "to=\"yellow_low\",value=250,limit=280,utc=\"2011-01-27T00:01:13Z\",received=\"2026-01-01T00:00:"
         "10Z\","
         "file=\"small.log\",line=2i 1767225610000000000\n"
         "orvella_alarm,satellite=ORVE2,station=kiruna,key=battery_temp event=\"raised\",from=\"normal\","
         "to=\"red_high\",value=31,limit=30,utc=\"2011-01-27T00:01:23Z\",received=\"2026-01-01T00:00:20Z\","
         "file=\"small.log\",line=3i 1767225620000000000\n"
         "orvella_alarm,satellite=ORVE1,station=kiruna,key=battery_count "
         "event=\"changed\",from=\"yellow_low\","
         "to=\"red_low\",value=150,limit=200,utc=\"2011-01-27T00:01:53Z\",received=\"2026-01-01T00:00:50Z\","
         "file=\"small.log\",line=6i 1767225650000000000\n"
         "orvella_alarm,satellite=ORVE2,station=kiruna,key=battery_temp event=\"returned\",from=\"red_high\","
         "to=\"normal\",value=25,limit=30,utc=\"2011-01-27T00:02:03Z\",received=\"2026-01-01T00:01:00Z\","
         "file=\"small.log\",line=7i 1767225660000000000\n"},
        {"text",
         "2026-01-01T00:00:10Z ORVE1 at kiruna battery_count raised: normal -> yellow_low, 250 below yellow "
         "low "
         "280 (small.log, line 2)\n"
         "2026-01-01T00:00:20Z ORVE2 at kiruna battery_temp raised: normal -> red_high, 31 above red high 30 "
         "(small.log, line 3)\n"
         "2026-01-01T00:00:50Z ORVE1 at kiruna battery_count changed: yellow_low -> red_low, 150 below red "
         "low 200 "
         "(small.log, line 6)\n"
         "2026-01-01T00:01:00Z ORVE2 at kiruna battery_temp returned: red_high -> normal, 25, back from "
         "above red "
         "high 30 (small.log, line 7)\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.format);
        const Result r = run({"--received", "--station=kiruna", "--limits", limits, "--alarm-events",
                              std::string("--format=") + row.format, "small.log"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, row.expected);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(DecodeAlarmEvents, NeedsALimitsFile)
{
    const Result r = run({"--alarm-events", "/dev/null"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("option '--alarm-events' needs --limits FILE"), std::string::npos) << r.err;
}

// A log in the log's own time: ORVE1 stops sending, and ORVE2's frames find it stale, once; its
// next frame is fresh. The stale event names ORVE1's last frame.
TEST_F(DecodeAlarmEvents, StaleInTheLogsOwnTime)
{
    const std::string limits =
        file("limits.toml", "stale_after = \"1m\"\n[satellite.ORVE2]\nstale_after = \"1h\"\n");
    file("gap.log", received(0) + " " + frameLine(u'1', 300, 25, 0) + "\n" +        //
                        received(5) + " " + frameLine(u'2', 300, 25, 5) + "\n" +    // 50 s: not yet
                        received(6) + " " + frameLine(u'2', 300, 25, 6) + "\n" +    // 60 s: stale
                        received(9) + " " + frameLine(u'2', 300, 25, 9) + "\n" +    // once
                        received(10) + " " + frameLine(u'1', 300, 25, 10) + "\n");  // fresh
    const Result r = run({"--received", "--limits", limits, "--alarm-events", "--format=csv", "gap.log"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        r.out,
        "event,satellite,station,key,from,to,value,limit,time,utc,received,file,line,user,comment,until\r\n"
        "stale,ORVE1,,,,,,,2026-01-01T00:01:00Z,2011-01-27T00:01:03Z,2026-01-01T00:00:00Z,gap.log,1,,,\r\n"
        "fresh,ORVE1,,,,,,,2026-01-01T00:01:40Z,2011-01-27T00:02:43Z,2026-01-01T00:01:40Z,gap.log,5,,,\r\n");
}

// While following, a satellite that stops sending is stale by the clock, with no line arriving.
TEST_F(DecodeAlarmEvents, StaleByTheClockWhileFollowing)
{
    const std::string limits = file("limits.toml", "stale_after = \"2s\"\n");
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    const std::string stamp =
        std::to_string(now.count() / 1000) + "." + std::to_string(1000 + now.count() % 1000).substr(1);
    file("live.log", stamp + " " + frameLine(u'3', 300, 25, 0) + "\n");
    const pid_t pid =
        start({"--received", "--limits", limits, "--alarm-events", "--format=json", "--follow", "live.log"});
    ASSERT_GT(pid, 0);
    std::string out;
    for (int i = 0; i < 100 && out.find("\"stale\"") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        out = slurp(m_dir / "stdout");
    }
    kill(pid, SIGTERM);
    const Result r = finish(pid);
    EXPECT_NE(r.out.find(R"({"event":"stale","satellite":"ORVE3",)"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find(R"("file":"live.log","line":1})"), std::string::npos) << r.out;
}

// The agreement table through --alarm-events with the default rules (persistence 1, no
// deadband): each case between two base frames (ORVE1's) raises exactly the states the table
// lists, at its line, and the next base frame returns them; a case of ORVE2 raises them as its
// satellite's frame after the one before.
TEST_F(DecodeAlarmEvents, TheCaseTableRaisesWhatCheckSays)
{
    namespace cases = orvella::samples::limit_cases;
    const std::string limits = file("cases.toml", cases::limitsFile());
    std::string log;
    std::uint64_t line = 0;
    for (const cases::Case& c : cases::cases()) {
        const std::u16string base = cases::baseFrame();
        log += orvella::samples::ascii(base) + "\n" + orvella::samples::ascii(c.line) + "\n" +
               orvella::samples::ascii(base) + "\n";
    }
    file("cases.log", log);
    const Result r = run({"--limits", limits, "--alarm-events", "--format=csv", "cases.log"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::uint64_t, std::string> raised, returned;  // by line
    std::istringstream in(r.out);
    std::string row;
    std::getline(in, row);
    while (std::getline(in, row)) {
        std::vector<std::string> cells;
        std::istringstream cellsIn(row);
        for (std::string cell; std::getline(cellsIn, cell, ',');)
            cells.push_back(cell);
        const std::uint64_t at = std::stoull(cells.at(12));
        std::string& states = cells.at(0) == "raised" ? raised[at] : returned[at - 1];
        states += (states.empty() ? "" : " ") + cells.at(3) + '=' +
                  (cells.at(0) == "raised" ? cells.at(5) : cells.at(4));
    }
    line = 0;
    for (const cases::Case& c : cases::cases()) {
        SCOPED_TRACE(c.name);
        line += 3;
        EXPECT_EQ(raised[line - 1], c.states);
        if (c.line[1] == cases::baseFrame()[1]) {
            EXPECT_EQ(returned[line - 1], c.states);
        }
    }
}

// An alarm acknowledged from the command line stays acknowledged when the decoder starts again
// and the value stays out of limits; the archive tells who acknowledged it, when.
TEST_F(DecodeAlarmEvents, AcknowledgedStaysAcknowledgedAfterARestart)
{
    const std::string limits = file("limits.toml", std::string(kSmallLimits));
    file("day1.log", received(0) + " " + frameLine(u'1', 150, 25, 0) + "\n" + received(1) + " " +
                         frameLine(u'1', 150, 25, 1) + "\n");
    file("day2.log", received(2) + " " + frameLine(u'1', 150, 25, 2) + "\n" + received(3) + " " +
                         frameLine(u'1', 150, 25, 3) + "\n");
    Result r = run({"--received", "--limits", limits, "--archive=a.db", "day1.log"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run({"--archive=a.db", "--alarm-list", "--format=csv"});
    EXPECT_EQ(r.out, "satellite,key,state,stale,acknowledged,shelved_until,since\r\n"
                     "ORVE1,battery_count,red_low,false,false,,2026-01-01T00:00:10Z\r\n");
    r = run({"--archive=a.db", "--acknowledge=ORVE1/battery_count", "--user=alice",
             "--comment=known; see log", "--format=json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(R"("event":"acknowledged","satellite":"ORVE1","key":"battery_count","time":")"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(R"("user":"alice","comment":"known; see log"})"), std::string::npos) << r.out;
    r = run({"--received", "--limits", limits, "--archive=a.db", "day2.log"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run({"--archive=a.db", "--alarm-list", "--format=csv"});
    EXPECT_EQ(r.out, "satellite,key,state,stale,acknowledged,shelved_until,since\r\n"
                     "ORVE1,battery_count,red_low,false,true,,2026-01-01T00:00:10Z\r\n");
    r = run({"--archive=a.db", "--alarm-history=ORVE1/battery_count", "--format=csv"});
    const std::vector<std::string> kinds = [&] {
        std::vector<std::string> k;
        std::istringstream in(r.out);
        for (std::string row; std::getline(in, row);)
            k.push_back(row.substr(0, row.find(',')));
        return k;
    }();
    EXPECT_EQ(kinds, (std::vector<std::string>{"event", "raised", "acknowledged"})) << r.out;
    // Acknowledging again is refused with the reason, status 1.
    r = run({"--archive=a.db", "--acknowledge=ORVE1/battery_count"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.err,
        "orvella-decode: ORVE1/battery_count: nothing to acknowledge: the alarm is acknowledged already\n");
    r = run({"--archive=a.db", "--acknowledge=ORVE1/battery"});
    EXPECT_EQ(r.status, 2);
    r = run({"--acknowledge=ORVE1/battery_count"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("an alarm command needs --archive FILE"), std::string::npos) << r.err;
}

// An action: a shell script of the test's own, made executable.
std::string script(const fs::path& dir, const std::string& name, const std::string& body)
{
    const fs::path path = dir / name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path.c_str(), 0700);
    return path.string();
}

// Waits up to 10 s for a file to hold `text`; what it holds then.
std::string awaitText(const fs::path& path, std::string_view text)
{
    std::string got;
    for (int i = 0; i < 100; ++i) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        got = all.str();
        if (got.find(text) != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return got;
}

// A live run: each event reaches the action as one JSON object on its standard input, a
// station's and a satellite's shell metacharacters only as data; a late frame starts nothing.
TEST_F(DecodeAlarmEvents, ActionsGetEachLiveEventAsJson)
{
    const std::string limits = file("limits.toml", "[limits]\nbattery_count = { yellow_low = 280 }\n");
    const std::string action =
        script(m_dir, "action.sh", "cat >> \"" + (m_dir / "got.jsonl").string() + "\"\n");
    file("live.log",
         received(10) + " " + frameLine(u';', 250, 25, 10) + "\n" +      // raised
             received(5) + " " + frameLine(u';', 300, 25, 5) + "\n" +    // late: returned, no action
             received(11) + " " + frameLine(u';', 300, 25, 11) + "\n");  // raised again? no: normal
    const std::string station = "$(touch pwned);`touch pwned2` \"x\"";
    const pid_t pid = start({"--received", "--station=" + station, "--limits", limits, "--on-alarm=" + action,
                             "--follow", "live.log"});
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::ofstream(m_dir / "live.log", std::ios::app)
        << received(12) + " " + frameLine(u';', 250, 25, 12) + "\n";
    const std::string got = awaitText(m_dir / "got.jsonl", "\"line\":4}");
    kill(pid, SIGTERM);
    const Result r = finish(pid);
    const std::string first =
        R"({"event":"raised","satellite":"ORVE;","station":"$(touch pwned);`touch pwned2` \"x\"",)"
        R"("key":"battery_count","from":"normal","to":"yellow_low","value":250,"limit":280,)"
        R"("time":"2026-01-01T00:01:40Z","utc":"2011-01-27T00:02:43Z",)"
        R"("received":"2026-01-01T00:01:40Z","file":"live.log","line":1})";
    const std::string fourth =
        R"({"event":"raised","satellite":"ORVE;","station":"$(touch pwned);`touch pwned2` \"x\"",)"
        R"("key":"battery_count","from":"normal","to":"yellow_low","value":250,"limit":280,)"
        R"("time":"2026-01-01T00:02:00Z","utc":"2011-01-27T00:03:03Z",)"
        R"("received":"2026-01-01T00:02:00Z","file":"live.log","line":4})";
    // Line 2 is late (returned, no action); line 3 is in limits and normal already.
    EXPECT_EQ(got, first + "\n" + fourth + "\n") << r.err;
    EXPECT_FALSE(fs::exists(m_dir / "pwned"));
    EXPECT_FALSE(fs::exists(m_dir / "pwned2"));
}

// A shelved alarm's events are kept in the archive but start no action.
TEST_F(DecodeAlarmEvents, AShelvedAlarmStartsNoAction)
{
    const std::string limits = file("limits.toml", "[limits]\nbattery_count = { yellow_low = 280 }\n");
    const std::string action =
        script(m_dir, "action.sh", "cat >> \"" + (m_dir / "got.jsonl").string() + "\"\n");
    Result r = run({"--archive=a.db", "--shelve=ORVE1/battery_count", "--until=2100-01-01T00:00:00Z",
                    "--comment=sensor swap"});
    ASSERT_EQ(r.status, 0) << r.err;
    file("live.log", received(0) + " " + frameLine(u'1', 250, 25, 0) + "\n" + received(1) + " " +
                         frameLine(u'2', 250, 25, 1) + "\n");
    const pid_t pid = start(
        {"--received", "--limits", limits, "--archive=a.db", "--on-alarm=" + action, "--follow", "live.log"});
    ASSERT_GT(pid, 0);
    const std::string got = awaitText(m_dir / "got.jsonl", "\"line\":2}");
    kill(pid, SIGTERM);
    r = finish(pid);
    EXPECT_EQ(got.find("ORVE1"), std::string::npos) << got;
    EXPECT_NE(got.find(R"({"event":"raised","satellite":"ORVE2")"), std::string::npos) << got << r.err;
    r = run({"--archive=a.db", "--alarm-history=ORVE1/battery_count", "--format=csv"});
    EXPECT_NE(r.out.find("\r\nraised,ORVE1,"), std::string::npos) << r.out;  // kept all the same
}

// A run without --follow is history: its events start no action, unless --act-on-history.
TEST_F(DecodeAlarmEvents, HistoryStartsNoActionUnlessAsked)
{
    const std::string limits = file("limits.toml", "[limits]\nbattery_count = { yellow_low = 280 }\n");
    const std::string action =
        script(m_dir, "action.sh", "cat >> \"" + (m_dir / "got.jsonl").string() + "\"\n");
    file("old.log", received(0) + " " + frameLine(u'1', 250, 25, 0) + "\n");
    Result r = run({"--received", "--limits", limits, "--on-alarm=" + action, "old.log"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(m_dir / "got.jsonl"));
    r = run({"--received", "--limits", limits, "--on-alarm=" + action, "--act-on-history", "old.log"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(awaitText(m_dir / "got.jsonl", "\"line\":1}").find(R"({"event":"raised","satellite":"ORVE1")"),
              std::string::npos);
}

// Gone, or a zombie that its new parent has not yet reaped.
bool ended(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat))
        return true;
    const std::size_t after = stat.rfind(')');
    return after != std::string::npos && stat.substr(after + 2, 1) == "Z";
}

// An action that outlives its time limit ends with its whole process group; one that exits
// non-zero without reading is told of; neither stops the decoder, which ends as always.
TEST_F(DecodeAlarmEvents, ActionsAtTheirLimitAndFailing)
{
    const std::string limits = file("limits.toml", "[limits]\nbattery_count = { yellow_low = 280 }\n");
    const std::string pids = (m_dir / "pids").string();
    const struct {
        const char* name;
        std::string body;
        std::string told;
    } rows[] = {
        {"sleeps past its limit, with a child", "sleep 30 &\necho $$ $! > \"" + pids + "\"\nwait\n",
         "ended at its time limit of 500 ms"},
        {"exits non-zero without reading", "exit 3\n", "exited with status 3"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove(pids);
        const std::string action = script(m_dir, "action.sh", row.body);
        file("live.log", received(0) + " " + frameLine(u'1', 250, 25, 0) + "\n");
        const pid_t pid = start({"--received", "--limits", limits, "--on-alarm=" + action,
                                 "--action-time-limit=0.5", "--follow", "live.log"});
        ASSERT_GT(pid, 0);
        const std::string err = awaitText(m_dir / "stderr", row.told);
        EXPECT_NE(err.find("orvella-decode: --on-alarm " + action + ": " + row.told), std::string::npos)
            << err;
        EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0);  // still decoding
        kill(pid, SIGTERM);
        const Result r = finish(pid);
        EXPECT_EQ(r.status, 128 + SIGTERM);
        std::ifstream in(pids);
        pid_t shell = 0, child = 0;
        if (in >> shell >> child) {
            EXPECT_TRUE(ended(shell));  // both: the group was killed
            EXPECT_TRUE(ended(child));
        }
    }
}

// Following standard input, a pipe: staleness by the clock while no line arrives, and a stop
// signal still ends the wait at once.
TEST_F(DecodeAlarmEvents, StaleByTheClockOnAPipe)
{
    const std::string limits = file("limits.toml", "stale_after = \"1s\"\n");
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    const pid_t pid = start({"--received", "--limits", limits, "--alarm-events", "--follow"}, ends[0]);
    close(ends[0]);
    ASSERT_GT(pid, 0);
    const int writer = ends[1];
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    const std::string lineText = std::to_string(now.count()) + " " + frameLine(u'4', 300, 25, 0) + "\n";
    ASSERT_EQ(write(writer, lineText.data(), lineText.size()), static_cast<ssize_t>(lineText.size()));
    const std::string out = awaitText(m_dir / "stdout", "ORVE4 stale");
    EXPECT_NE(out.find("ORVE4 stale (-, line 1)"), std::string::npos) << out;
    const auto stopped = std::chrono::steady_clock::now();
    kill(pid, SIGTERM);
    const Result r = finish(pid);
    EXPECT_EQ(r.status, 128 + SIGTERM);
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(3));
    close(writer);
}

// The noisy log: a battery count of 300 with noise of +-3 counts, and a yellow low limit of 298
// just inside the noise, so that the noise alone crosses it again and again; now and then a real
// excursion to 280 of 3 to 12 frames. With persistence 3 and a deadband of 2 the changes of state
// fall by at least 90 %, and every real excursion is still raised.
TEST_F(DecodeAlarmEvents, RulesQuietenANoisyLog)
{
    std::string log;
    std::uint32_t seed = 12345;
    const auto noise = [&] {
        seed = seed * 1103515245u + 12345u;  // a fixed sequence, the same on every machine
        return static_cast<int>((seed >> 16) % 7) - 3;
    };
    struct Excursion {
        int first, length;  // in frames, 1-based lines
    };
    std::vector<Excursion> excursions;
    constexpr int kFrames = 6000;
    for (int k = 1; k <= kFrames;) {
        if (k % 500 == 250) {
            const int length = 3 + (k / 500) % 10;
            excursions.push_back({k, length});
            for (int i = 0; i < length; ++i, ++k)
                log += received(k) + " " + frameLine(u'2', 280, 25, k) + "\n";
            continue;
        }
        log += received(k) + " " + frameLine(u'2', 300 + noise(), 25, k) + "\n";
        ++k;
    }
    file("noisy.log", log);
    const auto changes = [&](const std::string& entry) {
        const std::string limits = file("limits.toml", "[limits]\nbattery_count = { " + entry + " }\n");
        const Result r =
            run({"--received", "--limits", limits, "--alarm-events", "--format=csv", "noisy.log"});
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::pair<std::string, int>> events;  // event and line
        std::istringstream in(r.out);
        std::string row;
        std::getline(in, row);  // the header
        while (std::getline(in, row)) {
            std::vector<std::string> cells;
            std::istringstream cellsIn(row);
            for (std::string cell; std::getline(cellsIn, cell, ',');)
                cells.push_back(cell);
            events.emplace_back(cells.at(0), std::stoi(cells.at(12)));
        }
        return events;
    };
    const auto plain = changes("yellow_low = 298");
    const auto ruled = changes("yellow_low = 298, persistence = 3, deadband = 2");
    RecordProperty("changes_without_rules", static_cast<int>(plain.size()));
    RecordProperty("changes_with_rules", static_cast<int>(ruled.size()));
    ASSERT_GT(plain.size(), 1000u);  // the noise alone: about 2 x 1/7 x 6/7 of the frames
    EXPECT_LE(ruled.size() * 10, plain.size())
        << ruled.size() << " changes with the rules, " << plain.size() << " without";
    for (const Excursion& e : excursions) {
        SCOPED_TRACE("the excursion at line " + std::to_string(e.first));
        // Raised within it (by its third frame, or earlier with noise below the limit before it)...
        const bool raised = std::any_of(ruled.begin(), ruled.end(), [&](const auto& event) {
            return event.first == "raised" && event.second >= e.first - 2 &&
                   event.second < e.first + e.length;
        });
        // ...or already raised and not returned before it began.
        int lastRaised = -1, lastReturned = -1;
        for (const auto& [kind, line] : ruled)
            if (line < e.first)
                (kind == "raised" ? lastRaised : lastReturned) = line;
        EXPECT_TRUE(raised || lastRaised > lastReturned);
    }
}

}  // namespace
