/*
 * Sends a POST on a libcurl handle made for that call and freed at its end, so no connection
 * carries over to the next. The answer's body gathers in the result during the transfer; after a
 * failure, any part that had arrived stays there beside the error.
 */
#include "http/http_post.h"

#include <algorithm>
#include <mutex>

#include <curl/curl.h>

namespace orvella::http {
namespace {

constexpr std::size_t kMostBody = 64 * 1024;

std::size_t keep(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* body = static_cast<std::string*>(user);
    const std::size_t n = size * count;
    // The inner min keeps the unsigned subtraction from wrapping. With 65,000 bytes held, a block
    // of 1000 adds 536.
    body->append(data, std::min(n, kMostBody - std::min(kMostBody, body->size())));
    return n;
}

}  // namespace

PostResult post(const std::string& url, std::string_view body, std::string_view contentType,
                std::chrono::milliseconds timeout)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    PostResult result;
    CURL* curl = curl_easy_init();
    if (!curl) {
        result.error = "libcurl could not start";
        return result;
    }
    const std::string header = "Content-Type: " + std::string(contentType);
    curl_slist* headers = curl_slist_append(nullptr, header.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // no SIGALRM from a thread
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    // The size is given because a string_view need not end in a NUL.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keep);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    else
        result.error = curl_easy_strerror(code);
    // Freed only now: libcurl reads the list during the transfer and does not copy it.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return result;
}

}  // namespace orvella::http
