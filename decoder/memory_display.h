#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "decoder/beacon_display.h"
#include "decoder/beacon_frame.h"
#include "decoder/short_copy.h"

namespace orvella {

// A display held in memory: for running the decoder without a window. The decoder reaches
// these slots directly, not through the four operations, and writes short texts in place.
class MemoryDisplay final : public BeaconDisplay {
public:
    // One box's text, and whether a run set it; short texts, as the decoder writes them, are
    // kept in place, so that a run does not allocate. 128 bytes, so that a slot is found with a
    // shift rather than a multiplication.
    class alignas(128) Slot {
    public:
        static constexpr std::size_t kRoom = 32;  // characters kept in place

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
        // The in-place store, kRoom characters, for a text written straight into it; settle()
        // then makes its first `size` characters the slot's text.
        [[nodiscard]] char16_t* room() { return m_short.data(); }
        void settle(std::size_t size)
        {
            m_long = false;
            m_size = size;
        }
        bool set = false;  // set by a run since the last clearSetMarks()

    private:
        [[gnu::noinline]] void assignLong(std::u16string_view text) { m_longText.assign(text); }

        std::array<char16_t, kRoom> m_short{};
        std::size_t m_size = 0;
        bool m_long = false;
        std::u16string m_longText;
    };

    std::u16string input;  // Text2
    std::array<Slot, kSlotCount> fields;
    Slot time;  // Text3
    // False: Text3 keeps nothing, and the decoder renders no time text for it (a caller that
    // takes the time from the decoder's values saves that work).
    bool keepsTime = true;

    // Forgets which slots were set, keeping their texts.
    void clearSetMarks() noexcept
    {
        for (Slot& slot : fields)
            slot.set = false;
        time.set = false;
    }

    [[nodiscard]] std::u16string_view text2() override { return input; }
    void setText1(int index, std::u16string_view text) override { store(fields.at(toIndex(index)), text); }
    [[nodiscard]] std::u16string_view text1(int index) override { return fields.at(toIndex(index)).text(); }
    void setText3(std::u16string_view text) override
    {
        if (keepsTime)
            store(time, text);
    }

private:
    static std::size_t toIndex(int index) { return static_cast<std::size_t>(index); }
    static void store(Slot& slot, std::u16string_view text)
    {
        slot.assign(text);
        slot.set = true;
    }
};

}  // namespace orvella
