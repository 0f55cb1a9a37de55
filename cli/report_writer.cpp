#include "report_writer.h"

#include <array>
#include <charconv>

#include "field_labels.h"
#include "utf8.h"

namespace orvella::cli {
namespace {

void appendNumber(std::string& out, std::int64_t value)
{
    std::array<char, 24> digits;
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), result.ptr);
}

void appendTwoDigits(std::string& out, unsigned value)
{
    out.push_back(static_cast<char>('0' + value / 10 % 10));
    out.push_back(static_cast<char>('0' + value % 10));
}

// For a terminal: control characters (and lone surrogates) shown as U+FFFD, never sent raw.
void appendPrintable(std::string& out, std::u16string_view text)
{
    std::u16string clean(text);
    for (char16_t& c : clean)
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            c = 0xFFFD;
    appendUtf8(out, clean);
}

class TextWriter final : public ReportWriter {
public:
    void begin(std::string&) override {}
    void write(std::string& out, const LineContext& where, const LineReport& report,
               const LineDecoder& decoded) override
    {
        if (!m_first)
            out += '\n';
        m_first = false;
        out.append(where.file);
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
            appendPrintable(out, decoded.text(slot));
            if (slot != kTimeSlot && !kFieldLabels[static_cast<std::size_t>(slot)].unit.empty()) {
                out += ' ';
                appendUtf8(out, kFieldLabels[static_cast<std::size_t>(slot)].unit);
            }
            out += '\n';
        }
    }

private:
    static std::u16string_view label(int slot)
    {
        return slot == kTimeSlot ? u"UTC time" : kFieldLabels[static_cast<std::size_t>(slot)].label;
    }
    bool m_first = true;
};

class JsonWriter final : public ReportWriter {
public:
    void begin(std::string&) override {}
    void write(std::string& out, const LineContext& where, const LineReport& report,
               const LineDecoder& decoded) override
    {
        if (where.file != m_file) {
            m_file = where.file;
            std::u16string name;
            (void)decodeUtf8(where.file, name);  // valid UTF-8, so this cannot fail
            m_escapedFile.clear();
            appendJsonEscaped(m_escapedFile, name);
        }
        out += "{\"file\":\"";
        out += m_escapedFile;
        out += "\",\"line\":";
        appendNumber(out, static_cast<std::int64_t>(where.line));
        out += ",\"outcome\":\"";
        out += outcomeName(report.outcome);
        out += '"';
        if (report.outcome == Outcome::Stopped) {
            out += ",\"stopped_at\":\"";
            out += kReportFields[report.fieldsSet].key;
            out += '"';
        }
        for (std::size_t i = 0; i < report.fieldsSet; ++i) {
            const ReportField& field = kReportFields[i];
            out += ",\"";
            out += field.key;
            out += "\":\"";
            if (field.slot == kTimeSlot)
                appendIsoInstant(out, report.instant);
            else
                appendJsonEscaped(out, decoded.text(field.slot));
            out += '"';
            if (const auto count = decoded.count(field.slot)) {
                out += ",\"";
                out += countKey(field.slot);
                out += "\":";
                appendNumber(out, *count);
            }
        }
        out += "}\n";
    }

private:
    std::string m_file;
    std::string m_escapedFile;
};

class CsvWriter final : public ReportWriter {
public:
    void begin(std::string& out) override
    {
        out += "file,line,outcome,stopped_at";
        for (const ReportField& field : kReportFields) {
            out += ',';
            out += field.key;
        }
        out += "\r\n";
    }
    void write(std::string& out, const LineContext& where, const LineReport& report,
               const LineDecoder& decoded) override
    {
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
    }

private:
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

void appendJsonEscaped(std::string& out, std::u16string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    const auto escapeUnit = [&](char16_t u) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += hex[(u >> shift) & 0xF];
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        switch (u) {
        case u'"':
            out += "\\\"";
            continue;
        case u'\\':
            out += "\\\\";
            continue;
        case u'\n':
            out += "\\n";
            continue;
        case u'\r':
            out += "\\r";
            continue;
        case u'\t':
            out += "\\t";
            continue;
        default:
            break;
        }
        if (u < 0x20) {
            escapeUnit(u);
        } else if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                   text[i + 1] <= 0xDFFF) {
            appendUtf8(out, text.substr(i, 2));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            escapeUnit(u);  // a lone surrogate has no UTF-8 form
        } else {
            appendCodePoint(out, u);
        }
    }
}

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

void appendIsoInstant(std::string& out, std::chrono::sys_seconds instant)
{
    using namespace std::chrono;
    const sys_days day = floor<days>(instant);
    const year_month_day date{day};
    const hh_mm_ss time{instant - day};
    const int year = static_cast<int>(date.year());  // 1911 to 2048 for any GPS time
    appendTwoDigits(out, static_cast<unsigned>(year / 100));
    appendTwoDigits(out, static_cast<unsigned>(year % 100));
    out += '-';
    appendTwoDigits(out, static_cast<unsigned>(date.month()));
    out += '-';
    appendTwoDigits(out, static_cast<unsigned>(date.day()));
    out += 'T';
    appendTwoDigits(out, static_cast<unsigned>(time.hours().count()));
    out += ':';
    appendTwoDigits(out, static_cast<unsigned>(time.minutes().count()));
    out += ':';
    appendTwoDigits(out, static_cast<unsigned>(time.seconds().count()));
    out += 'Z';
}

}  // namespace orvella::cli
