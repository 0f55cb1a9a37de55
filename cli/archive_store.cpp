// The record store of a build with the archive: --archive's SQLite database.
#include "cli/record_store.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/archive_writer.h"
#include "cli/stop_signals.h"

namespace orvella::cli {
namespace {

class ArchiveStore final : public RecordStore {
public:
    explicit ArchiveStore(std::unique_ptr<archive::Archive> archive) : m_archive(std::move(archive)) {}

    bool add(const records::LineContext& where, const records::LineRecord& record, std::string& why) override
    {
        return m_archive->add(where, record, why);
    }
    bool commit(std::string& why) override { return m_archive->commit(why); }
    // A regular file read to its end (followed, or about to end), or another kind of file with
    // nothing to read at once.
    [[nodiscard]] bool mayWait(int fd) const override
    {
        struct stat status {};
        if (fd < 0 || fstat(fd, &status) != 0)
            return true;
        if (S_ISREG(status.st_mode))
            return lseek(fd, 0, SEEK_CUR) >= status.st_size;
        pollfd ready{fd, POLLIN, 0};
        return poll(&ready, 1, 0) != 1;
    }
    [[nodiscard]] std::string summary() const override
    {
        return std::to_string(m_archive->added()) + " frames added, " +
               std::to_string(m_archive->alreadyThere()) + " already there";
    }

private:
    std::unique_ptr<archive::Archive> m_archive;
};

}  // namespace

bool archiveBuilt()
{
    return true;
}

std::unique_ptr<RecordStore> openArchive(const std::string& path, std::string& why)
{
    auto archive = archive::Archive::open(path, why, [] { return stop_signals::received() != 0; });
    if (!archive)
        return nullptr;
    return std::make_unique<ArchiveStore>(std::move(archive));
}

}  // namespace orvella::cli
