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

// JSON string contents: quotes, backslashes and control characters escaped, a lone surrogate
// as \uXXXX, everything else as UTF-8.
void appendJsonEscaped(std::string& out, std::u16string_view text);
// One CSV field, quoted when it holds a comma, a quote, CR or LF (RFC 4180).
void appendCsvField(std::string& out, std::string_view utf8);
// ISO 8601 in UTC: 2011-01-27T00:01:18Z.
void appendIsoInstant(std::string& out, std::chrono::sys_seconds instant);

// The same two written at `p`, returning the end: at most 6 bytes per UTF-16 unit (and up to
// 8 bytes more may be written behind the end), and 20. `readable`: how many characters from
// text.data() may be read, which lets short texts be done in blocks of eight.
char* putJsonEscaped(char* p, std::u16string_view text, std::size_t readable = 0);
char* putIsoInstant(char* p, std::chrono::sys_seconds instant);

}  // namespace orvella::cli
