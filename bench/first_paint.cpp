// Start-up time and idle memory of the program under an X server (Xvfb): starts it, times
// until its window shows the window's background colour (its first paint), then reads its
// resident memory after a second of idling, and ends it. Repeats and prints each figure.
// The window is found by its caption and painted where a pixel has a colour: by default the
// beacon window's, at a corner of its client area that no control covers.
//
//   DISPLAY=:N first_paint [--caption=TEXT --pixel=X,Y,RRGGBB] PROGRAM [RUNS [ARGUMENT...]]
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

using Clock = std::chrono::steady_clock;

std::string caption = "Tamrik - Orvella Beacon Message Converter  V. 1.1";
int pixelX = 610, pixelY = 272;
// Compared with the low 24 bits of a pixel, so it is given as RRGGBB without an alpha byte.
std::uint32_t background = 0xE0E0E0;

// xcb allocates each reply with malloc and leaves it to the caller, so the owner frees it with
// std::free, on the early returns too.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Looks through the direct children of the root only, where top-level windows sit when no window
// manager puts them into frames of its own. Gives XCB_NONE if no name matches, and the caller
// tries again.
xcb_window_t findWindow(xcb_connection_t* x, xcb_window_t root)
{
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x, xcb_query_tree(x, root), nullptr), &std::free);
    if (!tree)
        return XCB_NONE;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        // The length 256 counts units of four bytes, so up to 1024 bytes of the name are fetched.
        Reply<xcb_get_property_reply_t> name(
            xcb_get_property_reply(
                x, xcb_get_property(x, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                nullptr),
            &std::free);
        // A window can be destroyed between the tree query and this request; it then has no reply
        // and is passed over.
        if (!name)
            continue;
        // The property's value has no terminating null, so its length must come from the reply.
        const std::string_view text(static_cast<const char*>(xcb_get_property_value(name.get())),
                                    static_cast<std::size_t>(xcb_get_property_value_length(name.get())));
        if (text == caption)
            return children[i];
    }
    return XCB_NONE;
}

// The pixel near the lower right corner of the client area, which no control covers.
bool painted(xcb_connection_t* x, xcb_window_t window)
{
    // Asks for a single pixel, in all planes. The server refuses this for a window that is not yet
    // viewable; the reply is then null and counts as not painted, so polling goes on.
    Reply<xcb_get_image_reply_t> image(
        xcb_get_image_reply(x,
                            xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, window,
                                          static_cast<std::int16_t>(pixelX),
                                          static_cast<std::int16_t>(pixelY), 1, 1, ~0u),
                            nullptr),
        &std::free);
    if (!image || xcb_get_image_data_length(image.get()) < 4)
        return false;
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, xcb_get_image_data(image.get()), 4);
    // The top byte is padding or alpha and is masked off: 0xFFE0E0E0 becomes 0xE0E0E0, equal to
    // the default background.
    return (pixel & 0xFFFFFF) == background;
}

// Reads the VmRSS line of the process's status in /proc: strtol skips the blanks after the six
// characters of the label and stops before the unit. Gives -1 if there is no such line.
long residentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    int first = 1;
    // Options must stand before PROGRAM: the loop ends at the first argument without "--", so the
    // program's own options, further on, are left alone.
    for (; first < argc && std::strncmp(argv[first], "--", 2) == 0; ++first) {
        const std::string option = argv[first];
        if (option.rfind("--caption=", 0) == 0)
            caption = option.substr(10);
        else if (option.rfind("--pixel=", 0) == 0)
            std::sscanf(option.c_str() + 8, "%d,%d,%x", &pixelX, &pixelY, &background);
    }
    if (argc - first < 1) {
        std::fprintf(stderr,
                     "usage: first_paint [--caption=TEXT --pixel=X,Y,RRGGBB] PROGRAM [RUNS [ARGUMENT...]]\n");
        return 2;
    }
    const char* program = argv[first];
    const int runs = argc - first > 1 ? std::atoi(argv[first + 1]) : 10;
    // PROGRAM becomes the child's argv[0] and RUNS is left out: "prog 5 a" gives prog, a and the
    // null pointer that execv needs at the end.
    std::vector<char*> command{argv[first]};
    for (int a = first + 2; a < argc; ++a)
        command.push_back(argv[a]);
    command.push_back(nullptr);
    int screenNumber = 0;
    xcb_connection_t* x = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns a connection object even when it fails, so the error has to be asked
    // for.
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "first_paint: cannot connect to the X server\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;

    std::vector<double> startMs;
    std::vector<double> rssKiB;
    for (int run = 0; run < runs; ++run) {
        // Taken before the fork, so that creating the process and loading the program count as
        // start-up.
        const auto start = Clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            execv(program, command.data());
            // Reached only if execv fails. _exit ends the child without flushing the stdio buffers
            // it copied from the parent, which would print their text twice.
            _exit(127);
        }
        xcb_window_t window = XCB_NONE;
        while (Clock::now() - start < std::chrono::seconds(10)) {
            // Once found, the window is kept, and later rounds ask for its pixel alone.
            if (window == XCB_NONE)
                window = findWindow(x, root);
            if (window != XCB_NONE && painted(x, window))
                break;
            // Keeps the polling from taking the processor from the program being timed; the paint
            // may be noticed later by about this pause.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const auto rss = static_cast<double>(residentKiB(pid));
        kill(pid, SIGTERM);
        // Waits for the program's end, so that it leaves no zombie and does not run beside the
        // next one, whose window has the same caption.
        waitpid(pid, nullptr, 0);
        // Tested after the kill, so that giving up leaves no program running.
        if (window == XCB_NONE) {
            std::fprintf(stderr, "first_paint: no window within 10 s\n");
            return 1;
        }
        startMs.push_back(ms);
        rssKiB.push_back(rss);
        std::printf("run %d: first paint after %.1f ms, idle resident %.1f MB\n", run + 1, ms, rss / 1024.0);
    }
    std::sort(startMs.begin(), startMs.end());
    std::sort(rssKiB.begin(), rssKiB.end());
    // Sorted, the last value is the maximum. For an even number of runs the median is the upper of
    // the middle two: of 10, the sixth smallest.
    std::printf("median first paint %.1f ms (max %.1f), median idle resident %.1f MB (max %.1f)\n",
                startMs[startMs.size() / 2], startMs.back(), rssKiB[rssKiB.size() / 2] / 1024.0,
                rssKiB.back() / 1024.0);
    xcb_disconnect(x);
    return 0;
}
