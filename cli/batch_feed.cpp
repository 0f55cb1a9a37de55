#include "cli/batch_feed.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>
#include <unistd.h>

#include "cli/stop_signals.h"
#include "text/terminal_text.h"
#include "text/write_all.h"

namespace orvella::cli {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kFirstBackoff{100};
constexpr milliseconds kLongestBackoff{5000};
constexpr milliseconds kSignalCheck{100};
// After a stop signal, how long a try of the last batches may still wait for the server.
constexpr milliseconds kStopGrace{2000};

// A batch's text is written in place and its buffer used again once it is sent, so that its
// room is reserved once and not copied again.
struct Batch {
    std::unique_ptr<records::OutputBuffer> text;
    std::size_t points = 0;
};

class QueuedFeed final : public Feed {
public:
    QueuedFeed(BatchSettings settings, PointMaker maker, BatchSender sender)
        : m_settings(std::move(settings)), m_maker(std::move(maker)), m_sender(std::move(sender))
    {
        m_thread = std::thread([this] { sendAll(); });
    }
    ~QueuedFeed() override
    {
        m_abandon = true;  // an early end (a failed write): no waiting for the server
        close(true);
        if (m_thread.joinable())
            m_thread.join();
    }
    QueuedFeed(const QueuedFeed&) = delete;
    QueuedFeed& operator=(const QueuedFeed&) = delete;

    bool add(const records::LineContext& where, const records::LineRecord& record) override
    {
        if (!m_open.text)
            m_open.text = spareBuffer();
        const bool first = m_open.points == 0;
        const std::size_t points = m_maker(*m_open.text, where, record);
        if (points == 0)
            return !m_failedSeen;
        if (first)
            m_openSince = Clock::now();
        m_open.points += points;
        m_taken += points;
        // The clock is read every 64 points: a batch's time matters where the input is slow, and
        // there the batch goes out at the next wait for more anyway.
        if (m_open.points >= m_settings.batchPoints ||
            (m_open.points % 64 == 0 && Clock::now() - m_openSince >= m_settings.batchTime))
            return handOver();
        return !m_failedSeen;
    }

    bool handOver() override
    {
        std::unique_lock lock(m_mutex);
        while (!m_failed && m_queue.size() >= m_settings.queued && stop_signals::received() == 0)
            m_room.wait_for(lock, kSignalCheck);
        m_failedSeen = m_failed;
        if (m_failed)
            return false;
        if (m_open.points > 0 && m_queue.size() < m_settings.queued) {
            m_queue.push_back(std::exchange(m_open, Batch()));
            m_wake.notify_all();
        }
        return true;
    }

    bool finish(bool stopping) override
    {
        {
            const std::scoped_lock lock(m_mutex);
            if (m_open.points > 0 && !m_failed)
                m_queue.push_back(std::exchange(m_open, Batch()));
        }
        close(stopping);
        std::unique_lock lock(m_mutex);
        // A signal while the last batches go out stops their retries, and a try that waits for
        // the server longer than the grace after it is given up.
        std::optional<Clock::time_point> stopped;
        while (!m_failed && (!m_queue.empty() || m_inFlight)) {
            if (stop_signals::received() != 0 && !m_stopping) {
                m_stopping = true;
                m_wake.notify_all();
            }
            if (m_stopping && !stopped)
                stopped = Clock::now();
            if (stopped && Clock::now() - *stopped >= kStopGrace)
                m_abandon = true;
            m_room.wait_for(lock, kSignalCheck);
        }
        lock.unlock();
        if (m_thread.joinable())
            m_thread.join();
        return !m_failed;
    }

    [[nodiscard]] std::string failure() const override
    {
        const std::scoped_lock lock(m_mutex);
        if (!m_failed)
            return {};
        return m_settings.name + ": " + m_reason + "; " + std::to_string(m_written) + " " + m_settings.unit +
               " written, " + std::to_string(m_taken - m_written) + " not written";
    }

    [[nodiscard]] std::string summary() const override
    {
        const std::scoped_lock lock(m_mutex);
        std::string text =
            m_settings.name + ": " + std::to_string(m_written) + " " + m_settings.unit + " written";
        if (m_settings.tellsAdded)
            text += ", " + std::to_string(m_added) + " added, " + std::to_string(m_written - m_added) +
                    " already there";
        return text;
    }

private:
    std::unique_ptr<records::OutputBuffer> spareBuffer()
    {
        const std::scoped_lock lock(m_mutex);
        if (m_spare.empty())
            return std::make_unique<records::OutputBuffer>();
        auto buffer = std::move(m_spare.back());
        m_spare.pop_back();
        return buffer;
    }

    void close(bool stopping)
    {
        const std::scoped_lock lock(m_mutex);
        m_closing = true;
        m_stopping = m_stopping || stopping;
        m_wake.notify_all();
    }

    // The sender thread: stop signals are the main thread's to take.
    void sendAll()
    {
        sigset_t signals;
        sigemptyset(&signals);
        for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE})
            sigaddset(&signals, signal);
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
        for (;;) {
            Batch batch;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return !m_queue.empty() || m_closing; });
                if (m_queue.empty())
                    return;
                batch = std::move(m_queue.front());
                m_queue.pop_front();
                m_inFlight = true;
            }
            m_room.notify_all();
            const bool sent = deliver(batch);
            {
                const std::scoped_lock lock(m_mutex);
                m_inFlight = false;
                batch.text->clear();
                m_spare.push_back(std::move(batch.text));
            }
            m_room.notify_all();
            if (!sent)
                return;
        }
    }

    // One batch, retried with backoff until it is written, refused, or out of time.
    bool deliver(const Batch& batch)
    {
        milliseconds backoff = kFirstBackoff;
        std::optional<Clock::time_point> firstFailure;
        for (;;) {
            // Past the grace after a stop signal, a batch not yet tried is given up untried.
            const Attempt attempt = m_abandon ? Attempt{Attempt::Verdict::Retry, {}}
                                              : m_sender(batch.text->view(), batch.points, m_abandon);
            std::unique_lock lock(m_mutex);
            if (attempt.verdict == Attempt::Verdict::Written) {
                m_written += batch.points;
                m_added += attempt.added;
                if (m_retrying) {
                    m_retrying = false;
                    tell(m_settings.name + ": written again");
                }
                return true;
            }
            const Clock::time_point now = Clock::now();
            if (!firstFailure)
                firstFailure = now;
            const auto spent = std::chrono::duration_cast<milliseconds>(now - *firstFailure);
            if (attempt.verdict == Attempt::Verdict::Refused || m_stopping || spent >= m_settings.retryFor) {
                m_reason = m_abandon ? "stopped before the server answered" : attempt.message;
                if (attempt.verdict == Attempt::Verdict::Retry && !m_stopping)
                    m_reason += " (retried for " + std::to_string(spent.count() / 1000) + " s)";
                m_failed = true;
                m_room.notify_all();
                return false;
            }
            if (!m_retrying) {
                m_retrying = true;
                tell(m_settings.name + ": " + attempt.message + "; retrying");
            }
            m_wake.wait_for(lock, std::min(backoff, m_settings.retryFor - spent), [&] { return m_stopping; });
            backoff = std::min(backoff * 2, kLongestBackoff);
        }
    }

    static void tell(const std::string& what)
    {
        std::string message = "orvella-decode: ";
        text::appendTerminalSafe(message, what);  // the server's message comes from outside
        message += '\n';
        (void)text::writeAll(STDERR_FILENO, message);
    }

    const BatchSettings m_settings;
    const PointMaker m_maker;
    const BatchSender m_sender;
    // The main thread's alone.
    Batch m_open;
    Clock::time_point m_openSince;
    bool m_failedSeen = false;
    std::size_t m_taken = 0;
    // Shared, under the mutex.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;  // to the sender: a batch, closing, stopping
    std::condition_variable m_room;  // to the main thread: room in the queue, a batch done, failed
    std::deque<Batch> m_queue;
    std::vector<std::unique_ptr<records::OutputBuffer>> m_spare;
    bool m_inFlight = false;
    bool m_closing = false;
    bool m_stopping = false;
    std::atomic<bool> m_abandon = false;  // read by the sender's tries without the mutex
    bool m_failed = false;
    bool m_retrying = false;
    std::string m_reason;
    std::size_t m_written = 0;
    std::size_t m_added = 0;
    std::thread m_thread;
};

}  // namespace

std::unique_ptr<Feed> makeBatchFeed(const BatchSettings& settings, PointMaker maker, BatchSender sender)
{
    return std::make_unique<QueuedFeed>(settings, std::move(maker), std::move(sender));
}

}  // namespace orvella::cli
