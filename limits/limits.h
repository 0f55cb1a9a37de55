#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/beacon_display.h"
#include "decoder/beacon_frame.h"
#include "decoder/beacon_values.h"

// Limits: a yellow and a red band at each end of a numeric value, read from a TOML file, and
// the state a value is in. No toolkit; every program checks its values here.
namespace orvella::limits {

enum class State : std::uint8_t { InLimits, RedLow, YellowLow, YellowHigh, RedHigh };
// "red_low", "yellow_low", "yellow_high", "red_high"; "" for InLimits.
[[nodiscard]] std::string_view stateName(State state);
[[nodiscard]] constexpr bool isRed(State s)
{
    return s == State::RedLow || s == State::RedHigh;
}
[[nodiscard]] constexpr bool isYellow(State s)
{
    return s == State::YellowLow || s == State::YellowHigh;
}

// The numeric record keys a limit can name, in record order: each Integer or Number field's
// key, and behind a voltage its raw count's key.
inline constexpr std::size_t kKeyCount = 19;
inline constexpr std::array<std::string_view, kKeyCount> kKeys = [] {
    std::array<std::string_view, kKeyCount> keys{};
    std::size_t n = 0;
    for (const Field& field : kFields) {
        if (field.type != ValueType::Integer && field.type != ValueType::Number)
            continue;
        keys.at(n++) = field.key;
        if (!field.countKey.empty())
            keys.at(n++) = field.countKey;
    }
    return n == kKeyCount ? keys : throw "kKeyCount is not the number of numeric keys";
}();

// kKeys[key]; "" past the end.
[[nodiscard]] std::string_view keyName(std::size_t key);
// nullopt for a name that is not a numeric record key.
[[nodiscard]] std::optional<std::size_t> keyIndex(std::string_view name);
// The key of a field's value (kFields[i].key), and of a voltage field's count (kFields[i].countKey);
// nullopt for a field without one (the satellite, the mode, the flags; the count of a non-voltage).
[[nodiscard]] std::optional<std::size_t> valueKey(const Field& field);
[[nodiscard]] std::optional<std::size_t> countKey(const Field& field);

inline constexpr double kNoLimit = std::numeric_limits<double>::quiet_NaN();

struct Limit {  // NaN where a side has no limit
    double redLow = kNoLimit, yellowLow = kNoLimit, yellowHigh = kNoLimit, redHigh = kNoLimit;
    [[nodiscard]] bool any() const;
};
using Table = std::array<Limit, kKeyCount>;

// What a value crossed: its state, and the limit it crossed (for the texts).
struct Check {
    State state = State::InLimits;
    double limit = 0;
};
// Equal to a limit: in limits. A side without a limit is not looked at; a NaN value (not set,
// or null) is in limits. Inline: a program checks every value of every frame.
[[nodiscard]] inline Check check(const Limit& limit, double value)
{
    // Every comparison with a NaN is false: a side without a limit, or a value not set, passes.
    if (value < limit.redLow)
        return {State::RedLow, limit.redLow};
    if (value < limit.yellowLow)
        return {State::YellowLow, limit.yellowLow};
    if (value > limit.redHigh)
        return {State::RedHigh, limit.redHigh};
    if (value > limit.yellowHigh)
        return {State::YellowHigh, limit.yellowHigh};
    return {};
}

// The values check() finds in limits, both ends in: from the yellow low limit, else the red one,
// else no end, to the yellow high one, else the red one, else no end; for a path that skips them
// with two comparisons rather than four and leaves the values outside it, NaN among them, to
// check(). Exact because parse() keeps limits in order: a value not below yellow low is not below red low.
struct Range {
    double low, high;
    [[nodiscard]] bool contains(double value) const { return value >= low && value <= high; }
};
[[nodiscard]] inline Range greenRange(const Limit& limit)
{
    const auto bound = [](double yellow, double red, double none) {
        return !std::isnan(yellow) ? yellow : !std::isnan(red) ? red : none;
    };
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    return {bound(limit.yellowLow, limit.redLow, -kInfinity),
            bound(limit.yellowHigh, limit.redHigh, kInfinity)};
}

// "below red low 10.5", "above yellow high 14" (the limit in its shortest form; "" for InLimits).
[[nodiscard]] std::string describe(const Check& check);
// "RED LOW < 10.5", "YELLOW HIGH > 14" (for the text report's "[...]"; "" for InLimits).
[[nodiscard]] std::string reportTag(const Check& check);
// The limit in its shortest form that reads back as the same double ("10.5", "14", "-5"), without
// an exponent where that takes at most 32 characters; at most 32 characters.
[[nodiscard]] std::string limitText(double limit);

// Where a key's value is: its field in kFields, and whether it is that field's raw count.
struct KeySource {
    std::size_t field;
    bool count;
};
inline constexpr std::array<KeySource, kKeyCount> kKeySources = [] {
    std::array<KeySource, kKeyCount> sources{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        if (kFields[i].type != ValueType::Integer && kFields[i].type != ValueType::Number)
            continue;
        sources.at(n++) = {i, false};
        if (!kFields[i].countKey.empty())
            sources.at(n++) = {i, true};
    }
    return sources;
}();
// Each field's keys by its place in kFields, which is its slot: its value's and its raw count's,
// kKeyCount where it has none. The one table from a field to its keys.
struct FieldKeys {
    std::size_t value, count;
};
inline constexpr std::array<FieldKeys, kFields.size()> kFieldKeys = [] {
    std::array<FieldKeys, kFields.size()> keys{};
    for (FieldKeys& field : keys)  // not by default member initialisers, which g++ 12 -O2 left 0 here
        field = {kKeyCount, kKeyCount};
    for (std::size_t key = 0; key < kKeyCount; ++key) {
        FieldKeys& field = keys.at(kKeySources.at(key).field);
        (kKeySources.at(key).count ? field.count : field.value) = key;
    }
    return keys;
}();
// A coordinate is shown as it stands: a decoder run holds no number for it, and its number is
// read from its text as the records read it (parseDecimal; null unless a plain decimal number).
[[nodiscard]] constexpr bool isCoordinate(const Field& field)
{
    return field.type == ValueType::Number && field.reading == Reading::AsIs;
}
// A key's number in a decoder run's value of its field, which the run set: NaN where it is null
// (and for a coordinate, see isCoordinate). The volts are the exact number, the counts, week and
// temperatures integers.
[[nodiscard]] inline double runValue(const KeySource& source, const FieldValue& value)
{
    const Field& field = kFields[source.field];
    if (source.count)
        return value.integer;  // a voltage's field is set only with its count
    if (!value.valid || isCoordinate(field))
        return kNoLimit;
    return field.type == ValueType::Integer ? value.integer : value.number;
}

// A frame's values by key, NaN where a value was not set or is null, so that it is not checked.
using Values = std::array<double, kKeyCount>;
// The values of one decoder run: the voltages as their exact numbers, the counts, week and
// temperatures as integers, a coordinate read from its box's text as the records read it
// (null unless it is a plain decimal number).
[[nodiscard]] Values valuesOf(const BeaconValues& values, BeaconDisplay& display);

// Every value's check, in key order, and how many are in each colour.
struct States {
    std::array<Check, kKeyCount> checks{};
    std::size_t red = 0, yellow = 0;
    [[nodiscard]] bool any() const { return red + yellow > 0; }
};
[[nodiscard]] States checkAll(const Table& table, const Values& values);

class LimitSet {
public:
    struct Satellite {
        std::string name;       // the Satellite box's text, "ORVE2"
        std::u16string name16;  // the same, as the box holds it
        Table table;            // the [limits] table with this satellite's entries in place
    };

    [[nodiscard]] bool empty() const;  // no limit at all
    // The limits that hold for a satellite, by the Satellite box's text ("ORVE2"): the
    // [limits] table with that satellite's entries replacing whole keys.
    [[nodiscard]] const Table& forSatellite(std::string_view satellite) const;
    [[nodiscard]] const Table& forSatellite(std::u16string_view satellite) const;
    // The [limits] table alone, and the satellites that have entries of their own.
    [[nodiscard]] const Table& common() const { return m_common; }
    [[nodiscard]] const std::vector<Satellite>& satellites() const { return m_satellites; }

private:
    friend struct Parser;
    Table m_common{};
    std::vector<Satellite> m_satellites;
};

struct LoadError {
    std::string file;
    std::size_t line = 0, column = 0;  // 1-based; 0 where unknown
    std::string reason;
    // "FILE:LINE:COLUMN: REASON"; "FILE: REASON" where the place is unknown.
    [[nodiscard]] std::string message() const;
};
struct Loaded {  // exactly one of the two is set
    std::optional<LimitSet> limits;
    std::optional<LoadError> error;
};
// The deepest a file may nest, in levels: each part of a dotted name is one, and so is each key
// of an inline table and each element of an array. A limits file nests 5 ([satellite.ORVE2.limits],
// an entry, its sides). toml++ walks and frees what it read by recursion, which some 33,000
// levels overflow on the 1 MiB stack of a Windows program's main thread.
inline constexpr std::size_t kMaxNesting = 100;

// A bad file is refused as a whole: not TOML, nested deeper than kMaxNesting (found before
// toml++ reads it), an unknown key or table, a limit that is not a finite number, limits out of
// order (red_low <= yellow_low <= yellow_high <= red_high).
[[nodiscard]] Loaded parse(std::string_view toml, std::string_view fileName);
// What load() opens.
enum class Opening : std::uint8_t {
    // A regular file only, opened without blocking: anything else there (a FIFO, a device, a
    // folder) is refused before it is opened, so that it cannot hold up a program's start. For
    // the user's default file, and for a window's.
    RegularFile,
    // Whatever the user named: a FIFO or a pipe (`--limits <(...)`) is waited for and read.
    AsNamed,
};
// Reads the file (at most 1 MiB, so that a device or a huge file cannot hang a program);
// unreadable: an error without a line. The error names the file in valid UTF-8, a byte of the
// name that is not UTF-8 as U+FFFD.
[[nodiscard]] Loaded load(const std::filesystem::path& file, Opening opening);
// The user's default file: $XDG_CONFIG_HOME/orvella/limits.toml, else ~/.config/orvella/limits.toml;
// on Windows %APPDATA%\Orvella\limits.toml. nullopt when no such file exists.
[[nodiscard]] std::optional<std::filesystem::path> defaultFile();

}  // namespace orvella::limits
