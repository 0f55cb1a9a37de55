// Throughput and peak memory of orvella-decode, side by side with a fixed-output floor: writes
// a file of one million full frames, then for each format runs the program on it (output to
// /dev/null) and a floor that reads the same lines and writes a fixed record of the same
// average size per line. Reports the best run's lines per second (wall clock, one process, one
// core), the ratio of its time to the floor's, and the peak resident memory. The ratio holds
// steadier than the absolute figures on a shared machine.
//
//   cli_throughput PROGRAM [RUNS] [FORMAT...]
//   cli_throughput --floor RECORD_BYTES FILE   (the floor itself, run by the above)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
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

#include "sample_frames.h"

namespace {

constexpr long kLines = 1'000'000;

struct Run {
    double seconds = 1e9;  // the best of the runs
    long peakKiB = 0;
};

// Runs `args` with its standard output to `output` (the best of `runs`); false if it fails.
bool timeProgram(const std::vector<std::string>& args, const char* output, int runs, Run& best)
{
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            const int out = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, STDOUT_FILENO);
            std::vector<char*> argv;
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return false;
        best.seconds = std::min(best.seconds, seconds);
        best.peakKiB = std::max(best.peakKiB, usage.ru_maxrss);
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
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::vector<std::string> formats;
    for (int i = 3; i < argc; ++i)
        formats.emplace_back(argv[i]);
    if (formats.empty())
        formats = {"json", "csv", "text", "influx"};

    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::string tag = std::to_string(getpid());
    const std::filesystem::path file = dir / ("orvella-frames-" + tag + ".log");
    const std::filesystem::path sample = dir / ("orvella-output-" + tag);
    {
        const std::string frame = orvella::samples::ascii(orvella::samples::fullFrame()) + "\n";
        std::ofstream out(file, std::ios::binary);
        for (long i = 0; i < kLines; ++i)
            out << frame;
    }
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();

    std::printf("%-7s %10s %12s %10s %12s %7s %9s\n", "format", "bytes/line", "M lines/s", "floor",
                "floor M/s", "ratio", "peak MB");
    int status = 0;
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
                !timeProgram({self, "--floor", std::to_string(bytes), file.string()}, "/dev/null", 1,
                             floor)) {
                std::fprintf(stderr, "cli_throughput: a run failed (--format=%s)\n", format.c_str());
                status = 1;
                break;
            }
        }
        std::printf("%-7s %10ld %12.2f %9.3fs %12.2f %6.1fx %9.1f\n", format.c_str(), bytes,
                    kLines / decode.seconds / 1e6, floor.seconds, kLines / floor.seconds / 1e6,
                    decode.seconds / floor.seconds, static_cast<double>(decode.peakKiB) / 1024.0);
        std::fflush(stdout);
    }
    std::filesystem::remove(file);
    std::filesystem::remove(sample);
    return status;
}
