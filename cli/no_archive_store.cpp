// The record store of a build without the archive (the Windows one): --archive is refused.
#include "cli/record_store.h"

namespace orvella::cli {

bool archiveBuilt()
{
    return false;
}

std::unique_ptr<RecordStore> openArchive(const std::string&, std::string& why, bool)
{
    why = "this build has no archive";
    return nullptr;
}

bool isArchiveInput(const std::string&)
{
    return false;
}

std::string readArchiveInput(const std::string&, const timescale::FrameRange&, const std::string&,
                             const ArchivedLineTaker&)
{
    return "this build has no archive";
}

int runAlarmCommand(const Options&, records::OutputBuffer&, std::string& why)
{
    why = "this build has no archive";
    return 2;
}

}  // namespace orvella::cli
