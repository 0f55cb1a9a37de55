// Feeds arbitrary UTF-16 text to the decoder, as it is and forced into a frame's shape, and
// checks what a run may leave: nothing for a non-frame, the slots in order for a frame.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "decoder/beacon_decoder.h"
#include "decoder/memory_display.h"

namespace {

using orvella::kSlotCount;
using orvella::MemoryDisplay;

std::u16string fromBytes(const std::uint8_t* data, std::size_t size)
{
    std::u16string text(size / 2, u'\0');
    std::memcpy(text.data(), data, text.size() * 2);
    return text;
}

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void runOnce(MemoryDisplay& display, const orvella::RegionalFormat& format, std::u16string text)
{
    const bool frame = orvella::isBeaconFrame(text);
    display.input = std::move(text);
    display.clearSetMarks();
    orvella::BeaconDecoder{display, format}.run();

    // Set slots form a prefix of the field order; the time is set exactly when slot 5 was
    // set and decoding went on, and a placeholder stops after slot 11.
    bool stillSetting = true;
    for (const auto& slot : display.fields) {
        check(!slot.set || stillSetting);
        stillSetting = slot.set;
    }
    check(frame || (!display.fields[0].set && !display.time.set));
    check(!display.fields[6].set || display.time.set);
    check(!display.time.set || display.fields[5].set);
    if (frame && orvella::hasPlaceholderHousekeeping(display.input))
        check(!display.fields[12].set);
    for (const auto& slot : display.fields)
        check(!slot.set || slot.text().size() <= 64);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static MemoryDisplay display;
    static const orvella::IsoFormat format;
    static_assert(kSlotCount == 20);

    std::u16string text = fromBytes(data, size);
    runOnce(display, format, text);

    // The same characters as the body of a frame, so that every field reading is reached.
    std::u16string frame = std::u16string(u"F") + text;
    frame.resize(orvella::kFrameLength, u'0');
    runOnce(display, format, std::move(frame));
    return 0;
}
