#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "line_report.h"
#include "output_buffer.h"

namespace orvella::cli {

enum class Format { Text, Json, Csv };

struct LineContext {
    std::string_view file;  // as given, "-" for standard input; valid UTF-8
    std::uint64_t line;     // 1-based
};

// Appends the reports of decoded lines to an output text in one format.
class ReportWriter {
public:
    virtual ~ReportWriter() = default;
    virtual void begin(OutputBuffer& out) = 0;
    virtual void write(OutputBuffer& out, const LineContext& where, const LineReport& report,
                       const LineDecoder& decoded) = 0;
};

[[nodiscard]] std::unique_ptr<ReportWriter> makeWriter(Format format);

}  // namespace orvella::cli
