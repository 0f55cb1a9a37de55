#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "beacon_display.h"
#include "beacon_frame.h"

namespace orvella {

// A display held in memory: for running the decoder without a window.
class MemoryDisplay final : public BeaconDisplay {
public:
    // One box's text; short texts, as the decoder writes them, are kept without allocating.
    // 128 bytes, so that a slot is found with a shift rather than a multiplication.
    class alignas(128) Slot {
    public:
        // A short text is kept in place: up to kShortCapacity characters from text().data()
        // can be read, whatever its length, for readers that work in blocks.
        static constexpr std::size_t kShortCapacity = 32;
        [[nodiscard]] bool isShort() const { return !m_long; }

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
        // A head and a tail block that may overlap, as small copies are done inline: cheaper
        // than a call of memmove for these few characters, and never reading past the text.
        void copyShort(std::u16string_view text)
        {
            const std::size_t bytes = text.size() * sizeof(char16_t);
            const auto* from = reinterpret_cast<const unsigned char*>(text.data());
            auto* to = reinterpret_cast<unsigned char*>(m_short.data());
            const auto block = [&](auto size) {
#if defined(__GNUC__) && !defined(__clang__)
// GCC looks into the branches for larger sizes when it knows a text's length, though they
// cannot run for it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif
                std::memcpy(to, from, size);
                std::memcpy(to + bytes - size, from + bytes - size, size);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
            };
            if (bytes >= 32)
                block(std::integral_constant<std::size_t, 32>{});
            else if (bytes >= 16)
                block(std::integral_constant<std::size_t, 16>{});
            else if (bytes >= 8)
                block(std::integral_constant<std::size_t, 8>{});
            else if (bytes >= 4)
                block(std::integral_constant<std::size_t, 4>{});
            else if (bytes == 2)
                std::memcpy(to, from, 2);
        }

        std::array<char16_t, kShortCapacity> m_short{};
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

    [[nodiscard]] std::u16string_view text2() override
    {
        return input;
    }
    void setText1(int index, std::u16string_view text) override
    {
        store(fields.at(toIndex(index)), text);
    }
    [[nodiscard]] std::u16string_view text1(int index) override
    {
        return fields.at(toIndex(index)).text();
    }
    void setText3(std::u16string_view text) override
    {
        store(time, text);
    }

private:
    static std::size_t toIndex(int index)
    {
        return static_cast<std::size_t>(index);
    }
    static void store(Slot& slot, std::u16string_view text)
    {
        slot.assign(text);
        slot.set = true;
    }
};

}  // namespace orvella
