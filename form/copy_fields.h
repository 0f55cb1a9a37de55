#pragma once

#include <array>
#include <string>
#include <string_view>

#include "decoder/beacon_frame.h"
#include "limits/limits.h"

// What "Copy all fields" puts on the clipboard, for both windows: the boxes as text, and the
// record of the line last decoded as JSON.
namespace orvella::form {

// The name the windows give Text3, which has no name label.
inline constexpr std::u16string_view kText3Name = u"GPS time (UTC)";

// What the boxes show: each field box's text and, where its value is out of limits, the reason
// its tool tip gives ("below red low 10.5 V"); the time box's text.
struct ShownFields {
    std::array<std::u16string_view, kSlotCount> texts{};
    std::array<std::u16string_view, kSlotCount> reasons{};
    std::u16string_view time;
};

// "Label: value unit" lines of the boxes that show a text, in the boxes' order, the time after
// the GPS seconds as "GPS time (UTC): ..."; a box out of limits ends in its reason in brackets,
// "Battery Voltage: 10.04 V  [below red low 10.5 V]". Blanks in a label are tidied ("Battery
// Temp"); every line ends in LF. Empty where no box shows a text.
[[nodiscard]] std::u16string fieldsText(const ShownFields& shown);

// The record of `line` exactly as `orvella-decode --format=json` writes it for that line alone
// on its standard input ("file":"-","line":1), and with `limits` as `--limits` would, with its
// line end; a line that is not a frame gives the empty text.
[[nodiscard]] std::string recordJson(std::u16string_view line, const limits::LimitSet* limits);

}  // namespace orvella::form
