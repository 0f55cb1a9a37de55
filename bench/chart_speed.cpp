// The chart's speed on big inputs, with orvella-decode beside it:
//  - log: a log of three satellites (10 million frames unless told), decoded by
//    `orvella-decode --format=json LOG > /dev/null` and charted by `orvella-chart -o PNG LOG`,
//    in turns, the best of RUNS each, and their ratio;
//  - archive: a one-year archive of three satellites, a frame of each every 10.5 s (9.0 million
//    frames unless told), written here by the archive's writer as orvella-decode --archive
//    writes one, and one day of it charted by `orvella-chart --from DAY --to DAY -o PNG ARCHIVE`,
//    the best of RUNS.
// The files go into a folder of their own under the temporary folder and are removed after.
//
//   chart_speed CHART DECODE [log|archive|both [RUNS [FRAMES]]]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>

#include "archive/archive_writer.h"
#include "bench/program_run.h"
#include "records/line_report.h"
#include "tests/support/sample_frames.h"

namespace {

namespace fs = std::filesystem;

// 2011-01-23 00:00:00 as the window counts it: GPS week 1620 at 0 s.
constexpr long kWeek = 1620;
constexpr long kSecondsPerWeek = 604800;

// Frame k of satellite `satellite` (1 to 3), at `seconds` after the start of week 1620, with
// the battery count moving slowly and one frame in 97 without housekeeping.
std::string frameAt(long k, int satellite, long seconds, const std::string& full,
                    const std::string& placeholder)
{
    std::string line = k % 97 == 0 ? placeholder : full;
    line[1] = static_cast<char>('0' + satellite);
    char text[48];
    std::snprintf(text, sizeof text, "%04ld%06ld.00000", kWeek + seconds / kSecondsPerWeek,
                  seconds % kSecondsPerWeek);
    line.replace(5, 16, text);
    if (k % 97 != 0) {
        std::snprintf(text, sizeof text, "%03ld", 200 + (k / 500) % 100);
        line.replace(93, 3, text);
    }
    return line;
}

using orvella::bench::ProgramRun;
using orvella::bench::runProgram;

bool logRuns(const std::string& chart, const std::string& decode, const fs::path& dir, int runs, long frames)
{
    const fs::path log = dir / "frames.log";
    {
        const std::string full = orvella::samples::ascii(orvella::samples::fullFrame());
        const std::string placeholder = orvella::samples::ascii(orvella::samples::placeholderFrame());
        std::ofstream out(log, std::ios::binary);
        std::string block;
        for (long k = 0; k < frames; ++k) {
            // The three satellites in turn, a frame every 3 s: 10 M frames are a year.
            block += frameAt(k, static_cast<int>(k % 3) + 1, k * 3, full, placeholder);
            block += '\n';
            if (block.size() > (1 << 20)) {
                out << block;
                block.clear();
            }
        }
        out << block;
    }
    const std::string png = (dir / "chart.png").string();
    ProgramRun bestDecode{1e9, 0, 0}, bestChart{1e9, 0, 0};
    for (int run = 0; run < runs; ++run) {
        const ProgramRun d = runProgram({decode, "--format=json", log.string()});
        const ProgramRun c = runProgram({chart, "-o", png, log.string()});
        if (d.status != 0 || c.status != 0) {
            std::fprintf(stderr, "chart_speed: a program failed\n");
            return false;
        }
        std::printf("log, run %d: orvella-decode --format=json %.2f s, orvella-chart %.2f s (%.2fx)\n",
                    run + 1, d.seconds, c.seconds, c.seconds / d.seconds);
        bestDecode = {std::min(bestDecode.seconds, d.seconds), std::max(bestDecode.peakKiB, d.peakKiB), 0};
        bestChart = {std::min(bestChart.seconds, c.seconds), std::max(bestChart.peakKiB, c.peakKiB), 0};
    }
    std::printf(
        "log of %ld frames, best: orvella-decode --format=json %.2f s (%.1f MB), orvella-chart %.2f s "
        "(%.1f MB): %.2fx\n",
        frames, bestDecode.seconds, static_cast<double>(bestDecode.peakKiB) / 1024, bestChart.seconds,
        static_cast<double>(bestChart.peakKiB) / 1024, bestChart.seconds / bestDecode.seconds);
    fs::remove(log);
    return true;
}

bool archiveRuns(const std::string& chart, const fs::path& dir, int runs, long frames)
{
    const fs::path archive = dir / "year.db";
    const auto made = std::chrono::steady_clock::now();
    {
        std::string why;
        const auto written = orvella::archive::Archive::open(archive.string(), why);
        orvella::records::LineDecoder decoder;
        const std::string full = orvella::samples::ascii(orvella::samples::fullFrame());
        const std::string placeholder = orvella::samples::ascii(orvella::samples::placeholderFrame());
        for (long k = 0; written && k < frames; ++k) {
            const int satellite = static_cast<int>(k % 3) + 1;
            const long seconds = k / 3 * 21 / 2;  // each satellite every 10.5 s, to the second
            const std::string line = frameAt(k, satellite, seconds, full, placeholder);
            if (!written->add({"year.log", static_cast<std::uint64_t>(k + 1)}, decoder.decodeUtf8(line), why))
                break;
        }
        if (!written || !why.empty() || !written->commit(why)) {
            std::fprintf(stderr, "chart_speed: %s: %s\n", archive.c_str(), why.c_str());
            return false;
        }
    }
    std::printf("archive of %ld frames made in %.0f s, %.0f MB\n", frames,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - made).count(),
                static_cast<double>(fs::file_size(archive)) / 1e6);
    const std::string png = (dir / "chart.png").string();
    // A day in the middle of the year: 2011-07-01.
    ProgramRun best{1e9, 0, 0};
    for (int run = 0; run < runs; ++run) {
        const ProgramRun t =
            runProgram({chart, "--from=2011-07-01", "--to=2011-07-01", "-o", png, archive.string()});
        if (t.status != 0) {
            std::fprintf(stderr, "chart_speed: orvella-chart failed on the archive\n");
            return false;
        }
        std::printf("archive, a day, run %d: %.3f s\n", run + 1, t.seconds);
        best = {std::min(best.seconds, t.seconds), std::max(best.peakKiB, t.peakKiB), 0};
    }
    std::printf("archive of %ld frames, a day charted, best: %.3f s, peak resident memory %.1f MB\n", frames,
                best.seconds, static_cast<double>(best.peakKiB) / 1024);
    fs::remove(archive);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: chart_speed CHART DECODE [log|archive|both [RUNS [FRAMES]]]\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);  // orvella-chart draws without a display
    const std::string what = argc > 3 ? argv[3] : "both";
    const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
    const long frames = argc > 5 ? std::atol(argv[5]) : 0;
    const fs::path dir = fs::temp_directory_path() / ("orvella-chart-speed-" + std::to_string(getpid()));
    fs::create_directories(dir);
    bool ok = true;
    if (what == "log" || what == "both")
        ok = logRuns(argv[1], argv[2], dir, runs, frames > 0 ? frames : 10'000'000);
    if (ok && (what == "archive" || what == "both"))
        ok = archiveRuns(argv[1], dir, runs, frames > 0 ? frames : 9'000'000);
    fs::remove_all(dir);
    return ok ? 0 : 1;
}
