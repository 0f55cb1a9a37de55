#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// --on-alarm: a program started for each alarm event of a live run, the event as one JSON object
// on its standard input. It is started directly (never through a shell, so that no text of a
// frame becomes a command), in a process group of its own with every signal's default handling,
// and the whole group is killed at its time limit. The actions run one at a time on a thread of
// their own: decoding never waits for one; an event that finds the bounded queue full is
// dropped, counted and reported.
namespace orvella::cli {

// Whether this build runs actions (the Windows build does not).
[[nodiscard]] bool actionsBuilt();

class AlarmActions {
public:
    static constexpr std::size_t kQueued = 64;  // events waiting at most

    AlarmActions(std::string program, std::chrono::milliseconds timeLimit);
    // Runs the actions still queued (after a stop signal, only the running one), each to its end
    // or its limit, and says on standard error how many events were dropped, if any.
    ~AlarmActions();
    AlarmActions(const AlarmActions&) = delete;
    AlarmActions& operator=(const AlarmActions&) = delete;

    // Queues an event's JSON; never waits.
    void post(std::string json);
    [[nodiscard]] std::uint64_t dropped() const;

    struct State;

private:
    std::unique_ptr<State> m_state;
};

}  // namespace orvella::cli
