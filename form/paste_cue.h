#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "decoder/beacon_values.h"
#include "limits/limits.h"

// What a screen reader is told after each paste into the input box, the same words in both
// windows.
namespace orvella::form {

// How the paste's run went: "Decoded: TIME", "Decoded without housekeeping: TIME; ...", "Not a
// beacon line: LENGTH characters, not 122 starting with F; ...", "Decoding stopped after
// LABEL; ..." or "... at the first field; ...", with `time` the text of Text3 and `length` that
// of Text2. A screen reader says a description only when it differs from the one before, so
// each cue names what tells this paste apart: the time, the length, the field. With `states`
// (the window has limits) and a run that set a box, the boxes out of limits follow, red before
// yellow, so that no Tab through all twenty is needed to find them: "; 1 red: Battery Voltage;
// 2 yellow: Battery Temp, AVR1 Temp". Labels have their blanks tidied ("Battery Temp").
[[nodiscard]] std::u16string pasteCue(const BeaconValues& run, std::u16string_view time, std::size_t length,
                                      const std::array<limits::State, kSlotCount>* states);

}  // namespace orvella::form
