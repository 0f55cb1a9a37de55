#pragma once

#include <array>
#include <string>
#include <string_view>

#include "beacon_display.h"
#include "beacon_frame.h"

namespace orvella {

// A display held in memory: for running the decoder without a window.
class MemoryDisplay final : public BeaconDisplay {
public:
    struct Slot {
        std::u16string text;
        bool set = false; // set by a run since the last clearSetMarks()
    };

    std::u16string input; // Text2
    std::array<Slot, kSlotCount> fields;
    Slot time; // Text3

    // Forgets which slots were set, keeping their texts (and their storage).
    void clearSetMarks() noexcept
    {
        for (Slot& slot : fields)
            slot.set = false;
        time.set = false;
    }

    [[nodiscard]] std::u16string_view text2() override { return input; }
    void setText1(int index, std::u16string_view text) override { assign(fields.at(toIndex(index)), text); }
    [[nodiscard]] std::u16string text1(int index) const override { return fields.at(toIndex(index)).text; }
    void setText3(std::u16string_view text) override { assign(time, text); }

private:
    static std::size_t toIndex(int index) { return static_cast<std::size_t>(index); }
    static void assign(Slot& slot, std::u16string_view text)
    {
        slot.text.assign(text);
        slot.set = true;
    }
};

} // namespace orvella
