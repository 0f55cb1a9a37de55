#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "records/line_report.h"
#include "records/output_buffer.h"

namespace orvella::records {
class RecordLimits;
}

namespace orvella::records {

using records::LineRecord;

enum class Format { Text, Json, Csv, Influx };

struct LineContext {
    std::string_view file;       // as given, "-" for standard input; valid UTF-8
    std::uint64_t line;          // 1-based
    std::string_view station{};  // --station's name, valid UTF-8 without control characters; empty: none
    const RecordLimits* limits = nullptr;  // with --limits: the checker, holding the record's states
    // With a station's location (the writer made `located`): the satellite's place in its sky,
    // nullopt where the record has no position.
    std::optional<geodesy::LookAngles> look{};
};

// Appends the records of decoded lines to an output text in one format.
class ReportWriter {
public:
    virtual ~ReportWriter() = default;
    virtual void begin(OutputBuffer& out) = 0;
    virtual void write(OutputBuffer& out, const LineContext& where, const LineRecord& record) = 0;
};

// `limits`: the records are checked (CSV then has a limits column in every row). `located`: a
// station's location is known, and a record with a position has the look angles behind it
// (CSV has their columns in every row).
[[nodiscard]] std::unique_ptr<ReportWriter> makeWriter(Format format, bool limits = false,
                                                       bool located = false);
// InfluxDB line protocol; in influx_writer.cpp.
[[nodiscard]] std::unique_ptr<ReportWriter> makeInfluxWriter();

}  // namespace orvella::records
