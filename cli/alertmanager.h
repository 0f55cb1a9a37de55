#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "alarms/alarm_state.h"
#include "records/event_writer.h"

// --alertmanager=URL: each alarm of a live run posted to an Alertmanager (POST /api/v2/alerts) on
// a thread of its own, so that decoding never waits. An alert's labels are its identity:
// alertname "orvella_alarm", satellite, key ("stale" for a satellite's staleness) and station;
// its state ("red_low") and the value are annotations, so that yellow_high then red_high stay one
// alert. An alarm that returns to normal, or a satellite fresh again, is resolved with endsAt.
// Active alerts are posted again every minute, well inside the server's resolve_timeout (5
// minutes by default), as Prometheus does. An unreachable server is retried with a backoff of 1 s
// doubling to a minute, told of on standard error once until it answers again, and nothing is
// lost meanwhile: what is to be posted is kept, the latest state of each alert.
namespace orvella::cli {

class Alertmanager {
public:
    static constexpr std::size_t kQueued = 1024;  // events waiting at most; the rest are counted
    static constexpr std::chrono::seconds kRepost{60};

    // `url`: the server's base, "http://localhost:9093".
    explicit Alertmanager(std::string url);
    // Posts what is still to be posted, for a few seconds at most, and says on standard error how
    // many events were dropped, if any.
    ~Alertmanager();
    Alertmanager(const Alertmanager&) = delete;
    Alertmanager& operator=(const Alertmanager&) = delete;

    // Never waits.
    void post(const alarms::Event& event, const records::EventPlace& place);

    struct State;

private:
    std::unique_ptr<State> m_state;
};

}  // namespace orvella::cli
