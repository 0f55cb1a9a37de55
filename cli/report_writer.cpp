#include "report_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "field_labels.h"
#include "terminal_text.h"
#include "utf8.h"

namespace orvella::cli {
namespace {

constexpr bool isPlainJson(char16_t u)
{
    return static_cast<unsigned>(u) - 0x20u < 0x60u && u != u'"' && u != u'\\';
}

// From the first character that needs more than a copy on.
[[gnu::noinline]] char* putJsonEscapedRest(char* p, std::u16string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        const bool pair = u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                          text[i + 1] <= 0xDFFF;
        if (isPlainJson(u)) {
            *p++ = static_cast<char>(u);
        } else if (u == u'"' || u == u'\\') {
            *p++ = '\\';
            *p++ = static_cast<char>(u);
        } else if (u == u'\n' || u == u'\r' || u == u'\t') {
            *p++ = '\\';
            *p++ = u == u'\n' ? 'n' : (u == u'\r' ? 'r' : 't');
        } else if (u < 0x20 || (u >= 0xD800 && u <= 0xDFFF && !pair)) {
            // Other control characters, and a lone surrogate, which has no UTF-8 form.
            *p++ = '\\';
            *p++ = 'u';
            for (int shift = 12; shift >= 0; shift -= 4)
                *p++ = hex[(u >> shift) & 0xF];
        } else if (pair) {
            p = putCodePoint(p, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00));
            ++i;
        } else {
            p = putCodePoint(p, u);
        }
    }
    return p;
}

// JSON string contents written at `p`, returning the end: quotes, backslashes and control
// characters escaped, a lone surrogate as \uXXXX, everything else as UTF-8. At most 6 bytes
// per UTF-16 unit, and up to 8 bytes more may be written behind the end. `readable`: how many
// characters from text.data() may be read, which lets short texts be done in blocks of eight.
char* putJsonEscaped(char* p, std::u16string_view text, std::size_t readable = 0)
{
    // Printable ASCII without quotes or backslashes, the usual case, is copied; eight
    // characters at a time with SSE2, also a shorter last block where it may be read whole.
    std::size_t i = 0;
#if defined(__SSE2__)
    const std::size_t blocks =
        readable >= (text.size() + 7) / 8 * 8 ? (text.size() + 7) / 8 : text.size() / 8;
    for (std::size_t block = 0; block < blocks; ++block, i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        // Signed comparisons: units from 0x8000 on count as below 0x20, so they are caught too.
        const __m128i bad = _mm_or_si128(
            _mm_or_si128(_mm_cmplt_epi16(v, _mm_set1_epi16(0x20)), _mm_cmpgt_epi16(v, _mm_set1_epi16(0x7F))),
            _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16('"')), _mm_cmpeq_epi16(v, _mm_set1_epi16('\\'))));
        const std::size_t lanes = std::min<std::size_t>(8, text.size() - i);
        const int lanesMask = (1 << (2 * lanes)) - 1;  // two mask bits per character
        if ((_mm_movemask_epi8(bad) & lanesMask) != 0)
            break;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(v, v));
        p += lanes;
    }
    if (i >= text.size())
        return p;
#endif
    for (; i < text.size(); ++i) {
        if (!isPlainJson(text[i]))
            return putJsonEscapedRest(p, text.substr(i));
        *p++ = static_cast<char>(text[i]);
    }
    return p;
}

void appendJsonEscaped(std::string& out, std::u16string_view text)
{
    std::string escaped(6 * text.size(), '\0');
    escaped.resize(static_cast<std::size_t>(putJsonEscaped(escaped.data(), text) - escaped.data()));
    out += escaped;
}

// One CSV field, quoted when it holds a comma, a quote, CR or LF (RFC 4180).
void appendCsvField(std::string& out, std::string_view utf8)
{
    if (utf8.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += utf8;
        return;
    }
    out += '"';
    for (char c : utf8) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// ISO 8601 in UTC, 2011-01-27T00:01:18Z, written at `p`; returns the end.
char* putIsoInstant(char* p, std::chrono::sys_seconds instant)
{
    using namespace std::chrono;
    const sys_days day = floor<days>(instant);
    const year_month_day date{day};
    const hh_mm_ss time{instant - day};
    const auto two = [&p](unsigned value) {
        *p++ = static_cast<char>('0' + value / 10 % 10);
        *p++ = static_cast<char>('0' + value % 10);
    };
    const int year = static_cast<int>(date.year());  // 1911 to 2048 for any GPS time
    two(static_cast<unsigned>(year / 100));
    two(static_cast<unsigned>(year % 100));
    *p++ = '-';
    two(static_cast<unsigned>(date.month()));
    *p++ = '-';
    two(static_cast<unsigned>(date.day()));
    *p++ = 'T';
    two(static_cast<unsigned>(time.hours().count()));
    *p++ = ':';
    two(static_cast<unsigned>(time.minutes().count()));
    *p++ = ':';
    two(static_cast<unsigned>(time.seconds().count()));
    *p++ = 'Z';
    return p;
}

void appendIsoInstant(std::string& out, std::chrono::sys_seconds instant)
{
    char text[24];
    out.append(text, putIsoInstant(text, instant));
}

void appendNumber(std::string& out, std::int64_t value)
{
    std::array<char, 24> digits;
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), result.ptr);
}

class TextWriter final : public ReportWriter {
public:
    void begin(OutputBuffer&) override {}
    void write(OutputBuffer& output, const LineContext& where, const LineReport& report,
               const LineDecoder& decoded) override
    {
        std::string& out = m_block;
        out.clear();
        if (!m_first)
            out += '\n';
        m_first = false;
        appendTerminalSafe(out, where.file);
        out += ", line ";
        appendNumber(out, static_cast<std::int64_t>(where.line));
        out += ": ";
        switch (report.outcome) {
        case Outcome::Full:
            out += "beacon frame";
            break;
        case Outcome::NoHousekeeping:
            out += "beacon frame without housekeeping values";
            break;
        case Outcome::Stopped:
            out += "beacon frame, decoding stopped at ";
            appendUtf8(out, label(kReportFields[report.fieldsSet].slot));
            out += " (not a number, or out of range)";
            break;
        case Outcome::NotAFrame:
            out += "not a beacon frame";
            break;
        }
        out += '\n';
        for (std::size_t i = 0; i < report.fieldsSet; ++i) {
            const int slot = kReportFields[i].slot;
            appendUtf8(out, label(slot));
            out += ": ";
            appendTerminalSafe(out, decoded.text(slot));
            if (slot != kTimeSlot && !kFieldLabels[static_cast<std::size_t>(slot)].unit.empty()) {
                out += ' ';
                appendUtf8(out, kFieldLabels[static_cast<std::size_t>(slot)].unit);
            }
            out += '\n';
        }
        output.append(out);
    }

private:
    std::string m_block;
    static std::u16string_view label(int slot)
    {
        return slot == kTimeSlot ? u"UTC time" : kFieldLabels[static_cast<std::size_t>(slot)].label;
    }
    bool m_first = true;
};

char* put(char* p, std::string_view text)
{
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

char* putNumber(char* p, std::int64_t value)
{
    return std::to_chars(p, p + 24, value).ptr;
}

// `,"key":"` for every field, each padded to 32 bytes, so that it is copied as one block.
struct MemberPrefix {
    std::array<char, 32> text;
    std::size_t size;
};
constexpr MemberPrefix memberPrefix(std::string_view key)
{
    MemberPrefix prefix{};
    std::size_t n = 0;
    for (char c : std::string_view(",\""))
        prefix.text[n++] = c;
    for (char c : key)
        prefix.text[n++] = c;
    for (char c : std::string_view("\":\""))
        prefix.text[n++] = c;
    prefix.size = n;
    return prefix;
}
constexpr auto kMemberPrefixes = [] {
    std::array<MemberPrefix, kReportFields.size()> prefixes{};
    for (std::size_t i = 0; i < prefixes.size(); ++i)
        prefixes[i] = memberPrefix(kReportFields[i].key);
    return prefixes;
}();

// The members of one line's JSON object are written straight into the output: each value's
// worst case is known (6 bytes per UTF-16 unit), so the room is reserved once per line.
class JsonWriter final : public ReportWriter {
public:
    void begin(OutputBuffer&) override {}
    void write(OutputBuffer& out, const LineContext& where, const LineReport& report,
               const LineDecoder& decoded) override
    {
        if (where.file != m_file) {
            m_file = where.file;
            std::u16string name;
            (void)decodeUtf8(where.file, name);  // valid UTF-8, so this cannot fail
            m_escapedFile.clear();
            appendJsonEscaped(m_escapedFile, name);
        }
        std::size_t room = 256 + m_escapedFile.size();
        for (std::size_t i = 0; i < report.fieldsSet; ++i)
            room += 80 + 6 * decoded.text(kReportFields[i].slot).size();  // 32 for the member's name

        char* p = out.reserve(room);
        p = put(p, "{\"file\":\"");
        p = put(p, m_escapedFile);
        p = put(p, "\",\"line\":");
        p = putNumber(p, static_cast<std::int64_t>(where.line));
        p = put(p, ",\"outcome\":\"");
        p = put(p, outcomeName(report.outcome));
        *p++ = '"';
        if (report.outcome == Outcome::Stopped) {
            p = put(p, ",\"stopped_at\":\"");
            p = put(p, kReportFields[report.fieldsSet].key);
            *p++ = '"';
        }
        for (std::size_t i = 0; i < report.fieldsSet; ++i) {
            const ReportField& field = kReportFields[i];
            std::memcpy(p, kMemberPrefixes[i].text.data(), kMemberPrefixes[i].text.size());
            p += kMemberPrefixes[i].size;
            p = field.slot == kTimeSlot
                    ? putIsoInstant(p, report.instant)
                    : putJsonEscaped(p, decoded.text(field.slot), decoded.readable(field.slot));
            *p++ = '"';
            if (countKey(field.slot).empty())
                continue;
            if (const auto count = decoded.count(field.slot)) {
                p = put(p, ",\"");
                p = put(p, countKey(field.slot));
                p = put(p, "\":");
                p = putNumber(p, *count);
            }
        }
        p = put(p, "}\n");
        out.commit(p);
    }

private:
    std::string m_file;
    std::string m_escapedFile;
};

class CsvWriter final : public ReportWriter {
public:
    void begin(OutputBuffer& out) override
    {
        out.append("file,line,outcome,stopped_at");
        for (const ReportField& field : kReportFields) {
            out.append(",");
            out.append(field.key);
        }
        out.append("\r\n");
    }
    void write(OutputBuffer& output, const LineContext& where, const LineReport& report,
               const LineDecoder& decoded) override
    {
        std::string& out = m_row;
        out.clear();
        appendCsvField(out, where.file);
        out += ',';
        appendNumber(out, static_cast<std::int64_t>(where.line));
        out += ',';
        out += outcomeName(report.outcome);
        out += ',';
        if (report.outcome == Outcome::Stopped)
            out += kReportFields[report.fieldsSet].key;
        for (std::size_t i = 0; i < kReportFields.size(); ++i) {
            out += ',';
            if (i >= report.fieldsSet)
                continue;
            m_value.clear();
            if (kReportFields[i].slot == kTimeSlot)
                appendIsoInstant(m_value, report.instant);
            else
                appendUtf8(m_value, decoded.text(kReportFields[i].slot));
            appendCsvField(out, m_value);
        }
        out += "\r\n";
        output.append(out);
    }

private:
    std::string m_row;
    std::string m_value;
};

}  // namespace

std::unique_ptr<ReportWriter> makeWriter(Format format)
{
    switch (format) {
    case Format::Json:
        return std::make_unique<JsonWriter>();
    case Format::Csv:
        return std::make_unique<CsvWriter>();
    case Format::Text:
        break;
    }
    return std::make_unique<TextWriter>();
}

}  // namespace orvella::cli
