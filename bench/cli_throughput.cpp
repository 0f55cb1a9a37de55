// Throughput and peak memory of orvella-decode, side by side with a fixed-output floor, on two
// logs of one million lines: one full frame repeated, and the varied log of
// bench/varied_log.py (stops at every field, nulls, escapes, CR LF, lines that are no frame).
// For each log and format it runs the program on it (output to /dev/null) and a floor that
// reads the same lines and writes a fixed record of the same average size per line, each RUNS
// times (at least five), alternately. Reports the median and the range of the runs' lines per
// second (wall clock, one process, one core), the ratio of the median times to the floor's,
// and the peak resident memory. The ratio holds steadier than the absolute figures on a shared
// machine.
//
//   cli_throughput PROGRAM [RUNS] [FORMAT...]
//   cli_throughput --floor RECORD_BYTES FILE   (the floor itself, run by the above)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/program_run.h"
#include "tests/support/sample_frames.h"

namespace {

constexpr long kLines = 1'000'000;

struct Run {
    std::vector<double> seconds;  // one a run
    long peakKiB = 0;
    [[nodiscard]] double median() const
    {
        std::vector<double> sorted = seconds;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    [[nodiscard]] double fastest() const { return *std::min_element(seconds.begin(), seconds.end()); }
    [[nodiscard]] double slowest() const { return *std::max_element(seconds.begin(), seconds.end()); }
};

// Runs `args` with its standard output to `output`, `runs` times; false if it fails.
bool timeProgram(const std::vector<std::string>& args, const char* output, int runs, Run& best)
{
    for (int run = 0; run < runs; ++run) {
        const orvella::bench::ProgramRun once = orvella::bench::runProgram(args, output);
        if (once.status != 0)
            return false;
        best.seconds.push_back(once.seconds);
        best.peakKiB = std::max(best.peakKiB, once.peakKiB);
    }
    return true;
}

// The floor: reads the lines in blocks and writes `recordBytes` of "x" (and a newline) per line.
int floorMain(long recordBytes, const char* path)
{
    const int in = open(path, O_RDONLY);
    if (in < 0 || recordBytes < 1)
        return 1;
    const std::string record = std::string(static_cast<std::size_t>(recordBytes - 1), 'x') + "\n";
    std::vector<char> input(1 << 16);
    std::string output;
    output.reserve((1 << 16) + record.size());
    for (ssize_t n; (n = read(in, input.data(), input.size())) > 0;) {
        for (const char* p = input.data(); (p = static_cast<const char*>(std::memchr(
                                                p, '\n', static_cast<std::size_t>(input.data() + n - p))));
             ++p) {
            output += record;
            if (output.size() >= (1 << 16)) {
                if (write(STDOUT_FILENO, output.data(), output.size()) < 0)
                    return 1;
                output.clear();
            }
        }
    }
    if (!output.empty() && write(STDOUT_FILENO, output.data(), output.size()) < 0)
        return 1;
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string_view(argv[1]) == "--floor")
        return floorMain(std::atol(argv[2]), argv[3]);
    if (argc < 2) {
        std::fprintf(stderr, "usage: cli_throughput PROGRAM [RUNS] [FORMAT...]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::max(5, std::atoi(argv[2])) : 5;
    std::vector<std::string> formats;
    for (int i = 3; i < argc; ++i)
        formats.emplace_back(argv[i]);
    if (formats.empty())
        formats = {"json", "csv", "text", "influx"};

    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::string tag = std::to_string(getpid());
    const std::filesystem::path repeated = dir / ("orvella-frames-" + tag + ".log");
    const std::filesystem::path varied = dir / ("orvella-varied-" + tag + ".log");
    const std::filesystem::path sample = dir / ("orvella-output-" + tag);
    {
        const std::string frame = orvella::samples::ascii(orvella::samples::fullFrame()) + "\n";
        std::ofstream out(repeated, std::ios::binary);
        for (long i = 0; i < kLines; ++i)
            out << frame;
    }
    const std::string generate = std::string("python3 '") + ORVELLA_VARIED_LOG + "' " +
                                 std::to_string(kLines) + " > '" + varied.string() + "'";
    if (std::system(generate.c_str()) != 0) {
        std::fprintf(stderr, "cli_throughput: could not write the varied log (%s)\n", generate.c_str());
        return 1;
    }
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();

    std::printf("%-8s %-7s %10s %20s %10s %12s %7s %9s\n", "log", "format", "bytes/line", "M lines/s (range)",
                "floor", "floor M/s", "ratio", "peak MB");
    int status = 0;
    for (const auto& [logName, file] : {std::pair{"repeated", repeated}, std::pair{"varied", varied}}) {
        for (const std::string& format : formats) {
            const std::vector<std::string> program{argv[1], "--format=" + format, file.string()};
            // Once into a file, for the size of the floor's record.
            Run once;
            if (!timeProgram(program, sample.c_str(), 1, once)) {
                std::fprintf(stderr, "cli_throughput: the program failed (--format=%s)\n", format.c_str());
                status = 1;
                continue;
            }
            const auto bytes = static_cast<long>(std::filesystem::file_size(sample) / kLines);
            Run decode;
            Run floor;
            // Alternated, so that both meet the same load of the machine.
            for (int run = 0; run < runs; ++run) {
                if (!timeProgram(program, "/dev/null", 1, decode) ||
                    !timeProgram({self, "--floor", std::to_string(std::max(1L, bytes)), file.string()},
                                 "/dev/null", 1, floor)) {
                    std::fprintf(stderr, "cli_throughput: a run failed (--format=%s)\n", format.c_str());
                    status = 1;
                    break;
                }
            }
            if (decode.seconds.empty() || floor.seconds.empty())
                continue;
            char range[64];
            std::snprintf(range, sizeof range, "%.2f (%.2f-%.2f)", kLines / decode.median() / 1e6,
                          kLines / decode.slowest() / 1e6, kLines / decode.fastest() / 1e6);
            std::printf("%-8s %-7s %10ld %20s %9.3fs %12.2f %6.1fx %9.1f\n", logName, format.c_str(), bytes,
                        range, floor.median(), kLines / floor.median() / 1e6,
                        decode.median() / floor.median(), static_cast<double>(decode.peakKiB) / 1024.0);
            std::fflush(stdout);
        }
    }
    std::filesystem::remove(repeated);
    std::filesystem::remove(varied);
    std::filesystem::remove(sample);
    return status;
}
