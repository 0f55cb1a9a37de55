// Frames per second into the archive: decoded lines of three satellites, interleaved, every
// tenth without housekeeping, stored by Archive::add into a new archive in a folder of its
// own (the decoding counts too, as in orvella-decode --archive). Also a second import of the
// same lines, where every frame is already there.
//   archive_bench [--benchmark_...]     (FRAMES: ORVELLA_ARCHIVE_FRAMES, 200000 by default)
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "records/line_report.h"
#include "tests/support/sample_frames.h"

namespace {

namespace fs = std::filesystem;
using orvella::archive::Archive;
using orvella::records::LineDecoder;

std::size_t frameCount()
{
    const char* text = std::getenv("ORVELLA_ARCHIVE_FRAMES");
    return text ? std::strtoul(text, nullptr, 10) : 200000;
}

// Frames 1 s apart per satellite, from week 2300, with varying voltages and temperatures.
const std::vector<std::string>& lines()
{
    static const std::vector<std::string> made = [] {
        std::vector<std::string> out;
        const std::string base = orvella::samples::ascii(orvella::samples::fullFrame());
        const std::size_t n = frameCount();
        out.reserve(n);
        char field[16];
        for (std::size_t i = 0; i < n; ++i) {
            std::string line = base;
            line[1] = static_cast<char>('1' + i % 3);
            const std::size_t second = i / 3;
            std::snprintf(field, sizeof field, "%04zu", 2300 + second / 604800);
            line.replace(5, 4, field);
            std::snprintf(field, sizeof field, "%06zu.25000", second % 604800);
            line.replace(9, 12, field);
            if (i % 10 == 9) {
                line.replace(93, 29, std::string(29, 'B'));
            } else {
                std::snprintf(field, sizeof field, "%03zu", 200 + i % 56);
                line.replace(93, 3, field);
                std::snprintf(field, sizeof field, "%04zu", 10 + i % 30);
                line.replace(102, 4, field);
            }
            out.push_back(std::move(line));
        }
        return out;
    }();
    return made;
}

struct Folder {
    fs::path path = fs::temp_directory_path() / ("archive-bench-" + std::to_string(getpid()));
    Folder() { fs::create_directories(path); }
    ~Folder() { fs::remove_all(path); }
};

// Adds every line to the archive at `file`; false after a message on an error.
bool import(const std::string& file, benchmark::State& state)
{
    std::string why;
    const auto archive = Archive::open(file, why);
    LineDecoder decoder;
    bool ok = archive != nullptr;
    std::uint64_t number = 0;
    for (const std::string& line : lines()) {
        if (!ok)
            break;
        ok = archive->add({"bench.log", ++number, "Kiruna"}, decoder.decodeUtf8(line), why);
    }
    ok = ok && archive->commit(why);
    if (!ok)
        state.SkipWithError(why.c_str());
    return ok;
}

void IntoANewArchive(benchmark::State& state)
{
    const Folder folder;
    (void)lines();
    int run = 0;
    for (auto _ : state) {
        const std::string file = (folder.path / ("new" + std::to_string(run++) + ".db")).string();
        if (!import(file, state))
            break;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines().size()));
}

void AllAlreadyThere(benchmark::State& state)
{
    const Folder folder;
    const std::string file = (folder.path / "again.db").string();
    if (!import(file, state))
        return;
    for (auto _ : state)
        if (!import(file, state))
            break;
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines().size()));
}

BENCHMARK(IntoANewArchive)->Unit(benchmark::kMillisecond);
BENCHMARK(AllAlreadyThere)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
