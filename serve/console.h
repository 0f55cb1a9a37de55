#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>

#include "limits/limits.h"
#include "serve/access.h"
#include "serve/http_server.h"
#include "serve/series_summary.h"

// The console: the pages' files, the API's routes, and the watch on the archive that pushes
// each new frame to the event streams.
namespace orvella::serve {

// The console's own files, by the path a request names: a fixed list made at build time, read
// whole at start from the console's folder. No path from a request reaches the file system.
class WebFiles {
public:
    struct File {
        std::string contentType;
        std::string body;
    };
    // Reads every file of the list from `folder`; false with the reason where one is missing.
    [[nodiscard]] bool load(const std::filesystem::path& folder, std::string& why);
    [[nodiscard]] const File* find(const std::string& path) const;

private:
    std::map<std::string, File, std::less<>> m_files;
};

// Where the console's files are: beside the program in the build (web/), or where the package
// installs them (../share/orvella-beacon/console).
[[nodiscard]] std::filesystem::path webFolder();

struct ConsoleSettings {
    std::string archive;
    std::optional<limits::LimitSet> limits;
    AccessPolicy access;
};

class Console {
public:
    Console(boost::asio::io_context& io, boost::asio::thread_pool& pool, ConsoleSettings settings,
            WebFiles files, Limits limits);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    [[nodiscard]] bool listen(const boost::asio::ip::tcp::endpoint& endpoint, std::string& why);
    [[nodiscard]] boost::asio::ip::tcp::endpoint endpoint() const { return m_server.endpoint(); }
    // Starts the watch on the archive and the summary's first reading.
    void start();
    void stop();

    // How often the archive is looked at for new frames.
    static constexpr std::chrono::milliseconds kWatchPeriod{200};

    // End of public API. Implementation details follow.

private:
    [[nodiscard]] Route route(const Request& request);
    void watch();
    // On the pool, one call at a time: the rows added since the last look (into the summary),
    // and each satellite's new last frame to the event streams.
    void lookAtArchive();
    [[nodiscard]] std::set<std::string> readNewRows();
    void readHistory();

    boost::asio::io_context& m_io;
    boost::asio::thread_pool& m_pool;
    ConsoleSettings m_settings;
    WebFiles m_files;
    std::string m_limitColours;  // the limit colours' style sheet
    SeriesSummary m_summary;
    Server m_server;
    boost::asio::steady_timer m_timer;
    std::atomic<bool> m_stopping{false};

    // The watch: its own connection, used by one pool task at a time.
    struct Watch;
    std::shared_ptr<Watch> m_watch;
};

}  // namespace orvella::serve
