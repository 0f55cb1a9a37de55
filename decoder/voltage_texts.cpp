/*
 * Renders each count on each scale into fixed-size entries, laid out scale by scale as the
 * header's lookups index them, then records the separator they were rendered with.
 */
#include "decoder/voltage_texts.h"

#include "decoder/text_number.h"

namespace orvella {

static_assert(VoltageTexts::kHighest * kBatteryScale.multiplier > 0, "no count in the table overflows");

void VoltageTexts::build(std::u16string_view separator)
{
    m_entries.resize(kScales.size() * kCounts);
    for (std::size_t scale = 0; scale < kScales.size(); ++scale) {
        for (std::int32_t count = kLowest; count <= kHighest; ++count) {
            const NumberText number = formatTwoDecimals(volts(count, kScales[scale]), separator);
            const std::u16string_view text = number.view();
            // Counts start at -99, so count 0 on scale 1 lands at 1 * 1099 + 99 = 1198.
            Entry& entry = m_entries[scale * kCounts + static_cast<std::size_t>(count - kLowest)];
            text.copy(entry.chars.data(), entry.chars.size());
            entry.size = static_cast<std::uint8_t>(text.size());
        }
    }
    m_separator = separator;
}

}  // namespace orvella
