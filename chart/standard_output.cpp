#include "standard_output.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include <unistd.h>

namespace orvella::chart {

int writeStandardOutput(std::string_view text)
{
    std::signal(SIGPIPE, SIG_IGN);  // a closed pipe is an error return, not the end
    while (!text.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EPIPE)
            return 0;
        if (n <= 0) {
            const std::string message =
                std::string("orvella-chart: write error: ") + std::strerror(n < 0 ? errno : EIO) + '\n';
            (void)!::write(STDERR_FILENO, message.data(), message.size());
            return 2;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

}  // namespace orvella::chart
