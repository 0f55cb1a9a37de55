/*
 * Turns the command line into an Options value and builds the texts of --help and --version. One
 * table of rows drives it all: parseOptions makes getopt_long's table and short option string from
 * the rows, then calls the apply function of the row that was hit, and usageText prints the same
 * rows. Errors travel as text, where an empty string means success, and parsing ends at the first
 * one. What is no option becomes a file name, with standard input as the fallback. getopt_long
 * keeps its place in global variables, so two threads must not parse at once.
 */
#include "cli/options.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <utility>

#include <getopt.h>

#include "cli/record_store.h"
#include "orvella_version.h"
#include "text/utf8.h"

namespace orvella::cli {
namespace {

using records::Format;
using text::decodeUtf8;

// One row per option: getopt_long's table and the help text are both made from these rows.
// `apply` returns an error message for a value it does not accept, else empty.
struct OptionRow {
    // Without its dashes: getopt_long wants the bare name, and usageText adds them.
    const char* name;
    char shortName;     // 0 for none
    const char* value;  // the value's name in the help, nullptr for an option without one
    const char* help;
    // An option without a value is applied with an empty text.
    std::string (*apply)(Options& options, std::string_view value);
};

std::string applyFormat(Options& options, std::string_view value)
{
    // The match is exact, so "JSON" is refused. A new format needs its row here, and its name in
    // the message below and in the help of --format.
    constexpr std::pair<std::string_view, Format> kFormats[] = {
        {"text", Format::Text}, {"json", Format::Json}, {"csv", Format::Csv}, {"influx", Format::Influx}};
    for (const auto& [name, format] : kFormats)
        if (value == name) {
            options.format = format;
            // The default is text too, so `format` alone cannot tell "--format text" from no
            // option at all.
            options.formatGiven = true;
            return {};
        }
    return "unknown format '" + std::string(value) + "': use text, json, csv or influx";
}

// A control character in words, with its code point: "a tab (U+0009)".
std::string controlInWords(char16_t c)
{
    constexpr std::pair<char16_t, std::string_view> kWords[] = {
        {0x07, "a bell"},
        {0x08, "a backspace"},
        {0x09, "a tab"},
        {0x0A, "a line feed"},
        {0x0B, "a vertical tab"},
        {0x0C, "a form feed"},
        {0x0D, "a carriage return"},
        {0x1B, "an escape"},
        {0x7F, "a delete character"},
        {0x85, "a next line"},
        {0x9B, "a control sequence introducer"},
    };
    // Stays as it is for a code without a name of its own: U+0001 gives "a control character
    // (U+0001)".
    std::string words = "a control character";
    for (const auto& [code, name] : kWords)
        if (code == c)
            words = name;
    // A char16_t takes at most four hex digits, five characters with the closing zero.
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(c));
    return words + " (U+" + hex + ")";
}

// A station's name goes into every record and the line protocol's tags: text without control
// characters, which no format could carry as they stand.
std::string applyStation(Options& options, std::string_view value)
{
    if (value.empty())
        return "the station's name is empty";
    // The search needs decoded text: U+0085 is the bytes C2 85 in UTF-8, but the byte 85 also ends
    // the letter U+00C5 (C3 85), so a search by bytes would refuse good names.
    std::u16string text;
    if (!decodeUtf8(value, text))
        return "the station's name is not valid UTF-8";
    // Refused are U+0000 to U+001F and U+007F to U+009F; U+00A0, the no-break space, passes.
    const auto control = std::find_if(text.begin(), text.end(),
                                      [](char16_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); });
    if (control != text.end())
        return "the station's name holds " + controlInWords(*control) +
               ": use a name without control characters";
    options.station = value;
    return {};
}

std::string applyArchive(Options& options, std::string_view value)
{
    // Asked first, so that a build without the archive says so even when the file name is empty.
    if (!archiveBuilt())
        return "this build has no archive";
    if (value.empty())
        return "the archive needs a file name";
    options.archive = value;
    return {};
}

// The order of the rows counts: getopt_long reports a long option by its index in a table built in
// this order, and the help lists them the same way.
constexpr OptionRow kOptions[] = {
    {"format", 0, "FORMAT",
     "text (the default), json (JSON Lines), csv (RFC 4180) or influx (InfluxDB line protocol)", applyFormat},
    {"all", 0, nullptr, "also report the lines that are not beacon frames",
     [](Options& o, std::string_view) { return o.all = true, std::string(); }},
    {"follow", 0, nullptr, "wait for more at the end of the last file, like tail -F",
     [](Options& o, std::string_view) { return o.follow = true, std::string(); }},
    {"received", 0, nullptr,
     "a line may also be a reception time (ISO 8601 or Unix seconds), a blank, a frame",
     [](Options& o, std::string_view) { return o.received = true, std::string(); }},
    {"limits", 0, "FILE", "check every frame against the limits in FILE (TOML, see orvella-decode(1))",
     [](Options& o, std::string_view file) {
         // "--limits=" arrives here with an empty text, which in Options would mean that no limits
         // file was given.
         return file.empty() ? std::string("option '--limits' needs a file name")
                             : (o.limits = file, std::string());
     }},
    {"alarms", 0, nullptr, "write only the frames with a value out of limits (needs --limits)",
     [](Options& o, std::string_view) { return o.alarms = true, std::string(); }},
    {"archive", 0, "FILE",
     "store the frames in an SQLite archive (made if missing), and records on standard output only with "
     "--format",
     applyArchive},
    {"station", 0, "NAME", "the receiving station's name, added to every record", applyStation},
    {"help", 'h', nullptr, "show this help and exit",
     [](Options& o, std::string_view) { return o.help = true, std::string(); }},
    {"version", 'V', nullptr, "show the version and exit",
     [](Options& o, std::string_view) { return o.version = true, std::string(); }},
};

}  // namespace

std::string usageText()
{
    std::string text = "Usage: orvella-decode [OPTIONS] [FILE...]\n"
                       "Decode Orvella beacon lines, one per line of each FILE (or of standard input when\n"
                       "there is no FILE, or for FILE -), each line on its own.\n"
                       "\n";
    for (const OptionRow& row : kOptions) {
        std::string left = "  ";
        // Both forms are four characters wide, so the long names line up with or without a short
        // letter.
        left += row.shortName ? std::string{'-', row.shortName, ',', ' '} : std::string(4, ' ');
        left += "--";
        left += row.name;
        if (row.value) {
            left += '=';
            left += row.value;
        }
        // The help starts at column 25, or two blanks after a longer left part: "
        // --format=FORMAT" has 21 characters and gets four blanks.
        left.resize(std::max<std::size_t>(left.size() + 2, 25), ' ');
        text += left + row.help + '\n';
    }
    text += "\n"
            "Outcomes: full, no-housekeeping, stopped (a field held no number or overflowed),\n"
            "not-a-frame. Exit status: 0 when a beacon frame was found, 1 when none was,\n"
            "2 on a usage error, a file that cannot be read, a failed write or an archive that\n"
            "cannot be written. With --alarms, as grep: 0 when a frame out of limits was\n"
            "written, 1 when none was, 2 on an error.\n"
            "\n"
            "Report bugs to: " ORVELLA_BUG_ADDRESS "\n";
    return text;
}

std::string versionText()
{
    return "orvella-decode " ORVELLA_VERSION "\n"
           "Licence: proprietary, all rights reserved.\n";
}

std::string parseOptions(int argc, char** argv, Options& options)
{
    std::vector<option> table;
    std::string shortOptions = ":";  // ':' first: a missing value is told apart from an unknown option
    for (const OptionRow& row : kOptions) {
        // The last member is what getopt_long returns for the row, the short letter or 0. The null
        // pointer before it asks for that return.
        table.push_back({row.name, row.value ? required_argument : no_argument, nullptr, row.shortName});
        if (row.shortName) {
            shortOptions += row.shortName;
            if (row.value)
                shortOptions += ':';
        }
    }
    // getopt_long finds the end of the table by a row of zeros.
    table.push_back({});
    opterr = 0;  // the messages are our own
    for (;;) {
        // getopt_long sets it for a long option only, so -1 afterwards means a short letter.
        int index = -1;
        const int c = getopt_long(argc, argv, shortOptions.c_str(), table.data(), &index);
        if (c == -1)
            break;
        // The option as written: the short letter, or the long name up to any '='.
        const std::string_view word = argv[optind - 1];
        const std::string written = optopt != 0 ? std::string{'-', static_cast<char>(optopt)}
                                                : std::string(word.substr(0, word.find('=')));
        // A value given to an option that takes none: GNU's getopt_long says '?', MinGW's ':'.
        if (c == ':' && word.find('=') == std::string_view::npos)
            return "option '" + written + "' needs a value";
        if (c == '?' || c == ':') {
            // Matched as a prefix to tell the errors apart: --al fits both all and alarms and is
            // ambiguous, --all=x fits all alone and so takes no value, --xyz fits nothing and is
            // unknown.
            const std::string_view name = std::string_view(written).substr(2);
            const auto matches =
                std::count_if(std::begin(kOptions), std::end(kOptions), [&](const OptionRow& row) {
                    return std::string_view(row.name).starts_with(name);
                });
            // With a letter in optopt `name` is empty, which is a prefix of every row, so the
            // count means nothing then.
            if (optopt == 0 && matches > 1)
                return "option '" + written + "' is ambiguous";
            if (optopt == 0 && matches == 1)
                return "option '" + written + "' takes no value";
            return "unknown option '" + written + "'";
        }
        const OptionRow& row = index >= 0
                                   ? kOptions[index]
                                   : *std::find_if(std::begin(kOptions), std::end(kOptions),
                                                   [&](const OptionRow& r) { return r.shortName == c; });
        // optarg is null for an option without a value, and a string_view must not be made from
        // null. An option given twice is applied twice, so its last value stays.
        if (std::string error = row.apply(options, optarg ? optarg : ""); !error.empty())
            return error;
    }
    // GNU's getopt_long has moved the file names behind the options, in their order, so "a.log
    // --all b.log" gives both files.
    for (int i = optind; i < argc; ++i)
        options.files.emplace_back(argv[i]);
    if (options.files.empty())
        options.files.emplace_back("-");
    return {};
}

}  // namespace orvella::cli
