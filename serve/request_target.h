#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A request's target: its path and its query's parameters, percent-decoded, and the parameter
// texts the API takes (lists, times, counts), each with a contract for what it refuses.
namespace orvella::serve {

struct Target {
    std::string path;                                        // decoded; "/" where the target has none
    std::vector<std::pair<std::string, std::string>> query;  // in order, decoded
};
// nullopt for a target that is not an origin-form path ("/..."), has a percent sign not
// followed by two hexadecimal digits, or decodes to a NUL or to text that is not UTF-8.
[[nodiscard]] std::optional<Target> parseTarget(std::string_view target);

// The comma-separated names of a list ("ORVE1,ORVE2"), each non-empty; repeated parameters add
// up. nullopt where a name is empty.
[[nodiscard]] std::optional<std::vector<std::string>> parseList(std::string_view text);

// A time as the API takes it: ISO 8601 with a zone or Unix seconds (as reception times are
// written), or a date alone (YYYY-MM-DD, UTC) for its midnight or, as the end of a range
// (`endOfDay`), its last nanosecond. Nanoseconds since 1970; nullopt for any other text.
[[nodiscard]] std::optional<std::int64_t> parseTime(std::string_view text, bool endOfDay);

// A decimal count in [low, high]; nullopt otherwise.
[[nodiscard]] std::optional<std::int64_t> parseCount(std::string_view text, std::int64_t low,
                                                     std::int64_t high);

}  // namespace orvella::serve
