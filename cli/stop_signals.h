#pragma once

#include <string_view>

#include "records/output_buffer.h"

namespace orvella::cli {

// SIGTERM, SIGINT and SIGHUP end orvella-decode between records, never within one: the records
// already made are written out, the archive's open batch is committed, and the status is 128 +
// the signal's number. On POSIX the handler only notes the signal and wakes the program's
// waits (wakeDescriptor()); the program ends at its next check, outside the handler. Only a
// wait that nothing can wake, a blocking open (a FIFO's, which waits for its writer), is a
// Waiting, where the handler ends the program at once. On Windows, whose console handler runs
// on a thread of its own and cannot wake a read of the console, every read is a Waiting.
namespace stop_signals {

// Installs the handlers; `unwritten` holds the records not yet written to standard output.
void install(const records::OutputBuffer& unwritten);
// The signal that asked the program to end, else 0.
[[nodiscard]] int received();
// Readable once a signal came, for a wait to poll beside what it waits for; -1 on Windows.
[[nodiscard]] int wakeDescriptor();
// `status`, or 128 + the signal's number once one came.
[[nodiscard]] int status(int status);

// While one lives, a signal ends the program at once: around a wait that cannot be woken.
// The output then holds only whole records, which are written; `lastWords`, which must
// outlive it, go to standard error before the program ends.
class Waiting {
public:
    explicit Waiting(std::string_view lastWords = {});
    ~Waiting();
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
};
// Within a Waiting, a stretch that writes output: a signal waits until it ends.
class Busy {
public:
    Busy();
    ~Busy();
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    int m_wasWaiting;
};

}  // namespace stop_signals
}  // namespace orvella::cli
