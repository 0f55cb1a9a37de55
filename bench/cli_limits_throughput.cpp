// What --limits costs orvella-decode: writes a file of one million full frames and three limits
// files: the week, seconds, voltages, counts and temperatures limited, as a station limits its
// frames, once with the frame in limits (the usual frame) and once with four of its values out;
// and every numeric key limited, the coordinates too, with the frame in limits. Then for each
// format runs the program without --limits and with each file, alternately, so that all meet
// the same load of the machine (output to /dev/null, one process, one core). Reports the best
// run's lines per second and each limits run's time over the run without.
//
//   cli_limits_throughput PROGRAM [RUNS] [FORMAT...]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/program_run.h"
#include "tests/support/sample_frames.h"

namespace {

constexpr long kLines = 1'000'000;

// Runs `args`, its output to /dev/null: its exit status, its time the best of `best` and this run.
int timeProgram(const std::vector<std::string>& args, double& best)
{
    const orvella::bench::ProgramRun run = orvella::bench::runProgram(args);
    best = std::min(best, run.seconds);
    return run.status;
}

// The sample frame's values: GPS week 1620, seconds 345678.5, x -2345678.901, y 4567890.123,
// z -3456789.012, dr 12.345, -1.25, 0; 10.04 V (255), 4.28 V (255), 3.94 V (100); 25, -12,
// 0, 100 and -999 degrees.
constexpr const char* kHousekeeping = R"([limits]
gps_week = { red_low = 1000, red_high = 3000 }
gps_seconds = { red_low = 0, red_high = 604800 }
battery_voltage = { red_low = 9, yellow_low = 9.5, yellow_high = 14, red_high = 14.5 }
battery_count = { red_low = 200, red_high = 400 }
bus_5v_voltage = { red_low = 4, yellow_low = 4.1, yellow_high = 5.25, red_high = 5.5 }
bus_5v_count = { red_low = 200, red_high = 400 }
bus_12v_voltage = { red_low = 3, yellow_low = 3.5, yellow_high = 13, red_high = 14 }
bus_12v_count = { red_low = 50, red_high = 400 }
battery_temp = { red_low = -10, yellow_low = 0, yellow_high = 40, red_high = 45 }
avr1_temp = { red_low = -30, yellow_low = -20, yellow_high = 60, red_high = 70 }
avr2_temp = { red_low = -30, yellow_low = -20, yellow_high = 60, red_high = 70 }
comm_box_temp = { red_low = -30, yellow_low = -20, yellow_high = 120, red_high = 130 }
vreg_box_temp = { red_low = -1000, yellow_low = -1000, yellow_high = 70, red_high = 85 }
)";
// Four values out: the battery red low, its count yellow low, the COMM box yellow high, the
// VREG box red low.
constexpr const char* kFourOut = R"([limits]
gps_week = { red_low = 1000, red_high = 3000 }
gps_seconds = { red_low = 0, red_high = 604800 }
battery_voltage = { red_low = 10.5, yellow_low = 11, yellow_high = 14, red_high = 14.5 }
battery_count = { yellow_low = 267, red_high = 400 }
bus_5v_voltage = { red_low = 4, yellow_low = 4.1, yellow_high = 5.25, red_high = 5.5 }
bus_5v_count = { red_low = 200, red_high = 400 }
bus_12v_voltage = { red_low = 3, yellow_low = 3.5, yellow_high = 13, red_high = 14 }
bus_12v_count = { red_low = 50, red_high = 400 }
battery_temp = { red_low = -10, yellow_low = 0, yellow_high = 40, red_high = 45 }
avr1_temp = { red_low = -30, yellow_low = -20, yellow_high = 60, red_high = 70 }
avr2_temp = { red_low = -30, yellow_low = -20, yellow_high = 60, red_high = 70 }
comm_box_temp = { red_low = -30, yellow_low = -20, yellow_high = 55, red_high = 130 }
vreg_box_temp = { red_low = -40, yellow_low = -20, yellow_high = 70, red_high = 85 }
)";
constexpr const char* kCoordinates = R"(
[limits.x]
red_low = -8000000
red_high = 8000000
[limits.y]
red_low = -8000000
red_high = 8000000
[limits.z]
red_low = -8000000
red_high = 8000000
[limits.dr_x]
yellow_low = -100
yellow_high = 100
[limits.dr_y]
yellow_low = -100
yellow_high = 100
[limits.dr_z]
yellow_low = -100
yellow_high = 100
)";

struct LimitsFile {
    const char* name;
    std::string text;
    int alarmsStatus;  // orvella-decode --alarms: 1, none out of limits; 0, some
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: cli_limits_throughput PROGRAM [RUNS] [FORMAT...]\n");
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
    const std::filesystem::path file = dir / ("orvella-limits-frames-" + tag + ".log");
    const LimitsFile limitsFiles[] = {
        {"housekeeping", kHousekeeping, 1},
        {"4 out", kFourOut, 0},
        {"all keys", std::string(kHousekeeping) + kCoordinates, 1},
    };
    std::vector<std::filesystem::path> paths;
    {
        const std::string frame = orvella::samples::ascii(orvella::samples::fullFrame()) + "\n";
        std::ofstream out(file, std::ios::binary);
        for (long i = 0; i < kLines; ++i)
            out << frame;
        for (const LimitsFile& limits : limitsFiles) {
            paths.push_back(dir / ("orvella-limits-" + std::to_string(paths.size()) + "-" + tag + ".toml"));
            std::ofstream(paths.back()) << limits.text;
        }
    }
    // The files do what they say: --alarms finds nothing, or something.
    const std::string program = argv[1];
    for (std::size_t i = 0; i < paths.size(); ++i) {
        double unused = 0;
        if (timeProgram({program, "--limits=" + paths[i].string(), "--alarms", file.string()}, unused) !=
            limitsFiles[i].alarmsStatus) {
            std::fprintf(stderr, "cli_limits_throughput: the %s file does not give the states meant\n",
                         limitsFiles[i].name);
            return 1;
        }
    }

    std::printf("%-7s %12s", "format", "without M/s");
    for (const LimitsFile& limits : limitsFiles)
        std::printf(" %14s M/s %6s", limits.name, "ratio");
    std::printf("\n");
    int status = 0;
    for (const std::string& format : formats) {
        const std::vector<std::string> plain{program, "--format=" + format, file.string()};
        double without = 1e9;
        std::vector<double> with(paths.size(), 1e9);
        for (int run = 0; run < runs && status == 0; ++run) {
            status = timeProgram(plain, without);
            for (std::size_t i = 0; i < paths.size() && status == 0; ++i) {
                std::vector<std::string> checked = plain;
                checked.insert(checked.begin() + 1, "--limits=" + paths[i].string());
                status = timeProgram(checked, with[i]);
            }
        }
        if (status != 0) {
            std::fprintf(stderr, "cli_limits_throughput: a run failed (--format=%s)\n", format.c_str());
            break;
        }
        std::printf("%-7s %12.2f", format.c_str(), kLines / without / 1e6);
        for (const double seconds : with)
            std::printf(" %18.2f %5.3fx", kLines / seconds / 1e6, seconds / without);
        std::printf("\n");
        std::fflush(stdout);
    }
    std::filesystem::remove(file);
    for (const auto& path : paths)
        std::filesystem::remove(path);
    return status == 0 ? 0 : 1;
}
