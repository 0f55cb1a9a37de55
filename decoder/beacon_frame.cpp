#include "decoder/beacon_frame.h"

#include <cstring>

#include "decoder/text_number.h"

namespace orvella {
namespace {

// The fields follow the marker without gaps and end at the frame's last character.
constexpr bool fieldsTileTheFrame()
{
    std::size_t next = 2;
    int slot = 0;
    for (const Field& field : kFields) {
        if (field.first != next || field.slot != slot++)
            return false;
        next += field.length;
    }
    return next == kFrameLength + 1;
}
static_assert(fieldsTileTheFrame());
static_assert(kHousekeepingPlaceholder.size() == 28);

}  // namespace

bool hasPlaceholderHousekeeping(std::u16string_view frame)
{
    const std::u16string_view block = substring(frame, kHousekeepingFirst, kHousekeepingPlaceholder.size());
    // Equal characters are equal bytes: one memcmp rather than the character loop of ==.
    return block.size() == kHousekeepingPlaceholder.size() &&
           std::memcmp(block.data(), kHousekeepingPlaceholder.data(), sizeof(char16_t) * block.size()) == 0;
}

bool hasPlaceholderHousekeeping(std::string_view asciiFrame)
{
    constexpr std::string_view placeholder = "BBBBBBBBBBBBBBBBBBBBBBBBBBBB";
    static_assert(placeholder.size() == kHousekeepingPlaceholder.size());
    return asciiFrame.size() >= kHousekeepingFirst - 1 + placeholder.size() &&
           asciiFrame.substr(kHousekeepingFirst - 1, placeholder.size()) == placeholder;
}

}  // namespace orvella
