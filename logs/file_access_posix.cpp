/*
 * Thin wrappers over the POSIX calls, for reading a file through a plain descriptor. The caller
 * owns the descriptor from openFile and ends it with closeFile; both status calls share one
 * translation of struct stat.
 */
#include "logs/file_access.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvella::logs {
namespace {

FileStatus fromStat(const struct stat& s)
{
    using Kind = FileStatus::Kind;
    const Kind kind = S_ISREG(s.st_mode)                         ? Kind::Regular
                      : S_ISFIFO(s.st_mode)                      ? Kind::Fifo
                      : S_ISDIR(s.st_mode)                       ? Kind::Directory
                      : S_ISCHR(s.st_mode) || S_ISBLK(s.st_mode) ? Kind::Device
                      : S_ISSOCK(s.st_mode)                      ? Kind::Socket
                                                                 : Kind::Other;
    return {kind, static_cast<std::uint64_t>(s.st_size), static_cast<std::uint64_t>(s.st_dev),
            static_cast<std::uint64_t>(s.st_ino)};
}

}  // namespace

int statusOf(int fd, FileStatus& status)
{
    struct stat s {};
    if (fstat(fd, &s) != 0)
        return errno;
    // Reached only on success, so a failed call leaves the caller's status as it was.
    status = fromStat(s);
    return 0;
}

int statusAt(const std::string& path, FileStatus& status)
{
    struct stat s {};
    if (stat(path.c_str(), &s) != 0)
        return errno;
    status = fromStat(s);
    return 0;
}

int openFile(const std::string& path, bool nonBlocking, int& error)
{
    // O_NONBLOCK stays on the descriptor after opening: a later readFile on a FIFO gives -1 with
    // EAGAIN while a writer is connected but has sent nothing, and 0 with no writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (nonBlocking ? O_NONBLOCK : 0));
    if (fd < 0)
        error = errno;
    return fd;
}

long long readFile(int fd, char* buffer, std::size_t size)
{
    return ::read(fd, buffer, size);
}

void rewindFile(int fd)
{
    // Moves the position readFile uses; readFileAt neither uses nor changes it.
    lseek(fd, 0, SEEK_SET);
}

void closeFile(int fd)
{
    ::close(fd);
}

}  // namespace orvella::logs
