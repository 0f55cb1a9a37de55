#pragma once

#include <string>
#include <vector>

#include "records/report_writer.h"

// orvella-decode's options, as GNU's conventions read them: -h/--help, -V/--version,
// unambiguous prefixes (--form=json), a value as the next argument (--format json), -- to end
// them.
namespace orvella::cli {

struct Options {
    records::Format format = records::Format::Text;
    bool formatGiven = false;
    std::string archive;  // the archive's file; empty: none
    bool all = false;
    bool follow = false;
    bool received = false;
    bool help = false;
    bool version = false;
    std::string limits;  // the limits file; empty: none
    bool alarms = false;
    std::string station;             // valid UTF-8 without control characters; empty: none
    std::vector<std::string> files;  // "-" for standard input, which is read where none is given
};

// Reads the options and file names of `argv` into `options`. Returns the usage error to tell,
// without "orvella-decode: " ("unknown option '--x'", "the station's name is empty"), or an
// empty text.
[[nodiscard]] std::string parseOptions(int argc, char** argv, Options& options);

// What --help and --version write.
[[nodiscard]] std::string usageText();
[[nodiscard]] std::string versionText();

}  // namespace orvella::cli
