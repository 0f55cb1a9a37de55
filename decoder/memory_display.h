#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "beacon_display.h"
#include "beacon_frame.h"

namespace orvella {

// A display held in memory: for running the decoder without a window.
class MemoryDisplay final : public BeaconDisplay {
public:
    // One box's text; short texts, as the decoder writes them, are kept without allocating.
    class Slot {
    public:
        [[nodiscard]] std::u16string_view text() const
        {
            return m_long ? std::u16string_view{m_longText} : std::u16string_view{m_short.data(), m_size};
        }
        void assign(std::u16string_view text)
        {
            m_long = text.size() > m_short.size();
            if (m_long) {
                assignLong(text);
            } else {
                copyShort(text);
                m_size = text.size();
            }
        }
        bool set = false;  // set by a run since the last clearSetMarks()

    private:
        [[gnu::noinline]] void assignLong(std::u16string_view text) { m_longText.assign(text); }
        // Eight bytes at a time: a call of memmove costs more than these few characters.
        void copyShort(std::u16string_view text)
        {
            const std::size_t n = text.size();
            std::size_t i = 0;
            for (; i + 4 <= n; i += 4)
                std::memcpy(m_short.data() + i, text.data() + i, 8);
            switch (n - i) {
            case 3:
                m_short[i + 2] = text[i + 2];
                [[fallthrough]];
            case 2:
                m_short[i + 1] = text[i + 1];
                [[fallthrough]];
            case 1:
                m_short[i] = text[i];
                break;
            default:
                break;
            }
        }

        std::array<char16_t, 32> m_short{};
        std::size_t m_size = 0;
        bool m_long = false;
        std::u16string m_longText;
    };

    std::u16string input;  // Text2
    std::array<Slot, kSlotCount> fields;
    Slot time;  // Text3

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
    void setText3(std::u16string_view text) override { store(time, text); }

private:
    static std::size_t toIndex(int index) { return static_cast<std::size_t>(index); }
    static void store(Slot& slot, std::u16string_view text)
    {
        slot.assign(text);
        slot.set = true;
    }
};

}  // namespace orvella
