// Ctrl+C, Ctrl+Break and the closing of the console end orvella-decode between records, as
// SIGINT and SIGHUP do on POSIX: status 130 for the keys, 129 for the closing. The console
// calls the handler on a thread of its own, so a lock keeps it from ending the program while
// the main thread changes the output.
#include "cli/stop_signals.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

#include <io.h>
#include <windows.h>

#include "text/write_all.h"

namespace orvella::cli::stop_signals {
namespace {

constexpr int kHangUp = 1;     // SIGHUP on POSIX
constexpr int kInterrupt = 2;  // SIGINT

std::atomic<int> g_signal = 0;
bool g_waiting = false;  // under g_lock
SRWLOCK g_lock = SRWLOCK_INIT;
const records::OutputBuffer* g_unwritten = nullptr;
std::string_view g_lastWords;  // under g_lock

class Locked {
public:
    Locked() { AcquireSRWLockExclusive(&g_lock); }
    ~Locked() { ReleaseSRWLockExclusive(&g_lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

// With g_lock held, or from the main thread: the other thread cannot touch the output then.
[[noreturn]] void writeAndExit()
{
    if (g_unwritten)  // a closed pipe or a full disk: nothing more can be written
        (void)text::writeAll(1, g_unwritten->view());
    (void)text::writeAll(2, g_lastWords);
    _exit(128 + g_signal.load());
}

BOOL WINAPI handle(DWORD event)
{
    const int signal = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? kInterrupt
                       : event == CTRL_CLOSE_EVENT                        ? kHangUp
                                                                          : 0;
    if (signal == 0)
        return FALSE;  // logoff and shutdown: the default
    {
        const Locked locked;
        int none = 0;
        g_signal.compare_exchange_strong(none, signal);
        if (g_waiting)
            writeAndExit();
    }
    // The main thread ends the program after its record. A closed console ends the process
    // once this handler returns, so it waits for that; the keys need no wait.
    if (event == CTRL_CLOSE_EVENT)
        Sleep(INFINITE);
    return TRUE;
}

}  // namespace

void install(const records::OutputBuffer& unwritten)
{
    g_unwritten = &unwritten;
    SetConsoleCtrlHandler(handle, TRUE);
}

int received()
{
    return g_signal.load();
}

int wakeDescriptor()
{
    return -1;
}

int status(int status)
{
    const int signal = g_signal.load();
    return signal != 0 ? 128 + signal : status;
}

Waiting::Waiting(std::string_view lastWords)
{
    const Locked locked;
    g_lastWords = lastWords;
    g_waiting = true;
    if (g_signal.load() != 0)  // it came just before
        writeAndExit();
}

Waiting::~Waiting()
{
    const Locked locked;
    g_waiting = false;
    g_lastWords = {};
}

Busy::Busy()
{
    const Locked locked;
    m_wasWaiting = g_waiting ? 1 : 0;
    g_waiting = false;
}

Busy::~Busy()
{
    const Locked locked;
    g_waiting = m_wasWaiting != 0;
    if (g_waiting && g_signal.load() != 0)  // it came while the output was written
        writeAndExit();
}

}  // namespace orvella::cli::stop_signals
