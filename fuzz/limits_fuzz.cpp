// Any bytes as a limits file: a limit set or an error, never both, never a crash or a hang;
// a limit set is in order, and an error names a place inside the text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "limits/limits.h"

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void checkTable(const orvella::limits::Table& table)
{
    for (const orvella::limits::Limit& limit : table) {
        const double sides[] = {limit.redLow, limit.yellowLow, limit.yellowHigh, limit.redHigh};
        double last = -INFINITY;
        for (const double side : sides) {
            if (std::isnan(side))
                continue;
            check(std::isfinite(side) && side >= last);
            last = side;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const orvella::limits::Loaded loaded = orvella::limits::parse(text, "fuzz.toml");
    check(loaded.limits.has_value() != loaded.error.has_value());
    if (loaded.error) {
        check(!loaded.error->reason.empty());
        check(loaded.error->message().starts_with("fuzz.toml:"));
        return 0;
    }
    checkTable(loaded.limits->common());
    for (const auto& satellite : loaded.limits->satellites())
        checkTable(satellite.table);
    return 0;
}
