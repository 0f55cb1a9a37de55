#include "stop_signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>

#include <unistd.h>

#include "write_all.h"

namespace orvella::cli::stop_signals {
namespace {

volatile std::sig_atomic_t g_signal = 0;
volatile std::sig_atomic_t g_waiting = 0;
const OutputBuffer* g_unwritten = nullptr;

// Only async-signal-safe calls: it also runs in the handler.
[[noreturn]] void writeAndExit()
{
    if (g_unwritten)  // a closed pipe or a full disk: nothing more can be written
        (void)beaconlog::writeAll(STDOUT_FILENO, g_unwritten->view());
    _exit(128 + g_signal);
}

void handle(int signal)
{
    if (g_signal == 0)
        g_signal = signal;
    if (g_waiting)
        writeAndExit();
}

}  // namespace

void install(const OutputBuffer& unwritten)
{
    g_unwritten = &unwritten;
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

int status(int status)
{
    return g_signal != 0 ? 128 + g_signal : status;
}

void finish()
{
    writeAndExit();
}

// The fences keep the compiler from moving a change of the output across a change of g_waiting.
Waiting::Waiting()
{
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_waiting = 1;
    if (g_signal != 0)  // it came just before
        writeAndExit();
}

Waiting::~Waiting()
{
    g_waiting = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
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
