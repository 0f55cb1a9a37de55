/*
 * Runs the console over the archive: it answers requests and pushes new frames to the event
 * streams. route passes a request through checkAccess, then answers it from memory or returns work
 * for the pool, a stream or a chunked export. start notes the archive's last row on the pool and
 * sets two tasks going: readHistory fills m_summary with the rows up to that one, and watch looks
 * at a fixed period for rows after it. These two share the Watch object but use separate
 * connections and fields of it, so they can run at the same time. Requests for data use a
 * connection kept per pool thread.
 */
#include "serve/console.h"

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include <boost/asio/post.hpp>
#include <sqlite3.h>
#include <unistd.h>

#include "archive/archive_queries.h"
#include "form/form1_controls.h"
#include "form/limit_colours.h"
#include "serve/console_api.h"
#include "serve/json_text.h"
#include "serve/web_file_list.h"

namespace orvella::serve {

namespace net = boost::asio;
namespace http = boost::beast::http;

// Stops at the first file that fails and leaves the ones before it in m_files, so the object is
// complete only after true.
bool WebFiles::load(const std::filesystem::path& folder, std::string& why)
{
    for (const WebFileEntry& entry : webFileList()) {
        std::ifstream in(folder / entry.file, std::ios::binary);
        std::ostringstream body;
        // Inserting a stream buffer that yields no characters sets the failbit, so an empty file
        // is refused like a missing one.
        if (!in || !(body << in.rdbuf())) {
            why = (folder / entry.file).string() + ": the console's file cannot be read";
            return false;
        }
        // Every text file is UTF-8.
        std::string type(entry.contentType);
        if (type.starts_with("text/"))
            type += "; charset=utf-8";
        // One file may answer several paths; each path gets its own copy of the body.
        for (const std::string_view path : entry.paths)
            m_files[std::string(path)] = {type, body.str()};
    }
    return true;
}

// The path must match exactly. The pointer refers into the map and is valid as long as its entry.
const WebFiles::File* WebFiles::find(const std::string& path) const
{
    const auto found = m_files.find(path);
    return found == m_files.end() ? nullptr : &found->second;
}

// Starts from the program's own path, so the working directory does not matter. One known page
// beside the program marks a build folder; otherwise the installed layout is taken without a look
// at the disk: a program in /usr/bin gives /usr/share/orvella-beacon/console.
std::filesystem::path webFolder()
{
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::filesystem::path beside = program.parent_path() / "web";
    if (!ec && std::filesystem::is_regular_file(beside / "pages" / "now", ec))
        return beside;
    return program.parent_path().parent_path() / "share" / "orvella-beacon" / "console";
}

namespace {

// The system clock, because the result is compared with the times of frames. Deadlines inside the
// process use steady_clock instead, which a change of the system's time does not move.
std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The colours of the limit states and of the window, as the windows paint them.
std::string limitColourSheet()
{
    const auto rgb = [](const form::Rgb& c) {
        return "rgb(" + std::to_string(c.red) + ", " + std::to_string(c.green) + ", " +
               std::to_string(c.blue) + ")";
    };
    // Custom properties on :root, which a page's own rules can take with var(). The numbers come
    // from the form's constants, so a changed colour there changes the sheet too.
    return "/* The windows' colours (form/limit_colours.h): made by orvella-serve. */\n:root {\n"
           "  --window-background: " +
           rgb(form::kBackground) + ";\n  --yellow-background: " + rgb(form::kYellowLimit.background) +
           ";\n  --yellow-text: " + rgb(form::kYellowLimit.text) +
           ";\n  --red-background: " + rgb(form::kRedLimit.background) +
           ";\n  --red-text: " + rgb(form::kRedLimit.text) +
           ";\n  --sign-border: " + rgb(form::kSignBorderColour) +
           ";\n  --sign-border-width: " + std::to_string(form::kSignBorder) + "px;\n}\n";
}

// Each pool thread's own read-only connection, and the time after which its statement is
// stopped, so that no request holds a thread for long.
struct Worker {
    archive::Database db;
    std::chrono::steady_clock::time_point deadline;
};
// A pool thread runs one task at a time, so neither the connection nor its deadline is shared
// between two requests at once.
thread_local Worker t_worker;
constexpr std::chrono::seconds kLongestRead{20};

sqlite3* workerDatabase(const std::string& path, std::string& why)
{
    // A failed opening leaves the connection null, so the next request on this thread tries again.
    if (!t_worker.db) {
        t_worker.db = archive::openOurs(path, why);
        if (!t_worker.db)
            return nullptr;
        // SQLite calls the handler about every 10000 steps of its virtual machine, and a result
        // other than 0 interrupts the running statement. As a C callback the lambda can capture
        // nothing; it finds the deadline through t_worker, which works because a statement runs on
        // the thread that owns the connection.
        sqlite3_progress_handler(
            t_worker.db.get(), 10000,
            [](void*) { return std::chrono::steady_clock::now() > t_worker.deadline ? 1 : 0; }, nullptr);
    }
    // Set anew for each request, as the handler stays installed and an old deadline would stop the
    // next long statement. The 20 seconds cover all the statements of one request together.
    t_worker.deadline = std::chrono::steady_clock::now() + kLongestRead;
    return t_worker.db.get();
}

Response fileResponse(const WebFiles::File& file)
{
    Response response;
    response.contentType = file.contentType;
    response.body = file.body;
    // no-cache lets a browser keep the file but makes it ask again before each use.
    response.headers = {{"Cache-Control", "no-cache"}};
    return response;
}

HeaderList securityHeaders()
{
    // default-src 'none' forbids each kind of resource that has no directive of its own, so a page
    // that starts to use fonts, say, needs font-src here. base-uri, form-action and
    // frame-ancestors do not fall back to default-src and must be named.
    return {{"Content-Security-Policy",
             "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
             "worker-src 'self'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'"},
            {"X-Content-Type-Options", "nosniff"},
            {"X-Frame-Options", "DENY"},
            {"Referrer-Policy", "no-referrer"},
            {"Cross-Origin-Opener-Policy", "same-origin"},
            {"Cross-Origin-Resource-Policy", "same-origin"}};
}

}  // namespace

// Filled by start's task before the others use it. Then readHistory works on the history fields,
// and lookAtArchive on db, version, lastId and sent.
struct Console::Watch {
    archive::Database db;
    std::int64_t version = -1;    // PRAGMA data_version when last looked
    std::int64_t lastId = 0;      // rows up to this one were seen
    std::int64_t historyEnd = 0;  // the last row at start: the summary's first reading ends there
    std::int64_t historyAt = 0;
    archive::Database historyDb;
    std::map<std::string, std::int64_t> sent;  // each satellite's last entry sent: its rowid
    bool busy = false;                         // on the server's thread
};

Console::Console(net::io_context& io, net::thread_pool& pool, ConsoleSettings settings, WebFiles files,
                 Limits limits)
    : m_io(io), m_pool(pool), m_settings(std::move(settings)), m_files(std::move(files)),
      m_limitColours(limitColourSheet()), m_server(io, pool, limits, securityHeaders(),
                                                   [this](const Request& request) { return route(request); }),
      m_timer(io), m_watch(std::make_shared<Watch>())
{
}

Console::~Console() = default;

bool Console::listen(const net::ip::tcp::endpoint& endpoint, std::string& why)
{
    return m_server.listen(endpoint, why);
}

void Console::stop()
{
    // Set before the cancel: a timer handler already queued gets no error from the cancel, and a
    // history batch on the pool has no timer at all. Both look at this flag, which is atomic
    // because threads of both kinds read it.
    m_stopping = true;
    m_timer.cancel();
    m_server.stop();
}

Route Console::route(const Request& request)
{
    const auto target = parseTarget(request.target());
    if (!target)
        return Route::respond(errorResponse(400, "the request's target is not a path of this console"));
    // Comes before the path is looked at, so a refused request does not learn which paths exist.
    if (auto refusal = checkAccess(request, *target, m_settings.access))
        return Route::respond(std::move(*refusal));
    // HEAD passes checkAccess as a safe method but is refused here.
    if (request.method() != http::verb::get)
        return Route::respond(errorResponse(405, "this console takes GET requests only"));
    const std::string& path = target->path;
    if (const WebFiles::File* file = m_files.find(path))
        return Route::respond(fileResponse(*file));
    if (path == "/favicon.ico") {
        // The console has no icon: answered with nothing rather than an error a browser logs.
        Response none;
        none.status = 204;
        none.contentType.clear();
        return Route::respond(std::move(none));
    }
    if (path == "/limit-colours.css")
        return Route::respond(fileResponse({"text/css; charset=utf-8", m_limitColours}));

    if (path == "/api/session") {
        Response response;
        response.body = "{\"form_token\":";
        appendJsonString(response.body, m_settings.access.formToken);
        response.body += m_settings.access.token ? ",\"token\":true}\n" : ",\"token\":false}\n";
        // no-store, because the body holds the form token.
        response.headers = {{"Cache-Control", "no-store"}};
        return Route::respond(std::move(response));
    }
    // Has a head and no body: the events come later from the broadcast in lookAtArchive.
    if (path == "/api/stream") {
        Route stream;
        stream.kind = Route::Kind::Stream;
        stream.response.contentType = "text/event-stream";
        stream.response.headers = {{"Cache-Control", "no-store"}};
        return stream;
    }
    if (path == "/api/export") {
        ExportRequest answer = exportAnswer(*target, m_settings.archive);
        // Without a maker the head is itself the whole answer, a refusal.
        if (!answer.make)
            return Route::respond(std::move(answer.head));
        Route chunked;
        chunked.kind = Route::Kind::Chunked;
        chunked.response = std::move(answer.head);
        chunked.chunks = std::move(answer.make);
        return chunked;
    }
    using Answer = Response (*)(const Target&, const ApiContext&);
    static const std::map<std::string, Answer, std::less<>> kAnswers = {{"/api/satellites", satellitesAnswer},
                                                                        {"/api/now", nowAnswer},
                                                                        {"/api/frames", framesAnswer},
                                                                        {"/api/series", seriesAnswer},
                                                                        {"/api/tracks", tracksAnswer}};
    if (const auto answer = kAnswers.find(path); answer != kAnswers.end()) {
        Route work;
        work.kind = Route::Kind::Work;
        // Runs on a pool thread after route has returned, so it holds a copy of the target, and it
        // asks for the connection inside, where the thread is the right one.
        work.work = [this, target = *target, answer = answer->second]() {
            std::string why;
            ApiContext context;
            context.db = workerDatabase(m_settings.archive, why);
            if (!context.db)
                return errorResponse(503, "the archive cannot be read: " + why);
            context.limits = m_settings.limits ? &*m_settings.limits : nullptr;
            context.summary = &m_summary;
            context.nowNs = nowNs();
            Response response = answer(target, context);
            response.headers.emplace_back("Cache-Control", "no-store");
            return response;
        };
        return work;
    }
    if (path.starts_with("/api/"))
        return Route::respond(errorResponse(404, "no such endpoint"));
    return Route::respond(errorResponse(404, "no such page or file"));
}

void Console::start()
{
    net::post(m_pool, [this, state = m_watch] {
        std::string why;
        state->db = archive::openOurs(m_settings.archive, why);
        state->historyDb = archive::openOurs(m_settings.archive, why);
        if (state->db) {
            // This row divides the work: with 500 as the last id, readHistory adds rows up to 500
            // and the watch those from 501, so that none is added twice.
            state->lastId = state->historyEnd = archive::lastRowId(state->db.get(), why);
            for (const std::string& satellite : archive::satelliteNames(state->db.get(), why))
                if (const auto row =
                        archive::lastFrame(state->db.get(), satellite, nowNs() + kClockAllowanceNs, why))
                    state->sent[satellite] = row->id;
        }
        // Posted to m_io because watch sets m_timer, and only now because the looks it starts use
        // the state filled above.
        net::post(m_io, [this] { watch(); });
        readHistory();
    });
}

void Console::readHistory()
{
    // A batch at a time, each its own read, so that other requests share the pool meanwhile
    // and the writer's checkpoints are not held off.
    constexpr std::size_t kBatch = 20000;
    Watch& w = *m_watch;
    if (m_stopping || !w.historyDb)
        return;
    std::string why;
    std::vector<archive::FrameRow> rows = archive::rowsAfter(w.historyDb.get(), w.historyAt, kBatch, why);
    // Later rows are the watch's, which adds them itself; kept here they would be counted twice.
    while (!rows.empty() && rows.back().id > w.historyEnd)
        rows.pop_back();
    m_summary.add(rows);
    if (!why.empty())
        return;  // the summary stays incomplete: long series are read from the archive
    // A batch that is short after the trimming was the last: rows 1 to 45000 take batches of
    // 20000, 20000 and 5000. The second test catches an end that falls on a full batch, such as
    // row 40000.
    if (rows.size() < kBatch || (!rows.empty() && rows.back().id >= w.historyEnd)) {
        w.historyDb.reset();
        m_summary.setComplete();
        return;
    }
    w.historyAt = rows.back().id;
    // Posted as the last act of this batch, so there is one history task at a time and the history
    // fields need no lock.
    net::post(m_pool, [this] { readHistory(); });
}

void Console::watch()
{
    if (m_stopping)
        return;
    m_timer.expires_after(kWatchPeriod);
    m_timer.async_wait([this](boost::system::error_code ec) {
        if (ec || m_stopping)
            return;
        // A look may last longer than the period. Its turns are then skipped, rather than a second
        // task queued over the same connection.
        if (!m_watch->busy && m_watch->db) {
            m_watch->busy = true;
            net::post(m_pool, [this] {
                lookAtArchive();
                // Cleared by way of m_io, so that the flag is touched on that side alone and needs
                // no lock.
                net::post(m_io, [this] { m_watch->busy = false; });
            });
        }
        watch();
    });
}

std::set<std::string> Console::readNewRows()
{
    Watch& w = *m_watch;
    std::set<std::string> heard;
    // PRAGMA data_version changes where another connection committed: a cheap look.
    sqlite3_stmt* statement = nullptr;
    // Where the statement fails the old number stays, and the look counts as unchanged.
    std::int64_t version = w.version;
    if (sqlite3_prepare_v2(w.db.get(), "PRAGMA data_version", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        version = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    if (version == w.version)
        return heard;
    // Noted before the rows are read: a commit during the reading changes the number again and
    // brings another look.
    w.version = version;
    constexpr std::size_t kBatch = 5000;
    for (std::string why;;) {
        const std::vector<archive::FrameRow> rows = archive::rowsAfter(w.db.get(), w.lastId, kBatch, why);
        if (rows.empty())
            break;
        m_summary.add(rows);
        for (const archive::FrameRow& row : rows)
            heard.insert(row.satellite);
        w.lastId = rows.back().id;
        if (rows.size() < kBatch)
            break;
    }
    return heard;
}

void Console::lookAtArchive()
{
    Watch& w = *m_watch;
    const std::set<std::string> heard = readNewRows();
    ApiContext context;
    context.db = w.db.get();
    context.limits = m_settings.limits ? &*m_settings.limits : nullptr;
    context.nowNs = nowNs();
    std::string why;
    for (const std::string& satellite : heard) {
        const auto row = archive::lastFrame(w.db.get(), satellite, context.nowNs + kClockAllowanceNs, why);
        // Rows that bring no new last frame, such as old data stored late, send nothing. Of
        // several new frames in one look, the last alone is sent.
        if (!row || w.sent[satellite] == row->id)
            continue;
        w.sent[satellite] = row->id;
        m_server.broadcast("frame", nowEntry(*row, context), row->id);
    }
}

}  // namespace orvella::serve
