// The record store of a build without the archive (the Windows one): --archive is refused.
#include "cli/record_store.h"

namespace orvella::cli {

bool archiveBuilt()
{
    return false;
}

std::unique_ptr<RecordStore> openArchive(const std::string&, std::string& why)
{
    why = "this build has no archive";
    return nullptr;
}

}  // namespace orvella::cli
