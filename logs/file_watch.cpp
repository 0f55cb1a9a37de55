#include "logs/file_watch.h"

#include <cerrno>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvella::logs {
namespace {

// In the folder: the name's file created, renamed or removed, any file written, and the
// folder itself removed or renamed.
constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE | IN_MODIFY |
                                        IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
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

FileWatch::FileWatch(std::string path, bool inotify) : m_path(std::move(path)), m_folder(folderOf(m_path))
{
    if (!inotify)
        return;
    m_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify < 0)
        return;
    watchFolder();
    if (m_folderWatch < 0) {  // no watch to be had here (a full watch table): poll
        ::close(m_inotify);
        m_inotify = -1;
        return;
    }
    rewatch();
}

FileWatch::~FileWatch()
{
    if (m_inotify >= 0)
        ::close(m_inotify);
}

bool FileWatch::usesInotify() const
{
    return m_inotify >= 0;
}

void FileWatch::watchFolder()
{
    struct stat folder {};
    if (stat(m_folder.c_str(), &folder) != 0)
        return;
    if (m_folderWatch >= 0 && folder.st_dev == m_folderDevice && folder.st_ino == m_folderInode)
        return;
    if (m_folderWatch >= 0)
        inotify_rm_watch(m_inotify, m_folderWatch);
    m_folderWatch = inotify_add_watch(m_inotify, m_folder.c_str(), kFolderEvents);
    m_folderDevice = folder.st_dev;
    m_folderInode = folder.st_ino;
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

void FileWatch::wait(bool nameMissing, int wake)
{
    pollfd ready[2] = {{m_inotify, POLLIN, 0}, {wake, POLLIN, 0}};
    if (m_inotify < 0) {
        // Polling: a sleep, cut short by `wake` (poll leaves out a negative descriptor).
        ready[0].fd = -1;
        (void)poll(ready, 2, kPollMilliseconds);
        return;
    }
    while (poll(ready, 2, nameMissing ? kPollMilliseconds : -1) < 0 && errno == EINTR) {
    }
    // The events themselves do not matter, only that there were some.
    alignas(inotify_event) char events[4096];
    while (read(m_inotify, events, sizeof events) > 0) {
    }
    if (nameMissing)
        watchFolder();
}

}  // namespace orvella::logs
