#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/beacon_frame.h"

namespace orvella {

// The "#.##" texts of every count a voltage field of three characters can hold (-99 to 999),
// per scale, rendered once per decimal separator by formatTwoDecimals: a table built by the
// general rendering, so exact by construction.
class VoltageTexts {
public:
    static constexpr std::int32_t kLowest = -99;
    static constexpr std::int32_t kHighest = 999;
    static constexpr std::array<VoltageScale, 2> kScales{kBatteryScale, kBus5vScale};

    // The text of `count` on the scale kScales[scale] with `separator`; nullopt for a count
    // outside the table. Rebuilds the table when the separator differs from the last call's.
    [[nodiscard]] std::optional<std::u16string_view> text(std::size_t scale, std::int32_t count,
                                                          std::u16string_view separator)
    {
        if (count < kLowest || count > kHighest || scale >= kScales.size())
            return std::nullopt;
        if (m_entries.empty() || separator != m_separator) [[unlikely]]
            build(separator);
        const Entry& entry = m_entries[scale * kCounts + static_cast<std::size_t>(count - kLowest)];
        return std::u16string_view{entry.chars.data(), entry.size};
    }

    // The table for `separator`, rebuilt when it differs from the last call's: the decoder asks
    // once a run, and then looks its three texts up without comparing the separator again.
    [[nodiscard]] const VoltageTexts& forSeparator(std::u16string_view separator)
    {
        // The usual separator, one character, compared as such rather than by a call.
        const bool same = separator.size() == m_separator.size() &&
                          (separator.size() == 1 ? separator[0] == m_separator[0] : separator == m_separator);
        if (m_entries.empty() || !same) [[unlikely]]
            build(separator);
        return *this;
    }
    // The volts the decoder shows for `count` on `scale`.
    [[nodiscard]] static double volts(std::int32_t count, VoltageScale scale)
    {
        return static_cast<double>(count * scale.multiplier) / scale.divisor;
    }

    // One text of the table: 32 bytes that may be copied whole, so that a slot takes it as two
    // blocks of known size.
    struct Entry {
        std::array<char16_t, 15> chars;  // a sign, two digits, a separator of 8, two decimals
        std::uint8_t size;
    };
    static_assert(sizeof(Entry) == 32);
    // The entry of `count` on the scale kScales[scale] with the separator of the last
    // forSeparator() or text(); nullptr for a count outside the table.
    [[nodiscard]] const Entry* entryOf(std::size_t scale, std::int32_t count) const
    {
        if (count < kLowest || count > kHighest || scale >= kScales.size())
            return nullptr;
        return &m_entries[scale * kCounts + static_cast<std::size_t>(count - kLowest)];
    }

private:
    static constexpr std::size_t kCounts = kHighest - kLowest + 1;
    void build(std::u16string_view separator);

    std::u16string m_separator;
    std::vector<Entry> m_entries;  // kScales.size() x kCounts, empty until the first call
};

// The index into VoltageTexts::kScales of a scale the frame uses.
constexpr std::size_t voltageScaleIndex(VoltageScale scale)
{
    for (std::size_t i = 0; i < VoltageTexts::kScales.size(); ++i)
        if (VoltageTexts::kScales[i].multiplier == scale.multiplier &&
            VoltageTexts::kScales[i].divisor == scale.divisor)
            return i;
    throw "a voltage field's scale is missing from VoltageTexts::kScales";
}

}  // namespace orvella
