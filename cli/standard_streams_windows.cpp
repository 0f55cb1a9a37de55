#include "cli/standard_streams.h"

#include <initializer_list>

#include <fcntl.h>
#include <io.h>

namespace orvella::cli {

void prepareStandardStreams()
{
    // Without a handle behind it (a stream closed by the parent), a stream's descriptor fails
    // every read and write with EBADF already. Windows has no SIGPIPE: a write to a closed
    // pipe fails, which the writing tells as EPIPE.
    for (const int fd : {0, 1, 2})
        _setmode(fd, _O_BINARY);
}

}  // namespace orvella::cli
