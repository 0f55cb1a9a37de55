// The archive's writer: an archive that orvella-decode 1.10 made (kept as its SQL dump) opens and
// takes frames, each stored as 1.10 stored it, and the frames that are already there count
// towards the batch that is committed as one transaction.
#include "archive/archive_reader.h"
#include "archive/archive_writer.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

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

// Every column but the station, in 1.10's order, for rows that must match it.
constexpr char kEveryColumnButTheStation[] =
    "SELECT received, file, line, outcome, stopped_at, satellite, mode, crosslink, thruster, gps_week, "
    "quote(gps_seconds), gps_time, utc, utc_ns, quote(x), quote(y), quote(z), quote(dr_x), quote(dr_y), "
    "quote(dr_z), quote(battery_voltage), battery_count, quote(bus_5v_voltage), bus_5v_count, "
    "quote(bus_12v_voltage), bus_12v_count, battery_temp, avr1_temp, avr2_temp, comm_box_temp, "
    "vreg_box_temp, raw, typeof(received), typeof(crosslink), typeof(gps_seconds), typeof(utc_ns) "
    "FROM frames WHERE station = ";

std::vector<std::string> rowsOfStation(const fs::path& file, const std::string& station)
{
    return rowsOf(file, kEveryColumnButTheStation + ("'" + station + "' ORDER BY line"));
}

TEST_F(ArchiveWriter, AnArchiveOfVersion1StillOpensAndTakesFrames)
{
    const fs::path file = m_dir / "v1.db";
    ASSERT_TRUE(makeVersion1Archive(file));
    const std::vector<std::string> before = rowsOfStation(file, "Kiruna");
    ASSERT_EQ(before.size(), 5u);

    // Its lines again, as the log gave them (the line keeps its reception time).
    std::vector<LogLine> lines;
    for (const std::string& row : rowsOf(file, "SELECT line, raw FROM frames ORDER BY line")) {
        const std::size_t bar = row.find('|');
        lines.push_back({row.substr(bar + 1), std::stoull(row.substr(0, bar))});
    }
    std::string why;
    auto archive = Archive::open(file.string(), why);
    ASSERT_TRUE(archive) << why;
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

    // And the reader reads it: the four frames with a time, of both stations.
    Query query;
    query.columns = {"battery_voltage"};
    int frames = 0;
    EXPECT_EQ(readArchive(file.string(), query, [&](const Frame&) { ++frames; }), "");
    EXPECT_EQ(frames, 8);
}

// A new archive's table and indexes are version 1's, as SQLite keeps their texts.
TEST_F(ArchiveWriter, ANewArchiveHasTheSchemaOfVersion1)
{
    const fs::path old = m_dir / "v1.db";
    ASSERT_TRUE(makeVersion1Archive(old));
    const fs::path made = m_dir / "new.db";
    std::string why;
    ASSERT_TRUE(Archive::open(made.string(), why)) << why;
    const std::string schema = "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY type, name";
    EXPECT_EQ(rowsOf(made, schema), rowsOf(old, schema));
    EXPECT_EQ(rowsOf(made, "PRAGMA user_version"), std::vector<std::string>{"1"});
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

// Frame k: the sample frame at k seconds of the week.
std::string frameAt(std::size_t k)
{
    std::string line = samples::ascii(samples::fullFrame());
    char seconds[16];
    std::snprintf(seconds, sizeof seconds, "%06zu.00000", k);
    line.replace(9, 12, seconds);
    return line;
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
