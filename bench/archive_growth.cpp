// The archive as it grows, and beside a minimal program. Two measurements, each into archives
// in FOLDER (which it makes and removes):
//  - growth: frames of a log not in time order (their instants a fixed permutation of the
//    whole range, two stations) added by Archive::add, as orvella-decode --archive adds them,
//    with the bulk import's page cache, up to MILLIONS million frames: the rate of each
//    further million, and the bytes a frame at the end;
//  - in order: ORDERED frames in time order, once by Archive::add (decoding each line) and once
//    by a minimal program (one prepared insert into the same schema, binding each column's
//    value made from the frame's number, no decoding), side by side, three rounds alternated.
// Wall clock and the process's instructions in user space (perf_event_open; "n/a" where the
// machine does not allow it).
//   archive_growth FOLDER [MILLIONS=20] [ORDERED=1000000]
// ORVELLA_GROWTH_WAY=add or minimal runs one way of the side by side alone, once.
#include <linux/perf_event.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_schema.h"
#include "archive/archive_writer.h"
#include "archive/frame_key.h"
#include "records/frame_identity.h"
#include "records/line_report.h"
#include "tests/support/sample_frames.h"

namespace {

namespace fs = std::filesystem;
using orvella::archive::Archive;
using orvella::records::LineDecoder;

// Instructions in user space since the counter was opened; -1 where there is no counter.
class Instructions {
public:
    Instructions()
    {
        perf_event_attr attr{};
        attr.type = PERF_TYPE_HARDWARE;
        attr.size = sizeof attr;
        attr.config = PERF_COUNT_HW_INSTRUCTIONS;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        m_fd = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    }
    ~Instructions()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    [[nodiscard]] long long now() const
    {
        long long count = -1;
        if (m_fd < 0 || read(m_fd, &count, sizeof count) != sizeof count)
            return -1;
        return count;
    }

private:
    int m_fd = -1;
};

// Week 2300 began on 2024-02-04 by GPS time (1,391,040,000 s after 1980-01-06), 18 s ahead of UTC.
constexpr long long kGpsEpochUnix = 315964800;
constexpr long long kWeek0 = 2300;

// The frame at time rank `k`: three satellites, one a second each, every tenth frame without
// housekeeping, voltages and temperatures changing.
struct Made {
    long long gpsSecond;  // since week 2300
    int satellite;
    bool placeholder;
    int battery, temp;
};
Made made(std::uint64_t k)
{
    return {static_cast<long long>(k / 3), static_cast<int>(1 + k % 3), k % 10 == 9,
            static_cast<int>(200 + k % 56), static_cast<int>(10 + k % 30)};
}

long long utcUnix(const Made& m)
{
    return kGpsEpochUnix + kWeek0 * 604800 + m.gpsSecond - 18;
}

// Its line, received 0.125 s after its UTC instant, in Unix seconds.
std::string lineOf(const Made& m, const std::string& base)
{
    std::string line = base;
    char field[32];
    line[1] = static_cast<char>('0' + m.satellite);
    std::snprintf(field, sizeof field, "%04lld", kWeek0 + m.gpsSecond / 604800);
    line.replace(5, 4, field);
    std::snprintf(field, sizeof field, "%06lld.00000", m.gpsSecond % 604800);
    line.replace(9, 12, field);
    if (m.placeholder) {
        line.replace(93, 29, std::string(29, 'B'));
    } else {
        std::snprintf(field, sizeof field, "%03d", m.battery);
        line.replace(93, 3, field);
        std::snprintf(field, sizeof field, "%04d", m.temp);
        line.replace(102, 4, field);
    }
    std::snprintf(field, sizeof field, "%lld.125 ", utcUnix(m));
    return field + line;
}

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

std::uintmax_t sizeOf(const std::string& file)
{
    std::error_code error;
    std::uintmax_t size = fs::file_size(file, error);
    const std::uintmax_t wal = fs::file_size(file + "-wal", error);
    return size + (error ? 0 : wal);
}

// Adds frames [from, to) of `order` (time rank of the n-th frame) by Archive::add.
bool addFrames(Archive& archive, std::uint64_t from, std::uint64_t to,
               const std::function<std::uint64_t(std::uint64_t)>& order, std::string& why)
{
    static const std::string base = orvella::samples::ascii(orvella::samples::fullFrame());
    static LineDecoder decoder(true);
    for (std::uint64_t n = from; n < to; ++n) {
        const std::string line = lineOf(made(order(n)), base);
        if (!archive.add({"bench.log", n + 1, n % 2 ? "Svalbard" : "Kiruna"}, decoder.decodeUtf8(line), why))
            return false;
    }
    return archive.commit(why);
}

int growth(const fs::path& folder, std::uint64_t millions)
{
    const std::string file = (folder / "growth.db").string();
    std::string why;
    auto archive = Archive::open(file, why);
    if (!archive) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    archive->useBulkCache();
    const std::uint64_t total = millions * 1000000;
    // A fixed permutation of the time ranks: n * p mod total, p a prime that does not divide it.
    constexpr std::uint64_t kStride = 2654435761u;
    const auto order = [&](std::uint64_t n) { return (n * kStride) % total; };
    const Instructions counter;
    std::printf("growth: frames not in time order, two stations, into one archive\n");
    std::printf("%10s %14s %16s %14s\n", "million", "frames/s", "instructions/f", "bytes/frame");
    for (std::uint64_t m = 0; m < millions; ++m) {
        const auto start = std::chrono::steady_clock::now();
        const long long before = counter.now();
        if (!addFrames(*archive, m * 1000000, (m + 1) * 1000000, order, why)) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return 1;
        }
        const double took = seconds(std::chrono::steady_clock::now() - start);
        const long long after = counter.now();
        std::printf("%10llu %14.0f %16s %14.1f\n", static_cast<unsigned long long>(m + 1), 1e6 / took,
                    before < 0 ? "n/a" : std::to_string((after - before) / 1000000).c_str(),
                    static_cast<double>(sizeOf(file)) / static_cast<double>((m + 1) * 1000000));
        std::fflush(stdout);
    }
    archive.reset();
    std::printf("bytes a frame after a checkpoint: %.1f\n",
                static_cast<double>(sizeOf(file)) / static_cast<double>(total));
    return 0;
}

// The minimal program: the same schema and settings, one prepared insert, each column's value
// made from the frame's number.
bool minimal(const std::string& file, std::uint64_t frames, std::string& why)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    const std::string setup =
        "PRAGMA page_size = 16384; PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; "
        "PRAGMA cache_size = -1048576; PRAGMA wal_autocheckpoint = 4096; " +
        orvella::archive::schemaStatements();
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, orvella::archive::insertStatement().c_str(), -1, &insert, nullptr) !=
            SQLITE_OK) {
        why = sqlite3_errmsg(db);
        sqlite3_close(db);
        return false;
    }
    const std::vector<std::string_view>& columns = orvella::archive::insertedColumns();
    static const std::string base = orvella::samples::ascii(orvella::samples::fullFrame());
    char received[40], utc[32], gps[32];
    const auto iso = [](char* out, long long unix) {
        const std::time_t t = unix;
        std::tm tm{};
        gmtime_r(&t, &tm);
        std::strftime(out, 32, "%Y-%m-%dT%H:%M:%SZ", &tm);
    };
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (std::uint64_t n = 0; n < frames; ++n) {
        const Made m = made(n);
        const std::string line = lineOf(m, base);
        const std::size_t blank = line.find(' ');
        const std::string_view prefix(line.data(), blank + 1), frame(line.data() + blank + 1, 122);
        const long long utcS = utcUnix(m);
        iso(utc, utcS);
        iso(gps, utcS + 18);
        std::snprintf(received, sizeof received, "%.19s.125Z", utc);
        const std::string_view station = n % 2 ? "Svalbard" : "Kiruna";
        const long long receivedNs = utcS * 1000000000 + 125000000;
        const auto text = [&](int i, std::string_view t) {
            sqlite3_bind_text(insert, i, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
        };
        const std::string satellite = "ORVE" + std::to_string(m.satellite);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const int i = static_cast<int>(c) + 1;
            const std::string_view k = columns[c];
            const bool house = !m.placeholder;
            if (k == "key")
                sqlite3_bind_int64(insert, i, orvella::archive::frameKey({station, receivedNs, frame}));
            else if (k == "file" || k == "outcome" || k == "mode" || k == "station" || k == "satellite")
                text(i, k == "file"      ? "bench.log"
                        : k == "outcome" ? (house ? "full" : "no-housekeeping")
                        : k == "mode"    ? "A"
                        : k == "station" ? station
                                         : std::string_view(satellite));
            else if (k == "line" || k == "crosslink" || k == "thruster" || k == "gps_week")
                sqlite3_bind_int64(insert, i,
                                   k == "line"        ? static_cast<long long>(n + 1)
                                   : k == "crosslink" ? 1
                                   : k == "thruster"  ? 0
                                                      : kWeek0 + m.gpsSecond / 604800);
            else if (k == "received" || k == "utc" || k == "gps_time" || k == "prefix" || k == "frame")
                text(i, k == "received"   ? std::string_view(received)
                        : k == "utc"      ? std::string_view(utc)
                        : k == "gps_time" ? std::string_view(gps)
                        : k == "prefix"   ? prefix
                                          : frame);
            else if (k == "received_ns" || k == "utc_ns")
                sqlite3_bind_int64(insert, i, k == "received_ns" ? receivedNs : utcS * 1000000000);
            else if (k == "gps_seconds" || k == "x" || k == "y" || k == "z" || k == "dr_x" || k == "dr_y" ||
                     k == "dr_z")
                sqlite3_bind_double(insert, i,
                                    k == "gps_seconds" ? static_cast<double>(m.gpsSecond % 604800)
                                                       : 1234567.891 + static_cast<double>(c));
            else if (house && (k.ends_with("_voltage")))
                sqlite3_bind_double(insert, i, m.battery * 175540.0 / 4456448.0);
            else if (house && (k.ends_with("_count") || k.ends_with("_temp")))
                sqlite3_bind_int64(insert, i, k.ends_with("_count") ? m.battery : m.temp);
            else
                sqlite3_bind_null(insert, i);
        }
        if (sqlite3_step(insert) != SQLITE_DONE) {
            why = sqlite3_errmsg(db);
            break;
        }
        sqlite3_reset(insert);
        if ((n + 1) % Archive::kBatchSize == 0)
            sqlite3_exec(db, "COMMIT; BEGIN", nullptr, nullptr, nullptr);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return why.empty();
}

int inOrder(const fs::path& folder, std::uint64_t frames)
{
    const Instructions counter;
    std::printf("in time order, %llu frames, side by side (three rounds, alternated)\n",
                static_cast<unsigned long long>(frames));
    std::printf("%8s %22s %16s %22s %16s %8s\n", "round", "Archive::add frames/s", "instructions/f",
                "minimal frames/s", "instructions/f", "ratio");
    // ORVELLA_GROWTH_WAY=add or minimal: that way alone, one round (for callgrind's counts).
    const char* only = std::getenv("ORVELLA_GROWTH_WAY");
    const int rounds = only ? 1 : 3;
    for (int round = 1; round <= rounds; ++round) {
        double rate[2] = {};
        long long instructions[2] = {};
        for (int way = 0; way < 2; ++way) {
            if (only && std::string_view(only) != (way == 0 ? "add" : "minimal"))
                continue;
            const std::string file = (folder / ("ordered-" + std::to_string(way) + ".db")).string();
            for (const char* suffix : {"", "-wal", "-shm"})
                fs::remove(file + suffix);
            std::string why;
            const auto start = std::chrono::steady_clock::now();
            const long long before = counter.now();
            bool ok = true;
            if (way == 0) {
                auto archive = Archive::open(file, why);
                ok = archive != nullptr;
                if (ok) {
                    archive->useBulkCache();
                    ok = addFrames(
                        *archive, 0, frames, [](std::uint64_t n) { return n; }, why);
                }
            } else {
                ok = minimal(file, frames, why);
            }
            if (!ok) {
                std::fprintf(stderr, "%s\n", why.c_str());
                return 1;
            }
            rate[way] = static_cast<double>(frames) / seconds(std::chrono::steady_clock::now() - start);
            instructions[way] = before < 0 ? -1 : (counter.now() - before) / static_cast<long long>(frames);
        }
        const auto count = [](long long n) { return n < 0 ? std::string("n/a") : std::to_string(n); };
        std::printf("%8d %22.0f %16s %22.0f %16s %8.2f\n", round, rate[0], count(instructions[0]).c_str(),
                    rate[1], count(instructions[1]).c_str(), rate[0] / rate[1]);
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: archive_growth FOLDER [MILLIONS=20] [ORDERED=1000000]\n");
        return 2;
    }
    const fs::path folder = fs::path(argv[1]) / ("archive-growth-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::uint64_t millions = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 20;
    const std::uint64_t ordered = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1000000;
    int status = ordered > 0 ? inOrder(folder, ordered) : 0;
    if (status == 0 && millions > 0)
        status = growth(folder, millions);
    fs::remove_all(folder);
    return status;
}
