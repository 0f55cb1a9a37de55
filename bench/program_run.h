#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

// One timed run of a whole program, for the benchmarks that measure programs side by side.
namespace orvella::bench {

struct ProgramRun {
    double seconds = 0;  // wall clock
    long peakKiB = 0;    // peak resident memory
    int status = 128;    // its exit status; 128 where it did not exit
};

// Runs `args` (args[0] a path) with its standard output to `output`, made or truncated.
inline ProgramRun runProgram(const std::vector<std::string>& args, const char* output = "/dev/null")
{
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
    ProgramRun run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakKiB = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    return run;
}

}  // namespace orvella::bench
