/*
 * Sends a POST through a libcurl handle that each thread keeps for itself, so threads share no
 * handle and need no lock. A call clears the previous call's options, sets its own and blocks in
 * the transfer, while libcurl calls back to collect the answer's body and to ask whether to give
 * up. Body and failure reason share one string; the status tells them apart.
 */
#include "http/http_client.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include <curl/curl.h>

namespace orvella::http {
namespace {

constexpr std::size_t kMessageLimit = 1024;

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The thread's handle, which keeps its connection from one post to the next.
CURL* threadHandle()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // Made on a thread's first post and freed when the thread ends, which closes its connection.
    thread_local std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    return easy.get();
}

std::size_t keepBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& message = *static_cast<std::string*>(user);
    const std::size_t bytes = size * count;
    if (message.size() < kMessageLimit)
        message.append(data, std::min(bytes, kMessageLimit - message.size()));
    // The full count even where text was dropped: libcurl takes a smaller one as a write error.
    // With 1000 bytes held, a block of 100 adds 24 and returns 100.
    return bytes;
}

// libcurl's progress callback: a nonzero return ends the transfer.
int abandoned(void* abandon, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return abandon && static_cast<const std::atomic<bool>*>(abandon)->load() ? 1 : 0;
}

}  // namespace

Reply post(const std::string& url, const std::vector<std::string>& headers, std::string_view body,
           std::chrono::milliseconds timeout, const std::atomic<bool>* abandon)
{
    Reply reply;
    CURL* easy = threadHandle();
    if (!easy) {
        reply.message = "cannot start libcurl";
        return reply;
    }
    std::unique_ptr<curl_slist, ListDeleter> list;
    // Appending returns the same head, so the list is released first; otherwise reset would free
    // what it had just stored.
    for (const std::string& header : headers)
        list.reset(curl_slist_append(list.release(), header.c_str()));
    // No "Expect: 100-continue", which makes a large body wait for the server's nod.
    list.reset(curl_slist_append(list.release(), "Expect:"));

    // Clears the options, among them pointers into the last call's locals, but keeps open
    // connections.
    curl_easy_reset(easy);
    char error[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list.get());
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, keepBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply.message);
    // Progress calls are off by default; without this `abandoned` would not run.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, abandoned);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(abandon));
    const CURLcode code = curl_easy_perform(easy);
    if (code != CURLE_OK) {
        // Replaces any part of a body that came before the failure.
        reply.message = error[0] != '\0' ? error : curl_easy_strerror(code);
        return reply;
    }
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply.status);
    while (!reply.message.empty() && (reply.message.back() == '\n' || reply.message.back() == '\r'))
        reply.message.pop_back();
    return reply;
}

}  // namespace orvella::http
