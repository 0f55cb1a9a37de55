// The writers on the records that are rare in a log: a line too long to be kept, and fields
// that need CSV quotes.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "records/line_report.h"
#include "records/report_writer.h"
#include "records/value_text.h"

namespace orvella::records {
namespace {

using records::LineDecoder;

// Each format's record of a line too long to be kept, as --all writes it.
TEST(Writers, WriteALineTooLongToBeKept)
{
    const struct {
        Format format;
        std::string_view expected;
    } rows[] = {
        {Format::Text, "log, line 7: not a beacon frame\n"},
        {Format::Json, "{\"file\":\"log\",\"line\":7,\"outcome\":\"not-a-frame\",\"raw\":null}\n"},
        // file, line, received, station, outcome, stopped_at, 22 members, 3 counts, raw: 32 cells.
        {Format::Csv, "log,7,,,not-a-frame,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,\r\n"},
        {Format::Influx, ""},  // not a frame: no point
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.format));
        LineDecoder decoder(false, row.format != Format::Text);
        const auto writer = makeWriter(row.format);
        OutputBuffer header;
        writer->begin(header);
        OutputBuffer out;
        writer->write(out, {"log", 7}, decoder.tooLong());
        EXPECT_EQ(out.view(), row.expected);
    }
}

// RFC 4180: a field with a comma, a quote, CR or LF is quoted, and its quotes doubled.
std::string quotedByTheRule(const std::string& field)
{
    if (field.find_first_of(",\"\r\n") == std::string::npos)
        return field;
    std::string out = "\"";
    for (char c : field)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + '"';
}

// Fields shorter than one block of sixteen, each special byte at every position: these are
// looked at byte by byte.
TEST(PutCsvField, QuotesShortFieldsWhereverTheByteStands)
{
    for (std::size_t size = 0; size < 16; ++size)
        for (char special : {',', '"', '\r', '\n', 'x'})
            for (std::size_t at = 0; at < std::max<std::size_t>(size, 1); ++at) {
                std::string field(size, 'a');
                if (size > 0)
                    field[at] = special;
                SCOPED_TRACE(testing::Message() << size << " bytes, " << int(special) << " at " << at);
                std::string out(2 * field.size() + 2, '\0');
                out.resize(static_cast<std::size_t>(
                    putCsvField(WriteCursor(out.data(), out.data() + out.size()), field).get() - out.data()));
                EXPECT_EQ(out, quotedByTheRule(field));
            }
}

}  // namespace
}  // namespace orvella::records
