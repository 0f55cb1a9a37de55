#pragma once

#include <array>
#include <string_view>

#include "beacon_frame.h"

namespace orvella {

// What a person reads beside and behind each field's value, slot by slot.
struct FieldLabel {
    std::u16string_view label;
    std::u16string_view unit;  // empty where there is none
};

inline constexpr std::array<FieldLabel, kSlotCount> kFieldLabels{{
    {u"Satellite", u""},
    {u"Satellite Mode", u""},
    {u"Crosslink Enabled", u""},
    {u"Thruster Enabled", u""},
    {u"GPS Week", u""},
    {u"GPS sec of week", u"s"},
    {u"x (WGS84)", u"m"},
    {u"y (WGS84)", u"m"},
    {u"z (WGS84)", u"m"},
    {u"dr_x (ECEF)", u"m"},
    {u"dr_y (ECEF)", u"m"},
    {u"dr_z (ECEF)", u"m"},
    {u"Battery Voltage", u"V"},
    {u"5V Bus Voltage", u"V"},
    {u"12V Bus Voltage", u"V"},
    {u"Battery  Temp", u"\u00b0C"},  // two blanks
    {u"AVR1 Temp", u"\u00b0C"},
    {u"AVR2 Temp", u"\u00b0C"},
    {u"COMM Box Temp", u"\u00b0C"},
    {u"VREG Box Temp", u"\u00b0C"},
}};

}  // namespace orvella
