#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "form/limit_colours.h"
#include "limits/limits.h"

// What a field box tells of its value's limits after a decoder run, for both windows.
namespace orvella::form {

struct BoxLimit {
    limits::State state = limits::State::InLimits;  // the worse of the value's and its count's
    std::u16string toolTip;                         // "below red low 10.5 V"; empty in limits
    std::u16string description;  // the unit word, then the state: "volts; below red low 10.5"

    [[nodiscard]] bool inLimits() const { return state == limits::State::InLimits; }
};

// The colours and the sign of a box in `state`; nullopt in limits, where the box keeps its own look.
[[nodiscard]] std::optional<LimitSign> limitSign(limits::State state);

// The box of kFields[slot] against `table`, with the run's values by key (limits::valuesOf):
// its value, and a voltage's count against the count's limits too. A value without a number
// (null, or a coordinate that is not a plain decimal number) is in limits.
[[nodiscard]] BoxLimit checkBox(const limits::Table& table, const limits::Values& values, int slot);

}  // namespace orvella::form
