#pragma once

#include "output_buffer.h"

namespace orvella::cli {

// SIGTERM, SIGINT and SIGHUP end orvella-decode between records, never within one: the records
// already made are written out, and the status is 128 + the signal's number. While the program
// waits for input the output holds only whole records, so there a signal ends it at once;
// elsewhere it is noted and the program ends at its next check.
namespace stop_signals {

// Installs the handlers; `unwritten` holds the records not yet written to standard output.
void install(const OutputBuffer& unwritten);
// The signal that asked the program to end, else 0.
[[nodiscard]] int received();
// `status`, or 128 + the signal's number once one came.
[[nodiscard]] int status(int status);
// Writes what is unwritten and ends the program with 128 + the signal's number.
[[noreturn]] void finish();

// While one lives, a signal ends the program at once: around a wait for input.
class Waiting {
public:
    Waiting();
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
