/*
 * Hands each queued event to a freshly started program, one at a time. post() puts the JSON on a
 * bounded queue; the worker in run() takes the oldest, start() spawns the program and writes the
 * event to its standard input, and await() waits for it, kills its group at the limit and reaps
 * it. The queue, `ending` and `dropped` are shared under State's mutex until the worker is joined,
 * while program and limit are set before it starts and then only read.
 */
#include "cli/alarm_actions.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// glibc 2.36's header lacks extern "C".
extern "C" {
#include <sys/pidfd.h>
}

#include "cli/stop_signals.h"
#include "text/terminal_text.h"
#include "text/write_all.h"

extern char** environ;

namespace orvella::cli {

bool actionsBuilt()
{
    return true;
}

struct AlarmActions::State {
    std::string program;
    std::chrono::milliseconds timeLimit;
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::string> queue;
    bool ending = false;
    std::uint64_t dropped = 0;
    std::thread worker;

    void tell(const std::string& what) const
    {
        std::string message = "orvella-decode: --on-alarm ";
        text::appendTerminalSafe(message, program);
        message += ": ";
        message += what;
        message += '\n';
        (void)text::writeAll(STDERR_FILENO, message);
    }

    void run()
    {
        // The signals that end the program are the main thread's to take.
        sigset_t blocked;
        sigemptyset(&blocked);
        for (const int s : {SIGTERM, SIGINT, SIGHUP})
            sigaddset(&blocked, s);
        pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
        while (true) {
            std::string json;
            {
                std::unique_lock lock(mutex);
                ready.wait(lock, [&] { return ending || !queue.empty(); });
                // The wait also ends on `ending`, so an empty queue here means there is nothing
                // left to do. Events still queued are worked off while ending, unless a stop
                // signal has come; then they stay for the destructor to count.
                if (queue.empty() || (ending && stop_signals::received() != 0))
                    return;
                json = std::move(queue.front());
                queue.pop_front();
            }
            start(json + '\n');
        }
    }

    void start(const std::string& input) const
    {
        int pipeEnds[2];
        // Close-on-exec leaves the program only the copy that dup2 makes as its standard input. If
        // it held the write end too, it would never see the end of its input.
        if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
            tell(std::string("cannot make a pipe: ") + std::strerror(errno));
            return;
        }
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_adddup2(&files, pipeEnds[0], STDIN_FILENO);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes, &all);  // SIGPIPE too, which the decoder ignores
        // The worker blocks SIGTERM, SIGINT and SIGHUP, and a child inherits the mask: without
        // this an action would run with them blocked.
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setpgroup(&attributes, 0);  // a group of its own, which its limit ends whole
        posix_spawnattr_setflags(&attributes,
                                 POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        std::string name = program;
        char* argv[] = {name.data(), nullptr};
        pid_t pid = -1;
        const int error = posix_spawnp(&pid, program.c_str(), &files, &attributes, argv, environ);
        posix_spawn_file_actions_destroy(&files);
        posix_spawnattr_destroy(&attributes);
        close(pipeEnds[0]);
        if (error != 0) {
            close(pipeEnds[1]);
            tell(std::string("cannot be started: ") + std::strerror(error));
            return;
        }
        // An action that does not read, or exits early, must not hold up or end the decoder: the
        // pipe is written without blocking (an event is far below a pipe's size) and SIGPIPE is
        // ignored, so that a closed pipe is only EPIPE.
        fcntl(pipeEnds[1], F_SETFL, O_NONBLOCK);
        (void)text::writeAll(pipeEnds[1], input);
        // Gives the program the end of its input. It has to come before await(), or one that reads
        // to the end would run into its limit.
        close(pipeEnds[1]);
        await(pid);
    }

    void await(pid_t pid) const
    {
        // A pidfd turns readable when the process exits, so poll() can wait for the exit and the
        // limit at once. The process is not reaped before waitpid() below, so its number cannot
        // pass to another one meanwhile.
        const int pidfd = pidfd_open(pid, 0);
        bool ended = false;
        if (pidfd >= 0) {
            pollfd exited{pidfd, POLLIN, 0};
            const auto deadline = std::chrono::steady_clock::now() + timeLimit;
            while (true) {
                // Worked out anew each round, so that an interrupted poll() does not start the
                // limit over: of 5000 ms, an interruption after 2000 leaves 3000. Past the
                // deadline it is held at 0, as a negative timeout would wait without end.
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
                const int rc = poll(&exited, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
                if (rc > 0) {
                    ended = true;
                    break;
                }
                if (rc == 0 || errno != EINTR)
                    break;
            }
            close(pidfd);
        }
        if (!ended) {
            kill(-pid, SIGKILL);  // the whole group: whatever it started too
            tell("ended at its time limit of " + std::to_string(timeLimit.count()) + " ms");
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // A killed action has been told of already, so only one that ended by itself is reported
        // here; status 0 is silent.
        if (ended && WIFEXITED(status) && WEXITSTATUS(status) != 0)
            tell("exited with status " + std::to_string(WEXITSTATUS(status)));
        else if (ended && WIFSIGNALED(status))
            tell("ended by signal " + std::to_string(WTERMSIG(status)));
    }
};

AlarmActions::AlarmActions(std::string program, std::chrono::milliseconds timeLimit)
    : m_state(std::make_unique<State>())
{
    m_state->program = std::move(program);
    m_state->timeLimit = timeLimit;
    // Started last, since run() reads program and limit without the lock. The bare pointer holds
    // because the destructor joins the worker before the State goes.
    m_state->worker = std::thread([state = m_state.get()] { state->run(); });
}

AlarmActions::~AlarmActions()
{
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->ending = true;
    }
    m_state->ready.notify_all();
    m_state->worker.join();
    // No lock is needed after the join. With 3 events refused by a full queue and 5 left behind by
    // a stop signal, this is 8.
    const std::uint64_t dropped = m_state->dropped + m_state->queue.size();
    if (dropped > 0)
        m_state->tell(std::to_string(dropped) + " events started no action: the queue of " +
                      std::to_string(kQueued) + " was full, or the run ended");
}

void AlarmActions::post(std::string json)
{
    {
        const std::lock_guard lock(m_state->mutex);
        if (m_state->queue.size() >= kQueued) {
            ++m_state->dropped;
            return;
        }
        m_state->queue.push_back(std::move(json));
    }
    m_state->ready.notify_one();
}

std::uint64_t AlarmActions::dropped() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->dropped;
}

}  // namespace orvella::cli
