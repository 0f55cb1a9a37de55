// Time and peak memory of orvella-chart on a long log: writes a log of one million frames over
// 100 days (a few without housekeeping), then renders its chart to a PNG file several times and
// reports the best run's wall-clock time and the peak resident memory. With ORVELLA_DECODE, the
// same for the log's JSON Lines, made by that program.
//
//   chart_render PROGRAM [RUNS [ORVELLA_DECODE]]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/program_run.h"
#include "tests/support/sample_frames.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: chart_render PROGRAM [RUNS]\n");
        return 2;
    }
    constexpr long kLines = 1'000'000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);  // the program draws without a display
    const auto dir = std::filesystem::temp_directory_path() / ("orvella-chart-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto log = dir / "frames.log";
    const auto png = dir / "chart.png";
    {
        std::ofstream out(log, std::ios::binary);
        const std::string frame = orvella::samples::ascii(orvella::samples::fullFrame());
        std::string placeholder = orvella::samples::ascii(orvella::samples::placeholderFrame());
        char text[24];
        for (long i = 0; i < kLines; ++i) {
            const long t = i * 9;  // one frame each 9 s: a bit over 100 days
            std::string line = i % 97 == 0 ? placeholder : frame;
            std::snprintf(text, sizeof text, "%04ld%06ld.00000", 1600 + t / 604800, t % 604800);
            line.replace(5, 16, text);
            if (i % 97 != 0) {
                std::snprintf(text, sizeof text, "%03ld", 200 + (i / 500) % 100);
                line.replace(93, 3, text);
            }
            out << line << '\n';
        }
    }

    const auto measure = [&](const std::filesystem::path& input, const char* what) {
        double best = 1e9;
        long peakKiB = 0;
        for (int run = 0; run < runs; ++run) {
            const orvella::bench::ProgramRun once =
                orvella::bench::runProgram({argv[1], "-o", png, input.string()});
            if (once.status != 0) {
                std::fprintf(stderr, "chart_render: the program failed\n");
                return false;
            }
            const double seconds = once.seconds;
            best = std::min(best, seconds);
            peakKiB = std::max(peakKiB, once.peakKiB);
            std::printf("%s, run %d: %.2f s, peak resident %.1f MB\n", what, run + 1, seconds,
                        static_cast<double>(peakKiB) / 1024.0);
        }
        std::printf("%s, best: %.2f s for %ld frames; peak resident memory %.1f MB\n", what, best, kLines,
                    static_cast<double>(peakKiB) / 1024.0);
        return true;
    };
    bool ok = measure(log, "beacon lines");
    if (ok && argc > 3) {
        const auto json = dir / "frames.jsonl";
        const std::string command =
            std::string(argv[3]) + " --format=json '" + log.string() + "' > '" + json.string() + "'";
        ok = std::system(command.c_str()) == 0 && measure(json, "JSON Lines");
    }
    std::filesystem::remove_all(dir);
    return ok ? 0 : 1;
}
