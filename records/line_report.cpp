#include "records/line_report.h"

#include "decoder/text_number.h"
#include "text/utf8.h"

namespace orvella::records {

using text::isAscii;
using timescale::parseReceivedTime;

std::string_view outcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Full:
        return "full";
    case Outcome::NoHousekeeping:
        return "no-housekeeping";
    case Outcome::Stopped:
        return "stopped";
    case Outcome::NotAFrame:
        break;
    }
    return "not-a-frame";
}

// Every Number field read from its text fits a DecimalText.
static_assert([] {
    for (const Field& field : kFields)
        if (field.type == ValueType::Number && field.reading != Reading::Voltage && field.length > 30)
            return false;
    return true;
}());

namespace {

// The Number fields whose value is read from their text, in frame order.
constexpr auto kNumberTexts = [] {
    std::array<std::size_t, 7> indices{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < kFields.size(); ++i)
        if (kFields[i].type == ValueType::Number && kFields[i].reading != Reading::Voltage)
            indices[n++] = i;
    return indices;
}();
static_assert(kNumberTexts.back() == 11, "the GPS seconds and the six coordinates");

}  // namespace

std::optional<double> LineRecord::coordinate(int slot) const
{
    if (!values()[static_cast<std::size_t>(slot)].valid)
        return std::nullopt;
    return parseDecimal(text(slot));
}

const LineRecord& LineDecoder::tooLong()
{
    m_record.outcome = Outcome::NotAFrame;
    m_record.membersSet = 0;
    m_record.received.reset();
    m_record.raw = {};
    m_record.frame = {};
    m_record.rawIsUtf8 = true;
    m_record.rawTooLong = true;
    return m_record;
}

const LineRecord& LineDecoder::decodeUtf8(std::string_view line)
{
    LineRecord& record = m_record;
    record.outcome = Outcome::NotAFrame;
    record.membersSet = 0;
    record.received.reset();
    record.raw = line;
    record.frame = line;
    record.rawTooLong = false;
    // A frame of ASCII, the usual line, is decoded from its bytes, without widening them.
    if (isBeaconFrame(line) && isAscii(line)) {
        record.rawIsUtf8 = true;
        decodeFrame(line);
        return record;
    }
    record.rawIsUtf8 = text::decodeUtf8(line, m_display.input);
    if (!record.rawIsUtf8)
        return record;
    if (isBeaconFrame(m_display.input)) {
        decodeFrame();
    } else if (m_acceptReceived) {
        // A time without blanks, one blank or tab, then exactly a frame.
        const std::size_t blank = line.find_first_of(" \t");
        if (blank == std::string_view::npos)
            return record;
        const auto received = parseReceivedTime(line.substr(0, blank));
        if (!received)
            return record;
        record.frame = line.substr(blank + 1);
        if (isBeaconFrame(record.frame) && isAscii(record.frame)) {
            record.received = received;
            decodeFrame(record.frame);
            return record;
        }
        m_display.input.erase(0, blank + 1);  // the time is ASCII: one character a byte
        if (!isBeaconFrame(m_display.input))
            return record;
        record.received = received;
        decodeFrame();
    }
    return record;
}

void LineDecoder::decodeFrame(std::string_view ascii)
{
    // Only the set slots are read afterwards, so a run against the kept texts is a fresh one.
    LineRecord& record = m_record;
    BeaconValues& values = record.m_beacon;
    if (ascii.empty())
        m_decoder.run(values);
    else
        m_decoder.runAscii(ascii, values);
    record.outcome = values.outcome;
    record.membersSet =
        values.fieldsSet + (values.timeSet ? kTimeMembers : 0);  // the times come right after the seconds
    record.instant = values.instant;
    // The numbers read from the texts, in their plain form; the coordinates are shown as
    // they stand, and only here are they taken as numbers.
    for (const std::size_t i : kNumberTexts) {
        if (!m_readNumbers || i >= values.fieldsSet)
            break;
        const bool whole = kFields[i].reading == Reading::AsIs;
        const bool plain = plainDecimal(m_display.fields[i].text(), whole, record.decimals[i],
                                        record.readable(static_cast<int>(i)));
        if (whole)
            values.fields[i].valid = plain;
    }
}

}  // namespace orvella::records
