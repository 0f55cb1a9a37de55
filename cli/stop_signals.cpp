#include "cli/stop_signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include "text/write_all.h"

namespace orvella::cli::stop_signals {
namespace {

volatile std::sig_atomic_t g_signal = 0;
volatile std::sig_atomic_t g_waiting = 0;
const records::OutputBuffer* g_unwritten = nullptr;
std::string_view g_lastWords;  // set before g_waiting, read by the handler only while it is set
int g_wake[2] = {-1, -1};      // the self-pipe: a byte in it once a signal came

// Only async-signal-safe calls: it also runs in the handler.
[[noreturn]] void writeAndExit()
{
    if (g_unwritten)  // a closed pipe or a full disk: nothing more can be written
        (void)text::writeAll(STDOUT_FILENO, g_unwritten->view());
    (void)text::writeAll(STDERR_FILENO, g_lastWords);
    _exit(128 + g_signal);
}

void handle(int signal)
{
    if (g_signal == 0)
        g_signal = signal;
    const int saved = errno;
    (void)!write(g_wake[1], "", 1);  // non-blocking: a full pipe is readable already
    errno = saved;
    if (g_waiting)
        writeAndExit();
}

}  // namespace

void install(const records::OutputBuffer& unwritten)
{
    g_unwritten = &unwritten;
    if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        g_wake[0] = g_wake[1] = -1;  // then a wait ends on its own: a change, a poll's time, input
    struct sigaction action {};
    action.sa_handler = handle;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&action.sa_mask, signal);  // one handler at a time
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

int received()
{
    return g_signal;
}

int wakeDescriptor()
{
    return g_wake[0];
}

int status(int status)
{
    return g_signal != 0 ? 128 + g_signal : status;
}

// The fences keep the compiler from moving a change of the output across a change of g_waiting.
Waiting::Waiting(std::string_view lastWords)
{
    g_lastWords = lastWords;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_waiting = 1;
    if (g_signal != 0)  // it came just before
        writeAndExit();
}

Waiting::~Waiting()
{
    g_waiting = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_lastWords = {};
}

Busy::Busy() : m_wasWaiting(g_waiting)
{
    g_waiting = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

Busy::~Busy()
{
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_waiting = m_wasWaiting;
    if (g_waiting && g_signal != 0)  // it came while the output was written
        writeAndExit();
}

}  // namespace orvella::cli::stop_signals
