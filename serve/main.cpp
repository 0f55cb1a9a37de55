// orvella-serve: the station's live console in a web browser, over an archive of orvella-decode.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/thread_pool.hpp>
#include <getopt.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include "archive/archive_queries.h"
#include "limits/limits.h"
#include "orvella_version.h"
#include "serve/access.h"
#include "serve/console.h"

namespace {

using namespace orvella;
namespace net = boost::asio;

// Printed as it stands by --help. The default address repeats the one in Options and the exit
// statuses are those run and main return, so a change there belongs here too.
constexpr const char* kUsage =
    "Usage: orvella-serve [OPTION]... ARCHIVE.db\n"
    "Serve the web console of an archive of orvella-decode: the satellites now, the history of\n"
    "their values, their tracks on a map, and exports, live as the archive grows.\n"
    "\n"
    "  --listen=ADDRESS:PORT  where to listen (127.0.0.1:8080); an address that is not a\n"
    "                         loopback address needs --token-file\n"
    "  --limits=FILE          the limits file, for the values' states\n"
    "  --token-file=FILE      every request must carry the token on the file's first line:\n"
    "                         \"Authorization: Bearer TOKEN\", or open /?token=TOKEN once\n"
    "  -h, --help             show this help and exit\n"
    "  -V, --version          show the version and exit\n"
    "\n"
    "Port 0 takes a free port; the address the console listens on is written to standard\n"
    "output. The archive is read only. Exit status: 0 after SIGTERM or SIGINT, 2 on a usage\n"
    "error or where the archive, the limits or the token cannot be read or the address taken.\n";

// Filled by parseOptions and read by run. An empty limits or tokenFile counts as not given, which
// run tests before it reads either file.
struct Options {
    std::string listen = "127.0.0.1:8080";
    std::string limits, tokenFile, archive;
    bool help = false, version = false;
};

int usageError(const std::string& why)
{
    std::cerr << "orvella-serve: " << why << "\nTry 'orvella-serve --help' for more information.\n";
    return 2;
}

int fail(const std::string& why)
{
    std::cerr << "orvella-serve: " << why << "\n";
    return 2;
}

// Returns 0 where run may go on, otherwise the exit status with its message already written. Help
// and version also come back as 0, so run looks at those two flags before it uses the rest of the
// options.
int parseOptions(int argc, char** argv, Options& options)
{
    // The last field is what getopt_long returns for the option. 'l', 'L' and 't' are only codes
    // for the switch: the short options accepted are those in ":hV", so "-l" ends in the default
    // case.
    static const option kLong[] = {
        {"listen", required_argument, nullptr, 'l'},     {"limits", required_argument, nullptr, 'L'},
        {"token-file", required_argument, nullptr, 't'}, {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},          {nullptr, 0, nullptr, 0}};
    // Silences getopt's own messages, so that usageError's is the only one. The leading colon of
    // ":hV" makes a missing value come back as ':', apart from the '?' of other errors.
    opterr = 0;
    for (;;) {
        const int c = getopt_long(argc, argv, ":hV", kLong, nullptr);
        if (c == -1)
            break;
        const std::string written =
            optopt != 0 ? std::string{'-', static_cast<char>(optopt)}
                        : std::string(argv[optind - 1]).substr(0, std::string(argv[optind - 1]).find('='));
        switch (c) {
        case 'l':
            options.listen = optarg;
            break;
        case 'L':
            options.limits = optarg;
            break;
        case 't':
            options.tokenFile = optarg;
            break;
        case 'h':
            options.help = true;
            break;
        case 'V':
            options.version = true;
            break;
        case ':':
            return usageError("option '" + written + "' needs a value");
        // Unique abbreviations are accepted ("--tok=FILE"), but one that fits several options
        // lands here: "--l" could be listen or limits.
        default:
            return usageError("unknown or ambiguous option '" + written + "'");
        }
    }
    // Ahead of the operand check, so that --help and --version work without an archive.
    if (options.help || options.version)
        return 0;
    // By default getopt_long has moved the operands behind the options, so the archive may come
    // first: "A.db --limits=F" ends with optind 2 of argc 3, one operand left.
    if (optind + 1 != argc)
        return usageError(optind == argc ? "give the archive" : "give one archive");
    options.archive = argv[optind];
    return 0;
}

// "ADDRESS:PORT", "[IPv6]:PORT" or "localhost:PORT".
std::optional<net::ip::tcp::endpoint> parseListen(const std::string& text)
{
    // The last colon is the one before the port, since an IPv6 address has colons of its own:
    // "[::1]:8080" splits into "[::1]" and "8080".
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 == text.size())
        return std::nullopt;
    std::string host = text.substr(0, colon);
    const std::string port = text.substr(colon + 1);
    // At most five digits and nothing else, so std::stoi cannot throw; 99999 gets that far and is
    // refused by the comparison with 65535.
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(port) > 65535)
        return std::nullopt;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    // make_address takes numeric addresses only and looks no name up, so this one name is replaced
    // by hand and any other gives nullopt.
    if (host == "localhost")
        host = "127.0.0.1";
    boost::system::error_code ec;
    const auto address = net::ip::make_address(host, ec);
    if (ec)
        return std::nullopt;
    return net::ip::tcp::endpoint(address, static_cast<unsigned short>(std::stoi(port)));
}

// Room for the connections the server allows: the soft limit of open files up to the hard.
void raiseFileLimit(std::size_t wanted)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= wanted)
        return;
    // The soft limit can go no higher than the hard one, so the result may be less than wanted.
    // That is not an error: the program goes on with what it gets.
    limit.rlim_cur = std::min<rlim_t>(wanted, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
}

// The archive opened once to check it is ours. One that orvella-decode, started a moment
// before (as in "orvella-decode --follow --archive=A LOG & orvella-serve A"), has not made
// yet, or not yet given its tables, is waited for up to 10 s.
bool openArchive(const std::string& path, std::string& why)
{
    // The steady clock keeps a change of the system's time from shortening or stretching the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        why.clear();
        std::error_code ec;
        const bool exists = std::filesystem::exists(path, ec);
        if (exists && archive::openOurs(path, why))
            return true;
        // Only a missing file or an empty database is worth waiting for; any other reason ends the
        // wait at once. The test depends on the wording openOurs puts in `why`, so the two must
        // change together.
        const bool beingMade = !exists || why.find("an empty database") != std::string::npos;
        if (!beingMade || std::chrono::steady_clock::now() > deadline) {
            if (!exists)
                why = "no such file";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Options, token and limits are checked before the archive, whose check may wait for seconds, and
// the address is taken last, so that bad input ends the program before it listens anywhere.
int run(int argc, char** argv)
{
    Options options;
    if (const int status = parseOptions(argc, argv, options))
        return status;
    if (options.help || options.version) {
        // Flushed so that a failed write, as to a full disk, shows in the stream's state and turns
        // the exit status into 2.
        std::cout << (options.help ? kUsage : "orvella-serve " ORVELLA_VERSION "\n") << std::flush;
        return std::cout ? 0 : 2;
    }
    const auto endpoint = parseListen(options.listen);
    if (!endpoint)
        return usageError("--listen=" + options.listen + " is not ADDRESS:PORT");

    serve::ConsoleSettings settings;
    settings.archive = options.archive;
    settings.access.formToken = serve::randomToken();
    if (!options.tokenFile.empty()) {
        std::string why;
        std::string token = serve::readToken(options.tokenFile, why);
        if (token.empty())
            return fail(why);
        settings.access.token = std::move(token);
    }
    if (!endpoint->address().is_loopback() && !settings.access.token)
        return fail(
            "--listen=" + options.listen +
            " is not a loopback address: give --token-file, so that only those who have the token are "
            "answered");
    if (!options.limits.empty()) {
        limits::Loaded loaded = limits::load(options.limits, limits::Opening::AsNamed);
        if (loaded.error)
            return fail(loaded.error->message());
        settings.limits = std::move(*loaded.limits);
    }
    if (std::string why; !openArchive(options.archive, why))
        return fail(options.archive + ": " + why);
    serve::WebFiles files;
    if (std::string why; !files.load(serve::webFolder(), why))
        return fail(why);

    serve::Limits limits;
    // With the default limits this asks for 1000 + 64 = 1064 open files, which leaves some for
    // descriptors other than the clients' connections.
    raiseFileLimit(limits.connections + 64);
    net::io_context io(1);
    net::thread_pool pool(4);
    // Declared after io and pool and so destroyed before them, also on the early return below.
    serve::Console console(io, pool, std::move(settings), std::move(files), limits);
    if (std::string why; !console.listen(*endpoint, why))
        return fail("cannot listen on " + options.listen + ": " + why);
    // Asked of the console rather than taken from the option, because with port 0 the system has
    // chosen the port. An IPv6 address gets brackets, or its colons would run into the port's.
    const auto bound = console.endpoint();
    const std::string address =
        bound.address().is_v6() ? "[" + bound.address().to_string() + "]" : bound.address().to_string();
    std::cout << "orvella-serve: the console of " << options.archive << " at http://" << address << ":"
              << bound.port() << "/" << std::endl;

    net::signal_set signals(io, SIGTERM, SIGINT, SIGHUP);
    // Runs inside io.run() on this thread, not in a signal handler's context, so it may call
    // ordinary code. io.stop() then lets run() return even if other operations are still pending.
    signals.async_wait([&](boost::system::error_code, int) {
        console.stop();
        io.stop();
    });
    // Without this, a write to a pipe or socket whose reader has gone could kill the process
    // instead of returning an error.
    std::signal(SIGPIPE, SIG_IGN);
    console.start();
    io.run();
    // stop() drops the work not yet begun and join() waits for what is running, so no pool thread
    // is still at work when the console is destroyed.
    pool.stop();
    pool.join();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Exceptions from the setup or from handlers run by io.run() end here, with the same status as
    // the other failures.
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "orvella-serve: " << error.what() << "\n";
        return 2;
    }
}
