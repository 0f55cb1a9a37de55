// The feed of --influx: the line protocol to an InfluxDB server, 1.x's /write or 2.x's
// /api/v2/write, by the URL's form.
#include <memory>
#include <utility>
#include <vector>

#include "cli/batch_feed.h"
#include "cli/feed.h"
#include "http/http_client.h"

namespace orvella::cli {
namespace {

// The server's own words in its JSON answer (1.x: "error", 2.x: "message"), else the answer
// as it came.
std::string serverWords(const std::string& body)
{
    // The search is for the exact text with no blank after the colon, and the 1.x key is tried
    // first. An answer with neither key comes back whole.
    for (const std::string_view key : {"\"error\":\"", "\"message\":\""}) {
        const std::size_t start = body.find(key);
        if (start == std::string::npos)
            continue;
        std::string words;
        for (std::size_t i = start + key.size(); i < body.size() && body[i] != '"'; ++i) {
            // The backslash is dropped and the character behind it taken as it is, so an escaped
            // quote does not end the words: \"db\" gives "db".
            if (body[i] == '\\' && i + 1 < body.size())
                ++i;
            words += body[i];
        }
        return words;
    }
    return body;
}

Attempt judge(const http::Reply& reply)
{
    if (reply.ok())
        return {};
    // With status 0 there is no HTTP code to judge by, so the message alone says why, and the
    // batch may be sent again.
    if (reply.status == 0)
        return {Attempt::Verdict::Retry, "no answer from the server: " + reply.message};
    const std::string words = serverWords(reply.message);
    std::string message = "HTTP " + std::to_string(reply.status) + (words.empty() ? "" : ": " + words);
    if (reply.status == 413)
        message += " (a smaller --influx-batch may fit the server's body limit)";
    // The server's trouble, or a wait it asks for, may pass; a refusal of the points or the
    // token will not.
    const bool passing = reply.status >= 500 || reply.status == 408 || reply.status == 429;
    // So 503 and 429 are tried again, while 400, 401 and 413 are refused.
    return {passing ? Attempt::Verdict::Retry : Attempt::Verdict::Refused, std::move(message)};
}

}  // namespace

bool feedsBuilt()
{
    return true;
}

// Returns "1.x" or "2.x"; otherwise an empty string, with the reason in `why`, which is left
// untouched on success.
std::string influxApi(std::string_view url, std::string& why)
{
    const std::size_t scheme = url.find("://");
    const std::string_view schemeName = url.substr(0, scheme == std::string_view::npos ? 0 : scheme);
    // The search starts behind "://", so that its slashes are not taken for the start of the path.
    const std::size_t pathStart = scheme == std::string_view::npos ? scheme : url.find('/', scheme + 3);
    const std::size_t queryStart = url.find('?');
    // Without a query, npos - pathStart is still a huge count, which substr cuts at the end of the
    // URL.
    const std::string_view path = pathStart == std::string_view::npos
                                      ? std::string_view()
                                      : url.substr(pathStart, queryStart - pathStart);
    const std::string_view query =
        queryStart == std::string_view::npos ? std::string_view() : url.substr(queryStart);
    // The name must stand between ? or & and an equal sign, so "mydb=a" does not count as "db". An
    // empty value passes.
    const auto has = [&](std::string_view parameter) {
        return query.find("?" + std::string(parameter) + "=") != std::string_view::npos ||
               query.find("&" + std::string(parameter) + "=") != std::string_view::npos;
    };
    // A 2.x path also ends in "/write", so the 1.x case excludes it: /api/v2/write?db=a is an
    // error, not 1.x.
    if (schemeName != "http" && schemeName != "https")
        why = "the InfluxDB URL must begin with http:// or https://";
    else if (path.ends_with("/api/v2/write") && has("bucket"))
        return "2.x";
    else if (path.ends_with("/write") && !path.ends_with("/api/v2/write") && has("db"))
        return "1.x";
    else
        why = "the InfluxDB URL must end in /write?db=NAME (1.x) or /api/v2/write?org=ORG&bucket=NAME (2.x)";
    return {};
}

// Returns null with `why` set when the URL's form is not known or a 2.x URL comes without a token.
std::unique_ptr<Feed> openInfluxFeed(const InfluxSettings& settings, std::string& why)
{
    const std::string api = influxApi(settings.url, why);
    if (api.empty())
        return nullptr;
    if (api == "2.x" && settings.token.empty()) {
        why = "an InfluxDB 2.x URL needs --influx-token-file";
        return nullptr;
    }
    std::vector<std::string> headers{"Content-Type: text/plain; charset=utf-8"};
    // A 1.x server may be used without a token; then no Authorization header is sent at all.
    if (!settings.token.empty())
        headers.push_back("Authorization: Token " + settings.token);
    BatchSettings batches;
    batches.name = "influx";
    batches.batchPoints = settings.batchPoints;
    batches.batchTime = settings.batchTime;
    batches.retryFor = settings.retryFor;
    // The sender holds its own URL, headers and timeout, because the feed outlives the caller's
    // settings.
    auto sender = [url = settings.url, headers = std::move(headers), timeout = settings.requestTimeout](
                      std::string_view batch, std::size_t, const std::atomic<bool>& abandon) {
        return judge(http::post(url, headers, batch, timeout, &abandon));
    };
    // Shared rather than unique, so that the lambda capturing it can be copied.
    std::shared_ptr<records::ReportWriter> writer =
        records::makeWriter(records::Format::Influx, settings.limits);
    auto maker = [writer](records::OutputBuffer& out, const records::LineContext& where,
                          const records::LineRecord& record) {
        // write() returns nothing, so the growth of the buffer tells whether a point was made: 1
        // if it grew, else 0.
        const std::size_t before = out.size();
        writer->write(out, where, record);
        return out.size() > before ? std::size_t{1} : std::size_t{0};  // a point, where the frame has a time
    };
    return makeBatchFeed(batches, std::move(maker), std::move(sender));
}

}  // namespace orvella::cli
