#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "records/report_writer.h"

// Where orvella-decode sends its points beside its records: a server, in batches, sent by a
// thread of its own while the decoding goes on.
namespace orvella::cli {

class Feed {
public:
    virtual ~Feed() = default;
    // Takes a decoded line (only one that gives a point is sent). Waits while the queue of
    // batches is full. False once the feed has failed (failure() says why).
    [[nodiscard]] virtual bool add(const records::LineContext& where, const records::LineRecord& record) = 0;
    // Sends the open batch now: before a read that may wait, so that live points go out.
    [[nodiscard]] virtual bool handOver() = 0;
    // Sends what is left and waits until it is written or the feed gave up; after a stop
    // signal, every batch still queued gets one try and no retry. False on a failure.
    [[nodiscard]] virtual bool finish(bool stopping) = 0;
    // Why the feed failed, with the points written and not written; empty while it has not.
    [[nodiscard]] virtual std::string failure() const = 0;
    // What was written, for standard error at the end ("200000 points written").
    [[nodiscard]] virtual std::string summary() const = 0;
};

struct InfluxSettings {
    std::string url;    // .../write?db=NAME (1.x) or .../api/v2/write?org=ORG&bucket=NAME (2.x)
    std::string token;  // empty: none
    std::size_t batchPoints = 5000;
    std::chrono::milliseconds batchTime{500};
    std::chrono::milliseconds retryFor{60000};        // how long a batch is retried before the feed gives up
    std::chrono::milliseconds requestTimeout{30000};  // one request's answer
    bool limits = false;                              // the points carry the limits' fields
};

// Whether this build has the feeds (the Windows one has none: Debian has no libcurl for
// MinGW-w64).
[[nodiscard]] bool feedsBuilt();

// The URL's API, or the reason it names none: "1.x", "2.x".
[[nodiscard]] std::string influxApi(std::string_view url, std::string& why);

// The feed of --influx; nullptr with the reason where it cannot start.
[[nodiscard]] std::unique_ptr<Feed> openInfluxFeed(const InfluxSettings& settings, std::string& why);

struct PostgresSettings {
    std::string conninfo;  // libpq's: "host=… dbname=…" or "postgresql://…", without a password
    std::size_t batchFrames = 5000;
    std::chrono::milliseconds batchTime{500};
    std::chrono::milliseconds retryFor{60000};
    bool limits = false;  // the rows carry the limits' states
    bool look = false;    // the rows carry the look angles from the station's location
};

// Why `conninfo` cannot be used ("a password goes in PGPASSWORD or ~/.pgpass, …"); empty where
// it can.
[[nodiscard]] std::string postgresConninfoError(const std::string& conninfo);

// The feed of --postgres: connects, checks the table's columns and key, and makes its staging
// table; nullptr with the reason where it cannot start.
[[nodiscard]] std::unique_ptr<Feed> openPostgresFeed(const PostgresSettings& settings, std::string& why);

}  // namespace orvella::cli
