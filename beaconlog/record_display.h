#pragma once

#include <array>
#include <string>
#include <string_view>

#include "beacon_display.h"
#include "beacon_frame.h"
#include "regional_format.h"
#include "short_copy.h"

namespace orvella::beaconlog {

// The slots a line is decoded into, kept for the writers, which read a short text in blocks.
class RecordDisplay final : public BeaconDisplay {
public:
    // One box's text; short texts, as the decoder writes them, are kept in place, without allocating.
    // 128 bytes, so that a slot is found with a shift rather than a multiplication.
    class alignas(128) Slot {
    public:
        [[nodiscard]] std::u16string_view text() const
        {
            return m_long ? std::u16string_view{m_longText} : std::u16string_view{m_short.data(), m_size};
        }
        // How many characters from text().data() can be read: at least its length, and the whole
        // in-place store for a short text, whatever its length.
        [[nodiscard]] std::size_t readable() const { return m_long ? m_longText.size() : m_short.size(); }
        void assign(std::u16string_view text)
        {
            m_long = text.size() > m_short.size();
            if (m_long) {
                assignLong(text);
            } else {
                copyShort(m_short.data(), text.data(), text.size() * sizeof(char16_t));
                m_size = text.size();
            }
        }

    private:
        [[gnu::noinline]] void assignLong(std::u16string_view text) { m_longText.assign(text); }
        std::array<char16_t, 32> m_short{};
        std::size_t m_size = 0;
        bool m_long = false;
        std::u16string m_longText;
    };

    std::u16string input;  // Text2
    std::array<Slot, kSlotCount> fields;

    [[nodiscard]] std::u16string_view text2() override { return input; }
    void setText1(int index, std::u16string_view text) override
    {
        fields.at(static_cast<std::size_t>(index)).assign(text);
    }
    [[nodiscard]] std::u16string_view text1(int index) override
    {
        return fields.at(static_cast<std::size_t>(index)).text();
    }
    // The writers take the time from the decoder's values, not from its text.
    void setText3(std::u16string_view) override {}
};

// The decoder's regional settings for these slots: "." as decimal separator, and no date and
// time text, since setText3 drops it (rendering it cost about 200 instructions a line).
class RecordFormat final : public RegionalFormat {
public:
    [[nodiscard]] std::u16string_view decimalSeparator() const override { return u"."; }
    void appendDateTime(std::u16string&, std::chrono::sys_seconds) const override {}
};

}  // namespace orvella::beaconlog
