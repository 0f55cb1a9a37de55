#pragma once

#include <string>

#include <sys/types.h>

namespace orvella::logs {

// Waits until a named file may have changed: written, truncated, renamed, removed or created
// anew. Through inotify on the file and on its folder, so that a rename or a new file of the
// name wakes it too; where inotify is missing, it sleeps a short while instead. A wake says
// only "look again": the caller compares what it finds with what it knew.
class FileWatch {
public:
    static constexpr int kPollMilliseconds = 200;

    // `inotify` false: poll only (as where the platform has none).
    explicit FileWatch(std::string path, bool inotify = true);
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // Watch the file now behind the name, after it was opened anew.
    void rewatch();
    // Returns after a change, or after kPollMilliseconds when polling. `nameMissing`: the
    // file is gone, and its folder may be too and come back anew, which no watch would see;
    // so it also looks every kPollMilliseconds, and watches a new folder of the name. `wake`
    // (POSIX, -1 for none): a descriptor whose becoming readable ends the wait too, such as a
    // signal's self-pipe.
    void wait(bool nameMissing, int wake = -1);

    // Woken by changes (inotify; on Windows a change notification on the folder), not polling.
    [[nodiscard]] bool usesInotify() const;

private:
    void watchFolder();

    std::string m_path;
    std::string m_folder;
#ifdef _WIN32
    void* m_change = nullptr;  // the folder's change notification handle
    bool m_notify = false;
#else
    int m_inotify = -1;
    int m_folderWatch = -1;
    int m_fileWatch = -1;
    dev_t m_folderDevice = 0;
    ino_t m_folderInode = 0;
#endif
};

}  // namespace orvella::logs
