#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "archive/archive_queries.h"
#include "limits/limits.h"
#include "serve/http_server.h"
#include "serve/request_target.h"
#include "serve/series_summary.h"

struct sqlite3;

// The answers of the console's API under /api/ (docs/console-api.md), made on a pool thread
// from the archive: each a function of the request's parameters, a read-only connection and the
// server's clock. A parameter the endpoint does not know, or a value it cannot read, is
// refused with 400 and the reason.
namespace orvella::serve {

struct ApiContext {
    sqlite3* db = nullptr;
    const limits::LimitSet* limits = nullptr;  // nullptr: no --limits
    const SeriesSummary* summary = nullptr;
    std::int64_t nowNs = 0;  // the server's clock, nanoseconds since 1970
};

// A satellite's last frame is its latest true UTC not after the server's clock and this
// allowance, so that a station's clock a little ahead still counts, a bit error in the week
// that puts a frame years ahead does not.
inline constexpr std::int64_t kClockAllowanceNs = 60'000'000'000;

[[nodiscard]] Response satellitesAnswer(const Target& target, const ApiContext& context);
[[nodiscard]] Response nowAnswer(const Target& target, const ApiContext& context);
[[nodiscard]] Response framesAnswer(const Target& target, const ApiContext& context);
[[nodiscard]] Response seriesAnswer(const Target& target, const ApiContext& context);
[[nodiscard]] Response tracksAnswer(const Target& target, const ApiContext& context);

// A satellite's entry of /api/now, one line of JSON: also each event of /api/stream.
[[nodiscard]] std::string nowEntry(const archive::FrameRow& row, const ApiContext& context);

// /api/export: the parameters checked at once (a 400 then), the records written as
// orvella-decode writes them, chunk by chunk, from a connection of the export's own.
struct ExportRequest {
    Response head;  // the status and type; 400 where the parameters are refused
    std::function<std::unique_ptr<ChunkSource>()> make;
};
[[nodiscard]] ExportRequest exportAnswer(const Target& target, const std::string& archivePath);

}  // namespace orvella::serve
