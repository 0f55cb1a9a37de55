/*
 * Turns alarm events into alerts and posts them as JSON arrays from a worker thread. post() builds
 * an Alert and queues it under State's mutex; run() folds the queue through take() into two maps
 * by identity that belong to the worker alone, `active` for alerts still raised and `pending` for
 * what the next request must carry. send() posts the whole of `pending`, which is emptied only on
 * success, so a failed request is repeated together with whatever came in since.
 */
#include "cli/alertmanager.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include <pthread.h>
#include <unistd.h>

#include "decoder/iso_date_time.h"
#include "http/http_client.h"
#include "limits/limits.h"
#include "records/value_text.h"
#include "text/terminal_text.h"
#include "text/write_all.h"

namespace orvella::cli {
namespace {

using Clock = std::chrono::steady_clock;

// RFC 3339 in UTC with milliseconds: "2026-01-05T00:33:46.010Z".
std::string rfc3339(alarms::Time time)
{
    // Rounded down, also before 1970, so that the fraction stays within 0 to 999: 46.0109 s gives
    // 46 and 10, written digit by digit as ".010".
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch());
    const auto seconds = std::chrono::floor<std::chrono::seconds>(ms);
    std::array<char, 40> text{};
    char* p = putIsoDateTime(text.data(), std::chrono::sys_seconds{seconds}, 'T');
    const auto fraction = static_cast<int>((ms - seconds).count());
    *p++ = '.';
    *p++ = static_cast<char>('0' + fraction / 100);
    *p++ = static_cast<char>('0' + fraction / 10 % 10);
    *p++ = static_cast<char>('0' + fraction % 10);
    *p++ = 'Z';
    return {text.data(), p};
}

struct Alert {
    std::string satellite, key, station;
    std::string state, event, value, limit;
    alarms::Time startsAt{};
    std::optional<alarms::Time> endsAt;  // resolved

    // Must cover the same fields as the labels that json() fills in: the worker's maps replace an
    // alert by this key, the server by its labels.
    [[nodiscard]] std::string identity() const { return satellite + '\n' + key + '\n' + station; }
    [[nodiscard]] std::string json() const
    {
        std::string out = R"({"labels":{"alertname":"orvella_alarm","satellite":)";
        records::appendJsonString(out, satellite);
        out += R"(,"key":)";
        records::appendJsonString(out, key);
        if (!station.empty()) {
            out += R"(,"station":)";
            records::appendJsonString(out, station);
        }
        out += R"(},"annotations":{"state":)";
        records::appendJsonString(out, state);
        out += R"(,"event":)";
        records::appendJsonString(out, event);
        // Value and limit go in without escaping, unlike the texts above, so they must stay plain
        // number text, as post() fills them.
        if (!value.empty())
            out += R"(,"value":")" + value + '"';
        if (!limit.empty())
            out += R"(,"limit":")" + limit + '"';
        out += R"(},"startsAt":")" + rfc3339(startsAt) + '"';
        if (endsAt)
            out += R"(,"endsAt":")" + rfc3339(*endsAt) + '"';
        return out + '}';
    }
};

}  // namespace

struct Alertmanager::State {
    std::string url;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Alert> queue;
    bool ending = false;
    std::uint64_t dropped = 0;
    std::thread worker;

    void tell(const std::string& what) const
    {
        std::string message = "orvella-decode: --alertmanager ";
        text::appendTerminalSafe(message, url);
        message += ": " + what + '\n';
        (void)text::writeAll(STDERR_FILENO, message);
    }

    // Posts every alert of `pending`; false where the server did not take them.
    bool send(const std::map<std::string, Alert>& pending, bool& unreachable) const
    {
        std::string body = "[";
        for (const auto& [identity, alert] : pending) {
            body += body.size() > 1 ? "," : "";
            body += alert.json();
        }
        body += ']';
        const http::Reply result = http::post(url + "/api/v2/alerts", {"Content-Type: application/json"},
                                              body, std::chrono::seconds(10));
        if (result.ok()) {
            // The exchange returns the earlier value, so that an outage gives two messages however
            // many tries fail: one at the first failure, one at the first success after it.
            if (std::exchange(unreachable, false))
                tell("reachable again");
            return true;
        }
        if (!std::exchange(unreachable, true))
            tell((result.status != 0 ? "answered " + std::to_string(result.status) : result.message) +
                 "; retrying with a growing backoff, nothing is lost meanwhile");
        return false;
    }

    void run()
    {
        sigset_t blocked;
        sigemptyset(&blocked);
        for (const int s : {SIGTERM, SIGINT, SIGHUP})
            sigaddset(&blocked, s);
        pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
        std::map<std::string, Alert> active;   // posted again every minute
        std::map<std::string, Alert> pending;  // to post now: the latest of each alert
        auto repostAt = Clock::now() + kRepost;
        // The smallest time means no backoff is running: the first alert is tried at once, and so
        // is the first one after a success.
        auto retryAt = Clock::time_point::min();
        std::chrono::seconds backoff{1};
        bool unreachable = false;
        // The largest time stands for "not ending yet"; it is replaced once, by the deadline for
        // the last tries.
        auto endBy = Clock::time_point::max();
        while (true) {
            {
                std::unique_lock lock(mutex);
                // retryAt counts only while something is pending. It usually lies in the past, and
                // with nothing to send it would make the wait return at once, round after round.
                const auto until =
                    std::min({repostAt, endBy, pending.empty() ? Clock::time_point::max() : retryAt});
                // The second condition holds only until endBy is set below. Testing `ending` alone
                // would keep the loop from sleeping between the last tries.
                wake.wait_until(lock, until, [&] {
                    return !queue.empty() || (ending && endBy == Clock::time_point::max());
                });
                for (; !queue.empty(); queue.pop_front())
                    take(std::move(queue.front()), active, pending);
                if (ending && endBy == Clock::time_point::max())
                    endBy = Clock::now() + std::chrono::seconds(5);
            }
            const auto now = Clock::now();
            if (ending && (pending.empty() || now >= endBy))
                return;
            if (now >= repostAt) {
                // An alert that is already pending is left as it is, since take() has put its
                // latest state there.
                for (const auto& [identity, alert] : active)
                    pending.try_emplace(identity, alert);
                repostAt = now + kRepost;
            }
            // A new event wakes the loop during a backoff too; it is then merged into `pending`
            // and waits for retryAt with the rest.
            if (pending.empty() || now < retryAt)
                continue;
            if (send(pending, unreachable)) {
                pending.clear();
                backoff = std::chrono::seconds(1);
                retryAt = Clock::time_point::min();
            } else {
                retryAt = Clock::now() + backoff;
                // The waits run 1, 2, 4, 8, 16, 32 and then 60 s, where doubling would give 64.
                backoff = std::min<std::chrono::seconds>(backoff * 2, std::chrono::seconds(60));
            }
        }
    }

    // An alert keeps the start of its first post; a resolved one leaves the active.
    static void take(Alert alert, std::map<std::string, Alert>& active, std::map<std::string, Alert>& pending)
    {
        const std::string identity = alert.identity();
        // Yellow at 10:00 and red at 10:05 is one alert that starts at 10:00, and the resolving
        // post takes over that start too, as the lookup comes before the erase. Raised again
        // later, the alert is not found and starts afresh.
        if (const auto known = active.find(identity); known != active.end())
            alert.startsAt = known->second.startsAt;
        if (alert.endsAt)
            active.erase(identity);
        else
            active[identity] = alert;
        // Replaces an earlier state not yet posted. A resolved alert goes in as well, since the
        // server learns of its end only from this post.
        pending[identity] = std::move(alert);
    }
};

Alertmanager::Alertmanager(std::string url) : m_state(std::make_unique<State>())
{
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    m_state->url = std::move(url);
    m_state->worker = std::thread([state = m_state.get()] { state->run(); });
}

Alertmanager::~Alertmanager()
{
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->ending = true;
    }
    m_state->wake.notify_all();
    m_state->worker.join();
    if (m_state->dropped > 0)
        m_state->tell(std::to_string(m_state->dropped) + " events were not posted: the queue of " +
                      std::to_string(kQueued) + " was full");
}

void Alertmanager::post(const alarms::Event& event, const records::EventPlace& place)
{
    using alarms::EventKind;
    if (event.kind == EventKind::Acknowledged || event.kind == EventKind::Shelved ||
        event.kind == EventKind::Unshelved)
        return;
    Alert alert;
    alert.satellite = event.satellite;
    alert.key = event.key == alarms::kStaleKey ? "stale" : std::string(limits::keyName(event.key));
    alert.station = place.station;
    alert.event = alarms::eventName(event.kind);
    // For staleness the kind of event decides, not the state: Stale gives "stale", any other kind
    // that gets this far "fresh".
    alert.state = event.key == alarms::kStaleKey ? (event.kind == EventKind::Stale ? "stale" : "fresh")
                                                 : std::string(alarms::stateText(event.to));
    // NaN means that the event has no such number. The text then stays empty, and json() leaves
    // the annotation out.
    if (!std::isnan(event.value))
        alert.value = limits::limitText(event.value);
    if (!std::isnan(event.limit))
        alert.limit = limits::limitText(event.limit);
    alert.startsAt = event.at;
    // endsAt is what marks the alert as resolved: take() drops it from the active ones, and it is
    // not posted again every minute.
    if (event.kind == EventKind::Returned || event.kind == EventKind::Fresh)
        alert.endsAt = event.at;
    {
        const std::lock_guard lock(m_state->mutex);
        if (m_state->queue.size() >= kQueued) {
            ++m_state->dropped;
            return;
        }
        m_state->queue.push_back(std::move(alert));
    }
    m_state->wake.notify_one();
}

}  // namespace orvella::cli
