#include "chart/standard_output.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include <unistd.h>

#include "text/write_all.h"

namespace orvella::chart {

int writeStandardOutput(std::string_view text)
{
    std::signal(SIGPIPE, SIG_IGN);  // a closed pipe is an error return, not the end
    const int error = text::writeAll(STDOUT_FILENO, text);
    if (error == 0 || error == EPIPE)
        return 0;
    const std::string message = std::string("orvella-chart: write error: ") + std::strerror(error) + '\n';
    (void)text::writeAll(STDERR_FILENO, message);
    return 2;
}

}  // namespace orvella::chart
