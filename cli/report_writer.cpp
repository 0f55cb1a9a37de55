#include "report_writer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "iso_date_time.h"
#include "terminal_text.h"
#include "utf8.h"
#include "value_text.h"

namespace orvella::cli {
namespace {

// The window's texts, one "label: text unit" line each.
class TextWriter final : public ReportWriter {
public:
    // Each member's "label: " and " unit" in UTF-8 once, so that a line copies them as blocks.
    TextWriter()
    {
        std::size_t longestName = 0;
        for (std::size_t i = 0; i < kMembers.size(); ++i) {
            appendUtf8(m_names[i], label(kMembers[i]));
            m_labels[i] = m_names[i] + ": ";
            if (kMembers[i].field && !kMembers[i].field->unit.empty()) {
                m_units[i] = ' ';
                appendUtf8(m_units[i], kMembers[i].field->unit);
            }
            m_units[i] += '\n';
            longestName = std::max(longestName, m_names[i].size());
        }
        // The line's number, the outcome's words with a member's name, the received time.
        m_headingRoom = 160 + longestName + kReceivedTimeLength;
    }
    void begin(OutputBuffer&) override {}
    // Written straight into the output, its room reserved once per line.
    void write(OutputBuffer& output, const LineContext& where, const LineRecord& record) override
    {
        if (where.file != m_file) {
            m_file = where.file;
            m_safeFile = terminalSafe(where.file);
        }
        // Each member's label and unit, its text at most 3 bytes a unit, and 8 behind it.
        std::size_t room = m_headingRoom + m_safeFile.size();
        for (std::size_t i = 0; i < record.membersSet; ++i) {
            const Field* field = kMembers[i].field;
            const std::size_t units = field ? record.text(field->slot).size() : kIsoDateTimeLength + 4;
            room += m_labels[i].size() + m_units[i].size() + 3 * units + 8;
        }

        char* p = output.reserve(room);
        if (!m_first)
            *p++ = '\n';
        m_first = false;
        p = put(p, m_safeFile);
        p = put(p, ", line ");
        p = putInteger(p, static_cast<std::int64_t>(where.line));
        p = put(p, ": ");
        switch (record.outcome) {
        case Outcome::Full:
            p = put(p, "beacon frame");
            break;
        case Outcome::NoHousekeeping:
            p = put(p, "beacon frame without housekeeping values");
            break;
        case Outcome::Stopped:
            p = put(p, "beacon frame, decoding stopped at ");
            p = put(p, m_names[record.membersSet]);
            p = put(p, " (not a number, or out of range)");
            break;
        case Outcome::NotAFrame:
            p = put(p, "not a beacon frame");
            break;
        }
        *p++ = '\n';
        if (record.received) {
            p = put(p, "Received: ");
            p = putReceivedTime(p, *record.received);
            *p++ = '\n';
        }
        for (std::size_t i = 0; i < record.membersSet; ++i) {
            const Member& member = kMembers[i];
            p = put(p, m_labels[i]);
            if (!member.field) {
                GpsTime(record.instant, m_iso, m_time);
                p = putTerminalSafe(p, m_time);
            } else {
                p = putTerminalSafe(p, record.text(member.field->slot), record.readable(member.field->slot));
            }
            p = put(p, m_units[i]);
        }
        output.commit(p);
    }

private:
    static std::u16string_view label(const Member& member)
    {
        return member.field ? member.field->label : kTimeLabel;
    }
    std::string m_file;
    std::string m_safeFile;
    std::array<std::string, kMembers.size()> m_names;   // the labels in UTF-8
    std::array<std::string, kMembers.size()> m_labels;  // with ": "
    std::array<std::string, kMembers.size()> m_units;   // with the line's end
    std::u16string m_time;                              // its storage serves every line
    IsoFormat m_iso;
    std::size_t m_headingRoom = 0;
    bool m_first = true;
};

// `,"key":` for every value (and every raw count), each padded to 32 bytes, so that it is
// copied as one block.
struct MemberPrefix {
    std::array<char, 32> text;
    std::size_t size;
};
constexpr MemberPrefix memberPrefix(std::string_view key)
{
    MemberPrefix prefix{};
    std::size_t n = 0;
    for (std::string_view part : {std::string_view(",\""), key, std::string_view("\":")})
        for (char c : part)
            prefix.text[n++] = c;
    prefix.size = n;
    return prefix;
}
constexpr auto kMemberPrefixes = [] {
    std::array<MemberPrefix, kMembers.size()> prefixes{};
    for (std::size_t i = 0; i < prefixes.size(); ++i)
        prefixes[i] = memberPrefix(kMembers[i].key);
    return prefixes;
}();
constexpr auto kCountPrefixes = [] {
    std::array<MemberPrefix, kMembers.size()> prefixes{};
    for (std::size_t i = 0; i < prefixes.size(); ++i)
        if (kMembers[i].field && !kMembers[i].field->countKey.empty())
            prefixes[i] = memberPrefix(kMembers[i].field->countKey);
    return prefixes;
}();

char* putPrefix(char* p, const MemberPrefix& prefix)
{
    std::memcpy(p, prefix.text.data(), prefix.text.size());
    return p + prefix.size;
}

// The typed value of a field that was set, as JSON; also the raw count's member of a voltage.
char* putJsonValue(char* p, const LineRecord& record, std::size_t member)
{
    const Field* field = kMembers[member].field;
    if (!field) {
        *p++ = '"';
        p = putUtc(p, record.instant);
        *p++ = '"';
        return p;
    }
    const FieldValue& value = record.values()[static_cast<std::size_t>(field->slot)];
    switch (field->type) {
    case ValueType::Text:
        *p++ = '"';
        p = putJsonEscaped(p, record.text(field->slot), record.readable(field->slot));
        *p++ = '"';
        break;
    case ValueType::Boolean:
        p = put(p, value.flag ? std::string_view("true") : std::string_view("false"));
        break;
    case ValueType::Integer:
        p = value.valid ? putInteger(p, value.integer) : put(p, "null");
        break;
    case ValueType::Number:
        p = value.valid && std::isfinite(value.number)
                ? putNumberValue(p, *field, value, record.decimals[static_cast<std::size_t>(field->slot)])
                : put(p, "null");
        if (!field->countKey.empty()) {
            p = putPrefix(p, kCountPrefixes[member]);
            p = putInteger(p, value.integer);
        }
        break;
    }
    return p;
}

// The members of one line's JSON object are written straight into the output: each value's
// worst case is known, so the room is reserved once per line.
class JsonWriter final : public ReportWriter {
public:
    void begin(OutputBuffer&) override {}
    void write(OutputBuffer& out, const LineContext& where, const LineRecord& record) override
    {
        if (where.file != m_file) {
            m_file = where.file;
            std::u16string name;
            (void)decodeUtf8(where.file, name);  // valid UTF-8, so this cannot fail
            m_escapedFile.clear();
            appendJsonEscaped(m_escapedFile, name);
        }
        if (!record.rawIsUtf8)
            m_raw = sanitizeUtf8(record.raw);
        const std::string_view raw = record.rawIsUtf8 ? record.raw : std::string_view(m_raw);
        // Per value: its prefix (32), a number (24), a count's prefix and digits (52); the two
        // texts are at most 5 characters of 6 bytes.
        const std::size_t room = 256 + m_escapedFile.size() + kMembers.size() * 120 + 6 * raw.size();

        char* p = out.reserve(room);
        p = put(p, "{\"file\":\"");
        p = put(p, m_escapedFile);
        p = put(p, "\",\"line\":");
        p = putInteger(p, static_cast<std::int64_t>(where.line));
        if (record.received) {
            p = put(p, ",\"received\":\"");
            p = putReceivedTime(p, *record.received);
            *p++ = '"';
        }
        p = put(p, ",\"outcome\":\"");
        p = put(p, outcomeName(record.outcome));
        *p++ = '"';
        if (record.outcome == Outcome::Stopped) {
            p = put(p, ",\"stopped_at\":\"");
            p = put(p, record.stoppedAt());
            *p++ = '"';
        }
        for (std::size_t i = 0; i < record.membersSet; ++i) {
            p = putPrefix(p, kMemberPrefixes[i]);
            p = putJsonValue(p, record, i);
        }
        if (record.rawTooLong) {
            p = put(p, ",\"raw\":null}\n");
        } else {
            p = put(p, ",\"raw\":\"");
            p = putJsonEscapedUtf8(p, raw);
            p = put(p, "\"}\n");
        }
        out.commit(p);
    }

private:
    std::string m_file;
    std::string m_escapedFile;
    std::string m_raw;
};

// The same columns as the JSON members; a value not set, or null, is an empty cell.
class CsvWriter final : public ReportWriter {
public:
    void begin(OutputBuffer& out) override
    {
        out.append("file,line,received,outcome,stopped_at");
        for (const Member& member : kMembers) {
            out.append(",");
            out.append(member.key);
            if (member.field && !member.field->countKey.empty()) {
                out.append(",");
                out.append(member.field->countKey);
            }
        }
        out.append(",raw\r\n");
    }
    // Like the JSON object, the row is written straight into the output, its room reserved once.
    void write(OutputBuffer& output, const LineContext& where, const LineRecord& record) override
    {
        if (where.file != m_file) {
            m_file = where.file;
            m_fileField.clear();
            appendCsvField(m_fileField, where.file);
        }
        if (!record.rawIsUtf8)
            m_raw = sanitizeUtf8(record.raw);
        const std::string_view raw = record.rawIsUtf8 ? record.raw : std::string_view(m_raw);
        // Per value at most 64 bytes and a count's 8; the raw line quoted at most doubles.
        const std::size_t room =
            128 + m_fileField.size() + kReceivedTimeLength + kMembers.size() * 80 + 2 * raw.size();

        char* p = output.reserve(room);
        p = put(p, m_fileField);
        *p++ = ',';
        p = putInteger(p, static_cast<std::int64_t>(where.line));
        *p++ = ',';
        if (record.received)
            p = putReceivedTime(p, *record.received);
        *p++ = ',';
        p = put(p, outcomeName(record.outcome));
        *p++ = ',';
        if (record.outcome == Outcome::Stopped)
            p = put(p, record.stoppedAt());
        for (std::size_t i = 0; i < kMembers.size(); ++i) {
            const Field* field = kMembers[i].field;
            *p++ = ',';
            if (i < record.membersSet)
                p = putValue(p, record, i);
            if (field && !field->countKey.empty()) {
                *p++ = ',';
                if (i < record.membersSet)
                    p = putInteger(p, record.values()[static_cast<std::size_t>(field->slot)].integer);
            }
        }
        *p++ = ',';
        p = putCsvField(p, raw);
        p = put(p, "\r\n");
        output.commit(p);
    }

private:
    // At most 64 bytes.
    char* putValue(char* p, const LineRecord& record, std::size_t member)
    {
        const Field* field = kMembers[member].field;
        if (!field)
            return putUtc(p, record.instant);
        const FieldValue& value = record.values()[static_cast<std::size_t>(field->slot)];
        switch (field->type) {
        case ValueType::Text:
            // The satellite and the mode: at most five characters, 15 bytes of UTF-8.
            m_value.clear();
            appendUtf8(m_value, record.text(field->slot));
            return putCsvField(p, m_value);
        case ValueType::Boolean:
            return put(p, value.flag ? std::string_view("true") : std::string_view("false"));
        case ValueType::Integer:
            return value.valid ? putInteger(p, value.integer) : p;
        case ValueType::Number:
            return value.valid && std::isfinite(value.number)
                       ? putNumberValue(p, *field, value,
                                        record.decimals[static_cast<std::size_t>(field->slot)])
                       : p;
        }
        return p;
    }

    std::string m_file;
    std::string m_fileField;
    std::string m_raw;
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
    case Format::Influx:
        return makeInfluxWriter();
    case Format::Text:
        break;
    }
    return std::make_unique<TextWriter>();
}

}  // namespace orvella::cli
