#pragma once

#include <chrono>
#include <string>
#include <string_view>

// A small HTTP client on libcurl: one POST, one result. No toolkit; every program that tells a
// server something (orvella-decode --alertmanager) posts through here.
namespace orvella::http {

struct PostResult {
    long status = 0;    // the HTTP status; 0 where no answer came
    std::string body;   // the answer's body, at most 64 KiB of it
    std::string error;  // why no answer came ("Couldn't connect to server"); empty where one did
    [[nodiscard]] bool ok() const { return error.empty() && status >= 200 && status < 300; }
};

// Posts `body` to `url` with its content type, waiting at most `timeout` for the whole exchange.
// Only http and https URLs are followed, and no redirect. Safe to call from any thread.
[[nodiscard]] PostResult post(const std::string& url, std::string_view body, std::string_view contentType,
                              std::chrono::milliseconds timeout);

}  // namespace orvella::http
