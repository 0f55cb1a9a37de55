#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

// The HTTP side of orvella-serve, on Boost.Beast: one thread (the io_context's) reads requests
// and writes answers; what takes long (the archive's reads) runs on a small pool and comes
// back to that thread to be written. Every limit a slow or hostile client could press on is
// bounded: the time to send a whole request, its header's bytes and fields, its body, the
// connections at once, the event streams at once and what each may have waiting to be sent.
namespace orvella::serve {

using Request = boost::beast::http::request<boost::beast::http::string_body>;

struct Limits {
    std::chrono::milliseconds requestTime{3000};  // from waiting for a request to having all of it
    std::chrono::milliseconds writeTime{30000};   // for one write: an answer, a chunk, an event
    std::size_t headerBytes = 8 * 1024;
    std::size_t headerFields = 64;
    std::size_t bodyBytes = 16 * 1024;
    std::size_t connections = 1000;
    std::size_t streams = 256;
    std::size_t streamBacklog = 1024 * 1024;  // bytes of events waiting for one stream client
    std::chrono::milliseconds heartbeat{15000};
};

struct Response {
    unsigned status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // besides the server's own
};
// {"error":"REASON"} with its status.
[[nodiscard]] Response errorResponse(unsigned status, std::string_view reason);

// An answer written as it is made, in chunks: the head at once, then each chunk made on the
// pool while the one before is being sent.
class ChunkSource {
public:
    virtual ~ChunkSource() = default;
    // On a pool thread, one call at a time: the next chunk into `out` (it may be empty);
    // false where it is the last. An exception cuts the answer off, which a client sees as an
    // incomplete chunked body.
    virtual bool next(std::string& out) = 0;
};

// What the server does with a request, decided on its thread without waiting.
struct Route {
    enum class Kind { Respond, Work, Stream, Chunked };
    Kind kind = Kind::Respond;
    Response response;                                     // Respond; for Chunked and Stream, the head
    std::function<Response()> work;                        // Work: runs on the pool, its answer is written
    std::function<std::unique_ptr<ChunkSource>()> chunks;  // Chunked: made on the pool
    static Route respond(Response r) { return {Kind::Respond, std::move(r), {}, {}}; }
};

// The headers every answer carries (Content-Security-Policy, nosniff, frame denial...).
using HeaderList = std::vector<std::pair<std::string, std::string>>;

class Server {
public:
    // `route` is called on the server's thread for every request that was read whole and
    // within the limits.
    using Router = std::function<Route(const Request&)>;
    Server(boost::asio::io_context& io, boost::asio::thread_pool& pool, Limits limits, HeaderList headers,
           Router router);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and listens; false with the reason (the address in use, no permission).
    [[nodiscard]] bool listen(const boost::asio::ip::tcp::endpoint& endpoint, std::string& why);
    [[nodiscard]] boost::asio::ip::tcp::endpoint endpoint() const;
    // Sends an event to every event-stream client: `id` and `data` (one line of JSON) of the
    // event `name`. From any thread.
    void broadcast(std::string name, std::string data, std::int64_t id);
    // Stops accepting and closes every connection.
    void stop();

    [[nodiscard]] std::size_t connections() const;
    [[nodiscard]] std::size_t streams() const;

    // End of public API. Implementation details follow.
    struct State;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace orvella::serve
