#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace orvella::logs {

// The few calls on files that reading a log makes, one implementation per platform. Paths are
// UTF-8; a file is a C runtime descriptor. Failures give an errno value, so that every
// platform tells them in the same words (std::strerror).

// What is at a name or behind a descriptor.
struct FileStatus {
    enum class Kind { Regular, Fifo, Directory, Device, Socket, Other };
    Kind kind = Kind::Other;
    std::uint64_t size = 0;
    // The same file has the same pair, whatever its name now.
    std::uint64_t volume = 0;
    std::uint64_t identity = 0;
    [[nodiscard]] bool sameFileAs(const FileStatus& other) const
    {
        return volume == other.volume && identity == other.identity;
    }
};

// 0 and `status` filled, or the errno of the failure. The name's links are followed.
[[nodiscard]] int statusOf(int fd, FileStatus& status);
[[nodiscard]] int statusAt(const std::string& path, FileStatus& status);

// Opens `path` for reading, shared so that a writer may go on writing, renaming or removing
// it. `nonBlocking`: a FIFO there cannot hold up the opening. The descriptor, or -1 with
// `error` set.
[[nodiscard]] int openFile(const std::string& path, bool nonBlocking, int& error);
// As read(): the bytes read, 0 at the end, -1 with errno set (EINTR, EAGAIN, ...).
[[nodiscard]] long long readFile(int fd, char* buffer, std::size_t size);
// Reads exactly `size` bytes from `offset`, leaving the position where the reading goes on;
// false when fewer could be read.
#ifdef _WIN32
[[nodiscard]] bool readFileAt(int fd, char* buffer, std::size_t size, std::uint64_t offset);
#else
// Inline, so that the build's checked pread sees the size of the caller's buffer.
[[nodiscard]] inline bool readFileAt(int fd, char* buffer, std::size_t size, std::uint64_t offset)
{
    return pread(fd, buffer, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}
#endif
void rewindFile(int fd);
void closeFile(int fd);

}  // namespace orvella::logs
