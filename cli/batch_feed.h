#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "cli/feed.h"
#include "records/output_buffer.h"
#include "records/report_writer.h"

// A feed's batches and its sender thread, whatever the server: points are gathered into
// batches of at most N points or T milliseconds, a bounded queue of them is sent by a thread
// of its own while the decoding goes on, and a batch that fails is retried with backoff until
// the time limit.
namespace orvella::cli {

// What one try of sending a batch came to.
struct Attempt {
    enum class Verdict { Written, Retry, Refused };
    Verdict verdict = Verdict::Written;
    std::string message;    // why not: "HTTP 500: …", "no answer: Connection refused"
    std::size_t added = 0;  // of a batch written: the points new to the server, where it tells
};

struct BatchSettings {
    std::string name;             // in messages: "influx"
    std::string unit = "points";  // what the feed sends: "points", "frames"
    bool tellsAdded = false;      // the server tells which points were new (Attempt::added)
    std::size_t batchPoints = 5000;
    std::chrono::milliseconds batchTime{500};
    std::chrono::milliseconds retryFor{60000};
    std::size_t queued = 4;  // batches waiting besides the one in flight
};

// Appends a decoded line's points to `out`; returns how many. Called on the main thread alone.
using PointMaker = std::function<std::size_t(records::OutputBuffer& out, const records::LineContext&,
                                             const records::LineRecord&)>;
// Sends one batch: its text and its number of points. Called on the sender thread alone; a
// try still running once `abandon` is set should end soon.
using BatchSender =
    std::function<Attempt(std::string_view batch, std::size_t points, const std::atomic<bool>& abandon)>;

[[nodiscard]] std::unique_ptr<Feed> makeBatchFeed(const BatchSettings& settings, PointMaker maker,
                                                  BatchSender sender);

}  // namespace orvella::cli
