#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

// A small HTTP client on libcurl: one POST with its headers, and the server's answer.
namespace orvella::http {

struct Reply {
    long status = 0;      // the HTTP status; 0 where no answer came (refused, timed out, no host)
    std::string message;  // the server's body, at most 1 KiB, or the reason no answer came
    [[nodiscard]] bool ok() const { return status >= 200 && status < 300; }
};

// POSTs `body` to `url` (http or https only) with `headers` ("Name: value"), on a connection
// kept for the next call of the same thread where the server allows. No answer within
// `timeout`, or `abandon` set meanwhile (looked at several times a second), is a reply of
// status 0.
[[nodiscard]] Reply post(const std::string& url, const std::vector<std::string>& headers,
                         std::string_view body, std::chrono::milliseconds timeout,
                         const std::atomic<bool>* abandon = nullptr);

}  // namespace orvella::http
