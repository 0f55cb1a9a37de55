#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The changes that the follow tables make to a followed log, one step at a time.
namespace orvella::samples::log_steps {

using Step = std::function<void(const std::filesystem::path& log)>;

inline Step append(std::string text)
{
    return [text](const std::filesystem::path& log) {
        std::ofstream(log, std::ios::app | std::ios::binary) << text;
    };
}
inline Step rewrite(std::string text)
{
    return [text](const std::filesystem::path& log) {
        std::ofstream(log, std::ios::trunc | std::ios::binary) << text;
    };
}
inline Step renameTo(std::string name)
{
    return
        [name](const std::filesystem::path& log) { std::filesystem::rename(log, log.parent_path() / name); };
}
inline void removeLog(const std::filesystem::path& log)
{
    std::filesystem::remove_all(log);
}
// Made beside the log and renamed over it, so that the name is never missing meanwhile.
inline void makeFifo(const std::filesystem::path& log)
{
    const std::filesystem::path made = log.string() + ".fifo";
    if (mkfifo(made.c_str(), 0600) == 0)
        std::filesystem::rename(made, log);
}
// Once the log is removed.
inline void makeFolder(const std::filesystem::path& log)
{
    std::filesystem::create_directory(log);
}
// A writer that comes and goes: it would also free a reader that open() held up on the FIFO,
// so that such a fault fails the test instead of hanging it.
inline void writerComesAndGoes(const std::filesystem::path& log)
{
    const int fd = ::open(log.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
}

}  // namespace orvella::samples::log_steps
