// The reading of archives that the chart uses, from small archives made here by the archive's writer.
#include "archive/archive_reader.h"
#include "archive/archive_writer.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <set>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "records/line_report.h"
#include "tests/support/sample_frames.h"

namespace orvella::archive {
namespace {

namespace fs = std::filesystem;

// 2011-01-27 00:00:00 UTC.
constexpr std::int64_t kDay = 1296086400;

// Widens byte by byte, which is right for ASCII only; a multi-byte UTF-8 character would come out
// as several wrong ones.
std::u16string toU16(const std::string& ascii)
{
    return {ascii.begin(), ascii.end()};
}

// The battery's volts of a count: count x 175540 / 4456448.
double batteryVolts(int count)
{
    // A count of 300 gives about 11.817 V. The tests compare these doubles for exact equality, so
    // the order of multiplying and dividing matters: another order could differ in the last bit.
    return count * 175540.0 / 4456448.0;
}

// Works on real files in a temporary directory named by the process id, which is removed after
// each test together with whatever the test put there.
class ArchiveInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("orvella-archive-input-" + std::to_string(getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // An archive of three satellites, a frame of each every minute for ten minutes, the
    // battery's count at 300 plus one per minute, and at minute 5 of ORVE2 a frame without
    // housekeeping, written by the archive's writer. Received two seconds after each frame's UTC,
    // written with a zone of +01:00. Of another version where `version` says so.
    fs::path makeArchive(int version = 1, const std::string& name = {})
    {
        // Without a name the file is called after its version, for example archive-7.db. A test
        // that makes several archives of one version has to name them, or they would share a file.
        const fs::path file = m_dir / (name.empty() ? "archive-" + std::to_string(version) + ".db" : name);
        std::string why;
        auto archive = Archive::open(file.string(), why);
        EXPECT_TRUE(archive) << why;
        // The failure is already recorded; returning here only keeps the code below from using a
        // null archive.
        if (!archive)
            return file;
        records::LineDecoder decoder(true);
        std::uint64_t line = 0;
        // Minutes are the outer loop, so the satellites' frames lie interleaved in the file and
        // selecting one satellite means picking rows from among the others.
        for (int minute = 0; minute < 10; ++minute)
            for (const char16_t* satellite : {u"1", u"2", u"3"}) {
                const bool placeholder = minute == 5 && satellite[0] == u'2';
                // Week 1620 began on 2011-01-23 by GPS time, 15 s ahead of UTC then.
                const std::u16string seconds = toU16(std::to_string(4 * 86400 + 15 + 60 * minute) + ".00000");
                // Counts run from 300 to 309, so the field keeps its three digits. The expected
                // volts below follow from the minute: minute 4 is batteryVolts(304).
                const std::u16string battery = toU16(std::to_string(300 + minute));
                // Stays four characters wide, from 0020 to 0029, because the minute never reaches
                // ten.
                const std::u16string avr1 = toU16("00" + std::to_string(20 + minute));
                std::u16string frame = samples::makeFrame(
                    {.satellite = satellite, .seconds = seconds, .battery = battery, .avr1Temp = avr1});
                // Overwrites 29 characters with 29 others, so the frame keeps its length. It is
                // still stored with its satellite and time, but is read back without a battery
                // value.
                if (placeholder)
                    frame.replace(93, 29, std::u16string(29, u'B'));
                char received[40];
                // The local hour 01 at +01:00 is hour 00 in UTC, so minute 1 is received 62
                // seconds after kDay.
                std::snprintf(received, sizeof received, "2011-01-27T01:%02d:02+01:00 ", minute);
                EXPECT_TRUE(archive->add({"station.log", ++line},
                                         decoder.decodeUtf8(received + samples::ascii(frame)), why))
                    << why;
            }
        EXPECT_TRUE(archive->commit(why)) << why;
        // Closes the writer before the file is opened again, whether by the lines below or by the
        // test.
        archive.reset();
        // The writer always makes version 1, so another version is set afterwards, straight
        // through SQLite, in the user_version field of the file.
        if (version != 1) {
            sqlite3* db = nullptr;
            EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(db, ("PRAGMA user_version = " + std::to_string(version)).c_str(), nullptr,
                                   nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_close(db);
        }
        return file;
    }

    fs::path m_dir;
};

// A query of a time range and satellites (none: all), for the two values the archive holds.
Query selecting(std::optional<double> from, std::optional<double> to, std::set<std::string> satellites = {})
{
    Query query;
    query.from = from;
    query.to = to;
    query.satellites = std::move(satellites);
    // The order matters: a frame's values and presence flags follow it, and read() takes index 0
    // as the battery.
    query.columns = {"battery_voltage", "avr1_temp"};
    return query;
}
// No bounds and no satellites, so a refused file cannot look empty merely because the query
// excluded its rows.
const Query kAll = selecting(std::nullopt, std::nullopt);

// The part of a frame that the tests compare. It is a copy, so it can be kept after the callback
// that delivered the frame has returned.
struct Got {
    std::string satellite;
    double time;
    bool battery;
    // Zero where the battery is absent, so that comparing two such frames does not depend on an
    // undefined value.
    double volts;
    friend bool operator==(const Got&, const Got&) = default;
};
// Lets the test framework print frames when a comparison fails: "=" before a value that is
// present, "!" where there is none.
std::ostream& operator<<(std::ostream& out, const Got& got)
{
    return out << got.satellite << "@" << static_cast<std::int64_t>(got.time) << (got.battery ? "=" : "!")
               << got.volts;
}

// Collects the frames in the order they are delivered. The query is taken by value because its
// time basis is set here, and `error` is overwritten on each call, with an empty text meaning
// success.
std::vector<Got> read(const fs::path& file, Query query, bool received, std::string& error)
{
    std::vector<Got> got;
    query.received = received;
    error = readArchive(file.string(), query, [&](const Frame& s) {
        got.push_back({s.satellite, s.time, s.present[0], s.present[0] ? s.values[0] : 0});
    });
    return got;
}

// The rows compare whole vectors, so the order of the frames is tested too: asking for ORVE3 and
// ORVE1 gives ORVE1 first.
TEST_F(ArchiveInput, TheSelectionThroughTheIndexes)
{
    const fs::path file = makeArchive();
    ASSERT_TRUE(looksLikeArchive(file.string()));
    const struct {
        const char* name;
        Query query;
        // Chooses the time that the bounds apply to and that the frames report. With true, ORVE1's
        // frame of minute 1 is found, and returned, at 62 seconds instead of 60.
        bool received;
        std::vector<Got> frames;
    } rows[] = {
        {"one satellite, from and to inclusive",
         selecting(kDay + 240.0, kDay + 360.0, {"ORVE2"}),
         false,
         {{"ORVE2", kDay + 240.0, true, batteryVolts(304)},
          {"ORVE2", kDay + 300.0, false, 0},
          {"ORVE2", kDay + 360.0, true, batteryVolts(306)}}},
        {"two satellites at one minute",
         selecting(kDay + 120.0, kDay + 120.0, {"ORVE3", "ORVE1"}),
         false,
         {{"ORVE1", kDay + 120.0, true, batteryVolts(302)},
          {"ORVE3", kDay + 120.0, true, batteryVolts(302)}}},
        {"all satellites in the last minute",
         selecting(kDay + 540.0, std::nullopt),
         false,
         {{"ORVE1", kDay + 540.0, true, batteryVolts(309)},
          {"ORVE2", kDay + 540.0, true, batteryVolts(309)},
          {"ORVE3", kDay + 540.0, true, batteryVolts(309)}}},
        {"none before the archive", selecting(std::nullopt, kDay - 1.0), false, {}},
        {"a satellite the archive lacks", selecting(std::nullopt, std::nullopt, {"ORVE9"}), false, {}},
        {"a name made to break out of the query",
         selecting(std::nullopt, std::nullopt, {"ORVE1') OR 1=1 --"}),
         false,
         {}},
        // Received at 01:0M:02+01:00, two seconds after each frame.
        {"by the reception time",
         selecting(kDay + 62.0, kDay + 62.0, {"ORVE1"}),
         true,
         {{"ORVE1", kDay + 62.0, true, batteryVolts(301)}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string error;
        EXPECT_EQ(read(file, row.query, row.received, error), row.frames);
        // An empty result is not an error. Without this check, a failed read would pass the rows
        // that expect no frames.
        EXPECT_EQ(error, "");
    }
}

// Asks SQLite how it would run the very text that archiveQuery() builds. The small archive would
// give the right frames by a full scan as well, so only the plan shows whether an index is used.
TEST_F(ArchiveInput, TheQueriesUseTheIndexes)
{
    const fs::path file = makeArchive();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const struct {
        const char* name;
        Query query;
        // The start of the index's name. For satellites it is only "frames_", which leaves open
        // which of the table's indexes SQLite picks.
        const char* index;
    } rows[] = {
        {"a time range", selecting(kDay + 60.0, kDay + 120.0), "frames_time"},
        {"satellites in a time range", selecting(kDay + 60.0, kDay + 120.0, {"ORVE1", "ORVE2"}), "frames_"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        sqlite3_stmt* plan = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + archiveQuery(row.query)).c_str(), -1, &plan,
                                     nullptr),
                  SQLITE_OK);
        // The fourth column of a plan row is its description. The rows are joined with "; ", and
        // the check for a scan relies on that semicolon.
        std::string details;
        while (sqlite3_step(plan) == SQLITE_ROW)
            details += reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)) + std::string("; ");
        // Has to come before the connection is closed, since sqlite3_close() refuses while a
        // statement is still open.
        sqlite3_finalize(plan);
        EXPECT_NE(details.find(std::string("USING INDEX ") + row.index), std::string::npos) << details;
        // Matches only a description that ends right after the table's name, which is a scan of
        // the whole table; a scan through an index has more text before the semicolon.
        EXPECT_EQ(details.find("SCAN frames;"), std::string::npos) << details;
    }
    sqlite3_close(db);
}

// Each refusal is checked twice: no frame was delivered, and the error names the exact reason.
TEST_F(ArchiveInput, FilesThatAreNotArchivesOfOurs)
{
    const fs::path other = makeArchive(7);
    std::string error;
    EXPECT_EQ(read(other, kAll, false, error), std::vector<Got>{});
    EXPECT_EQ(error, "not an archive of orvella-decode (schema version 7, not 1)");

    // Archives come from elsewhere: SQL planted in one is not run, and the file is refused.
    const std::string endless =
        "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c) SELECT n FROM c";
    const struct {
        const char* name;
        // Each statement leaves the version at 1, so the refusal has to come from looking at what
        // the schema contains.
        std::string sql;  // run in an archive of ours
        const char* error;
    } planted[] = {
        {"another table", "CREATE TABLE t (a);",
         "not an archive of orvella-decode (it holds a table \"t\" that orvella-decode does not make)"},
        {"a view named frames, endless, in place of the table",
         "DROP TABLE frames; CREATE VIEW frames AS SELECT n AS satellite, n AS utc_ns, n AS received, "
         "n AS battery_voltage, n AS bus_5v_voltage, n AS bus_12v_voltage, n AS battery_temp, n AS "
         "avr1_temp, "
         "n AS avr2_temp, n AS comm_box_temp, n AS vreg_box_temp FROM (" +
             endless + ");",
         "not an archive of orvella-decode (it holds a view \"frames\" that orvella-decode does not make)"},
        {"a trigger", "CREATE TRIGGER t AFTER INSERT ON frames BEGIN DELETE FROM frames; END;",
         "not an archive of orvella-decode (it holds a trigger \"t\" that orvella-decode does not make)"},
    };
    for (const auto& row : planted) {
        SCOPED_TRACE(row.name);
        // A separate file for each case, so that one planted object cannot be the reason another
        // case is refused.
        const fs::path file = makeArchive(1, std::string(row.name) + ".db");
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, row.sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
        // For the endless view this call would never return if the reader selected from "frames"
        // before checking what it is.
        EXPECT_EQ(read(file, kAll, false, error), std::vector<Got>{});
        EXPECT_EQ(error, row.error);
    }

    // Names that are no archive's: refused before SQLite opens them, so that nothing is made
    // beside them and a FIFO is not waited on.
    ASSERT_EQ(mkfifo((m_dir / "fifo.db").c_str(), 0600), 0);
    // None of these reaches the schema check: the error comes from the kind of file, or from the
    // system where there is none.
    const struct {
        const char* name;
        fs::path file;
        const char* error;
    } names[] = {
        {"missing", m_dir / "missing.db", "No such file or directory"},
        {"a device", "/dev/null", "not a regular file (a device)"},
        {"a FIFO", m_dir / "fifo.db", "not a regular file (a FIFO)"},
        {"a directory", m_dir, "not a regular file (a directory)"},
    };
    for (const auto& row : names) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(read(row.file, kAll, false, error), std::vector<Got>{});
        EXPECT_EQ(error, row.error);
    }
    // SQLite creates a missing file when it opens one for writing, so a misspelt name could
    // otherwise leave an empty database behind.
    EXPECT_FALSE(fs::exists(m_dir / "missing.db"));

    const fs::path log = m_dir / "station.log";
    // Shares its first 14 characters with the header of a real database, "SQLite format 3", so a
    // check of the opening words alone would take it for one. The temporary stream is closed at
    // the end of the statement, so the text is on disk before it is looked at.
    std::ofstream(log) << "SQLite format 2, a log that says so\n";
    EXPECT_FALSE(looksLikeArchive(log.string()));
    // A missing file gives a plain false, with no error to handle.
    EXPECT_FALSE(looksLikeArchive((m_dir / "missing.db").string()));
    // Not opened, so neither waited on nor read from: a log from a FIFO keeps its first bytes.
    EXPECT_FALSE(looksLikeArchive((m_dir / "fifo.db").string()));
}

}  // namespace
}  // namespace orvella::archive
