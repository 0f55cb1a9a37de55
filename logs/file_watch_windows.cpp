#include "logs/file_watch.h"

#include <chrono>
#include <thread>

#include <windows.h>

#include "text/wide_text.h"

namespace orvella::logs {

using text::wideFromUtf8;
namespace {

// In the folder: a name created, renamed or removed, a file's size or time changed.
constexpr DWORD kFolderChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                 FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos)
        return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";  // "C:log.txt"
    return slash == 0 || (slash == 2 && path[1] == ':') ? path.substr(0, slash + 1) : path.substr(0, slash);
}

}  // namespace

// A change notification on the file's folder, which wakes at a rename, a new file of the name
// or a write. Windows updates the size of a file in its folder lazily while the writer keeps it
// open, so a wake is not promised for every append: the wait also ends after
// kPollMilliseconds, always.
FileWatch::FileWatch(std::string path, bool inotify) : m_path(std::move(path)), m_folder(folderOf(m_path))
{
    m_notify = inotify;
    if (m_notify)
        watchFolder();
}

FileWatch::~FileWatch()
{
    if (m_change)
        FindCloseChangeNotification(m_change);
}

bool FileWatch::usesInotify() const
{
    return m_change != nullptr;
}

void FileWatch::watchFolder()
{
    if (m_change)
        FindCloseChangeNotification(m_change);
    m_change = FindFirstChangeNotificationW(wideFromUtf8(m_folder).c_str(), FALSE, kFolderChanges);
    if (m_change == INVALID_HANDLE_VALUE)
        m_change = nullptr;
}

void FileWatch::rewatch()
{
    // The folder's notification covers whichever file has the name.
}

void FileWatch::wait(bool nameMissing, int /*wake*/)
{
    // The folder may be gone and come back anew, which its old notification would not see.
    if (m_notify && nameMissing)
        watchFolder();
    if (!m_change) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMilliseconds));
        return;
    }
    if (WaitForSingleObject(m_change, kPollMilliseconds) == WAIT_OBJECT_0)
        FindNextChangeNotification(m_change);
}

}  // namespace orvella::logs
