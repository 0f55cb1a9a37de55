/*
 * Runs an HTTP/1.1 server on Boost.Beast: accepts connections, reads one request at a time from
 * each, hands it to a router and sends what the route asks for. A route is answered at once, by a
 * job on the thread pool, as an endless event stream, or as a body pulled chunk by chunk from a
 * source. Sockets, queues and the session sets are touched on the io_context's side; pool threads
 * run only the jobs and sources, and post their results back to the connection's executor. The
 * listener and its sessions share one State, which pending handlers keep alive. Call listen()
 * before expecting connections, and stop() to end the accept loop and close the open sessions.
 */
#include "serve/http_server.h"

#include <atomic>
#include <deque>
#include <exception>
#include <iterator>
#include <optional>
#include <set>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "serve/json_text.h"

namespace orvella::serve {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using boost::system::error_code;

// Builds the JSON body by hand, so a reason of "too many event streams" gives an object with the
// single key error and a closing newline. The reason goes through appendJsonString because it may
// hold characters that JSON must escape.
Response errorResponse(unsigned status, std::string_view reason)
{
    Response response;
    response.status = status;
    response.body = "{\"error\":";
    appendJsonString(response.body, reason);
    response.body += "}\n";
    return response;
}

class Session;

// What the listener and the sessions share, held by shared_ptr so that a handler still pending can
// outlive the Server object. The io_context and pool are held by reference and must outlive every
// handler that uses them.
struct Server::State : std::enable_shared_from_this<Server::State> {
    State(net::io_context& i, net::thread_pool& p, Limits l, HeaderList h, Router r)
        : io(i), pool(p), limits(l), headers(std::move(h)), router(std::move(r)), acceptor(i)
    {
    }
    net::io_context& io;
    net::thread_pool& pool;
    Limits limits;
    HeaderList headers;
    Router router;
    tcp::acceptor acceptor;
    // Atomic because a session's last reference can be dropped on a pool thread, whose lambda
    // holds one, and its destructor counts down there.
    std::atomic<std::size_t> connections{0};
    std::set<std::shared_ptr<Session>> streams;  // on the server's thread only
    // Weak, so that this set never keeps a finished connection alive. Ordered by owner rather than
    // by pointer, which lets an entry be found and erased even when its session has expired.
    std::set<std::weak_ptr<Session>, std::owner_less<std::weak_ptr<Session>>> sessions;
    bool stopped = false;

    void accept();
};

namespace {

// Later calls to set() replace earlier ones of the same name, so the order is the precedence: the
// response's own headers win over the server's list, which wins over the content type. A
// Cache-Control in both lists goes out once, with the response's value.
template <class Message>
void addHeaders(Message& message, const HeaderList& server, const Response& response)
{
    message.set(http::field::server, "orvella-serve");
    if (!response.contentType.empty())
        message.set(http::field::content_type, response.contentType);
    for (const auto& [name, value] : server)
        message.set(name, value);
    for (const auto& [name, value] : response.headers)
        message.set(name, value);
}

}  // namespace

// One connection, from accept to close. Each asynchronous step captures a shared_ptr to the
// session, so the session lives exactly as long as some handler, pool job or the stream set still
// refers to it. An ordinary connection loops from read() through onRead() and an answer back to
// read(); an event stream leaves that loop and ends only by closing.
class Session : public std::enable_shared_from_this<Session> {
public:
    // The buffer's bound leaves room for a header and a body at their limits with 4096 bytes to
    // spare, so the parser's own limits are normally met first.
    Session(tcp::socket socket, std::shared_ptr<Server::State> server)
        : m_server(std::move(server)), m_stream(std::move(socket)),
          m_buffer(m_server->limits.headerBytes + m_server->limits.bodyBytes + 4096),
          m_heartbeat(m_stream.get_executor())
    {
        // Counted for the object's lifetime, not the socket's: a closed session whose pool job
        // still runs goes on counting against the connection limit.
        ++m_server->connections;
    }
    ~Session() { --m_server->connections; }

    void start() { read(); }

    // Closes the connection, and leaves the event streams.
    void close()
    {
        // Several pending handlers can each end up here after one failure, so every call but the
        // first does nothing.
        if (m_closed)
            return;
        m_closed = true;
        // Cancelling the timer and closing the socket make the pending operations complete, and
        // with them go the references that keep the session alive.
        m_heartbeat.cancel();
        error_code ignored;
        m_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        m_stream.close();
        if (m_streaming)
            m_server->streams.erase(shared_from_this());
        m_server->sessions.erase(weak_from_this());
    }

    // An event for a stream client: queued, or the client is dropped where too much waits.
    void send(const std::shared_ptr<const std::string>& event)
    {
        if (m_closed)
            return;
        // The event being written still counts, since its size is subtracted only when its write
        // completes. With a backlog of 1000 and 900 queued, an event of 100 bytes is accepted and
        // one of 101 closes the connection. A single event over the bound does so even on an empty
        // queue.
        if (m_queued + event->size() > m_server->limits.streamBacklog) {
            close();
            return;
        }
        m_queue.push_back(event);
        m_queued += event->size();
        // At most one write may be in progress on the socket; a running one picks this event up
        // when it finishes.
        if (!m_writing)
            writeQueued();
    }

private:
    void read()
    {
        if (m_closed)
            return;
        // A Beast parser serves one message only, so each request gets a new one. The buffer is
        // kept, as it may already hold the start of the next request. This also ends the life of
        // the previous request, to which the router was given a reference.
        m_parser.emplace();
        m_parser->header_limit(static_cast<std::uint32_t>(m_server->limits.headerBytes));
        m_parser->body_limit(m_server->limits.bodyBytes);
        // One deadline for the whole request, which includes the idle wait for its first byte on a
        // kept connection.
        m_stream.expires_after(m_server->limits.requestTime);
        http::async_read(m_stream, m_buffer, *m_parser,
                         [self = shared_from_this()](error_code ec, std::size_t) { self->onRead(ec); });
    }

    void onRead(error_code ec)
    {
        if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
            return respond(errorResponse(431, "the request's header is too large"), true);
        if (ec == http::error::body_limit)
            return respond(errorResponse(413, "the request's body is too large"), true);
        // The client has gone or fallen silent, so there is nobody to answer. The end of the
        // stream between requests is the ordinary close of a kept connection.
        if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
            ec == net::error::operation_aborted || ec == net::error::connection_reset ||
            ec == net::error::eof)
            return close();
        if (ec)
            return respond(errorResponse(400, "not an HTTP request"), true);
        const Request& request = m_parser->get();
        // Counts fields, not distinct names, so a repeated header counts each time. A limit of 100
        // lets 100 through and refuses 101.
        if (static_cast<std::size_t>(std::distance(request.begin(), request.end())) >
            m_server->limits.headerFields)
            return respond(errorResponse(431, "the request has too many header fields"), true);
        m_keepAlive = request.keep_alive();
        Route route;
        try {
            // The router runs on the connection's own executor, so anything slow belongs in a Work
            // or Chunked route; blocking here holds up the other connections.
            route = m_server->router(request);
        } catch (const std::exception&) {
            return respond(errorResponse(500, "the request could not be answered"), true);
        }
        switch (route.kind) {
        case Route::Kind::Respond:
            return respond(std::move(route.response), false);
        case Route::Kind::Work:
            return work(std::move(route.work));
        case Route::Kind::Stream:
            return startStream(std::move(route.response));
        case Route::Kind::Chunked:
            return startChunked(std::move(route.response), std::move(route.chunks));
        }
    }

    void respond(Response response, bool closeAfter)
    {
        // The connection may have closed while a pool job was making this answer, which is then
        // dropped.
        if (m_closed)
            return;
        // Held by the completion handler, because the write reads from the message until it is
        // done. The 11 is HTTP/1.1.
        auto message = std::make_shared<http::response<http::string_body>>(
            static_cast<http::status>(response.status), 11);
        addHeaders(*message, m_server->headers, response);
        message->keep_alive(m_keepAlive && !closeAfter);
        message->body() = std::move(response.body);
        // Sets the Content-Length from the body, so it must come after the body is in place.
        message->prepare_payload();
        m_stream.expires_after(m_server->limits.writeTime);
        http::async_write(m_stream, *message,
                          [self = shared_from_this(), message](error_code ec, std::size_t) {
                              if (ec || !message->keep_alive())
                                  return self->close();
                              self->read();
                          });
    }

    // Runs on the pool; the answer comes back to this thread.
    void work(std::function<Response()> job)
    {
        net::post(m_server->pool, [self = shared_from_this(), job = std::move(job)] {
            Response response;
            try {
                response = job();
            } catch (const std::exception&) {
                // An exception must not leave the job on a pool thread, so it becomes an ordinary
                // 500 and the connection can be kept.
                response = errorResponse(500, "the request could not be answered");
            }
            net::post(self->m_stream.get_executor(), [self, response = std::move(response)]() mutable {
                self->respond(std::move(response), false);
            });
        });
    }

    // The head of a chunked answer; `then` runs once it is sent.
    template <class Then>
    void writeHead(const Response& head, Then then)
    {
        auto message =
            std::make_shared<http::response<http::empty_body>>(static_cast<http::status>(head.status), 11);
        addHeaders(*message, m_server->headers, head);
        message->keep_alive(m_keepAlive);
        message->chunked(true);
        // The serializer refers to the message and the write refers to the serializer, so the
        // handler below holds both until the head is out.
        auto serializer = std::make_shared<http::response_serializer<http::empty_body>>(*message);
        m_stream.expires_after(m_server->limits.writeTime);
        http::async_write_header(
            m_stream, *serializer,
            [self = shared_from_this(), message, serializer, then](error_code ec, std::size_t) {
                if (ec)
                    return self->close();
                then();
            });
    }

    void startStream(Response head)
    {
        // This session is not yet in the set, hence the comparison with >=: with a limit of 2, the
        // third client gets the 503.
        if (m_server->streams.size() >= m_server->limits.streams)
            return respond(errorResponse(503, "too many event streams"), true);
        m_streaming = true;
        m_server->streams.insert(shared_from_this());
        // Set without a write of an event, so that send() only queues. Once the head is sent the
        // flag is cleared, and the send() of the retry line starts the queue from its front, with
        // any events that arrived meanwhile going first.
        m_writing = true;  // events wait until the head is out
        writeHead(head, [this] {
            m_writing = false;
            watchForClose();
            heartbeat();
            send(std::make_shared<const std::string>("retry: 2000\n\n"));
        });
    }

    // A stream client sends nothing more: anything read, or the end, closes the stream.
    void watchForClose()
    {
        // Reads from the socket itself rather than from m_stream, so the write deadlines set
        // through expires_after do not apply to this wait, which may last as long as the stream.
        m_stream.socket().async_read_some(
            net::buffer(m_scratch), [self = shared_from_this()](error_code, std::size_t) { self->close(); });
    }

    void heartbeat()
    {
        m_heartbeat.expires_after(m_server->limits.heartbeat);
        m_heartbeat.async_wait([self = shared_from_this()](error_code ec) {
            // The flag is tested as well as the error, because a timer that had already expired
            // when close() cancelled it still reports success.
            if (ec || self->m_closed)
                return;
            // A line that starts with a colon is a comment in the event stream format: clients
            // ignore it, but the write shows whether the connection still works.
            self->send(std::make_shared<const std::string>(": heartbeat\n\n"));
            self->heartbeat();
        });
    }

    void writeQueued()
    {
        if (m_queue.empty() || m_closed) {
            m_writing = false;
            return;
        }
        m_writing = true;
        // The event stays at the front until its write completes, and the handler's copy of the
        // pointer keeps its bytes alive should the queue go first.
        const std::shared_ptr<const std::string> event = m_queue.front();
        m_stream.expires_after(m_server->limits.writeTime);
        net::async_write(m_stream, http::make_chunk(net::buffer(*event)),
                         [self = shared_from_this(), event](error_code ec, std::size_t) {
                             if (ec)
                                 return self->close();
                             self->m_queued -= event->size();
                             self->m_queue.pop_front();
                             self->writeQueued();
                         });
    }

    // The source is made on the pool before any head is sent, so a failure can still be answered
    // with a proper 503. From the first byte of the head on, a failure can only close the
    // connection.
    void startChunked(Response head, std::function<std::unique_ptr<ChunkSource>()> make)
    {
        net::post(m_server->pool,
                  [self = shared_from_this(), head = std::move(head), make = std::move(make)] {
                      std::shared_ptr<ChunkSource> source;
                      try {
                          source = make();
                      } catch (const std::exception&) {
                      }
                      net::post(self->m_stream.get_executor(), [self, head, source] {
                          if (!source)
                              return self->respond(errorResponse(503, "the archive cannot be read"), false);
                          self->writeHead(head, [self, source] { self->nextChunk(source); });
                      });
                  });
    }

    // The next chunk is asked for only after the previous one has been written, so a slow client
    // holds at most one chunk in memory and the source is never used by two threads at once.
    void nextChunk(std::shared_ptr<ChunkSource> source)
    {
        net::post(m_server->pool, [self = shared_from_this(), source] {
            auto chunk = std::make_shared<std::string>();
            bool more = false, failed = false;
            try {
                more = source->next(*chunk);
            } catch (const std::exception&) {
                failed = true;
            }
            net::post(self->m_stream.get_executor(), [self, source, chunk, more, failed] {
                // The status is already out, so the connection is closed without the final chunk,
                // by which the client can tell that the body is incomplete.
                if (failed)
                    return self->close();
                self->writeChunk(source, chunk, more);
            });
        });
    }

    void writeChunk(std::shared_ptr<ChunkSource> source, std::shared_ptr<std::string> chunk, bool more)
    {
        if (m_closed)
            return;
        m_stream.expires_after(m_server->limits.writeTime);
        // An empty chunk is the end mark of a chunked body. The last data chunk therefore goes out
        // first, and its handler comes back here with the text cleared and more false to write the
        // end mark.
        if (chunk->empty() && !more) {
            net::async_write(m_stream, http::make_chunk_last(),
                             [self = shared_from_this()](error_code ec, std::size_t) {
                                 if (ec || !self->m_keepAlive)
                                     return self->close();
                                 self->read();
                             });
            return;
        }
        // Nothing yet but more to come: writing this chunk would end the body early, so the source
        // is asked again.
        if (chunk->empty())
            return nextChunk(source);
        net::async_write(m_stream, http::make_chunk(net::buffer(*chunk)),
                         [self = shared_from_this(), source, chunk, more](error_code ec, std::size_t) {
                             if (ec)
                                 return self->close();
                             if (!more) {
                                 chunk->clear();
                                 return self->writeChunk(source, chunk, false);
                             }
                             self->nextChunk(source);
                         });
    }

    std::shared_ptr<Server::State> m_server;
    beast::tcp_stream m_stream;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    bool m_keepAlive = false;
    bool m_closed = false;
    bool m_streaming = false;
    bool m_writing = false;
    std::deque<std::shared_ptr<const std::string>> m_queue;
    std::size_t m_queued = 0;
    net::steady_timer m_heartbeat;
    std::array<char, 256> m_scratch{};
};

void Server::State::accept()
{
    acceptor.async_accept([this, self = shared_from_this()](error_code ec, tcp::socket socket) {
        // Closing the acceptor completes the pending accept, and returning here without a new one
        // ends the loop and releases its hold on State.
        if (stopped)
            return;
        if (!ec) {
            // The newcomer is not counted yet, so a limit of 100 admits the hundredth connection
            // and refuses the next without an HTTP answer.
            if (connections.load() >= limits.connections) {
                error_code ignored;
                socket.close(ignored);  // over the bound: refused at once
            } else {
                auto session = std::make_shared<Session>(std::move(socket), self);
                sessions.insert(session);
                session->start();
            }
        }
        accept();
    });
}

Server::Server(net::io_context& io, net::thread_pool& pool, Limits limits, HeaderList headers, Router router)
    : m_state(std::make_shared<State>(io, pool, limits, std::move(headers), std::move(router)))
{
}

// Does not stop the server by itself: the pending accept holds State, so stop() has to be called
// for the listener and its sessions to end.
Server::~Server() = default;

// Each step runs only if the one before succeeded, so ec holds the first error, whose text is
// returned in why.
bool Server::listen(const tcp::endpoint& endpoint, std::string& why)
{
    error_code ec;
    tcp::acceptor& acceptor = m_state->acceptor;
    if (acceptor.open(endpoint.protocol(), ec); !ec)
        if (acceptor.set_option(net::socket_base::reuse_address(true), ec); !ec)
            if (acceptor.bind(endpoint, ec); !ec)
                acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        why = ec.message();
        return false;
    }
    m_state->accept();
    return true;
}

// Asks the socket, so after listening on port 0 this gives the port the system chose. On an error
// the result is a default endpoint.
tcp::endpoint Server::endpoint() const
{
    error_code ec;
    return m_state->acceptor.local_endpoint(ec);
}

// The text is built once and shared by all the clients' queues. Name and data are inserted as they
// are, so each must be a single line: a blank line ends an event. Posting to the io_context lets
// other threads call this.
void Server::broadcast(std::string name, std::string data, std::int64_t id)
{
    std::string event = "event: " + name + "\nid: " + std::to_string(id) + "\ndata: " + data + "\n\n";
    net::post(m_state->io, [state = m_state, event = std::make_shared<const std::string>(std::move(event))] {
        // A copy: a client dropped for its backlog leaves the set while it is walked.
        const auto clients = state->streams;
        for (const auto& client : clients)
            client->send(event);
    });
}

void Server::stop()
{
    net::post(m_state->io, [state = m_state] {
        state->stopped = true;
        error_code ignored;
        state->acceptor.close(ignored);
        // A copy, because close() erases the session from the set being walked. A session may
        // expire before its turn, hence the lock().
        const auto sessions = state->sessions;
        for (const auto& weak : sessions)
            if (const auto session = weak.lock())
                session->close();
    });
}

std::size_t Server::connections() const
{
    return m_state->connections.load();
}

std::size_t Server::streams() const
{
    return m_state->streams.size();
}

}  // namespace orvella::serve
