// Throughput and peak memory of orvella-decode: writes a file of one million full frames,
// then runs the program on it (JSON output to /dev/null) several times and reports the best
// run's lines per second (wall clock, one process, one core) and its peak resident memory.
//
//   cli_throughput PROGRAM [RUNS]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "sample_frames.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: cli_throughput PROGRAM [RUNS]\n");
        return 2;
    }
    constexpr long kLines = 1'000'000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("orvella-frames-" + std::to_string(getpid()) + ".log");
    {
        const std::string frame = orvella::samples::ascii(orvella::samples::fullFrame()) + "\n";
        std::ofstream out(file, std::ios::binary);
        for (long i = 0; i < kLines; ++i)
            out << frame;
    }

    double bestSeconds = 1e9;
    long peakKiB = 0;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            execl(argv[1], argv[1], "--format=json", file.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "cli_throughput: the program failed\n");
            return 1;
        }
        bestSeconds = std::min(bestSeconds, seconds);
        peakKiB = std::max(peakKiB, usage.ru_maxrss);
        std::printf("run %d: %.3f s, %.2f million lines/s, peak resident %.1f MB\n", run + 1, seconds,
                    kLines / seconds / 1e6, static_cast<double>(peakKiB) / 1024.0);
    }
    std::filesystem::remove(file);
    std::printf("best: %.2f million lines/s; peak resident memory %.1f MB\n", kLines / bestSeconds / 1e6,
                static_cast<double>(peakKiB) / 1024.0);
    return 0;
}
