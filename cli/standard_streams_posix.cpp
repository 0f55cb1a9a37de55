#include "cli/standard_streams.h"

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include <fcntl.h>
#include <unistd.h>

namespace orvella::cli {

void prepareStandardStreams()
{
    // A standard stream that is closed gets a stand-in on which reading (for standard input)
    // or writing (for the others) fails with EBADF, as on the closed stream itself.
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            const int standIn = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
            if (standIn >= 0 && standIn != fd) {
                dup2(standIn, fd);
                ::close(standIn);
            }
        }
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace orvella::cli
