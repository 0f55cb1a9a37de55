#include "records/report_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "decoder/iso_date_time.h"
#include "records/record_columns.h"
#include "records/record_limits.h"
#include "records/record_room.h"
#include "records/value_text.h"
#include "text/terminal_text.h"
#include "text/utf8.h"

namespace orvella::records {

using namespace text;
using namespace timescale;
namespace {

PaddedText padded(std::string_view text)  // at most 32 bytes
{
    PaddedText block{};
    block.size = text.copy(block.text.data(), block.text.size());
    return block;
}

// A terminal-safe text at the cursor: at most 3 bytes a unit, and 8 behind them.
WriteCursor putSafe(WriteCursor p, std::u16string_view text, std::size_t readable)
{
    return p.at(putTerminalSafe(p.take(3 * text.size() + 8), text, readable));
}

// Every label with ": " and every unit with a blank and the line's end fit a padded block.
static_assert([] {
    const auto fits = [](std::u16string_view text) {
        std::size_t bytes = 2;  // ": ", or a blank and "\n"
        for (char16_t c : text)
            bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;  // no surrogates in these texts
        return bytes <= 32;
    };
    for (const Field& field : kFields)
        if (!fits(field.label) || !fits(field.unit))
            return false;
    return fits(kTimeLabel);
}());

// The window's texts, one "label: text unit" line each.
class TextWriter final : public ReportWriter {
public:
    // Each member's "label: " and " unit" in UTF-8 once, so that a line copies them as blocks.
    TextWriter()
    {
        std::size_t longestName = 0;
        for (std::size_t i = 0; i < kMembers.size(); ++i) {
            appendUtf8(m_names[i], label(kMembers[i]));
            m_labels[i] = padded(m_names[i] + ": ");
            std::string unit;
            if (kMembers[i].field && !kMembers[i].field->unit.empty()) {
                unit = ' ';
                appendUtf8(unit, kMembers[i].field->unit);
            }
            m_units[i] = padded(unit + '\n');
            m_bare[i] = padded(unit);
            longestName = std::max(longestName, m_names[i].size());
        }
        for (std::size_t i = 0; i < kPositionLabels.size(); ++i) {
            m_positionLabels[i] = padded(std::string(kPositionLabels[i]) + ": ");
            m_positionUnits[i] = padded(std::string(kPositionUnits[i]) + '\n');
            m_positionBare[i] = padded(kPositionUnits[i]);
            m_lookLabels[i] = padded(std::string(kLookLabels[i]) + ": ");
        }
        // The line's number, the outcome's words with a member's name, the received time.
        m_headingRoom =
            room::lengths({"\n", ", line ", ": ", "beacon frame", "beacon frame without housekeeping values",
                           "beacon frame, decoding stopped at ", " (not a number, or out of range)",
                           "not a beacon frame", "\n", "Received: ", "\n", "Station: ", "\n"}) +
            room::kInteger + longestName + kReceivedTimeLength + room::kAllMembers<room::text>;
    }
    void begin(OutputBuffer&) override {}
    // Written straight into the output, its room reserved once per line.
    void write(OutputBuffer& output, const LineContext& where, const LineRecord& record) override
    {
        if (where.file != m_file) {
            m_file = where.file;
            m_safeFile = terminalSafe(where.file);
        }
        if (where.station != m_station) {
            m_station = where.station;
            m_safeStation = terminalSafe(where.station);
        }
        WriteCursor p = output.reserve(m_headingRoom + m_safeFile.size() + m_safeStation.size() +
                                       (where.limits ? kReportTagsRoom : 0));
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
            p = p.at(putReceivedTime(p.take(kReceivedTimeLength), *record.received));
            *p++ = '\n';
        }
        if (!m_safeStation.empty()) {
            p = put(p, "Station: ");
            p = put(p, m_safeStation);
            *p++ = '\n';
        }
        const bool tags = where.limits && where.limits->states().any();
        for (std::size_t i = 0; i < record.membersSet; ++i) {
            const Member& member = kMembers[i];
            p = putPadded(p, m_labels[i]);
            if (!member.field && member.clock == Clock::Utc) {
                p = putUtc(p, record.shownTime(Clock::Utc));
            } else if (!member.field) {
                GpsTime(record.instant, m_iso, m_time);
                // The string's storage holds capacity() units, so they may all be read.
                p = putSafe(p, m_time, m_time.capacity());
            } else {
                p = putSafe(p, record.text(member.field->slot), record.readable(member.field->slot));
            }
            if (tags && member.field &&
                where.limits->fieldOut(static_cast<std::size_t>(member.field->slot))) {
                p = putPadded(p, m_bare[i]);
                p = putReportTags(p, *where.limits, *member.field);
                *p++ = '\n';
            } else {
                p = putPadded(p, m_units[i]);
            }
            if (i == kPositionMember && record.position)
                p = putPosition(p, *record.position, where.limits);
            if (i == kPositionMember && where.look)
                p = putLook(p, *where.look);
        }
        output.commit(p);
    }

private:
    // "Latitude: 67.857 °" and the others, each with its tags where it is out of limits.
    WriteCursor putPosition(WriteCursor p, const geodesy::Geodetic& position,
                            const RecordLimits* limits) const
    {
        for (std::size_t i = 0; i < kPositionLabels.size(); ++i) {
            p = putPadded(p, m_positionLabels[i]);
            p = putRounded(p, positionValue(position, i), kRoundedPlaces[i]);
            const std::string_view tag =
                limits ? limits->tag(limits::kFirstPositionKey + i) : std::string_view();
            if (tag.empty()) {
                p = putPadded(p, m_positionUnits[i]);
                continue;
            }
            p = putPadded(p, m_positionBare[i]);
            p = put(p, "  [");
            p = put(p, tag);
            p = put(p, "]\n");
        }
        return p;
    }

    // "Elevation: 12.5 °", "Azimuth: 187.25 °", "Range: 1234567.891 m".
    WriteCursor putLook(WriteCursor p, const geodesy::LookAngles& look) const
    {
        for (std::size_t i = 0; i < kLookLabels.size(); ++i) {
            p = putPadded(p, m_lookLabels[i]);
            p = putRounded(p, lookValue(look, i), kRoundedPlaces[i]);
            p = putPadded(p, m_positionUnits[i]);  // degrees, degrees, metres too
        }
        return p;
    }

    static constexpr std::array<std::string_view, 3> kPositionLabels{"Latitude", "Longitude", "Altitude"};
    static constexpr std::array<std::string_view, 3> kLookLabels{"Elevation", "Azimuth", "Range"};
    static constexpr std::array<std::string_view, 3> kPositionUnits{" \xC2\xB0", " \xC2\xB0", " m"};

    // The window's time box shows GPS time under its label; the true UTC is written beside it.
    static std::u16string_view label(const Member& member)
    {
        return member.field ? member.field->label : member.clock == Clock::Utc ? u"True UTC" : kTimeLabel;
    }
    std::string m_file;
    std::string m_safeFile;
    std::string m_station;
    std::string m_safeStation;
    std::array<std::string, kMembers.size()> m_names;  // the labels in UTF-8
    std::array<PaddedText, kMembers.size()> m_labels;  // with ": "
    std::array<PaddedText, kMembers.size()> m_units;   // with the line's end
    std::array<PaddedText, kMembers.size()> m_bare;    // without it, for the limits' tags
    std::array<PaddedText, 3> m_positionLabels, m_positionUnits, m_positionBare, m_lookLabels;
    std::u16string m_time;  // its storage serves every line
    IsoFormat m_iso;
    std::size_t m_headingRoom = 0;  // all but the file's name
    bool m_first = true;
};

// `,"key":` for every value (and every raw count).
constexpr auto kMemberPrefixes = [] {
    std::array<PaddedText, kMembers.size()> prefixes{};
    for (std::size_t i = 0; i < prefixes.size(); ++i)
        prefixes[i] = paddedKey(",\"", kMembers[i].key, "\":");
    return prefixes;
}();
constexpr auto kCountPrefixes = [] {
    std::array<PaddedText, kMembers.size()> prefixes{};
    for (std::size_t i = 0; i < prefixes.size(); ++i)
        if (kMembers[i].field && !kMembers[i].field->countKey.empty())
            prefixes[i] = paddedKey(",\"", kMembers[i].field->countKey, "\":");
    return prefixes;
}();

// `,"latitude":` and the others, then `,"elevation":` and the others.
template <std::size_t N>
constexpr std::array<PaddedText, N> jsonPrefixes(const std::array<std::string_view, N>& keys)
{
    std::array<PaddedText, N> prefixes{};
    for (std::size_t i = 0; i < N; ++i)
        prefixes[i] = paddedKey(",\"", keys[i], "\":");
    return prefixes;
}
constexpr auto kPositionPrefixes = jsonPrefixes(limits::kPositionKeys);
constexpr auto kLookPrefixes = jsonPrefixes(kLookKeys);

// The position's members, behind z: numbers, or null for all three where there is none; with a
// station's location, the look angles behind them, the same way.
WriteCursor putJsonPosition(WriteCursor p, const LineRecord& record, bool located,
                            const std::optional<geodesy::LookAngles>& look)
{
    for (std::size_t i = 0; i < kPositionPrefixes.size(); ++i) {
        p = putPadded(p, kPositionPrefixes[i]);
        p = record.position ? putRounded(p, positionValue(*record.position, i), kRoundedPlaces[i])
                            : put(p, "null");
    }
    if (located)
        for (std::size_t i = 0; i < kLookPrefixes.size(); ++i) {
            p = putPadded(p, kLookPrefixes[i]);
            p = look ? putRounded(p, lookValue(*look, i), kRoundedPlaces[i]) : put(p, "null");
        }
    return p;
}

// Member I of a line's JSON object, its prefix and typed value (and a voltage's raw count):
// one instance per member, so that its key, kind and slot are constants and no member is
// dispatched at run time.
template <std::size_t I>
WriteCursor putJsonMember(WriteCursor p, const LineRecord& record, bool located, const LineContext& where)
{
    constexpr const Field* field = kMembers[I].field;
    p = putPadded(p, kMemberPrefixes[I]);
    if constexpr (field == nullptr) {
        *p++ = '"';
        p = putUtc(p, record.shownTime(kMembers[I].clock));
        *p++ = '"';
    } else {
        const FieldValue& value = record.values()[static_cast<std::size_t>(field->slot)];
        if constexpr (field->type == ValueType::Text) {
            *p++ = '"';
            p = putJsonEscaped(p, record.text(field->slot), record.readable(field->slot));
            *p++ = '"';
        } else if constexpr (field->type == ValueType::Boolean) {
            p = put(p, value.flag ? std::string_view("true") : std::string_view("false"));
        } else if constexpr (field->type == ValueType::Integer) {
            p = value.valid ? putInteger(p, value.integer) : put(p, "null");
        } else {
            static_assert(field->type == ValueType::Number);
            p = value.valid && std::isfinite(value.number)
                    ? putNumberValue(p, *field, value, record.decimals[static_cast<std::size_t>(field->slot)])
                    : put(p, "null");
            if constexpr (!field->countKey.empty()) {
                p = putPadded(p, kCountPrefixes[I]);
                p = putInteger(p, value.integer);
            }
        }
    }
    if constexpr (I == kPositionMember)
        p = putJsonPosition(p, record, located, where.look);
    return p;
}

// The members that were set, in order.
template <std::size_t... I>
WriteCursor putJsonMembers(WriteCursor p, const LineRecord& record, bool located, const LineContext& where,
                           std::index_sequence<I...>)
{
    const std::size_t set = record.membersSet;
    (void)((I < set && (p = putJsonMember<I>(p, record, located, where), true)) && ...);
    return p;
}

// The members of one line's JSON object are written straight into the output: each value's
// worst case is known, so the room is reserved once per line.
class JsonWriter final : public ReportWriter {
public:
    explicit JsonWriter(bool located) : m_located(located) {}
    void begin(OutputBuffer&) override {}
    void write(OutputBuffer& out, const LineContext& where, const LineRecord& record) override
    {
        // Valid UTF-8 (the file's name and the station's), so the decoding cannot fail.
        const auto escape = [](std::string_view utf8, std::string& escaped) {
            std::u16string text;
            (void)decodeUtf8(utf8, text);
            escaped.clear();
            appendJsonEscaped(escaped, text);
        };
        if (where.file != m_file) {
            m_file = where.file;
            escape(where.file, m_escapedFile);
        }
        if (where.station != m_station) {
            m_station = where.station;
            escape(where.station, m_escapedStation);
        }
        if (!record.rawIsUtf8)
            m_raw = sanitizeUtf8(record.raw);
        const std::string_view raw = record.rawIsUtf8 ? record.raw : std::string_view(m_raw);
        // The raw line escaped takes at most 6 bytes a byte, and 16 behind them.
        constexpr std::size_t kFixed =
            room::lengths({"{\"file\":\"", "\",\"line\":", ",\"received\":\"", "\"", ",\"station\":\"", "\"",
                           ",\"outcome\":\"", "\"", ",\"stopped_at\":\"", "\"", ",\"raw\":\"", "\"}\n"}) +
            room::kInteger + kReceivedTimeLength + room::kLongestOutcome + room::kLongestKey +
            room::kAllMembers<room::json> + 16;
        const std::size_t room = kFixed + m_escapedFile.size() + m_escapedStation.size() + 6 * raw.size() +
                                 (where.limits ? kLimitsRoom : 0);

        WriteCursor p = out.reserve(room);
        p = put(p, "{\"file\":\"");
        p = put(p, m_escapedFile);
        p = put(p, "\",\"line\":");
        p = putInteger(p, static_cast<std::int64_t>(where.line));
        if (record.received) {
            p = put(p, ",\"received\":\"");
            p = p.at(putReceivedTime(p.take(kReceivedTimeLength), *record.received));
            *p++ = '"';
        }
        if (!m_escapedStation.empty()) {
            p = put(p, ",\"station\":\"");
            p = put(p, m_escapedStation);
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
        p = putJsonMembers(p, record, m_located, where, std::make_index_sequence<kMembers.size()>{});
        if (where.limits)
            p = putJsonLimits(p, where.limits->states());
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
    std::string m_station;
    std::string m_escapedStation;
    std::string m_raw;
    bool m_located;
};

// The same columns as the JSON members; a value not set, or null, is an empty cell.
class CsvWriter final : public ReportWriter {
public:
    CsvWriter(bool limits, bool located) : m_limits(limits), m_located(located) {}
    void begin(OutputBuffer& out) override
    {
        std::string_view comma;
        for (const Column& column : kColumns)
            if (column.kept != Kept::Archive && (m_limits || column.source != Source::Limits) &&
                (m_located || column.source != Source::Look)) {
                out.append(comma);
                out.append(column.key);
                comma = ",";
            }
        out.append("\r\n");
    }
    // Like the JSON object, the row is written straight into the output, its room reserved once.
    void write(OutputBuffer& output, const LineContext& where, const LineRecord& record) override
    {
        if (where.file != m_file) {
            m_file = where.file;
            m_fileField.clear();
            appendCsvField(m_fileField, where.file);
        }
        if (where.station != m_station) {
            m_station = where.station;
            m_stationField.clear();
            appendCsvField(m_stationField, where.station);
        }
        if (!record.rawIsUtf8)
            m_raw = sanitizeUtf8(record.raw);
        const std::string_view raw = record.rawIsUtf8 ? record.raw : std::string_view(m_raw);
        // The raw line quoted at most doubles, and 2 quotes.
        constexpr std::size_t kFixed = room::lengths({",", ",", ",", ",", ",", ",", "\"\"", "\r\n"}) +
                                       room::kInteger + kReceivedTimeLength + room::kLongestOutcome +
                                       room::kLongestKey + room::kAllMembers<room::csv>;
        const std::size_t room = kFixed + m_fileField.size() + m_stationField.size() + 2 * raw.size() +
                                 (m_limits ? kLimitsRoom : 0);

        WriteCursor p = output.reserve(room);
        p = put(p, m_fileField);
        *p++ = ',';
        p = putInteger(p, static_cast<std::int64_t>(where.line));
        *p++ = ',';
        if (record.received)
            p = p.at(putReceivedTime(p.take(kReceivedTimeLength), *record.received));
        *p++ = ',';
        p = put(p, m_stationField);
        *p++ = ',';
        p = put(p, outcomeName(record.outcome));
        *p++ = ',';
        if (record.outcome == Outcome::Stopped)
            p = put(p, record.stoppedAt());
        p = putCsvMembers(p, record, where, std::make_index_sequence<kMembers.size()>{});
        if (m_limits) {
            *p++ = ',';  // the list holds no comma, quote or line end: it needs no quotes
            if (where.limits)
                p = putLimitsList(p, where.limits->states());
        }
        *p++ = ',';
        p = putCsvField(p, raw);
        p = put(p, "\r\n");
        output.commit(p);
    }

private:
    // The satellite and the mode: at most five characters, 15 bytes of UTF-8. ASCII that needs
    // no quotes, as nearly every such text, goes straight in.
    WriteCursor putCsvText(WriteCursor p, std::u16string_view text)
    {
        if (std::all_of(text.begin(), text.end(), [](char16_t c) {
                return c < 0x80 && c != ',' && c != '"' && c != '\r' && c != '\n';
            })) {
            for (const char16_t c : text)
                *p++ = static_cast<char>(c);
            return p;
        }
        m_value.clear();
        appendUtf8(m_value, text);
        return putCsvField(p, m_value);
    }

    // Member I's cell, empty where it was not set, and a voltage's count cell: one instance
    // per member, so that its kind and slot are constants. At most 72 bytes.
    template <std::size_t I>
    WriteCursor putCsvMember(WriteCursor p, const LineRecord& record, const LineContext& where)
    {
        constexpr const Field* field = kMembers[I].field;
        const bool set = I < record.membersSet;
        *p++ = ',';
        if constexpr (field == nullptr) {
            if (set)
                p = putUtc(p, record.shownTime(kMembers[I].clock));
        } else {
            const FieldValue& value = record.values()[static_cast<std::size_t>(field->slot)];
            if (!set) {
            } else if constexpr (field->type == ValueType::Text) {
                p = putCsvText(p, record.text(field->slot));
            } else if constexpr (field->type == ValueType::Boolean) {
                p = put(p, value.flag ? std::string_view("true") : std::string_view("false"));
            } else if constexpr (field->type == ValueType::Integer) {
                if (value.valid)
                    p = putInteger(p, value.integer);
            } else {
                static_assert(field->type == ValueType::Number);
                if (value.valid && std::isfinite(value.number))
                    p = putNumberValue(p, *field, value,
                                       record.decimals[static_cast<std::size_t>(field->slot)]);
            }
            if constexpr (!field->countKey.empty()) {
                *p++ = ',';
                if (set)
                    p = putInteger(p, value.integer);
            }
        }
        if constexpr (I == kPositionMember)
            p = putCsvPosition(p, record, where);
        return p;
    }
    // Behind z: the position's cells, and with a station's location the look angles'.
    WriteCursor putCsvPosition(WriteCursor p, const LineRecord& record, const LineContext& where) const
    {
        for (std::size_t i = 0; i < limits::kPositionKeys.size(); ++i) {
            *p++ = ',';
            if (record.position)
                p = putRounded(p, positionValue(*record.position, i), kRoundedPlaces[i]);
        }
        for (std::size_t i = 0; m_located && i < kLookKeys.size(); ++i) {
            *p++ = ',';
            if (where.look)
                p = putRounded(p, lookValue(*where.look, i), kRoundedPlaces[i]);
        }
        return p;
    }
    template <std::size_t... I>
    WriteCursor putCsvMembers(WriteCursor p, const LineRecord& record, const LineContext& where,
                              std::index_sequence<I...>)
    {
        ((p = putCsvMember<I>(p, record, where)), ...);
        return p;
    }

    std::string m_file;
    std::string m_fileField;
    std::string m_station;
    std::string m_stationField;
    std::string m_raw;
    std::string m_value;
    bool m_limits;
    bool m_located;
};

}  // namespace

std::unique_ptr<ReportWriter> makeWriter(Format format, bool limits, bool located)
{
    switch (format) {
    case Format::Json:
        return std::make_unique<JsonWriter>(located);
    case Format::Csv:
        return std::make_unique<CsvWriter>(limits, located);
    case Format::Influx:
        return makeInfluxWriter();
    case Format::Text:
        break;
    }
    return std::make_unique<TextWriter>();
}

}  // namespace orvella::records
