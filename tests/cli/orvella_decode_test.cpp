// Runs the built orvella-decode as a user would: arguments, standard input, files, and
// checks what it writes and its exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/log_steps.h"
#include "tests/support/sample_frames.h"

// POSIX leaves this declaration to the program. start hands it to posix_spawn, so the child runs
// with the test's own environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// What run gives back once the program has ended. The -1 stays where the program could not be
// started; as no test expects that status, such a run fails its comparison.
struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads until the other side has closed its last write end, so it returns no sooner than the
// program closes the stream or ends. A read error ends the loop just as the end of the stream
// does, and the text so far is returned.
std::string readAll(int fd)
{
    std::string text;
    char buffer[65536];
    ssize_t n = 0;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

// Where the program's standard output goes: a pipe we read, a full disk, nowhere (closed), or
// a pipe whose reader is gone.
enum class Sink { Pipe, Full, Closed, Widowed };

// The program started with `args`, its standard streams on pipes: our ends of them.
struct Child {
    // Stays -1 where start failed; callers test this before they use the rest.
    pid_t pid = -1;
    int in = -1;
    // -1 for a widowed pipe, whose read end start has already closed; run and finish then leave it
    // alone.
    int out = -1;
    int err = -1;
};

// In the folder `cwd`, where given.
Child start(const std::vector<std::string>& args, Sink sink = Sink::Pipe, const char* cwd = nullptr)
{
    // The setting holds for the whole test process from here on, and a write to a dead pipe gives
    // -1 with EPIPE instead. An ignored signal stays ignored across exec, so the child starts with
    // SIGPIPE ignored too and sees its widowed pipe as a failed write.
    std::signal(SIGPIPE, SIG_IGN);  // a program that ends early must not end the test
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries out the file actions in the order they are added: first the streams are
    // put on 0, 1 and 2, then the original pipe ends are closed. The other way round there would
    // be nothing left to duplicate.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    // For Full and Closed the output pipe exists but the child gets no stream on it. Once start
    // has closed out[1] below, our end reads as ended at once, so Result::out is empty without a
    // special case.
    if (sink == Sink::Full)
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
    else if (sink == Sink::Closed)
        posix_spawn_file_actions_addclose(&actions, 1);
    else
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // With the read end closed before the child exists, its first write to standard output already
    // finds no reader. The -1 keeps the loops below from closing that number a second time.
    if (sink == Sink::Widowed) {
        close(out[0]);
        out[0] = -1;
    }
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // The change of folder comes before the exec, so a relative program path would be looked up
    // from cwd: ORVELLA_DECODE has to be absolute where cwd is given. /dev/full is absolute and
    // not affected.
    if (cwd)
        posix_spawn_file_actions_addchdir_np(&actions, cwd);
    // The child must not keep the original ends. If it held in[1], a write end of its own standard
    // input, it would never see the end of that input. This supposes that 0 to 2 are open in the
    // test, so that the pipes got numbers from 3 on; otherwise these closes would hit the streams
    // just set up.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
        if (fd >= 0)
            posix_spawn_file_actions_addclose(&actions, fd);
    // argv holds pointers into these strings, so all the arguments are added before the first
    // pointer is taken: a later insertion could move the strings and leave the pointers dangling.
    std::vector<std::string> argvText{ORVELLA_DECODE};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argvText)
        argv.push_back(a.data());
    // exec finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);
    Child child;
    // Returns an error number rather than setting errno, and on failure child.pid has no defined
    // value. That is why the failure path below returns a fresh Child, whose pid is -1.
    const int spawned = posix_spawn(&child.pid, ORVELLA_DECODE, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copies by now. If we kept out[1] or err[1], readAll would never come
    // to the end of the stream, as a write end would still be open here. If we kept in[0], writing
    // to a program that has ended would fill the pipe and block instead of failing.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (spawned != 0) {
        for (int fd : {in[1], out[0], err[0]})
            if (fd >= 0)
                close(fd);
        return {};
    }
    child.in = in[1];
    child.out = out[0];
    child.err = err[0];
    return child;
}

// Waits for the program's end: its exit status, or 128 + the signal that ended it.
int finish(Child& child)
{
    for (int fd : {child.in, child.out, child.err})
        if (fd >= 0)
            close(fd);
    int status = 0;
    waitpid(child.pid, &status, 0);
    // For example exit(2) gives 2, and an end by SIGKILL, signal 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// What `fd` delivers until it has delivered `lines` more line feeds, or for at most `wait`.
std::string readLines(int fd, std::size_t lines, std::chrono::milliseconds wait)
{
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) < lines) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // poll also reports a closed pipe as ready, and the read that follows then gives 0 and
        // ends the loop. So a program that ends early cuts the wait short instead of using it up.
        pollfd ready{fd, POLLIN, 0};
        // Less than a whole millisecond left counts as 0 and ends the wait. This check also keeps
        // a negative number from poll, which would take it as no limit at all.
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) != 1)
            break;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// Runs the program with `args`, `input` on its standard input.
Result run(const std::vector<std::string>& args, const std::string& input = {}, Sink sink = Sink::Pipe)
{
    // Three streams are served at once below: a thread writes the input, another collects standard
    // error, and this thread reads standard output. One after the other could deadlock, because a
    // pipe holds a limited amount: the program would block on output nobody reads yet while we
    // block on input it no longer takes.
    Child child = start(args, sink);
    Result result;
    if (child.pid < 0)
        return result;
    std::thread writer([&] {
        std::size_t written = 0;
        // A write may take just a part of the input, so the loop goes on from what was written. If
        // the program ends without reading it all, as after a bad option, write fails and the rest
        // is dropped; that is no error of the test.
        while (written < input.size()) {
            const ssize_t n = write(child.in, input.data() + written, input.size() - written);
            if (n <= 0)
                break;
            written += static_cast<std::size_t>(n);
        }
        // This tells the program that its input is at an end. Without it the program would wait
        // for more and the readers for the program. The -1 stops finish from closing the number
        // again, which might by then belong to another file.
        close(child.in);
        child.in = -1;
    });
    std::thread errors([&] { result.err = readAll(child.err); });
    if (child.out >= 0)
        result.out = readAll(child.out);
    // Both threads use child and result by reference, so they have to be done before finish closes
    // the descriptors and before result is returned.
    writer.join();
    errors.join();
    result.status = finish(child);
    return result;
}

// The sample frames are UTF-16 strings, while the program takes and writes bytes; the tests cut
// and patch the frames by byte offset after this conversion.
std::string utf8(const std::u16string& ascii)
{
    return orvella::samples::ascii(ascii);
}

// The constants here are initialised from top to bottom, so one that uses another has to stand
// below it, as kFullJson stands below kFrame and kFullValues.
const std::string kFrame = utf8(orvella::samples::fullFrame());
const std::string kPlaceholder = utf8(orvella::samples::placeholderFrame());
// The x takes the place of the crosslink digit, the byte at offset 3. The frame is still
// recognised, but decoding is expected to stop at that field with satellite and mode already set.
const std::string kBadFlag = utf8(orvella::samples::makeFrame({.crosslink = u"x"}));
// 3551 weeks of 604800 seconds are 2147644800 seconds, just past 2147483647, the largest signed
// 32-bit number. The expected outcome is a stop at utc, with the week and the seconds kept.
const std::string kWeekOverflow = utf8(orvella::samples::makeFrame({.week = u"3551"}));

// The typed values of the sample frames.
const std::string kFullValues =
    R"("satellite":"ORVE1","mode":"A","crosslink":true,"thruster":false,"gps_week":1620,)"
    R"("gps_seconds":345678.5,"utc":"2011-01-27T00:01:03Z","gps_time":"2011-01-27T00:01:18Z",)"
    R"("x":-2345678.901,"y":4567890.123,)"
    R"("z":-3456789.012,"dr_x":12.345,"dr_y":-1.25,"dr_z":0,"battery_voltage":10.044479370117188,)"
    R"("battery_count":255,"bus_5v_voltage":4.281646728515625,"bus_5v_count":255,)"
    R"("bus_12v_voltage":3.9390115176930145,"bus_12v_count":100,"battery_temp":25,"avr1_temp":-12,)"
    R"("avr2_temp":0,"comm_box_temp":100,"vreg_box_temp":-999)";
// The program's output is compared byte for byte, so the order of the keys and the digits of the
// numbers count. The raw value is the line without its line end, which is why LF, CR LF and
// missing line ends can all share this text.
const std::string kFullJson =
    R"({"file":"-","line":1,"outcome":"full",)" + kFullValues + R"(,"raw":")" + kFrame + "\"}\n";

// "True UTC" carries what JSON calls utc, and "UTC time" what it calls gps_time. The coordinates
// keep sign and padding here where JSON has plain numbers: dr_y is -0000001.250 against -1.25. The
// voltages are rounded to two places, 10.044479370117188 to 10.04.
const std::string kFullText = "-, line 1: beacon frame\n"
                              "Satellite: ORVE1\n"
                              "Satellite Mode: A\n"
                              "Crosslink Enabled: ON\n"
                              "Thruster Enabled: OFF\n"
                              "GPS Week: 1620\n"
                              "GPS sec of week: 345678.50000 s\n"
                              "True UTC: 2011-01-27T00:01:03Z\n"
                              "UTC time: 2011-01-27 00:01:18 UTC\n"
                              "x (WGS84): -2345678.901 m\n"
                              "y (WGS84): +4567890.123 m\n"
                              "z (WGS84): -3456789.012 m\n"
                              "dr_x (ECEF): 00000012.345 m\n"
                              "dr_y (ECEF): -0000001.250 m\n"
                              "dr_z (ECEF): 00000000.000 m\n"
                              "Battery Voltage: 10.04 V\n"
                              "5V Bus Voltage: 4.28 V\n"
                              "12V Bus Voltage: 3.94 V\n"
                              "Battery  Temp: 25 \u00b0C\n"
                              "AVR1 Temp: -12 \u00b0C\n"
                              "AVR2 Temp: 0 \u00b0C\n"
                              "COMM Box Temp: 100 \u00b0C\n"
                              "VREG Box Temp: -999 \u00b0C\n";

// 32 columns, ended by CR LF as the rows are. Expected rows are put together from pieces that lean
// on this order, so a new column means changing the pieces and the counted commas in the cases
// too.
const std::string kCsvHeader =
    "file,line,received,station,outcome,stopped_at,satellite,mode,crosslink,thruster,gps_week,gps_seconds,"
    "utc,gps_time,x,y,z,dr_x,dr_y,dr_z,battery_voltage,battery_count,bus_5v_voltage,bus_5v_count,bus_12v_"
    "voltage,"
    "bus_12v_count,battery_temp,avr1_temp,avr2_temp,comm_box_temp,vreg_box_temp,raw\r\n";
// The cells from satellite to vreg_box_temp, with a final comma so that the raw line can follow
// directly. The times come from week 1620, which began on 2011-01-23: 345678.5 s are 4 days and
// 78.5 s, so GPS time is 2011-01-27 00:01:18, and UTC is 15 leap seconds behind it at 00:01:03.
const std::string kFullCsv = "ORVE1,A,true,false,1620,345678.5,2011-01-27T00:01:03Z,2011-01-27T00:01:18Z,"
                             "-2345678.901,4567890.123,"
                             "-3456789.012,12.345,-1.25,0,10.044479370117188,255,4.281646728515625,255,"
                             "3.9390115176930145,100,25,-12,0,100,-999,";
// The eleven housekeeping cells, battery_voltage to vreg_box_temp, are empty. Week 1621 at second
// 0 is midnight of 2011-01-30 in GPS time, so UTC, 15 s behind, still falls on the day before.
const std::string kPlaceholderCsv =
    "ORVE1,A,true,false,1621,0,2011-01-29T23:59:45Z,2011-01-30T00:00:00Z,1,4567890.123,-3456789.012,"
    "12.345,-1.25,0,,,,,,,,,,,,";

// The version cases compare the whole output with this text, so a new version number or licence
// line has to be entered here as well.
const std::string kVersion = "orvella-decode 1.10\nLicence: proprietary, all rights reserved.\n";

// Gives a test a folder of its own for input files, made before the test and removed with all it
// holds afterwards. Tests of one process reuse the same path one after the other, so nothing may
// be left running in it when a test ends.
class OrvellaDecodeFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run side by side out of one another's folders.
        m_dir = fs::temp_directory_path() / ("orvella-decode-test-" + std::to_string(getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string file(const std::string& name, const std::string& content)
    {
        const fs::path path = m_dir / name;
        // The stream is a temporary, closed at the end of this statement, so the content is
        // written out before the name is returned and a program can be started on it.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    fs::path m_dir;
};

// A CSV row behind its file, line and outcome.
// A CSV row behind its file, line, (empty) reception time and outcome.
const std::string kCsvFullTail = ",," + kFullCsv + kFrame + "\r\n";
// The first comma ends the outcome cell, the second the empty stopped_at cell. In front of it a
// case puts, for example, "-,1,,,no-housekeeping": file, line, empty received, empty station,
// outcome.
const std::string kCsvPlaceholderTail = ",," + kPlaceholderCsv + kPlaceholder + "\r\n";
// The text report of c1Frame in the Outputs test: the same as that of the full frame but for the
// mode, which shows as the replacement character.
const std::string kFullTextC1 = [] {
    std::string text = kFullText;
    const std::string mode = "Satellite Mode: A";
    return text.replace(text.find(mode), mode.size(), "Satellite Mode: \ufffd");
}();

// One run of the program and what it must give. The table fills the fields by position, so a new
// field belongs at the end, with a default, or the rows there are shift.
struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    // 0 where a frame was found, even one that stopped part way, and for help and version; 1 where
    // no line was a frame; 2 for a usage error, an unreadable file or a failed write, even if
    // frames were decoded as well.
    int status;
    // Compared in full, so an empty string means that nothing may be written. It is empty for the
    // sinks other than Pipe, where no output comes back to the test.
    std::string out;
    std::string err = {};  // checked where given, and wherever standard output is not a pipe
    Sink sink = Sink::Pipe;
};

TEST_F(OrvellaDecodeFiles, Outputs)
{
    // 0xC3 opens a two-byte sequence, but 0x28, a plain "(", cannot continue it. Two bytes replace
    // two, so the length stays that of a frame and it is the encoding that makes the line fail.
    // The expected raw line has U+FFFD for the first byte and keeps the bracket.
    const std::string invalidUtf8 = kFrame.substr(0, 60) + "\xC3\x28" + kFrame.substr(62);
    const std::string longLine(300000, 'F');
    const std::string commaFrame =
        utf8(orvella::samples::makeFrame({.x = u"-2345678,901", .y = u"\"4567890.12\""}));
    // U+009B takes two bytes in UTF-8, so the line is one byte longer than kFrame but has the same
    // number of characters and is still a frame.
    const std::string c1Frame = kFrame.substr(0, 2) + "\xC2\x9B" + kFrame.substr(3);  // CSI as the mode
    const std::string dir = m_dir.string() + "/";
    // File names that would clear the screen, retitle the window, ring the bell, split a line.
    const std::string evil = file("evil\x1b[2J\x1b]0;pwned\a.log", kFrame + "\n");
    // The two escapes and the bell each become one U+FFFD; the printable rest of the sequences,
    // such as "[2J", stays as it is.
    const std::string shownEvil = dir + "evil\ufffd[2J\ufffd]0;pwned\ufffd.log";
    const std::string split = file("line\nfeed.log", kFrame + "\n");
    // Never created. Printed raw, the second half of this name would look like the heading of a
    // report, so the message must keep it on one line.
    const std::string missingSplit = dir + "missing\nline 1: beacon frame";
    const std::string missing = dir + "missing.log";
    const std::string good = file("good.log", kFrame + "\n");
    // Names beyond ASCII whose UTF-8 holds bytes from 0x80 to 0x9F: "М" is D0 9C, "Å" C3 85,
    // "東" E6 9D B1, "𝄞" F0 9D 84 9E.
    const std::string faraway = file("\u00c5lesund-\u6771\u4eac.log", kFrame + "\n");
    // Never created either: the error message has to show the name unchanged, although some of its
    // bytes lie in the range of the C1 control characters.
    const std::string missingFaraway = dir + "\u0141\u00f3d\u017a-\U0001d11e.log";
    const std::string tryHelp = "Try 'orvella-decode --help' for more information.\n";
    const Case cases[] = {
        {"text", {}, kFrame + "\n", 0, kFullText},
        {"json", {"--format=json"}, kFrame + "\n", 0, kFullJson},
        {"json, format as a separate argument", {"--format", "json"}, kFrame + "\n", 0, kFullJson},
        {"an unambiguous prefix of an option", {"--form=json"}, kFrame + "\n", 0, kFullJson},
        {"options after the file", {"-", "--format=json"}, kFrame + "\n", 0, kFullJson},
        {"-- ends the options", {"--format=json", "--", "-"}, kFrame + "\n", 0, kFullJson},
        {"CRLF line", {"--format=json"}, kFrame + "\r\n", 0, kFullJson},
        {"byte order mark at the start", {"--format=json"}, "\xEF\xBB\xBF" + kFrame + "\n", 0, kFullJson},
        {"byte order mark and CRLF", {"--format=json"}, "\xEF\xBB\xBF" + kFrame + "\r\n", 0, kFullJson},
        {"a byte order mark later is part of its line", {}, "\n\xEF\xBB\xBF" + kFrame + "\n", 1, ""},
        {"lone carriage returns end lines",
         {"--format=csv"},
         kFrame + "\r" + kPlaceholder + "\r",
         0,
         kCsvHeader + "-,1,,,full" + kCsvFullTail + "-,2,,,no-housekeeping" + kCsvPlaceholderTail},
        {"LF, CR LF and CR mixed, and empty lines between",
         {"--format=csv"},
         kFrame + "\r\n\r" + kPlaceholder + "\n\n" + kFrame + "\r\r\n",
         0,
         kCsvHeader + "-,1,,,full" + kCsvFullTail + "-,3,,,no-housekeeping" + kCsvPlaceholderTail +
             "-,5,,,full" + kCsvFullTail},
        {"no final line feed", {"--format=json"}, kFrame, 0, kFullJson},
        {"standard input as -", {"--format=json", "-"}, kFrame, 0, kFullJson},
        {"nothing but other lines", {}, "hello\nF\n", 1, ""},
        {"empty input", {}, "", 1, ""},
        {"not-a-frame only with --all",
         {"--format=json", "--all"},
         "hello\n",
         1,
         "{\"file\":\"-\",\"line\":1,\"outcome\":\"not-a-frame\",\"raw\":\"hello\"}\n"},
        {"invalid UTF-8 is not a frame, its raw line made valid",
         {"--format=json", "--all"},
         invalidUtf8 + "\n",
         1,
         "{\"file\":\"-\",\"line\":1,\"outcome\":\"not-a-frame\",\"raw\":\"" + kFrame.substr(0, 60) +
             "\ufffd(" + kFrame.substr(62) + "\"}\n"},
        {"a line too long to keep has no raw line",
         {"--format=json", "--all"},
         longLine + "\n",
         1,
         "{\"file\":\"-\",\"line\":1,\"outcome\":\"not-a-frame\",\"raw\":null}\n"},
        {"a line longer than any buffer, then a frame",
         {"--format=csv"},
         longLine + "\n" + kFrame + "\n",
         0,
         kCsvHeader + "-,2,,,full,," + kFullCsv + kFrame + "\r\n"},
        {"placeholder has no housekeeping values",
         {"--format=csv"},
         kPlaceholder + "\n",
         0,
         kCsvHeader + "-,1,,,no-housekeeping,," + kPlaceholderCsv + kPlaceholder + "\r\n"},
        {"stopped names the first field not set",
         {"--format=json"},
         kBadFlag + "\n",
         0,
         "{\"file\":\"-\",\"line\":1,\"outcome\":\"stopped\",\"stopped_at\":\"crosslink\","
         "\"satellite\":\"ORVE1\",\"mode\":\"A\",\"raw\":\"" +
             kBadFlag + "\"}\n"},
        {"stopped at the time keeps the week and seconds",
         {"--format=csv"},
         kWeekOverflow + "\n",
         0,
         kCsvHeader + "-,1,,,stopped,utc,ORVE1,A,true,false,3551,345678.5" + std::string(20, ',') +
             kWeekOverflow + "\r\n"},
        {"coordinates that are not plain decimal numbers are null, the line quoted",
         {"--format=csv"},
         commaFrame + "\n",
         0,
         kCsvHeader +
             "-,1,,,full,,ORVE1,A,true,false,1620,345678.5,2011-01-27T00:01:03Z,2011-01-27T00:01:18Z,,,-"
             "3456789.012,"
             "12.345,-1.25,0,10.044479370117188,255,4.281646728515625,255,3.9390115176930145,100,25,"
             "-12,0,100,-999,\"" +
             commaFrame.substr(0, 33) + "\"\"" + commaFrame.substr(34, 10) + "\"\"" + commaFrame.substr(45) +
             "\"\r\n"},
        {"nothing carries over between lines",
         {"--format=csv"},
         kFrame + "\n" + kPlaceholder + "\n",
         0,
         kCsvHeader + "-,1,,,full,," + kFullCsv + kFrame + "\r\n" + "-,2,,,no-housekeeping,," +
             kPlaceholderCsv + kPlaceholder + "\r\n"},
        {"version", {"--version"}, "", 0, kVersion},
        {"version, short", {"-V"}, "", 0, kVersion},
        {"unknown option", {"--frobnicate"}, "", 2, ""},
        {"unknown format", {"--format=xml"}, "", 2, ""},
        {"a station in JSON, escaped",
         {"--format=json", "--station=Kiruna \"N\""},
         kFrame + "\n",
         0,
         R"({"file":"-","line":1,"station":"Kiruna \"N\"","outcome":"full",)" + kFullValues + R"(,"raw":")" +
             kFrame + "\"}\n"},
        {"a station in CSV, quoted",
         {"--format=csv", "--station=Kiruna \"N\""},
         kFrame + "\n",
         0,
         kCsvHeader + "-,1,,\"Kiruna \"\"N\"\"\",full,," + kFullCsv + kFrame + "\r\n"},
        {"a station in the text report",
         {"--station=Kiruna"},
         kFrame + "\n",
         0,
         "-, line 1: beacon frame\nStation: Kiruna\n" + kFullText.substr(kFullText.find('\n') + 1)},
        {"names beyond ASCII in the text report",
         {"--station=\u041c\u043e\u0441\u043a\u0432\u0430", faraway},
         "",
         0,
         faraway + ", line 1: beacon frame\nStation: \u041c\u043e\u0441\u043a\u0432\u0430\n" +
             kFullText.substr(kFullText.find('\n') + 1)},
        {"names beyond ASCII in JSON",
         {"--format=json", "--station=\u6771\u4eac \U0001d11e", faraway},
         "",
         0,
         "{\"file\":\"" + faraway + R"(","line":1,"station":")" + "\u6771\u4eac \U0001d11e" +
             R"(","outcome":"full",)" + kFullValues + R"(,"raw":")" + kFrame + "\"}\n"},
        {"a missing file named beyond ASCII",
         {missingFaraway},
         "",
         2,
         "",
         "orvella-decode: " + missingFaraway + ": No such file or directory\n"},
        // A leap second is the last tick before the midnight after it: 2017-01-01 is 1483228800.
        {"a reception time in a leap second",
         {"--format=json", "--received"},
         "2016-12-31T23:59:60.5Z " + kFrame + "\n2017-01-01T01:59:60+02:00 " + kFrame + "\n",
         0,
         R"({"file":"-","line":1,"received":"2016-12-31T23:59:59.9Z","outcome":"full",)" + kFullValues +
             R"(,"raw":"2016-12-31T23:59:60.5Z )" + kFrame + "\"}\n" +
             R"({"file":"-","line":2,"received":"2016-12-31T23:59:59Z","outcome":"full",)" + kFullValues +
             R"(,"raw":"2017-01-01T01:59:60+02:00 )" + kFrame + "\"}\n"},
        {"a leap second's point at the last nanosecond before midnight",
         {"--format=influx", "--received"},
         "2016-12-31T23:59:60Z " + kFrame + "\n",
         0,
         R"(orvella_beacon,satellite=ORVE1 outcome="full",mode="A",crosslink=true,thruster=false,)"
         R"(gps_week=1620i,gps_seconds=345678.5,utc="2011-01-27T00:01:03Z",gps_time="2011-01-27T00:01:18Z",)"
         R"(x=-2345678.901,y=4567890.123,z=-3456789.012,dr_x=12.345,dr_y=-1.25,dr_z=0,)"
         R"(battery_voltage=10.044479370117188,battery_count=255i,bus_5v_voltage=4.281646728515625,)"
         R"(bus_5v_count=255i,bus_12v_voltage=3.9390115176930145,bus_12v_count=100i,battery_temp=25i,)"
         R"(avr1_temp=-12i,avr2_temp=0i,comm_box_temp=100i,vreg_box_temp=-999i,raw="2016-12-31T23:59:60Z )" +
             kFrame + "\" 1483228799999999999\n"},
        {"a leap second that does not end a UTC day is no time: the line is not a frame",
         {"--format=json", "--received", "--all"},
         "2016-12-31T23:59:60+02:00 " + kFrame + "\n",
         1,
         R"({"file":"-","line":1,"outcome":"not-a-frame","raw":"2016-12-31T23:59:60+02:00 )" + kFrame +
             "\"}\n"},
        {"format without value", {"--format"}, "", 2, ""},
        {"an ambiguous prefix", {"--f=json"}, "", 2, ""},
        {"a value for an option without one", {"--all=yes"}, "", 2, ""},
        // Text from outside never reaches a terminal raw; JSON and CSV keep it exact.
        {"a C1 control character in a field, text", {}, c1Frame + "\n", 0, kFullTextC1},
        {"a file name with escapes, text", {evil}, "", 0, shownEvil + kFullText.substr(1)},
        {"a file name with escapes, JSON",
         {"--format=json", evil},
         "",
         0,
         "{\"file\":\"" + dir + "evil\\u001b[2J\\u001b]0;pwned\\u0007.log" + kFullJson.substr(10)},
        {"a file name with a line feed, text",
         {split},
         "",
         0,
         dir + "line\ufffdfeed.log" + kFullText.substr(1)},
        {"a file name with a line feed, CSV",
         {"--format=csv", split},
         "",
         0,
         kCsvHeader + "\"" + split + "\",1,,,full" + kCsvFullTail},
        {"a missing file whose name holds a line feed",
         {missingSplit},
         "",
         2,
         "",
         "orvella-decode: " + dir + "missing\ufffdline 1: beacon frame: No such file or directory\n"},
        {"an option value with an escape",
         {"--format=\x1b[2J"},
         "",
         2,
         "",
         "orvella-decode: unknown format '\ufffd[2J': use text, json, csv or influx\n" + tryHelp},
        {"an unknown option with a bell",
         {"--\a"},
         "",
         2,
         "",
         "orvella-decode: unknown option '--\ufffd'\n" + tryHelp},
        // A failed write is never silent; a closed pipe ends quietly, with the status so far.
        {"report to a full disk",
         {good},
         "",
         2,
         "",
         "orvella-decode: write error: No space left on device\n",
         Sink::Full},
        {"help to a full disk",
         {"--help"},
         "",
         2,
         "",
         "orvella-decode: write error: No space left on device\n",
         Sink::Full},
        {"version to a full disk",
         {"-V"},
         "",
         2,
         "",
         "orvella-decode: write error: No space left on device\n",
         Sink::Full},
        {"report to a closed standard output",
         {good},
         "",
         2,
         "",
         "orvella-decode: write error: Bad file descriptor\n",
         Sink::Closed},
        {"help to a closed standard output",
         {"--help"},
         "",
         2,
         "",
         "orvella-decode: write error: Bad file descriptor\n",
         Sink::Closed},
        {"a closed pipe after frames", {good, good}, "", 0, "", "", Sink::Widowed},
        {"a closed pipe before any frame", {"--all"}, "hello\n", 1, "", "", Sink::Widowed},
        {"a closed pipe after an unreadable file",
         {missing, good},
         "",
         2,
         "",
         "orvella-decode: " + missing + ": No such file or directory\n",
         Sink::Widowed},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message; the checks are EXPECT, so a failed row does not keep
        // the later ones from running.
        SCOPED_TRACE(c.name);
        const Result r = run(c.args, c.input, c.sink);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, c.out);
        // Where the sink is not a pipe an empty err is checked too, which is how the closed-pipe
        // rows prove that the program ends without a message. On a pipe an empty err leaves
        // standard error unchecked; HelpAndUsageMessages looks at the wording of usage errors.
        if (!c.err.empty() || c.sink != Sink::Pipe) {
            EXPECT_EQ(r.err, c.err);
        }
    }
}

// Checks the parts of help and usage errors that matter rather than the whole text, so the list of
// options in the help can change without touching this test.
TEST(OrvellaDecode, HelpAndUsageMessages)
{
    struct Row {
        const char* name;
        std::vector<std::string> args;
        int status;
        // Compared as a prefix, so the empty string in the error rows fits whatever is there.
        std::string out;  // the start and the end of standard output
        std::string outEnd;
        std::string err;  // the first line of standard error
    };
    // A long option may be shortened as long as it fits one option: --he is taken as help, while
    // --f could be --format or --follow and is refused. The rows for --station pair a control
    // character with the name and code point the message must give, such as a line feed with
    // U+000A.
    const Row rows[] = {
        {"help", {"--help"}, 0, "Usage: orvella-decode [OPTIONS] [FILE...]\n", "\nReport bugs to: <", ""},
        {"help, short", {"-h"}, 0, "Usage: orvella-decode ", "@", ""},
        {"help, by its prefix", {"--he"}, 0, "Usage: orvella-decode ", ">\n", ""},
        {"unknown option", {"--frobnicate"}, 2, "", "", "orvella-decode: unknown option '--frobnicate'\n"},
        {"unknown short option", {"-x"}, 2, "", "", "orvella-decode: unknown option '-x'\n"},
        {"ambiguous prefix", {"--f"}, 2, "", "", "orvella-decode: option '--f' is ambiguous\n"},
        {"missing value", {"--format"}, 2, "", "", "orvella-decode: option '--format' needs a value\n"},
        {"value not taken", {"--all=1"}, 2, "", "", "orvella-decode: option '--all' takes no value\n"},
        // A station's name that no record could carry: what is wrong with it, in words.
        {"an empty station", {"--station="}, 2, "", "", "orvella-decode: the station's name is empty\n"},
        {"a station with a line feed",
         {"--station=a\nb"},
         2,
         "",
         "",
         "orvella-decode: the station's name holds a line feed (U+000A): use a name without control "
         "characters\n"},
        {"a station with a tab after a letter beyond ASCII",
         {"--station=\u041c\tb"},
         2,
         "",
         "",
         "orvella-decode: the station's name holds a tab (U+0009): use a name without control characters\n"},
        {"a station with an escape",
         {"--station=\x1b[2J"},
         2,
         "",
         "",
         "orvella-decode: the station's name holds an escape (U+001B): use a name without control "
         "characters\n"},
        {"a station with a C1 CSI",
         {"--station=a\u009b31m"},
         2,
         "",
         "",
         "orvella-decode: the station's name holds a control sequence introducer (U+009B): use a name "
         "without "
         "control characters\n"},
        {"a station with a control character without a common name",
         {"--station=\x01"},
         2,
         "",
         "",
         "orvella-decode: the station's name holds a control character (U+0001): use a name without control "
         "characters\n"},
        {"a station that is not UTF-8",
         {"--station=\xC3\x28"},
         2,
         "",
         "",
         "orvella-decode: the station's name is not valid UTF-8\n"},
        {"unknown format",
         {"--format", "xml"},
         2,
         "",
         "",
         "orvella-decode: unknown format 'xml': use text, json, csv or influx\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Result r = run(row.args);
        EXPECT_EQ(r.status, row.status);
        EXPECT_TRUE(r.out.starts_with(row.out)) << r.out;
        // outEnd may stand anywhere in the output; the end itself is checked separately, as the
        // closing bracket of the last line. Rows without outEnd skip both.
        if (!row.outEnd.empty()) {
            EXPECT_NE(r.out.find(row.outEnd), std::string::npos) << r.out;
            EXPECT_TRUE(r.out.ends_with(">\n")) << r.out;
        }
        // Takes the first line with its line feed. If there is no line feed, find gives npos, and
        // npos + 1 wraps round to 0, so the result is empty; this is what lets the help rows
        // expect an empty err.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), row.err);
        // The rows with status 2 here are all mistakes in the arguments, which end with this hint.
        // A missing file or a failed write also gives 2 but no hint, as the Outputs test shows.
        if (row.status == 2) {
            EXPECT_TRUE(r.err.ends_with("Try 'orvella-decode --help' for more information.\n")) << r.err;
        }
    }
}

TEST(OrvellaDecode, TextFormatSeparatesFramesAndHidesControlCharacters)
{
    std::string escapeFrame = kFrame;
    // Offset 2 is the mode: the letter F and the satellite digit come before it. One byte replaces
    // one, so the line stays a frame.
    escapeFrame[2] = '\x1b';  // the mode character: a terminal escape
    const Result r = run({}, kFrame + "\n" + escapeFrame + "\n");
    EXPECT_EQ(r.status, 0);
    // The end of the first report, an empty line, then the heading of the second: the separator
    // stands between reports.
    EXPECT_NE(r.out.find("VREG Box Temp: -999 \u00b0C\n\n-, line 2: beacon frame\n"), std::string::npos);
    EXPECT_NE(r.out.find("Satellite Mode: \ufffd\n"), std::string::npos);
    // The raw byte must be nowhere in the output, not just absent from the mode line.
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

TEST(OrvellaDecode, JsonEscapesHostileCharacters)
{
    // A frame whose fields hold quotes, backslashes, control characters and a satellite
    // emoji cut in half by a field boundary.
    std::string line = "F";
    line += "\xF0\x9F\x9B\xB0";  // U+1F6F0: a surrogate pair over the satellite and mode fields
    // Crosslink on and thruster off, then the week and the twelve characters of the seconds. These
    // are valid, so decoding gets as far as the coordinates.
    line += "10"
            "1620"
            "345678.50000";
    // Four characters and eight spaces make the twelve of the x field; y below is three and nine.
    // A wrong count would shift the fields after it.
    line += std::string("\"q\\\x01") + std::string(8, ' ');  // x: a quote, a backslash, a control character
    line += std::string("\tx\b") + std::string(9, ' ');      // y: a tab and a backspace
    // The fields before z take 1 + 2 + 2 + 4 + 12 + 12 + 12 = 45 UTF-16 units, so the rest of the
    // sample frame is taken from offset 45.
    line += kFrame.substr(45);
    ASSERT_EQ(line.size(), kFrame.size() + 2);  // the emoji: 4 bytes for 2 UTF-16 units
    const Result r = run({"--format=json"}, line + "\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(R"("satellite":"ORVE\ud83d","mode":"\udef0")"), std::string::npos) << r.out;
    // The coordinates that hold them are no numbers; the raw line keeps them, escaped.
    EXPECT_NE(r.out.find(R"("x":null,"y":null,)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"raw\":\"F\xF0\x9F\x9B\xB0"
                         R"(101620345678.50000\"q\\\u0001        \tx\u0008         )"),
              std::string::npos)
        << r.out;
}

// Guards against output held back in a buffer until the input ends, which would make the program
// useless behind a live source. It drives the child directly because run closes standard input
// before it returns a result.
TEST(OrvellaDecode, StreamsEachLineWhileTheInputStaysOpen)
{
    Child child = start({"--format=json"});
    ASSERT_GE(child.pid, 0);
    const std::string line = kFrame + "\n";
    // One line fits into an empty pipe, so this write does not wait for the program to read.
    ASSERT_EQ(write(child.in, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    // The report arrives while standard input is still open.
    pollfd ready{child.out, POLLIN, 0};
    // Ten seconds is a bound for a slow machine, not an expected delay. ASSERT is needed here, as
    // the read below would block for good if nothing had come.
    ASSERT_EQ(poll(&ready, 1, 10000), 1);
    char buffer[4096];
    const ssize_t n = read(child.out, buffer, sizeof buffer);
    // A failed read gives -1, which as a size would be enormous; max turns it into an empty string
    // and so into an ordinary mismatch. A single read is compared with the whole line, so the line
    // has to be in the pipe complete by then.
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0))), kFullJson);
    // finish closes standard input, and the program must take that as the normal end of its work.
    EXPECT_EQ(finish(child), 0);
}

// An unreadable argument must not stop the ones after it: both good files are reported, both bad
// names get a message, and the status is still 2.
TEST_F(OrvellaDecodeFiles, AnUnreadableFileAmongReadableOnes)
{
    const std::string first = file("first.log", kFrame + "\n");
    const std::string second = file("second.log", "noise\n" + kFrame + "\n");
    const std::string missing = (m_dir / "missing.log").string();
    const Result r = run({"--format=csv", first, missing, second, m_dir.string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find(first + ",1,,,full"), std::string::npos);
    EXPECT_NE(r.out.find(second + ",2,,,full"), std::string::npos);
    EXPECT_NE(r.err.find("orvella-decode: " + missing + ": No such file or directory\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("orvella-decode: " + m_dir.string() + ": Is a directory\n"), std::string::npos)
        << r.err;
}

// A write that fails while the next read would wait (a followed file at its end, a pipe that
// stays open) ends the program then, as it ends at once on any other failed write.
TEST_F(OrvellaDecodeFiles, AFailedWriteEndsAWait)
{
    const std::string log = file("live.log", kFrame + "\n");
    // Expected in full, so the message has to come once and alone.
    const std::string fullDisk = "orvella-decode: write error: No space left on device\n";
    const struct {
        const char* name;
        std::vector<std::string> args;
        Sink sink;
        int status;
        std::string err;
    } rows[] = {
        {"following a file, to a full disk", {"--format=json", "--follow", log}, Sink::Full, 2, fullDisk},
        {"following a file, to a closed pipe", {"--format=json", "--follow", log}, Sink::Widowed, 0, ""},
        {"a pipe that stays open, to a full disk", {"--format=json"}, Sink::Full, 2, fullDisk},
        {"a pipe that stays open, to a closed pipe", {"--format=json"}, Sink::Widowed, 0, ""},
    };
    // The child is driven by hand, as run would close standard input and so end the very wait that
    // is tested.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Child child = start(row.args, row.sink);
        ASSERT_GE(child.pid, 0);
        const std::string line = kFrame + "\n";
        ASSERT_EQ(write(child.in, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        // Standard input stays open: until the program's end, whose standard error then ends.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Ten lines are more than any row expects, so the call normally returns because the
        // program has closed its standard error. If the program hangs, the time limit returns
        // control here.
        const std::string errors = readLines(child.err, 10, std::chrono::seconds(10));
        // Standard error closes a moment before the process can be reaped: wait for that too.
        int status = 0;
        bool ended = false;
        // With WNOHANG waitpid gives 0 while the program runs and its pid once it has ended, and
        // then status is filled in. This takes the exit status away from finish, which is why it
        // is kept here.
        while (!(ended = waitpid(child.pid, &status, WNOHANG) == child.pid) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // finish waits without a limit, so a program that hangs has to be killed first.
        if (!ended)
            kill(child.pid, SIGKILL);
        // Closes our pipe ends, and reaps the program if it was just killed. If it was reaped
        // above, the wait inside fails at once and the returned value means nothing. It stands
        // before the ASSERT, which leaves the test and would skip it.
        finish(child);
        ASSERT_TRUE(ended) << "still waiting after 10 s";
        // The -1 for an end by a signal matches no row, so a crash is not taken for a status.
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, row.status);
        EXPECT_EQ(errors, row.err);
    }
}

// --follow follows the file by its name, as tail -F does: each row changes the log in steps,
// a little apart, and names the rows that must arrive, in order, and the notices on standard
// error.
TEST_F(OrvellaDecodeFiles, Follow)
{
    using namespace orvella::samples::log_steps;
    // The notices are written without the program's name and the folder, which the comparison at
    // the end of the loop puts in front.
    const std::string gone = "live.log: gone (No such file or directory), waiting for a file of that name\n";
    const std::string renewed = "live.log: a new file of that name, decoding it from line 1\n";
    const std::string aFifo = "live.log: not a regular file (a FIFO), waiting for a file of that name\n";
    const std::string aFolder =
        "live.log: not a regular file (a directory), waiting for a file of that name\n";
    const std::string frame = kFrame + "\n";
    const std::string placeholder = kPlaceholder + "\n";
    struct Row {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> rows;  // "line,outcome" of each row, in order
        std::vector<std::string> notices;
        bool missingAtStart = false;  // no frame at the start: nothing, or what `start` made
        // Puts something other than a regular file at the log's path before the program starts.
        // Left empty, it is not called.
        Step start = {};
    };
    const Row rows[] = {
        {"missing at the start, then made",
         {append(frame)},
         {"1,full"},
         {"live.log: No such file or directory\n",
          "live.log: a new file of that name, decoding it from line 1\n"},
         true},
        {"a line appended in two pieces",
         {append(kPlaceholder.substr(0, 50)), append(kPlaceholder.substr(50) + "\n")},
         {"1,full", "2,no-housekeeping"},
         {}},
        {"renamed away, written once more, then a new file",
         {renameTo("live.log.1"),
          [&](const fs::path& log) {
              // Written to the old file under its new name. The program must still be reading it,
              // as this becomes row 2 before the new file starts at row 1.
              std::ofstream(log.parent_path() / "live.log.1", std::ios::app) << placeholder;
          },
          rewrite(frame)},
         {"1,full", "2,no-housekeeping", "1,full"},
         {"live.log: gone (No such file or directory), waiting for a file of that name\n",
          "live.log: a new file of that name, decoding it from line 1\n"}},
        {"replaced by a rename over it",
         {[&](const fs::path& log) {
             // The file is complete and closed before it is moved into place. The rename swaps it
             // in one step, so the log's name is never absent and the notice is "replaced", not
             // "gone".
             std::ofstream(log.parent_path() / "next.log") << placeholder;
             fs::rename(log.parent_path() / "next.log", log);
         }},
         {"1,full", "1,no-housekeeping"},
         {"live.log: replaced by a new file, decoding it from line 1\n"}},
        {"removed and made anew",
         {removeLog, append(placeholder)},
         {"1,full", "1,no-housekeeping"},
         {"live.log: gone (No such file or directory), waiting for a file of that name\n",
          "live.log: a new file of that name, decoding it from line 1\n"}},
        {"its folder removed and made anew",
         {[](const fs::path& log) { fs::remove_all(log.parent_path()); },
          [&](const fs::path& log) {
              // Folder and file appear in one step. The frame appended afterwards must come as row
              // 2, which shows that the program follows the new file and not just reads it once.
              fs::create_directories(log.parent_path());
              std::ofstream(log) << placeholder;
          },
          append(frame)},
         {"1,full", "1,no-housekeeping", "2,full"},
         {"live.log: gone (No such file or directory), waiting for a file of that name\n",
          "live.log: a new file of that name, decoding it from line 1\n"}},
        {"truncated, then written",
         {append(frame), rewrite(""), append(placeholder)},
         {"1,full", "2,full", "1,no-housekeeping"},
         {"live.log: file truncated, decoding it again from line 1\n"}},
        {"truncated and at once rewritten longer",
         {rewrite(placeholder + frame)},
         {"1,full", "1,no-housekeeping", "2,full"},
         {"live.log: file truncated, decoding it again from line 1\n"}},
        {"truncated and at once rewritten to the same length",
         {rewrite(placeholder)},
         {"1,full", "1,no-housekeeping"},
         {"live.log: file truncated, decoding it again from line 1\n"}},
        {"a line without its line end before a truncation",
         {append(kPlaceholder), rewrite(frame)},
         {"1,full", "2,no-housekeeping", "1,full"},
         {"live.log: file truncated, decoding it again from line 1\n"}},
        {"replaced by a FIFO, then by a file",
         {makeFifo, writerComesAndGoes, writerComesAndGoes, removeLog, append(placeholder)},
         {"1,full", "1,no-housekeeping"},
         {aFifo, gone, renewed}},
        {"replaced by a directory, then by a file",
         {removeLog, makeFolder, removeLog, append(placeholder)},
         {"1,full", "1,no-housekeeping"},
         {gone, aFolder, gone, renewed}},
        {"a FIFO at the start, then a file",
         {writerComesAndGoes, removeLog, append(frame)},
         {"1,full"},
         {aFifo, gone, renewed},
         true,
         makeFifo},
        {"a directory at the start, then a file",
         {removeLog, append(frame)},
         {"1,full"},
         {aFolder, gone, renewed},
         true,
         makeFolder},
        {"a CR LF cut between two writes",
         {append(kPlaceholder + "\r"), append("\n" + frame)},
         {"1,full", "2,no-housekeeping", "3,full"},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path dir = m_dir / "follow";
        // Rows use the same path, so what the last one left, a FIFO or renamed logs included, has
        // to go first.
        fs::remove_all(dir);
        fs::create_directories(dir / "logs");
        const fs::path log = dir / "logs" / "live.log";
        if (row.start)
            row.start(log);
        else if (!row.missingAtStart)
            std::ofstream(log, std::ios::binary) << frame;
        // Relative names, so that the output is short.
        Child child = start({"--format=csv", "--follow", "logs/live.log"}, Sink::Pipe, dir.c_str());
        ASSERT_GE(child.pid, 0);
        // The header, and the first frame where there is one.
        std::string seen = readLines(child.out, row.missingAtStart ? 1 : 2, std::chrono::seconds(10));
        for (const Step& step : row.steps) {
            // Gives the program time to notice one state before the next replaces it. Without the
            // pause a removal and a new file could look like a single replacement and bring other
            // notices.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            step(log);
        }
        // Until all rows have come, then a little more, as nothing more may come.
        seen +=
            readLines(child.out, row.rows.size() - (row.missingAtStart ? 0 : 1), std::chrono::seconds(10));
        // A surplus row ends this wait early and then shows up in the comparison; in the good case
        // the 300 ms run out.
        seen += readLines(child.out, 1, std::chrono::milliseconds(300));
        // A followed file has no end, so the program has to be stopped from outside. Its status is
        // not checked for that reason.
        kill(child.pid, SIGTERM);
        // Returns when the program has ended and its end of the pipe is closed, so no notice is
        // cut off. It has to come before finish, which closes our end.
        const std::string errors = readAll(child.err);
        finish(child);
        // Each row's file, line and outcome, in order, and nothing else.
        std::vector<std::string> got;
        std::istringstream lines(seen);
        std::string text;
        std::getline(lines, text);  // the header
        while (std::getline(lines, text)) {
            std::vector<std::string> cells;
            std::istringstream cellsText(text);
            // Stops after five cells, which reach from file to outcome. Splitting at bare commas
            // is enough, as none of these cells is quoted here, and the CR at the end of a row is
            // never reached.
            for (std::string cell; std::getline(cellsText, cell, ',') && cells.size() < 5;)
                cells.push_back(cell);
            // "logs/live.log,2,,,no-housekeeping,..." becomes "2,no-housekeeping". A row with
            // fewer cells is kept whole, so that the failure message shows what came.
            got.push_back(cells.size() == 5 ? cells[1] + "," + cells[4] : text);  // line and outcome
        }
        EXPECT_EQ(got, row.rows) << seen;
        std::string notices;
        for (const std::string& notice : row.notices)
            notices += "orvella-decode: logs/" + notice;
        // The whole of standard error is compared, so a repeated notice, one out of order or one
        // too many fails the row.
        EXPECT_EQ(errors, notices);
    }
}

}  // namespace
