#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "decoder/beacon_decoder.h"
#include "decoder/gps_clock.h"
#include "decoder/memory_display.h"
#include "records/plain_decimal.h"
#include "timescale/clocks.h"
#include "timescale/leap_seconds.h"
#include "timescale/received_time.h"

namespace orvella::records {

[[nodiscard]] std::string_view outcomeName(Outcome outcome);

// Which instant a time member gives: the true UTC, or the window's instant, counted from the
// GPS epoch without leap seconds.
enum class Clock : std::uint8_t { Utc, Gps };

// One value of a record, in the decoder's order: a field, or one of the two times (field
// nullptr), which come right after the GPS seconds: `utc` where the first release had its
// window's instant, then that instant as `gps_time`.
struct Member {
    std::string_view key;
    const Field* field;
    Clock clock = Clock::Utc;  // for a time
};
inline constexpr std::string_view kGpsTimeKey = "gps_time";
inline constexpr std::size_t kTimeMembers = 2;
inline constexpr std::array<Member, kSlotCount + kTimeMembers> kMembers = [] {
    std::array<Member, kSlotCount + kTimeMembers> members{};
    std::size_t n = 0;
    for (const Field& field : kFields) {
        members[n++] = {field.key, &field};
        if (field.reading == Reading::GpsSeconds) {
            members[n++] = {kTimeKey, nullptr, Clock::Utc};
            members[n++] = {kGpsTimeKey, nullptr, Clock::Gps};
        }
    }
    return members;
}();

// Where the times stand among the members: the first of them.
inline constexpr std::size_t kTimeMember = [] {
    std::size_t i = 0;
    while (kMembers[i].field)
        ++i;
    return i;
}();

// One decoded line, everything that a writer renders.
class LineRecord {
public:
    Outcome outcome = Outcome::NotAFrame;
    std::size_t membersSet = 0;  // kMembers[0, membersSet) were set
    GpsInstant instant{};        // the window's: GPS time, seconds rounded, no leap seconds
    // Where the time was set: the true UTC of `instant`.
    [[nodiscard]] timescale::UtcInstant utc() const
    {
        return timescale::LeapSeconds::system().utcOf(instant);
    }
    // Where the time was set and the numbers were read: the instant from the unrounded
    // seconds, exact to the nanosecond (a seconds text with more decimals is rounded, halves
    // to even), and its true UTC.
    [[nodiscard]] GpsTimePoint<std::chrono::nanoseconds> exactInstant() const;
    [[nodiscard]] timescale::UtcTimePoint<std::chrono::nanoseconds> exactUtc() const
    {
        return timescale::LeapSeconds::system().utcOf(exactInstant());
    }
    // Where the time was set: the date and time that a time member's text shows, the true UTC
    // or the window's instant (gpsCalendar).
    [[nodiscard]] std::chrono::sys_seconds shownTime(Clock clock) const
    {
        return clock == Clock::Utc ? timescale::UtcClock::to_sys(utc()) : gpsCalendar(instant);
    }
    // For the fields set; valid false: null. A coordinate's number is not converted to a
    // double here: its plain digits in `decimals` are what the writers write, and what
    // coordinate() reads.
    [[nodiscard]] const std::array<FieldValue, kSlotCount>& values() const { return m_beacon.fields; }
    std::array<DecimalText, kSlotCount> decimals{};  // Number fields read from their text
    std::optional<timescale::ReceivedTime> received;
    std::string_view raw;     // the line as read, without its line end; empty when too long
    std::string_view frame;   // of a frame: its beacon line in raw, after a reception time
    bool rawIsUtf8 = true;    // false: raw holds malformed UTF-8
    bool rawTooLong = false;  // the line was too long to be kept

    [[nodiscard]] bool hasTime() const { return membersSet > kTimeMember; }
    // How many fields were set: kFields[0, fieldsSet()).
    [[nodiscard]] std::size_t fieldsSet() const { return membersSet - (hasTime() ? kTimeMembers : 0); }
    // For a stopped record: the key of the first value that was not set.
    [[nodiscard]] std::string_view stoppedAt() const { return kMembers[membersSet].key; }
    // A coordinate that was set, as a double; nullopt where it is null.
    [[nodiscard]] std::optional<double> coordinate(int slot) const;
    // The window's text of a field that was set.
    [[nodiscard]] std::u16string_view text(int slot) const { return this->slot(slot).text(); }
    // How many characters from text(slot).data() can be read: at least its length.
    [[nodiscard]] std::size_t readable(int slot) const { return this->slot(slot).readable(); }

private:
    friend class LineDecoder;
    [[nodiscard]] const MemoryDisplay::Slot& slot(int slot) const
    {
        return m_display->fields[static_cast<std::size_t>(slot)];
    }
    const MemoryDisplay* m_display = nullptr;
    BeaconValues m_beacon;  // written by the decoder's run
};

// Decodes each line on its own, against a fresh, empty slot set, with "." as decimal separator.
class LineDecoder {
public:
    // `received`: a line may also be a reception time, one blank or tab, and a frame.
    // `numbers`: the number texts are read as numbers too (the typed records need them; the
    // text report shows only the texts, so it saves that work).
    explicit LineDecoder(bool received = false, bool numbers = true)
        : m_acceptReceived(received), m_readNumbers(numbers)
    {
        m_display.keepsTime = false;  // the writers take the time from the values
        m_record.m_display = &m_display;
    }
    LineDecoder(const LineDecoder&) = delete;
    LineDecoder& operator=(const LineDecoder&) = delete;

    // A line in UTF-8; a line that is not valid UTF-8 is not a frame. The record lives until
    // the next call.
    const LineRecord& decodeUtf8(std::string_view line);
    // A line too long to be kept: not a frame.
    const LineRecord& tooLong();

private:
    // The frame in Text2, or given as ASCII bytes.
    void decodeFrame(std::string_view ascii = {});

    MemoryDisplay m_display;
    IsoFormat m_format;  // "." as decimal separator
    BeaconDecoder m_decoder{m_display, m_format};
    LineRecord m_record;
    bool m_acceptReceived;
    bool m_readNumbers;
};

}  // namespace orvella::records
