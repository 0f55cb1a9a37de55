/*
 * Decodes one beacon line into the display's slots and reports how far the decoding got. The line
 * is converted into m_display.input, the decoder runs, and the values set without a gap in
 * kReportFields order are counted; that count helps pick the outcome.
 */
#include "line_report.h"

#include "text_number.h"
#include "utf8.h"

namespace orvella::cli {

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

LineReport LineDecoder::decodeUtf8(std::string_view line)
{
    if (!cli::decodeUtf8(line, m_display.input))
        return {};
    return decodeInput();
}

LineReport LineDecoder::decodeInput()
{
    LineReport report;
    const std::u16string_view line = m_display.input;
    if (!isBeaconFrame(line))
        return report;
    // Only the set slots are read afterwards, so forgetting which were set makes them fresh.
    m_display.clearSetMarks();
    m_decoder.run();

    for (const ReportField& field : kReportFields) {
        if (!slot(field.slot).set)
            break;
        ++report.fieldsSet;
    }
    // The format keeps its last instant from line to line, so this one belongs to the line only
    // where fieldsSet is at least 7, which takes in utc.
    report.instant = m_format.last;
    // Six values before utc, utc itself and six coordinates; a line with 15 set is Stopped.
    constexpr std::size_t throughCoordinates = 13;  // satellite to dr_z, with the time
    if (report.fieldsSet == kReportFields.size())
        report.outcome = Outcome::Full;
    else if (report.fieldsSet == throughCoordinates && hasPlaceholderHousekeeping(line))
        report.outcome = Outcome::NoHousekeeping;
    else
        report.outcome = Outcome::Stopped;
    return report;
}

std::optional<std::int16_t> LineDecoder::count(int slot) const
{
    if (slot < 0 || slot >= kSlotCount || !this->slot(slot).set)
        return std::nullopt;
    const Field& field = kFields[static_cast<std::size_t>(slot)];
    if (field.reading != Reading::Voltage)
        return std::nullopt;
    return parseInt16(substring(m_display.input, field.first, field.length));
}

}  // namespace orvella::cli
