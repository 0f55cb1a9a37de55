#include "file_watch.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace orvella::cli {
namespace {

// In the folder: the name's file created, renamed or removed, and any file written.
constexpr std::uint32_t kFolderEvents =
    IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE;
// On the file, wherever it is renamed to.
constexpr std::uint32_t kFileEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF;

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

FileWatch::FileWatch(std::string path, bool inotify) : m_path(std::move(path))
{
    if (!inotify)
        return;
    m_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify >= 0 && inotify_add_watch(m_inotify, folderOf(m_path).c_str(), kFolderEvents) < 0) {
        ::close(m_inotify);
        m_inotify = -1;
    }
    rewatch();
}

FileWatch::~FileWatch()
{
    if (m_inotify >= 0)
        ::close(m_inotify);
}

void FileWatch::rewatch()
{
    if (m_inotify < 0)
        return;
    if (m_fileWatch >= 0)
        inotify_rm_watch(m_inotify, m_fileWatch);
    // Through a symbolic link, this watches the file the link points to, in its own folder.
    m_fileWatch = inotify_add_watch(m_inotify, m_path.c_str(), kFileEvents);
}

void FileWatch::wait()
{
    if (m_inotify < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMilliseconds));
        return;
    }
    pollfd ready{m_inotify, POLLIN, 0};
    while (poll(&ready, 1, -1) < 0 && errno == EINTR) {
    }
    // The events themselves do not matter, only that there were some.
    alignas(inotify_event) char events[4096];
    while (read(m_inotify, events, sizeof events) > 0) {
    }
}

}  // namespace orvella::cli
