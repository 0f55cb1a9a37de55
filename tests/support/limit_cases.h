#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "decoder/beacon_frame.h"
#include "tests/support/sample_frames.h"

// One table of limit cases that every program's path is checked against: orvella-decode's
// records, the chart, and both windows. For every numeric key: each of its four limits, the
// nearest value the key can take on either side of each (a count's volts for a voltage, whose
// limits lie on a count's exact volts; 1 for an integer; 0.001 m for a coordinate; 0.00001 s
// for the GPS seconds), a value between the red and the yellow limit, and a value that is null or
// not set. Each case is one frame that differs from the base frame in one field, and says by
// hand which keys it puts out of limits.
namespace orvella::samples::limit_cases {

// A key's limits as the file writes them; "" where the side has none.
struct KeyLimits {
    std::string_view satellite;  // "" for [limits]
    std::string_view key, redLow, yellowLow, yellowHigh, redHigh;
};
// The voltages' limits are counts' exact volts, in their shortest form: the battery's and the
// 12 V bus's count x 175540 / 4456448, the 5 V bus's count x 110040 / 6553600, worked out apart
// from the program (Python's correctly rounded division).
inline constexpr std::array<KeyLimits, 20> kLimits{{
    {"", "gps_week", "1000", "1500", "2000", "2500"},
    {"", "gps_seconds", "100000", "200000", "400000", "500000"},
    {"", "x", "-3000000", "-2500000", "-2000000", "-1500000"},
    {"", "y", "4000000", "4500000", "5000000", "5500000"},
    {"", "z", "-4000000", "-3500000", "-3000000", "-2500000"},
    {"", "dr_x", "0", "10", "20", "30"},
    {"", "dr_y", "-10", "-5", "0", "5"},
    {"", "dr_z", "-1000", "-500", "500", "1000"},
    // counts 240, 250, 260 and 270
    {"", "battery_voltage", "9.453627642463236", "9.847528794232536", "10.241429946001839",
     "10.63533109777114"},
    {"", "battery_count", "100", "200", "300", "400"},
    // counts 200, 230, 280 and 300
    {"", "bus_5v_voltage", "3.358154296875", "3.86187744140625", "4.701416015625", "5.0372314453125"},
    {"", "bus_5v_count", "50", "100", "400", "500"},
    // counts 60, 80, 120 and 140
    {"", "bus_12v_voltage", "2.363406910615809", "3.1512092141544117", "4.726813821231618",
     "5.514616124770221"},
    {"", "bus_12v_count", "10", "30", "170", "190"},
    {"", "battery_temp", "-10", "0", "40", "50"},
    {"", "avr1_temp", "-40", "-30", "10", "20"},
    {"", "avr2_temp", "-40", "-20", "20", "40"},
    {"", "comm_box_temp", "50", "60", "110", "120"},
    {"", "vreg_box_temp", "-20", "-10", "70", "80"},
    // replaces the whole entry for ORVE2: no high side
    {"ORVE2", "battery_temp", "20", "30", "", ""},
}};

// The limits file of the table above.
inline std::string limitsFile()
{
    std::string toml;
    std::string_view satellite = "-";
    for (const KeyLimits& row : kLimits) {
        if (row.satellite != satellite) {
            satellite = row.satellite;
            toml +=
                satellite.empty() ? "[limits]\n" : "\n[satellite." + std::string(satellite) + ".limits]\n";
        }
        std::string sides;
        for (const auto& [name, value] :
             {std::pair{"red_low", row.redLow}, std::pair{"yellow_low", row.yellowLow},
              std::pair{"yellow_high", row.yellowHigh}, std::pair{"red_high", row.redHigh}})
            if (!value.empty())
                sides += (sides.empty() ? "" : ", ") + std::string(name) + " = " + std::string(value);
        toml += std::string(row.key) + " = { " + sides + " }\n";
    }
    return toml;
}

// The base frame: every value in limits, none on a limit (ORVE1; the sample frame with the VREG
// box at 35 degrees).
inline std::u16string baseFrame()
{
    return makeFrame({.vregTemp = u"0035"});
}

// A case of one field: the field whose key (or whose count's key) is `key`, given `text`.
struct FieldCase {
    std::string_view key;
    std::u16string_view text;
    std::string_view states;  // the keys out of limits in key order, as the records list them
};
// clang-format off
inline constexpr FieldCase kFieldCases[] = {
    // GPS week 1000 / 1500 / 2000 / 2500
    {"gps_week", u"0999", "gps_week=red_low"},
    {"gps_week", u"1000", "gps_week=yellow_low"},
    {"gps_week", u"1001", "gps_week=yellow_low"},
    {"gps_week", u"1250", "gps_week=yellow_low"},
    {"gps_week", u"1499", "gps_week=yellow_low"},
    {"gps_week", u"1500", ""},
    {"gps_week", u"1501", ""},
    {"gps_week", u"1999", ""},
    {"gps_week", u"2000", ""},
    {"gps_week", u"2001", "gps_week=yellow_high"},
    {"gps_week", u"2250", "gps_week=yellow_high"},
    {"gps_week", u"2499", "gps_week=yellow_high"},
    {"gps_week", u"2500", "gps_week=yellow_high"},
    {"gps_week", u"2501", "gps_week=red_high"},
    // GPS seconds 100000 / 200000 / 400000 / 500000
    {"gps_seconds", u"099999.99999", "gps_seconds=red_low"},
    {"gps_seconds", u"100000.00000", "gps_seconds=yellow_low"},
    {"gps_seconds", u"100000.00001", "gps_seconds=yellow_low"},
    {"gps_seconds", u"150000.00000", "gps_seconds=yellow_low"},
    {"gps_seconds", u"199999.99999", "gps_seconds=yellow_low"},
    {"gps_seconds", u"200000.00000", ""},
    {"gps_seconds", u"200000.00001", ""},
    {"gps_seconds", u"399999.99999", ""},
    {"gps_seconds", u"400000.00000", ""},
    {"gps_seconds", u"400000.00001", "gps_seconds=yellow_high"},
    {"gps_seconds", u"450000.00000", "gps_seconds=yellow_high"},
    {"gps_seconds", u"499999.99999", "gps_seconds=yellow_high"},
    {"gps_seconds", u"500000.00000", "gps_seconds=yellow_high"},
    {"gps_seconds", u"500000.00001", "gps_seconds=red_high"},
    // x -3000000 / -2500000 / -2000000 / -1500000
    {"x", u"-3000000.001", "x=red_low"},
    {"x", u"-3000000.000", "x=yellow_low"},
    {"x", u"-2999999.999", "x=yellow_low"},
    {"x", u"-2750000.000", "x=yellow_low"},
    {"x", u"-2500000.001", "x=yellow_low"},
    {"x", u"-2500000.000", ""},
    {"x", u"-2499999.999", ""},
    {"x", u"-2000000.001", ""},
    {"x", u"-2000000.000", ""},
    {"x", u"-1999999.999", "x=yellow_high"},
    {"x", u"-1750000.000", "x=yellow_high"},
    {"x", u"-1500000.001", "x=yellow_high"},
    {"x", u"-1500000.000", "x=yellow_high"},
    {"x", u"-1499999.999", "x=red_high"},
    {"x", u"-3500000,000", ""},  // null: not a plain decimal number
    // y 4000000 / 4500000 / 5000000 / 5500000
    {"y", u"+3999999.999", "y=red_low"},
    {"y", u"04000000.000", "y=yellow_low"},
    {"y", u"+4000000.001", "y=yellow_low"},
    {"y", u"+4250000.000", "y=yellow_low"},
    {"y", u"+4499999.999", "y=yellow_low"},
    {"y", u"+4500000.000", ""},
    {"y", u"+4500000.001", ""},
    {"y", u"+4999999.999", ""},
    {"y", u"+5000000.000", ""},
    {"y", u"+5000000.001", "y=yellow_high"},
    {"y", u"+5250000.000", "y=yellow_high"},
    {"y", u"+5499999.999", "y=yellow_high"},
    {"y", u"+5500000.000", "y=yellow_high"},
    {"y", u"+5500000.001", "y=red_high"},
    {"y", u"+9000000.0e0", ""},  // null
    // z -4000000 / -3500000 / -3000000 / -2500000
    {"z", u"-4000000.001", "z=red_low"},
    {"z", u"-4000000.000", "z=yellow_low"},
    {"z", u"-3999999.999", "z=yellow_low"},
    {"z", u"-3750000.000", "z=yellow_low"},
    {"z", u"-3500000.001", "z=yellow_low"},
    {"z", u"-3500000.000", ""},
    {"z", u"-3499999.999", ""},
    {"z", u"-3000000.001", ""},
    {"z", u"-3000000.000", ""},
    {"z", u"-2999999.999", "z=yellow_high"},
    {"z", u"-2750000.000", "z=yellow_high"},
    {"z", u"-2500000.001", "z=yellow_high"},
    {"z", u"-2500000.000", "z=yellow_high"},
    {"z", u"-2499999.999", "z=red_high"},
    {"z", u"-9000000.00-", ""},  // null
    // dr_x 0 / 10 / 20 / 30
    {"dr_x", u"-0000000.001", "dr_x=red_low"},
    {"dr_x", u"00000000.000", "dr_x=yellow_low"},
    {"dr_x", u"-0000000.000", "dr_x=yellow_low"},  // minus zero is zero
    {"dr_x", u"00000000.001", "dr_x=yellow_low"},
    {"dr_x", u"00000005.000", "dr_x=yellow_low"},
    {"dr_x", u"00000009.999", "dr_x=yellow_low"},
    {"dr_x", u"00000010.000", ""},
    {"dr_x", u"00000010.001", ""},
    {"dr_x", u"00000019.999", ""},
    {"dr_x", u"00000020.000", ""},
    {"dr_x", u"00000020.001", "dr_x=yellow_high"},
    {"dr_x", u"00000025.000", "dr_x=yellow_high"},
    {"dr_x", u"00000029.999", "dr_x=yellow_high"},
    {"dr_x", u"00000030.000", "dr_x=yellow_high"},
    {"dr_x", u"00000030.001", "dr_x=red_high"},
    {"dr_x", u"-0000099.99x", ""},  // null
    {"dr_x", u"            ", ""},  // null: blanks alone
    // dr_y -10 / -5 / 0 / 5
    {"dr_y", u"-0000010.001", "dr_y=red_low"},
    {"dr_y", u"-0000010.000", "dr_y=yellow_low"},
    {"dr_y", u"-0000009.999", "dr_y=yellow_low"},
    {"dr_y", u"-0000007.500", "dr_y=yellow_low"},
    {"dr_y", u"-0000005.001", "dr_y=yellow_low"},
    {"dr_y", u"-0000005.000", ""},
    {"dr_y", u"-0000004.999", ""},
    {"dr_y", u"-0000000.001", ""},
    {"dr_y", u"00000000.000", ""},
    {"dr_y", u"00000000.001", "dr_y=yellow_high"},
    {"dr_y", u"00000002.500", "dr_y=yellow_high"},
    {"dr_y", u"00000004.999", "dr_y=yellow_high"},
    {"dr_y", u"00000005.000", "dr_y=yellow_high"},
    {"dr_y", u"00000005.001", "dr_y=red_high"},
    {"dr_y", u"-0000099.9-9", ""},  // null
    // dr_z -1000 / -500 / 500 / 1000
    {"dr_z", u"-0001000.001", "dr_z=red_low"},
    {"dr_z", u"-0001000.000", "dr_z=yellow_low"},
    {"dr_z", u"-0000999.999", "dr_z=yellow_low"},
    {"dr_z", u"-0000750.000", "dr_z=yellow_low"},
    {"dr_z", u"-0000500.001", "dr_z=yellow_low"},
    {"dr_z", u"-0000500.000", ""},
    {"dr_z", u"-0000499.999", ""},
    {"dr_z", u"00000499.999", ""},
    {"dr_z", u"     500.000", ""},  // blanks before it
    {"dr_z", u"00000500.001", "dr_z=yellow_high"},
    {"dr_z", u"00000750.000", "dr_z=yellow_high"},
    {"dr_z", u"00000999.999", "dr_z=yellow_high"},
    {"dr_z", u"00001000.000", "dr_z=yellow_high"},
    {"dr_z", u"00001000.001", "dr_z=red_high"},
    {"dr_z", u"+0009999.9.9", ""},  // null
    // battery volts at counts 240 / 250 / 260 / 270; its count in limits
    {"battery_voltage", u"239", "battery_voltage=red_low"},
    {"battery_voltage", u"240", "battery_voltage=yellow_low"},
    {"battery_voltage", u"241", "battery_voltage=yellow_low"},
    {"battery_voltage", u"245", "battery_voltage=yellow_low"},
    {"battery_voltage", u"249", "battery_voltage=yellow_low"},
    {"battery_voltage", u"250", ""},
    {"battery_voltage", u"251", ""},
    {"battery_voltage", u"259", ""},
    {"battery_voltage", u"260", ""},
    {"battery_voltage", u"261", "battery_voltage=yellow_high"},
    {"battery_voltage", u"265", "battery_voltage=yellow_high"},
    {"battery_voltage", u"269", "battery_voltage=yellow_high"},
    {"battery_voltage", u"270", "battery_voltage=yellow_high"},
    {"battery_voltage", u"271", "battery_voltage=red_high"},
    // battery count 100 / 200 / 300 / 400; its volts red below count 240, above count 270
    {"battery_count", u"099", "battery_voltage=red_low battery_count=red_low"},
    {"battery_count", u"100", "battery_voltage=red_low battery_count=yellow_low"},
    {"battery_count", u"101", "battery_voltage=red_low battery_count=yellow_low"},
    {"battery_count", u"150", "battery_voltage=red_low battery_count=yellow_low"},
    {"battery_count", u"199", "battery_voltage=red_low battery_count=yellow_low"},
    {"battery_count", u"200", "battery_voltage=red_low"},
    {"battery_count", u"201", "battery_voltage=red_low"},
    {"battery_count", u"299", "battery_voltage=red_high"},
    {"battery_count", u"300", "battery_voltage=red_high"},
    {"battery_count", u"301", "battery_voltage=red_high battery_count=yellow_high"},
    {"battery_count", u"350", "battery_voltage=red_high battery_count=yellow_high"},
    {"battery_count", u"399", "battery_voltage=red_high battery_count=yellow_high"},
    {"battery_count", u"400", "battery_voltage=red_high battery_count=yellow_high"},
    {"battery_count", u"401", "battery_voltage=red_high battery_count=red_high"},
    // 5 V bus volts at counts 200 / 230 / 280 / 300; its count in limits
    {"bus_5v_voltage", u"199", "bus_5v_voltage=red_low"},
    {"bus_5v_voltage", u"200", "bus_5v_voltage=yellow_low"},
    {"bus_5v_voltage", u"201", "bus_5v_voltage=yellow_low"},
    {"bus_5v_voltage", u"215", "bus_5v_voltage=yellow_low"},
    {"bus_5v_voltage", u"229", "bus_5v_voltage=yellow_low"},
    {"bus_5v_voltage", u"230", ""},
    {"bus_5v_voltage", u"231", ""},
    {"bus_5v_voltage", u"279", ""},
    {"bus_5v_voltage", u"280", ""},
    {"bus_5v_voltage", u"281", "bus_5v_voltage=yellow_high"},
    {"bus_5v_voltage", u"290", "bus_5v_voltage=yellow_high"},
    {"bus_5v_voltage", u"299", "bus_5v_voltage=yellow_high"},
    {"bus_5v_voltage", u"300", "bus_5v_voltage=yellow_high"},
    {"bus_5v_voltage", u"301", "bus_5v_voltage=red_high"},
    // 5 V bus count 50 / 100 / 400 / 500; its volts red below count 200, above count 300
    {"bus_5v_count", u"049", "bus_5v_voltage=red_low bus_5v_count=red_low"},
    {"bus_5v_count", u"050", "bus_5v_voltage=red_low bus_5v_count=yellow_low"},
    {"bus_5v_count", u"051", "bus_5v_voltage=red_low bus_5v_count=yellow_low"},
    {"bus_5v_count", u"075", "bus_5v_voltage=red_low bus_5v_count=yellow_low"},
    {"bus_5v_count", u"099", "bus_5v_voltage=red_low bus_5v_count=yellow_low"},
    {"bus_5v_count", u"100", "bus_5v_voltage=red_low"},
    {"bus_5v_count", u"101", "bus_5v_voltage=red_low"},
    {"bus_5v_count", u"399", "bus_5v_voltage=red_high"},
    {"bus_5v_count", u"400", "bus_5v_voltage=red_high"},
    {"bus_5v_count", u"401", "bus_5v_voltage=red_high bus_5v_count=yellow_high"},
    {"bus_5v_count", u"450", "bus_5v_voltage=red_high bus_5v_count=yellow_high"},
    {"bus_5v_count", u"499", "bus_5v_voltage=red_high bus_5v_count=yellow_high"},
    {"bus_5v_count", u"500", "bus_5v_voltage=red_high bus_5v_count=yellow_high"},
    {"bus_5v_count", u"501", "bus_5v_voltage=red_high bus_5v_count=red_high"},
    // 12 V bus volts at counts 60 / 80 / 120 / 140; its count in limits
    {"bus_12v_voltage", u"059", "bus_12v_voltage=red_low"},
    {"bus_12v_voltage", u"060", "bus_12v_voltage=yellow_low"},
    {"bus_12v_voltage", u"061", "bus_12v_voltage=yellow_low"},
    {"bus_12v_voltage", u"070", "bus_12v_voltage=yellow_low"},
    {"bus_12v_voltage", u"079", "bus_12v_voltage=yellow_low"},
    {"bus_12v_voltage", u"080", ""},
    {"bus_12v_voltage", u"081", ""},
    {"bus_12v_voltage", u"119", ""},
    {"bus_12v_voltage", u"120", ""},
    {"bus_12v_voltage", u"121", "bus_12v_voltage=yellow_high"},
    {"bus_12v_voltage", u"130", "bus_12v_voltage=yellow_high"},
    {"bus_12v_voltage", u"139", "bus_12v_voltage=yellow_high"},
    {"bus_12v_voltage", u"140", "bus_12v_voltage=yellow_high"},
    {"bus_12v_voltage", u"141", "bus_12v_voltage=red_high"},
    // 12 V bus count 10 / 30 / 170 / 190; its volts red below count 60, above count 140
    {"bus_12v_count", u"009", "bus_12v_voltage=red_low bus_12v_count=red_low"},
    {"bus_12v_count", u"010", "bus_12v_voltage=red_low bus_12v_count=yellow_low"},
    {"bus_12v_count", u"011", "bus_12v_voltage=red_low bus_12v_count=yellow_low"},
    {"bus_12v_count", u"020", "bus_12v_voltage=red_low bus_12v_count=yellow_low"},
    {"bus_12v_count", u"029", "bus_12v_voltage=red_low bus_12v_count=yellow_low"},
    {"bus_12v_count", u"030", "bus_12v_voltage=red_low"},
    {"bus_12v_count", u"031", "bus_12v_voltage=red_low"},
    {"bus_12v_count", u"169", "bus_12v_voltage=red_high"},
    {"bus_12v_count", u"170", "bus_12v_voltage=red_high"},
    {"bus_12v_count", u"171", "bus_12v_voltage=red_high bus_12v_count=yellow_high"},
    {"bus_12v_count", u"180", "bus_12v_voltage=red_high bus_12v_count=yellow_high"},
    {"bus_12v_count", u"189", "bus_12v_voltage=red_high bus_12v_count=yellow_high"},
    {"bus_12v_count", u"190", "bus_12v_voltage=red_high bus_12v_count=yellow_high"},
    {"bus_12v_count", u"191", "bus_12v_voltage=red_high bus_12v_count=red_high"},
    // battery temperature -10 / 0 / 40 / 50
    {"battery_temp", u"-011", "battery_temp=red_low"},
    {"battery_temp", u"-010", "battery_temp=yellow_low"},
    {"battery_temp", u"-009", "battery_temp=yellow_low"},
    {"battery_temp", u"-005", "battery_temp=yellow_low"},
    {"battery_temp", u"-001", "battery_temp=yellow_low"},
    {"battery_temp", u"0000", ""},
    {"battery_temp", u"0001", ""},
    {"battery_temp", u"0039", ""},
    {"battery_temp", u"0040", ""},
    {"battery_temp", u"0041", "battery_temp=yellow_high"},
    {"battery_temp", u"0045", "battery_temp=yellow_high"},
    {"battery_temp", u"0049", "battery_temp=yellow_high"},
    {"battery_temp", u"0050", "battery_temp=yellow_high"},
    {"battery_temp", u"0051", "battery_temp=red_high"},
    // AVR1 -40 / -30 / 10 / 20
    {"avr1_temp", u"-041", "avr1_temp=red_low"},
    {"avr1_temp", u"-040", "avr1_temp=yellow_low"},
    {"avr1_temp", u"-039", "avr1_temp=yellow_low"},
    {"avr1_temp", u"-035", "avr1_temp=yellow_low"},
    {"avr1_temp", u"-031", "avr1_temp=yellow_low"},
    {"avr1_temp", u"-030", ""},
    {"avr1_temp", u"-029", ""},
    {"avr1_temp", u"0009", ""},
    {"avr1_temp", u"0010", ""},
    {"avr1_temp", u"0011", "avr1_temp=yellow_high"},
    {"avr1_temp", u"0015", "avr1_temp=yellow_high"},
    {"avr1_temp", u"0019", "avr1_temp=yellow_high"},
    {"avr1_temp", u"0020", "avr1_temp=yellow_high"},
    {"avr1_temp", u"0021", "avr1_temp=red_high"},
    // AVR2 -40 / -20 / 20 / 40
    {"avr2_temp", u"-041", "avr2_temp=red_low"},
    {"avr2_temp", u"-040", "avr2_temp=yellow_low"},
    {"avr2_temp", u"-039", "avr2_temp=yellow_low"},
    {"avr2_temp", u"-030", "avr2_temp=yellow_low"},
    {"avr2_temp", u"-021", "avr2_temp=yellow_low"},
    {"avr2_temp", u"-020", ""},
    {"avr2_temp", u"-019", ""},
    {"avr2_temp", u"0019", ""},
    {"avr2_temp", u"0020", ""},
    {"avr2_temp", u"0021", "avr2_temp=yellow_high"},
    {"avr2_temp", u"0030", "avr2_temp=yellow_high"},
    {"avr2_temp", u"0039", "avr2_temp=yellow_high"},
    {"avr2_temp", u"0040", "avr2_temp=yellow_high"},
    {"avr2_temp", u"0041", "avr2_temp=red_high"},
    // COMM box 50 / 60 / 110 / 120
    {"comm_box_temp", u"0049", "comm_box_temp=red_low"},
    {"comm_box_temp", u"0050", "comm_box_temp=yellow_low"},
    {"comm_box_temp", u"0051", "comm_box_temp=yellow_low"},
    {"comm_box_temp", u"0055", "comm_box_temp=yellow_low"},
    {"comm_box_temp", u"0059", "comm_box_temp=yellow_low"},
    {"comm_box_temp", u"0060", ""},
    {"comm_box_temp", u"0061", ""},
    {"comm_box_temp", u"0109", ""},
    {"comm_box_temp", u"0110", ""},
    {"comm_box_temp", u"0111", "comm_box_temp=yellow_high"},
    {"comm_box_temp", u"0115", "comm_box_temp=yellow_high"},
    {"comm_box_temp", u"0119", "comm_box_temp=yellow_high"},
    {"comm_box_temp", u"0120", "comm_box_temp=yellow_high"},
    {"comm_box_temp", u"0121", "comm_box_temp=red_high"},
    // VREG box -20 / -10 / 70 / 80
    {"vreg_box_temp", u"-021", "vreg_box_temp=red_low"},
    {"vreg_box_temp", u"-020", "vreg_box_temp=yellow_low"},
    {"vreg_box_temp", u"-019", "vreg_box_temp=yellow_low"},
    {"vreg_box_temp", u"-015", "vreg_box_temp=yellow_low"},
    {"vreg_box_temp", u"-011", "vreg_box_temp=yellow_low"},
    {"vreg_box_temp", u"-010", ""},
    {"vreg_box_temp", u"-009", ""},
    {"vreg_box_temp", u"0069", ""},
    {"vreg_box_temp", u"0070", ""},
    {"vreg_box_temp", u"0071", "vreg_box_temp=yellow_high"},
    {"vreg_box_temp", u"0075", "vreg_box_temp=yellow_high"},
    {"vreg_box_temp", u"0079", "vreg_box_temp=yellow_high"},
    {"vreg_box_temp", u"0080", "vreg_box_temp=yellow_high"},
    {"vreg_box_temp", u"0081", "vreg_box_temp=red_high"},
    // ORVE2's own battery temperature: 25 is yellow low there
    {"satellite", u"2", "battery_temp=yellow_low"},
};
// clang-format on

// The field of a key: the value's, or the voltage's whose count it is.
inline const Field& fieldOf(std::string_view key)
{
    return *std::find_if(kFields.begin(), kFields.end(), [&](const Field& f) {
        return f.key == key || (!f.countKey.empty() && f.countKey == key);
    });
}

struct Case {
    std::string name;  // "battery_count 099"
    std::u16string line;
    std::string states;
};

// Every case, in the order above, then the frames that set fewer values.
inline std::vector<Case> cases()
{
    std::vector<Case> all;
    all.push_back({"the base frame", baseFrame(), ""});
    for (const FieldCase& c : kFieldCases) {
        const Field& field = fieldOf(c.key);
        std::u16string line = baseFrame();
        line.replace(field.first - 1, field.length, c.text);
        all.push_back({std::string(c.key) + " " + ascii(c.text), line, std::string(c.states)});
    }
    // No housekeeping: the voltages, counts and temperatures are not set, so not checked.
    std::u16string placeholder = baseFrame();
    placeholder.replace(93, 29, std::u16string(29, u'B'));
    all.push_back({"no housekeeping", placeholder, ""});
    // A run that stops at the 5 V bus's count: the battery is checked, nothing after it.
    std::u16string stopped = baseFrame();
    stopped.replace(93, 6, u"2392x5");
    all.push_back({"stopped at the 5 V bus", stopped, "battery_voltage=red_low"});
    // ORVE2's battery temperature entry has no high side: 51 is in limits there.
    std::u16string warm = baseFrame();
    warm.replace(1, 1, u"2");
    warm.replace(fieldOf("battery_temp").first - 1, 4, u"0051");
    all.push_back({"ORVE2 at 51 degrees", warm, ""});
    return all;
}

// The states of a case's list, "battery_voltage=red_low battery_count=red_low", as key and state.
struct KeyState {
    std::string key, state;
};
inline std::vector<KeyState> statesOf(std::string_view list)
{
    std::vector<KeyState> states;
    while (!list.empty()) {
        const std::size_t end = std::min(list.find(' '), list.size());
        const std::string_view item = list.substr(0, end);
        const std::size_t equals = item.find('=');
        states.push_back({std::string(item.substr(0, equals)), std::string(item.substr(equals + 1))});
        list.remove_prefix(std::min(end + 1, list.size()));
    }
    return states;
}

// The limit a state crossed, as the file writes it, for the satellite of `line`.
inline std::string_view crossedLimit(std::u16string_view line, const KeyState& s)
{
    const std::string satellite = "ORVE" + ascii(line.substr(1, 1));
    const KeyLimits* found = nullptr;
    for (const KeyLimits& row : kLimits)
        if (row.key == s.key && (row.satellite.empty() || row.satellite == satellite))
            found = &row;  // a satellite's entry stands after the common one
    return s.state == "red_low"       ? found->redLow
           : s.state == "yellow_low"  ? found->yellowLow
           : s.state == "yellow_high" ? found->yellowHigh
                                      : found->redHigh;
}

// What the field box of `slot` shows for a case: the state of its value, else of its count,
// red before yellow ("" in limits), and its tool tip ("below red low 9.45… V; count below
// yellow low 200").
struct Box {
    std::string state;
    std::u16string toolTip;
};
inline Box boxOf(const Case& c, int slot)
{
    const Field& field = kFields[static_cast<std::size_t>(slot)];
    Box box;
    for (const KeyState& s : statesOf(c.states)) {
        const bool count = s.key == field.countKey;
        if (s.key != field.key && !count)
            continue;
        const bool red = s.state.starts_with("red");
        if (box.state.empty() || (red && !box.state.starts_with("red")))
            box.state = s.state;
        const std::string words = s.state == "red_low"       ? "below red low "
                                  : s.state == "yellow_low"  ? "below yellow low "
                                  : s.state == "yellow_high" ? "above yellow high "
                                                             : "above red high ";
        const std::string text = (count ? "count " : "") + words + std::string(crossedLimit(c.line, s));
        box.toolTip += box.toolTip.empty() ? u"" : u"; ";
        box.toolTip += std::u16string(text.begin(), text.end());
        if (!count && !field.unit.empty())
            box.toolTip += u" " + std::u16string(field.unit);
    }
    return box;
}

}  // namespace orvella::samples::limit_cases
