#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "decoder/beacon_frame.h"
#include "decoder/gps_clock.h"

namespace orvella {

enum class Outcome { NotAFrame, Full, NoHousekeeping, Stopped };

// A field's value as a number, where the decoder reads one (see the field's ValueType).
struct FieldValue {
    bool valid = false;  // false: the text holds no such number (null in a record)
    bool flag = false;
    std::int32_t integer = 0;  // Integer fields, and a voltage's raw count
    double number = 0.0;       // Number fields
};

// What one run of the decoder found besides the texts it set. The coordinates are shown as
// they stand and so have no value here.
struct BeaconValues {
    Outcome outcome = Outcome::NotAFrame;
    std::size_t fieldsSet = 0;  // the slots of kFields[0, fieldsSet) were set
    bool timeSet = false;       // Text3 was set
    GpsInstant instant{};       // where the time was set
    std::array<FieldValue, kSlotCount> fields{};
};

}  // namespace orvella
