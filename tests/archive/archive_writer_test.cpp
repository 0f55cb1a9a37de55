// The archive's writer: an archive that orvella-decode 1.10 made (kept as its SQL dump) is
// upgraded and takes frames, each stored as 1.10 stored it, two frames with one key are both
// kept, and the frames that are already there count towards the batch that is committed as one
// transaction.
#include "archive/archive_reader.h"
#include "archive/archive_writer.h"
#include "archive/frame_key.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include "records/frame_identity.h"
#include "records/line_report.h"
#include "tests/support/sample_frames.h"

namespace orvella::archive {
namespace {

namespace fs = std::filesystem;
using records::LineDecoder;

class ArchiveWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("orvella-archive-writer-" + std::to_string(getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path m_dir;
};

// The rows of `sql` in `file`, each as its columns' texts joined by "|" ("NULL" for a null).
std::vector<std::string> rowsOf(const fs::path& file, const std::string& sql)
{
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr) == SQLITE_OK)
        while (sqlite3_step(select) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(select); ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, c));
                row += (c ? "|" : "") + std::string(text ? text : "NULL");
            }
            rows.push_back(row);
        }
    else
        rows.push_back(std::string("error: ") + sqlite3_errmsg(db));
    sqlite3_finalize(select);
    sqlite3_close(db);
    return rows;
}

// A line of a log, and its number.
struct LogLine {
    std::string text;
    std::uint64_t number;
};

// The archive that 1.10 made, at `file`, from its dump.
bool makeVersion1Archive(const fs::path& file)
{
    std::ifstream dump(ORVELLA_VERSION1_ARCHIVE);
    std::stringstream sql;
    sql << dump.rdbuf();
    sqlite3* db = nullptr;
    const bool made = dump && sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
                      sqlite3_exec(db, sql.str().c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return made;
}

// Every column but the station, in 1.10's order, for rows that must match it: of version 1 as
// it stands, or of version 2 with the reception time's empty text and the whole line as
// version 1 held them.
std::string everyColumnButTheStation(bool version1)
{
    const std::string received = version1 ? "received" : "coalesce(received, '')";
    const std::string raw = version1 ? "raw" : "coalesce(raw, prefix || frame)";
    return "SELECT " + received +
           ", file, line, outcome, stopped_at, satellite, mode, crosslink, thruster, gps_week, "
           "quote(gps_seconds), gps_time, utc, utc_ns, quote(x), quote(y), quote(z), quote(dr_x), "
           "quote(dr_y), "
           "quote(dr_z), quote(battery_voltage), battery_count, quote(bus_5v_voltage), bus_5v_count, "
           "quote(bus_12v_voltage), bus_12v_count, battery_temp, avr1_temp, avr2_temp, comm_box_temp, "
           "vreg_box_temp, " +
           raw + ", typeof(" + received + "), typeof(crosslink), typeof(gps_seconds), typeof(utc_ns) " +
           "FROM frames WHERE station = ";
}

std::vector<std::string> rowsOfStation(const fs::path& file, const std::string& station,
                                       bool version1 = false)
{
    return rowsOf(file, everyColumnButTheStation(version1) + ("'" + station + "' ORDER BY line"));
}

// Frame k: the sample frame at k seconds of the week.
std::string frameAt(std::size_t k)
{
    std::string line = samples::ascii(samples::fullFrame());
    char seconds[16];
    std::snprintf(seconds, sizeof seconds, "%06zu.00000", k);
    line.replace(9, 12, seconds);
    return line;
}

// What the reader gives of an archive: each frame's satellite, time, beacon line and battery.
std::vector<std::string> readBack(const fs::path& file, bool received)
{
    Query query;
    query.received = received;
    query.columns = {"battery_voltage"};
    std::vector<std::string> frames;
    const std::string error = readArchive(file.string(), query, [&](const Frame& frame) {
        frames.push_back(frame.satellite + " " + std::to_string(frame.time) + " " + frame.frame + " " +
                         (frame.present[0] ? std::to_string(frame.values[0]) : "null"));
    });
    if (!error.empty())
        frames.push_back("error: " + error);
    return frames;
}

// An archive that 1.10 made is upgraded in place as it is opened to be written: every row as
// it was, the beacon line and the text before it apart, the reception instant in nanoseconds.
// Then it takes frames as before, and the reader gives what it gave of version 1.
TEST_F(ArchiveWriter, AnArchiveOfVersion1IsUpgradedAndTakesFrames)
{
    const fs::path file = m_dir / "v1.db";
    ASSERT_TRUE(makeVersion1Archive(file));
    const std::vector<std::string> before = rowsOfStation(file, "Kiruna", true);
    ASSERT_EQ(before.size(), 5u);
    const std::vector<std::string> readBefore = readBack(file, false);
    const std::vector<std::string> readReceivedBefore = readBack(file, true);
    ASSERT_EQ(readBefore.size(), 4u);
    ASSERT_EQ(readReceivedBefore.size(), 1u);

    // Its lines again, as the log gave them (the line keeps its reception time).
    std::vector<LogLine> lines;
    for (const std::string& row : rowsOf(file, "SELECT line, raw FROM frames ORDER BY line")) {
        const std::size_t bar = row.find('|');
        lines.push_back({row.substr(bar + 1), std::stoull(row.substr(0, bar))});
    }
    std::string why;
    auto archive = Archive::open(file.string(), why);
    ASSERT_TRUE(archive) << why;
    EXPECT_EQ(rowsOf(file, "PRAGMA user_version"), std::vector<std::string>{"2"});
    EXPECT_EQ(rowsOfStation(file, "Kiruna"), before);
    // The fifth line was received at 2011-01-26T23:59:00.125Z: 1296086340 s since 1970 (15,000
    // days to 2011-01-26 and 86,340 s into it) and 125 ms.
    EXPECT_EQ(rowsOf(file,
                     "SELECT line, received_ns, prefix, length(frame), substr(frame, 1, 4), raw IS NULL "
                     "FROM frames ORDER BY line"),
              (std::vector<std::string>{"1|NULL||122|F1A1|1", "2|NULL||122|F1A1|1", "3|NULL||122|F1A1|1",
                                        "4|NULL||122|F1Ax|1",
                                        "5|1296086340125000000|2011-01-26T23:59:00.125Z |122|F1A1|1"}));
    LineDecoder decoder(true);
    // The same frames at the same station: already there. At another station: rows of their
    // own, which hold what 1.10 wrote for them, column by column.
    for (const char* station : {"Kiruna", "Svalbard"})
        for (const LogLine& line : lines)
            ASSERT_TRUE(
                archive->add({"station.log", line.number, station}, decoder.decodeUtf8(line.text), why))
                << why;
    ASSERT_TRUE(archive->commit(why)) << why;
    EXPECT_EQ(archive->added(), 5u);
    EXPECT_EQ(archive->alreadyThere(), 5u);
    archive.reset();
    EXPECT_EQ(rowsOfStation(file, "Kiruna"), before);
    EXPECT_EQ(rowsOfStation(file, "Svalbard"), before);
    EXPECT_EQ(rowsOf(file, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});

    // The reader: of both stations, each frame as version 1 gave it.
    std::vector<std::string> twice;
    for (const std::string& frame : readBefore)
        twice.insert(twice.end(), 2, frame);
    EXPECT_EQ(readBack(file, false), twice);
    EXPECT_EQ(readBack(file, true), std::vector<std::string>(2, readReceivedBefore[0]));
}

// A new archive's objects are those of an upgraded one, as SQLite keeps their texts.
TEST_F(ArchiveWriter, ANewArchiveHasTheSchemaOfAnUpgradedOne)
{
    const fs::path old = m_dir / "v1.db";
    ASSERT_TRUE(makeVersion1Archive(old));
    std::string why;
    ASSERT_TRUE(Archive::open(old.string(), why)) << why;
    const fs::path made = m_dir / "new.db";
    ASSERT_TRUE(Archive::open(made.string(), why)) << why;
    const std::string frames =
        "SELECT type, name, tbl_name, sql FROM sqlite_schema WHERE tbl_name = 'frames' "
        "ORDER BY type, name";
    EXPECT_EQ(rowsOf(made, frames), rowsOf(old, frames));
    const std::string tables = "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name";
    EXPECT_EQ(rowsOf(made, tables),
              (std::vector<std::string>{"alarm_events", "alarm_limits", "alarms", "frames"}));
    EXPECT_EQ(rowsOf(made, "PRAGMA user_version"), std::vector<std::string>{"2"});

    const std::string schema = "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY type, name";
    EXPECT_EQ(rowsOf(made, schema), rowsOf(old, schema));
    EXPECT_EQ(rowsOf(made, "PRAGMA user_version"), std::vector<std::string>{"2"});
}

// The key is FNV-1a 64, which gives these for these bytes (its authors' published test values).
TEST(FrameKey, IsFnv1a64)
{
    const struct {
        const char* bytes;
        std::uint64_t hash;
    } rows[] = {
        {"", 0xcbf29ce484222325u},
        {"a", 0xaf63dc4c8601ec8cu},
        {"foobar", 0x85944171f73967e8u},
    };
    for (const auto& row : rows)
        EXPECT_EQ(fnv1a64(row.bytes, std::strlen(row.bytes)), row.hash) << row.bytes;
    // The identity's bytes: station, 0xFF, 0x00 (no reception instant), the beacon line.
    const std::string bytes = std::string("Kiruna\xff") + '\0' + "F1A1";
    EXPECT_EQ(frameKey({"Kiruna", std::nullopt, "F1A1"}),
              static_cast<std::int64_t>(fnv1a64(bytes.data(), bytes.size())));
    EXPECT_NE(frameKey({"Kiruna", 0, "F1A1"}), frameKey({"Kiruna", std::nullopt, "F1A1"}));
}

// Two different frames with one key are both kept: the later one under the next free key. A
// row planted under the keys of a frame and of the key after it stands for other frames that
// hashed there.
TEST_F(ArchiveWriter, FramesThatShareAKeyAreBothKept)
{
    const fs::path file = m_dir / "collision.db";
    const std::string line = "2011-01-27T00:01:20Z " + frameAt(1);
    LineDecoder decoder(true);
    const records::LineRecord& record = decoder.decodeUtf8(line);
    const std::int64_t key = frameKey(records::frameIdentityOf(record, "Kiruna"));
    std::string why;
    {
        auto archive = Archive::open(file.string(), why);
        ASSERT_TRUE(archive) << why;
        ASSERT_TRUE(archive->add({"other.log", 7, "Svalbard"}, decoder.decodeUtf8(frameAt(2)), why)) << why;
        ASSERT_TRUE(archive->commit(why)) << why;
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // The other frame's row copied under the key and the one after: as two frames hashed there.
    const std::string plant = "CREATE TEMP TABLE other AS SELECT * FROM frames; "
                              "UPDATE other SET key = " +
                              std::to_string(key) +
                              "; "
                              "INSERT INTO frames SELECT * FROM other; UPDATE other SET key = key + 1; "
                              "INSERT INTO frames SELECT * FROM other";
    ASSERT_EQ(sqlite3_exec(db, plant.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);

    for (int time = 0; time < 2; ++time) {
        auto archive = Archive::open(file.string(), why);
        ASSERT_TRUE(archive) << why;
        ASSERT_TRUE(archive->add({"station.log", 1, "Kiruna"}, decoder.decodeUtf8(line), why)) << why;
        ASSERT_TRUE(archive->commit(why)) << why;
        EXPECT_EQ(archive->added(), time == 0 ? 1u : 0u);
        EXPECT_EQ(archive->alreadyThere(), time == 0 ? 0u : 1u);
    }
    EXPECT_EQ(rowsOf(file, "SELECT key - " + std::to_string(key) +
                               ", station FROM frames WHERE key BETWEEN " + std::to_string(key) + " AND " +
                               std::to_string(key) + " + 2 ORDER BY key"),
              (std::vector<std::string>{"0|Svalbard", "1|Svalbard", "2|Kiruna"}));
}

// Is the write lock free for another process, as it is once the batch is committed?
bool lockIsFree(const fs::path& file)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    const bool free = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return free;
}

// A batch is committed after kBatchSize frames, new ones and those already there alike, so that
// a second import of a log holds the write lock no longer than the first.
TEST_F(ArchiveWriter, FramesAlreadyThereCountTowardsTheBatch)
{
    constexpr std::size_t kBatch = Archive::kBatchSize;
    static_assert(kBatch == 20000);
    const struct {
        const char* name;
        std::size_t before;    // frames 0 to before - 1 stored and committed first
        std::size_t from, to;  // then frames [from, to) added
        std::uint64_t added, alreadyThere, uncommitted;
        bool committed;
    } rows[] = {
        {"a batch of new frames", 0, 0, kBatch, kBatch, 0, 0, true},
        {"one short of a batch of new frames", 0, 0, kBatch - 1, 0, 0, kBatch - 1, false},
        {"a batch of frames already there", kBatch, 0, kBatch, 0, kBatch, 0, true},
        {"one short of a batch of frames already there", kBatch, 0, kBatch - 1, 0, 0, 0, false},
        {"one new frame after the rest of a batch already there", kBatch - 1, 0, kBatch, 1, kBatch - 1, 0,
         true},
        {"one new frame after one short of the rest already there", kBatch - 1, 1, kBatch, 0, 0, 1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path file = m_dir / (std::string(row.name) + ".db");
        LineDecoder decoder;
        std::string why;
        {
            auto archive = Archive::open(file.string(), why);
            ASSERT_TRUE(archive) << why;
            for (std::size_t k = 0; k < row.before; ++k)
                ASSERT_TRUE(archive->add({"station.log", k + 1}, decoder.decodeUtf8(frameAt(k)), why)) << why;
            ASSERT_TRUE(archive->commit(why)) << why;
        }
        auto archive = Archive::open(file.string(), why);
        ASSERT_TRUE(archive) << why;
        for (std::size_t k = row.from; k < row.to; ++k)
            ASSERT_TRUE(archive->add({"station.log", k + 1}, decoder.decodeUtf8(frameAt(k)), why)) << why;
        EXPECT_EQ(archive->added(), row.added);
        EXPECT_EQ(archive->alreadyThere(), row.alreadyThere);
        EXPECT_EQ(archive->uncommitted(), row.uncommitted);
        EXPECT_EQ(lockIsFree(file), row.committed);
        EXPECT_EQ(rowsOf(file, "SELECT count(*) FROM frames"),
                  std::vector<std::string>{std::to_string(row.before + (row.committed ? row.added : 0))});
    }
}

}  // namespace
}  // namespace orvella::archive
