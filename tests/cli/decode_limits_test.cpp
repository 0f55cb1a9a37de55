// orvella-decode --limits and --alarms, run as a user would: a small log whose states are
// written out by hand, in every format; grep's exit statuses; bad limits files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/limit_cases.h"
#include "tests/support/sample_frames.h"

namespace {

namespace fs = std::filesystem;
using orvella::samples::makeFrame;

// The UTF-16 sample frames as the bytes a log file holds; the tests below build logs and expected
// raw lines from the same text.
std::string ascii(const std::u16string& text)
{
    return orvella::samples::ascii(text);
}

// What one run left behind. A status of -1 means that the program could not be started or waited
// for, a value no test expects, so such a run fails at its status check.
struct Result {
    int status = -1;
    std::string out, err;
};

// A folder of its own, which is also the program's home and XDG folders.
class DecodeLimits : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X's in the buffer it is given, so the template has to be a
        // writable string of our own and not a literal.
        std::string templ = (fs::temp_directory_path() / "decode-limits-XXXXXX").string();
        m_dir = mkdtemp(templ.data());
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // The temporary stream closes at the end of its statement, so the content is on disk before a
    // program is started on it. Binary mode keeps line ends as given. A name used again is
    // overwritten, as the bad limits files are, row by row. The returned path is what the program
    // is given, and so what its messages and CSV's file cell are compared with.
    std::string file(const std::string& name, const std::string& content)
    {
        const fs::path path = m_dir / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }
    // A file that is empty or not there gives an empty string, so the output can be polled while
    // the program still runs.
    static std::string slurp(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Starts the program, standard input empty, its output into files; returns its pid.
    pid_t start(const std::vector<std::string>& args)
    {
        // The child carries these actions out in the order they are added, before the program's
        // first instruction. O_TRUNC makes each start wipe the output of the one before: finish()
        // has to collect a run's Result before the next start().
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        const std::string out = (m_dir / "stdout").string(), err = (m_dir / "stderr").string();
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // argv and env hold bare pointers into the strings of argvText and envText. Both text
        // vectors must be complete before the first data() is taken, since growing a vector moves
        // its strings, and both must live until posix_spawn returns.
        std::vector<std::string> argvText{ORVELLA_DECODE};
        argvText.insert(argvText.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argvText)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> envText;
        // The environment is built from nothing, so the caller's own settings cannot change a
        // result. No LANG or LC_ variable is passed on either, which leaves the default locale and
        // the system's error texts in English, as the tests expect them. The sanitizer options are
        // kept so that an instrumented program still obeys them.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
            envText.push_back(std::string(name) + "=" + m_dir.string());
        for (const char* keep : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char* value = std::getenv(keep))
                envText.push_back(std::string(keep) + "=" + value);
        std::vector<char*> env;
        for (auto& e : envText)
            env.push_back(e.data());
        env.push_back(nullptr);
        pid_t pid = -1;
        // posix_spawn returns its error number and sets the pid only on success, so a failure is
        // turned into -1, which finish() knows.
        const int spawned = posix_spawn(&pid, ORVELLA_DECODE, &actions, nullptr, argv.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        return spawned == 0 ? pid : -1;
    }
    // Blocks until the program ends and only then reads its files, which are complete from that
    // moment. A program that follows its log has to be sent a signal first, or this would not
    // return. The pid is checked before the wait because waitpid takes -1 as any child.
    Result finish(pid_t pid)
    {
        Result r;
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid)
            return r;
        // The shell's convention: an exit gives its own status, a death by signal 128 + the
        // number. For SIGTERM, 15, that is 143, the same value as a plain exit with 143.
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = slurp(m_dir / "stdout");
        r.err = slurp(m_dir / "stderr");
        return r;
    }
    Result run(const std::vector<std::string>& args) { return finish(start(args)); }

    fs::path m_dir;
};

// The limits of the small log below; ORVE2's battery temperature has its own entry.
constexpr std::string_view kLimits = R"(# the small log's limits
[limits]
battery_voltage = { red_low = 10.5, yellow_low = 11.0, yellow_high = 14.0, red_high = 14.5 }
battery_temp = { yellow_high = 40, red_high = 45 }
x = { yellow_low = -3000000 }
bus_5v_count = { red_high = 250 }

[satellite.ORVE2.limits]
battery_temp = { red_low = -10, yellow_low = -5, yellow_high = 20, red_high = 40 }
)";

// One line of the log, and what each format says of it, worked out by hand from the limits
// above (volts are count x 175540 / 4456448 for the battery: 255 is 10.04 V, 300 11.82 V,
// 400 15.76 V).
struct Line {
    // Shown by SCOPED_TRACE when a check on this line fails.
    const char* name;
    std::string text;
    std::string list;                 // the limits list: CSV's cell, the line protocol's field
    std::string json;                 // the JSON member, or empty where there is none
    // Counts of the states in the list, not flags: a battery red low and a 5 V count red high make
    // red 2 and yellow 0.
    int red, yellow;                  // -1: no point in the line protocol
    std::vector<std::string> tagged;  // the text report's lines with a tag
};

std::vector<Line> smallLog()
{
    // Limits are crossed only by going past them: 40 against yellow_high 40 is in limits, and 45
    // against red_high 45 is yellow, being above 40 but not above 45. ORVE2's 25 degrees is yellow
    // by its own limit of 20 and would be in limits by the general 40, while the general limit on
    // x still holds for it. A frame that stops early keeps the states of the fields read before
    // the stop. States stand in the record's field order, here and in each format.
    return {
        {"ORVE1: battery red low, 5 V count red high",
         ascii(makeFrame({})),
         "battery_voltage=red_low bus_5v_count=red_high",
         R"(,"limits":{"battery_voltage":"red_low","bus_5v_count":"red_high"})",
         2,
         0,
         {"Battery Voltage: 10.04 V  [RED LOW < 10.5]",
          "5V Bus Voltage: 4.28 V  [bus_5v_count RED HIGH > 250]"}},
        {"ORVE2: its own battery temperature, x yellow low",
         ascii(makeFrame({.satellite = u"2", .x = u"-3500000.000", .battery = u"300", .bus5v = u"200"})),
         "x=yellow_low battery_temp=yellow_high",
         R"(,"limits":{"x":"yellow_low","battery_temp":"yellow_high"})",
         0,
         2,
         {"x (WGS84): -3500000.000 m  [YELLOW LOW < -3000000]",
          "Battery  Temp: 25 \u00b0C  [YELLOW HIGH > 20]"}},
        {"ORVE1: all in limits, a temperature equal to its limit",
         ascii(makeFrame({.battery = u"300", .bus5v = u"200", .batteryTemp = u"0040"})),
         "",
         "",
         0,
         0,
         {}},
        {"a null coordinate is not checked; battery red high",
         ascii(makeFrame({.x = u"-3500000,000", .battery = u"400", .bus5v = u"200"})),
         "battery_voltage=red_high",
         R"(,"limits":{"battery_voltage":"red_high"})",
         1,
         0,
         {"Battery Voltage: 15.76 V  [RED HIGH > 14.5]"}},
        {"no housekeeping: nothing to check", ascii(orvella::samples::placeholderFrame()), "", "", 0, 0, {}},
        {"stopped at the 5 V bus: its count is not checked",
         ascii(makeFrame({.bus5v = u"2x5"})),
         "battery_voltage=red_low",
         R"(,"limits":{"battery_voltage":"red_low"})",
         1,
         0,
         {"Battery Voltage: 10.04 V  [RED LOW < 10.5]"}},
        {"equal to red high is yellow",
         ascii(makeFrame({.battery = u"300", .bus5v = u"200", .batteryTemp = u"0045"})),
         "battery_temp=yellow_high",
         R"(,"limits":{"battery_temp":"yellow_high"})",
         0,
         1,
         {"Battery  Temp: 45 \u00b0C  [YELLOW HIGH > 40]"}},
        {"not a frame", "hello", "", "", -1, -1, {}},
    };
}

std::string logText(const std::vector<Line>& lines)
{
    std::string text;
    for (const Line& line : lines)
        text += line.text + "\n";
    return text;
}

// The end mark is dropped, and one at the very end adds no empty piece: "a\nb\n" and "a\nb" both
// give a and b. Two marks in a row do give an empty piece between them. After the last mark next
// is npos, and substr cuts the huge length to what is left.
std::vector<std::string> splitLines(const std::string& text, const std::string& end = "\n")
{
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t next = text.find(end, at);
        lines.push_back(text.substr(at, next - at));
        at = next == std::string::npos ? text.size() : next + end.size();
    }
    return lines;
}

// The JSON member, the CSV cell and the line protocol's fields stand right before the raw line.
TEST_F(DecodeLimits, StatesInEveryRecordFormat)
{
    const std::vector<Line> lines = smallLog();
    const std::string log = file("station.log", logText(lines));
    const std::string limits = file("limits.toml", std::string(kLimits));

    // With --all the line that is not a frame gets a record too, so record i belongs to line i and
    // the counts must match.
    const Result json = run({"--limits", limits, "--format=json", "--all", log});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto records = splitLines(json.out);
    ASSERT_EQ(records.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].name);
        // The line is pasted in without escaping, so a sample line must not hold a quote or a
        // backslash.
        const std::string raw = ",\"raw\":\"" + lines[i].text + "\"}";
        EXPECT_TRUE(records[i].ends_with(lines[i].json + raw)) << records[i];
        // The check above looks at the end of the record alone and would pass with a limits member
        // in front of the raw line. Where none is expected, its absence needs this search.
        if (lines[i].json.empty()) {
            EXPECT_EQ(records[i].find("\"limits\""), std::string::npos);
        }
    }

    const Result csv = run({"--limits", limits, "--format=csv", "--all", log});
    ASSERT_EQ(csv.status, 0) << csv.err;
    const auto rows = splitLines(csv.out, "\r\n");
    // One row more than the lines, for the header; row i + 1 is therefore line i.
    ASSERT_EQ(rows.size(), lines.size() + 1);
    EXPECT_TRUE(rows[0].ends_with(",vreg_box_temp,limits,raw")) << rows[0];
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].name);
        // A raw line holding a comma is quoted in CSV. The null coordinate, written -3500000,000,
        // brings one into the small log.
        const bool quoted = lines[i].text.find(',') != std::string::npos;
        const std::string raw = quoted ? '"' + lines[i].text + '"' : lines[i].text;
        // A line without states still has its cell: an empty list makes two commas in a row before
        // the raw line.
        EXPECT_TRUE(rows[i + 1].ends_with("," + lines[i].list + "," + raw)) << rows[i + 1];
    }

    const Result influx = run({"--limits", limits, "--format=influx", log});
    ASSERT_EQ(influx.status, 0) << influx.err;
    const auto points = splitLines(influx.out);
    // Counted apart from the lines, since a line with red -1 has no point. The final comparison
    // with points.size() then catches a point too many.
    std::size_t point = 0;
    for (const Line& line : lines) {
        SCOPED_TRACE(line.name);
        if (line.red < 0)
            continue;
        ASSERT_LT(point, points.size());
        // Searched for and not compared with the end, because in the line protocol the timestamp
        // follows the fields after a space, the one that closes this text.
        const std::string fields = ",limits=\"" + line.list + "\",limits_red=" + std::to_string(line.red) +
                                   "i,limits_yellow=" + std::to_string(line.yellow) + "i,raw=\"" + line.text +
                                   "\" ";
        EXPECT_NE(points[point++].find(fields), std::string::npos) << fields;
    }
    EXPECT_EQ(point, points.size());

    const Result text = run({"--limits", limits, log});
    ASSERT_EQ(text.status, 0) << text.err;
    // The tagged lines of the whole report are compared as one list. That checks their order too,
    // and that the lines without states put no tag anywhere.
    std::vector<std::string> expected, tagged;
    for (const Line& line : lines)
        expected.insert(expected.end(), line.tagged.begin(), line.tagged.end());
    for (const std::string& reported : splitLines(text.out))
        if (reported.find("  [") != std::string::npos)
            tagged.push_back(reported);
    EXPECT_EQ(tagged, expected);
}

namespace cases = orvella::samples::limit_cases;

// What each format writes of a case's states: the JSON member, the CSV cell and raw line, the
// line protocol's fields, the text report's tags in field order.
struct Written {
    std::string json, csv, influx, tags;
};
// Builds the four texts from the case's state list alone, without the program. For x yellow_low
// and battery_temp yellow_high, member becomes "x":"yellow_low","battery_temp":"yellow_high" with
// red 0 and yellow 2. The CSV cell and the line protocol's list take c.states as it stands, so the
// table has to spell it as the program does.
Written writtenOf(const cases::Case& c)
{
    const std::string raw = ascii(c.line);
    std::string member, tags;
    int red = 0, yellow = 0;
    for (const cases::KeyState& s : cases::statesOf(c.states)) {
        member += (member.empty() ? "" : ",") + ('"' + s.key + "\":\"" + s.state + '"');
        // The conditional picks the counter itself, so the increment lands in red or in yellow; a
        // state not starting with red counts as yellow.
        ++(s.state.starts_with("red") ? red : yellow);
        const char* words = s.state == "red_low"       ? "RED LOW < "
                            : s.state == "yellow_low"  ? "YELLOW LOW < "
                            : s.state == "yellow_high" ? "YELLOW HIGH > "
                                                       : "RED HIGH > ";
        // A count has no line of its own in the report and its tag stands behind the volts, so the
        // tag names the key: [bus_5v_count RED HIGH > 250]. Other tags need only the words and the
        // limit.
        tags += "[" + (s.key.ends_with("_count") ? s.key + " " : "") + words +
                std::string(cases::crossedLimit(c.line, s)) + "]";
    }
    Written w;
    w.json = (member.empty() ? "" : ",\"limits\":{" + member + "}") + ",\"raw\":\"" + raw + "\"}";
    w.csv = "," + c.states + "," + (raw.find(',') == std::string::npos ? raw : '"' + raw + '"');
    w.influx = ",limits=\"" + c.states + "\",limits_red=" + std::to_string(red) +
               "i,limits_yellow=" + std::to_string(yellow) + "i,raw=\"" + raw + "\" ";
    w.tags = tags;
    return w;
}

// The tags of one frame's text report, "[" to "]" behind the fields' values.
std::string tagsIn(const std::string& report)
{
    std::string tags;
    // A tag starts with two spaces and a bracket, and each must be closed. The two spaces are
    // skipped and the closing bracket kept, so "25  [YELLOW HIGH > 20]" adds "[YELLOW HIGH > 20]".
    // The next search starts at that closing bracket.
    for (std::size_t at = report.find("  ["); at != std::string::npos; at = report.find("  [", at)) {
        const std::size_t end = report.find(']', at);
        tags += report.substr(at + 2, end + 1 - (at + 2));
        at = end;
    }
    return tags;
}

// A case's JSON record, CSV row, line protocol point and text report against what it should write.
void expectWritten(const Written& w, const std::string& json, const std::string& csv,
                   const std::string& influx, const std::string& report)
{
    // JSON and CSV end with the raw line, so their ends are compared; a point goes on with its
    // timestamp. The tags must be equal as a whole, so one too many fails as well.
    EXPECT_TRUE(json.ends_with(w.json)) << json;
    EXPECT_TRUE(csv.ends_with(w.csv)) << csv;
    EXPECT_NE(influx.find(w.influx), std::string::npos) << influx;
    EXPECT_EQ(tagsIn(report), w.tags);
}

// With quietOnly, only the cases with an empty state list are written, which gives a log that must
// raise no alarm.
std::string logOf(const std::vector<cases::Case>& all, bool quietOnly = false)
{
    std::string text;
    for (const cases::Case& c : all)
        if (!quietOnly || c.states.empty())
            text += ascii(c.line) + "\n";
    return text;
}

// The agreement table's cases through every record format: each frame carries the states the
// table gives it, no other.
TEST_F(DecodeLimits, StatesAgreeWithTheCaseTable)
{
    // Run without --all, so each case's line has to be a frame that yields a record in all four
    // formats, a point included; the size check relies on it.
    const std::vector<cases::Case> all = cases::cases();
    const std::string log = file("cases.log", logOf(all));
    const std::string limits = file("cases.toml", cases::limitsFile());
    std::vector<std::vector<std::string>> outputs;  // JSON, CSV, the line protocol, the text report
    for (const char* format : {"json", "csv", "influx", "text"}) {
        const Result r = run({"--limits", limits, std::string("--format=") + format, log});
        ASSERT_EQ(r.status, 0) << r.err;
        // A string_view, because == between two char pointers would compare addresses and not
        // text.
        const std::string_view name(format);
        // Each format has its own record end: CRLF in CSV, a blank line between text reports, a
        // newline otherwise. The CSV header is taken off before the count, so that index i means
        // the same case in all four outputs.
        outputs.push_back(splitLines(r.out, name == "csv" ? "\r\n" : name == "text" ? "\n\n" : "\n"));
        if (name == "csv")
            outputs.back().erase(outputs.back().begin());  // the header
        ASSERT_EQ(outputs.back().size(), all.size()) << format;
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].name);
        expectWritten(writtenOf(all[i]), outputs[0][i], outputs[1][i], outputs[2][i], outputs[3][i]);
    }
}

// --alarms on the agreement table's cases writes those out of limits and ends with 0; on those
// in limits alone it writes none and ends with 1.
TEST_F(DecodeLimits, AlarmsAgreeWithTheCaseTable)
{
    const std::vector<cases::Case> all = cases::cases();
    const std::string log = file("cases.log", logOf(all));
    const std::string limits = file("cases.toml", cases::limitsFile());
    std::string alarmed, written;
    // The line numbers expected, counted from 1 as the program does: cases 2 and 5 out of limits
    // would give "2 5 ".
    for (std::size_t i = 0; i < all.size(); ++i)
        if (!all[i].states.empty())
            alarmed += std::to_string(i + 1) + " ";
    const Result alarms = run({"--limits", limits, "--alarms", "--format=csv", log});
    EXPECT_EQ(alarms.status, 0) << alarms.err;
    // The number is read from the cell behind the file name: a row starting with the log's path,
    // then ",12," adds "12 ". The header does not start with the path and is passed over.
    for (const std::string& row : splitLines(alarms.out, "\r\n"))
        if (row.starts_with(log + ","))
            written += row.substr(log.size() + 1, row.find(',', log.size() + 1) - log.size() - 1) + " ";
    EXPECT_EQ(written, alarmed);
    const Result none =
        run({"--limits", limits, "--alarms", "--format=csv", file("quiet.log", logOf(all, true))});
    EXPECT_EQ(none.status, 1) << none.err;
    EXPECT_EQ(splitLines(none.out, "\r\n").size(), 1u);  // the header alone
}

// A limits file without a single limit adds the CSV column and the line protocol's fields, and
// nothing to JSON or the text report.
TEST_F(DecodeLimits, AFileWithoutLimits)
{
    const std::vector<Line> lines = smallLog();
    const std::string log = file("station.log", logText(lines));
    const std::string none = file("none.toml", "# nothing yet\n[limits]\n");
    for (const char* format : {"text", "json"}) {
        SCOPED_TRACE(format);
        // Each Result holds a copy of its output, so the second run may overwrite the files of the
        // first. Equal text shows that the empty limits file changed not a byte.
        const Result without = run({"--format", format, log});
        const Result with = run({"--format", format, "--limits", none, log});
        EXPECT_EQ(with.status, 0);
        EXPECT_EQ(with.out, without.out);
    }
    const Result influx = run({"--format=influx", "--limits", none, log});
    EXPECT_NE(influx.out.find(",limits=\"\",limits_red=0i,limits_yellow=0i,raw=\""), std::string::npos);
}

// The statuses are 0 when something was written, 1 when nothing was, and 2 on an error, even if
// alarms were found before it.
TEST_F(DecodeLimits, AlarmsExitAsGrepDoes)
{
    const std::vector<Line> lines = smallLog();
    const std::string log = file("station.log", logText(lines));
    const std::string quiet = file("quiet.log", lines[2].text + "\nhello\n" + lines[4].text + "\n");
    // Week 3551 overflows the time: the frame stops there, its week red high but without a time,
    // which a line protocol point needs.
    const std::string timeless = file("timeless.log", ascii(makeFrame({.week = u"3551"})) + "\n");
    // The text is appended behind ORVE2's table, where a bare key would become that satellite's.
    // The full header [limits.gps_week] puts the limit back among the general ones.
    const std::string limits =
        file("limits.toml", std::string(kLimits) + "[limits.gps_week]\nred_high = 2000\n");
    const std::string missing = (m_dir / "missing.log").string();
    const std::string csvHeader =
        "file,line,received,station,outcome,stopped_at,satellite,mode,crosslink,thruster,gps_week,"
        "gps_seconds,utc,gps_time,x,y,z,dr_x,dr_y,dr_z,battery_voltage,battery_count,bus_5v_voltage,"
        "bus_5v_count,bus_12v_voltage,bus_12v_count,battery_temp,avr1_temp,avr2_temp,comm_box_temp,"
        "vreg_box_temp,limits,raw\r\n";
    // A written list that is empty expects no record. In the last two rows the same frame gives 0
    // as JSON and 1 as line protocol: the status goes by what was written, not by what was out of
    // limits.
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::vector<std::size_t> written;  // the log's lines written, 1-based
        std::string err;                   // checked where given
    } rows[] = {
        {"alarms found", {"--format=json", log}, 0, {1, 2, 4, 6, 7}, ""},
        {"--all adds no line that is not a frame", {"--format=json", "--all", log}, 0, {1, 2, 4, 6, 7}, ""},
        {"none found", {"--format=json", quiet}, 1, {}, ""},
        {"none found, CSV keeps its header", {"--format=csv", quiet}, 1, {}, ""},
        {"found, then an unreadable file",
         {"--format=json", log, missing},
         2,
         {1, 2, 4, 6, 7},
         "orvella-decode: " + missing + ": No such file or directory\n"},
        {"a frame out of limits without a time: JSON writes it", {"--format=json", timeless}, 0, {1}, ""},
        {"a frame out of limits without a time: no point", {"--format=influx", timeless}, 1, {}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = {"--limits", limits, "--alarms"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const Result r = run(args);
        EXPECT_EQ(r.status, row.status) << r.err;
        if (!row.err.empty()) {
            EXPECT_EQ(r.err, row.err);
        }
        // Relies on each row giving its format as the first argument.
        const bool csv = row.args[0] == "--format=csv";
        std::string numbers;
        for (const std::string& record : splitLines(r.out, csv ? "\r\n" : "\n")) {
            // The 7 skipped characters are "line": with its quotes and colon, so "line":4, adds "4
            // ". A record without that member, such as the CSV header, adds nothing.
            const auto at = record.find("\"line\":");
            if (at != std::string::npos)
                numbers += record.substr(at + 7, record.find(',', at) - at - 7) + " ";
        }
        std::string expected;
        for (std::size_t n : row.written)
            expected += std::to_string(n) + " ";
        EXPECT_EQ(numbers, expected) << r.out;
        if (csv) {
            EXPECT_EQ(r.out, csvHeader);
        }
    }

    // A mistake in the options is reported with status 2 before anything is written, and with the
    // hint to --help.
    const Result usage = run({"--alarms", log});
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.out, "");
    EXPECT_EQ(usage.err, "orvella-decode: option '--alarms' needs --limits FILE\n"
                         "Try 'orvella-decode --help' for more information.\n");
}

// Following a log for alarms, a signal ends the program with 128 + its number.
TEST_F(DecodeLimits, FollowedAlarmsEndBySignal)
{
    const std::string log = file("station.log", ascii(makeFrame({})) + "\n");
    const std::string limits = file("limits.toml", std::string(kLimits));
    const pid_t pid = start({"--limits", limits, "--alarms", "--format=json", "--follow", log});
    // Has to stop the test here: kill with a pid of -1 would signal every process the user may
    // signal.
    ASSERT_GT(pid, 0);
    // The alarm is written while the program waits for more.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // A newline in the output means that the first record is complete and has left the program's
    // buffer, although no more input comes. If it does not appear within 20 s the test goes on,
    // ends the program and fails at the search below.
    while (slurp(m_dir / "stdout").find('\n') == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(pid, SIGTERM);
    const Result r = finish(pid);
    EXPECT_EQ(r.status, 128 + SIGTERM);
    EXPECT_NE(r.out.find(R"("limits":{"battery_voltage":"red_low","bus_5v_count":"red_high"})"),
              std::string::npos);
}

TEST_F(DecodeLimits, ABadLimitsFileStopsBeforeDecoding)
{
    const std::string log = file("station.log", ascii(makeFrame({})) + "\n");
    const std::string dir = m_dir.string();
    // Part n stands at column 2n, behind the bracket and a letter and a dot for each part before
    // it, so part 101 is at 202. Both long names give the same message because reading stops
    // there, however many parts follow.
    const auto name = [](std::size_t parts) {  // [a.a.…]: its 101st part at column 202
        std::string header = "[a";
        for (std::size_t i = 1; i < parts; ++i)
            header += ".a";
        return header + "]\n";
    };
    const std::string tooDeep =
        ":1:202: more than 100 levels of nested tables and arrays: not a limits file\n";
    // The columns point at the value at fault: in battery_temp = { red_low = nan } the value
    // starts at 28. Limits out of order are reported at the later one, 35 at column 47. The
    // unclosed [limits is 7 characters long, so its error is at 8, where the line ends.
    const struct {
        const char* name;
        std::string toml;  // empty: the folder itself is given
        std::string err;   // behind "orvella-decode: " and the file's name
    } rows[] = {
        {"not TOML", "[limits\n", ":1:8: not a TOML file: "},
        {"an unknown key", "[limits]\nbatery_temp = { red_low = 0 }\n",
         ":2:1: unknown key \"batery_temp\" in limits: not a numeric record key\n"},
        {"a limit that is not a number", "[limits]\nbattery_temp = { red_low = \"0\" }\n",
         ":2:28: battery_temp.red_low is not a number\n"},
        {"nan", "[limits]\nbattery_temp = { red_low = nan }\n",
         ":2:28: battery_temp.red_low is not a finite number\n"},
        {"out of order", "[limits]\nbattery_temp = { yellow_high = 40, red_high = 35 }\n",
         ":2:47: battery_temp: yellow_high 40 is above red_high 35; limits go red_low <= yellow_low <= "
         "yellow_high <= red_high\n"},
        {"a folder", "", ": is a directory, not a limits file\n"},
        // Once a crash in toml++'s recursion, at 40,000 parts on Windows.
        {"a table's name of 350,000 parts", name(350'000), tooDeep},
        {"a table's name of 40,000 parts", name(40'000), tooDeep},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string limits = row.toml.empty() ? dir : file("bad.toml", row.toml);
        const Result r = run({"--format=csv", "--limits", limits, log});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");  // not even the CSV header
        const std::string start = "orvella-decode: " + limits + row.err;
        // Only the beginning is compared, as the first row leaves the parser's own wording open.
        // The next check then holds the whole message to one line: its first newline must be its
        // last character.
        EXPECT_EQ(r.err.substr(0, start.size()), start) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line";
    }
    const Result missing = run({"--limits", dir + "/none.toml", log});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "orvella-decode: " + dir + "/none.toml: No such file or directory\n");
    // An empty name is a mistake in the options and gets the hint to --help; a named file that
    // cannot be opened gets the system's error alone. Both end with 2.
    const Result empty = run({"--limits=", log});
    EXPECT_EQ(empty.status, 2);
    EXPECT_EQ(empty.err, "orvella-decode: option '--limits' needs a file name\n"
                         "Try 'orvella-decode --help' for more information.\n");
}

}  // namespace
