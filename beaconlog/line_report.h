#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "beacon_decoder.h"
#include "memory_display.h"
#include "plain_decimal.h"
#include "received_time.h"

namespace orvella::beaconlog {

[[nodiscard]] std::string_view outcomeName(Outcome outcome);

// One value of a record, in the decoder's order: a field, or the UTC time (field nullptr),
// which comes right after the GPS seconds.
struct Member {
    std::string_view key;
    const Field* field;
};
inline constexpr std::array<Member, kSlotCount + 1> kMembers = [] {
    std::array<Member, kSlotCount + 1> members{};
    std::size_t n = 0;
    for (const Field& field : kFields) {
        members[n++] = {field.key, &field};
        if (field.reading == Reading::GpsSeconds)
            members[n++] = {kTimeKey, nullptr};
    }
    return members;
}();

// Where the UTC time stands among the members.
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
    std::chrono::sys_seconds instant{};
    // For the fields set; valid false: null. A coordinate's number is not converted to a
    // double here: its plain digits in `decimals` are what the writers write, and what
    // coordinate() reads.
    [[nodiscard]] const std::array<FieldValue, kSlotCount>& values() const { return m_beacon.fields; }
    std::array<DecimalText, kSlotCount> decimals{};  // Number fields read from their text
    std::optional<ReceivedTime> received;
    std::string_view raw;     // the line as read, without its line end; empty when too long
    bool rawIsUtf8 = true;    // false: raw holds malformed UTF-8
    bool rawTooLong = false;  // the line was too long to be kept

    [[nodiscard]] bool hasTime() const { return membersSet > kTimeMember; }
    // How many fields were set: kFields[0, fieldsSet()).
    [[nodiscard]] std::size_t fieldsSet() const { return membersSet - (hasTime() ? 1 : 0); }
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

}  // namespace orvella::beaconlog
