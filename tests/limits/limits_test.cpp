// The limits module: a value's state at and around each limit, the texts of a state, a file
// with a satellite's own entries, every kind of bad file with the place it names (a file nested
// too deep among them), and what is read at a name.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "decoder/beacon_decoder.h"
#include "decoder/memory_display.h"
#include "limits/limits.h"
#include "tests/support/limit_cases.h"
#include "tests/support/log_steps.h"
#include "tests/support/sample_frames.h"

namespace orvella::limits {
namespace {

namespace fs = std::filesystem;
// kNone marks a side that is not set. It is a NaN, as the isnan() checks on expected values below
// rely on, so == fails even between two unset sides. Any comparison of limits or values in these
// tests has to handle that case on its own.
constexpr double kNone = kNoLimit;
namespace limit_cases = samples::limit_cases;

TEST(Limits, KeysInRecordOrder)
{
    // Written out from the record's columns; a key that moves or goes missing fails here.
    const std::string_view expected[] = {
        "gps_week",
        "gps_seconds",
        "x",
        "y",
        "z",
        "dr_x",
        "dr_y",
        "dr_z",
        "battery_voltage",
        "battery_count",
        "bus_5v_voltage",
        "bus_5v_count",
        "bus_12v_voltage",
        "bus_12v_count",
        "battery_temp",
        "avr1_temp",
        "avr2_temp",
        "comm_box_temp",
        "vreg_box_temp",
    };
    // Both directions are checked for each index, so name and index must stay inverses of each
    // other. The other tests address tables by bare index (8 is battery_voltage, 14 is
    // battery_temp) and lean on this order.
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        EXPECT_EQ(keyName(i), expected[i]);
        EXPECT_EQ(keyIndex(expected[i]), i);
    }
    // An index one past the last key gives an empty name.
    EXPECT_EQ(keyName(kKeyCount), "");
    // The lookup compares names exactly, so "Battery_Voltage" is no key though "battery_voltage"
    // is. Text fields of a record, such as mode or utc, have no key because a limit needs a
    // number. The empty name also has to fail, although keyName() returns it for an index out of
    // range.
    for (std::string_view name : {"satellite", "mode", "crosslink", "utc", "raw", "", "Battery_Voltage"})
        EXPECT_EQ(keyIndex(name), std::nullopt) << name;
}

TEST(Limits, KeysOfFields)
{
    // A slot counts rows of kFields, while a key counts numeric columns, so the two drift apart.
    // Slots without a number take no key, and a voltage slot takes two, its volts and its count.
    // Slot 12 therefore holds keys 8 and 9, slot 14 holds 12 and 13, and slot 19 ends at key 18.
    const struct {
        int slot;
        std::optional<std::size_t> value, count;
    } rows[] = {
        {0, std::nullopt, std::nullopt},  // satellite
        {2, std::nullopt, std::nullopt},  // crosslink
        {4, 0, std::nullopt},             // GPS week
        {6, 2, std::nullopt},             // x
        {12, 8, 9},                       // battery voltage and its count
        {14, 12, 13},                     // 12 V bus
        {19, 18, std::nullopt},           // VREG box temperature
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.slot);
        const Field& field = kFields[static_cast<std::size_t>(row.slot)];
        EXPECT_EQ(valueKey(field), row.value);
        EXPECT_EQ(countKey(field), row.count);
        const Field copy = field;  // a row outside the table, found by its keys' names
        EXPECT_EQ(valueKey(copy), row.value);
        EXPECT_EQ(countKey(copy), row.count);
    }
}

TEST(Limits, StateOfAValue)
{
    // The limits cover each shape an entry can take: four sides, the high side alone, one red
    // side, one yellow side, and none. A missing side must not count as crossed, so -1000 is in
    // limits for hotOnly.
    const Limit battery{10.5, 11.0, 14.0, 14.5};
    const Limit hotOnly{kNone, kNone, 40, 45};
    const Limit redLowOnly{-10, kNone, kNone, kNone};
    const Limit yellowLowOnly{kNone, 5, kNone, kNone};
    const Limit none{};
    // The comparisons are strict, so a value equal to a limit has not crossed it. With battery,
    // 10.5 is not below red low 10.5 but is below yellow low 11, which makes it YellowLow with 11
    // as the crossed limit. Red is decided before yellow: the next double under 10.5 is below
    // both, and gives RedLow with 10.5. std::nextafter supplies the closest neighbour, so even a
    // tiny tolerance in check() would show.
    const struct {
        const char* name;
        const Limit& limit;
        double value;
        State state;
        double crossed;
    } rows[] = {
        {"far below red low", battery, -1000, State::RedLow, 10.5},
        {"just below red low", battery, std::nextafter(10.5, 0.0), State::RedLow, 10.5},
        {"at red low: yellow", battery, 10.5, State::YellowLow, 11},
        {"just below yellow low", battery, std::nextafter(11.0, 0.0), State::YellowLow, 11},
        {"at yellow low", battery, 11, State::InLimits, 0},
        {"in the middle", battery, 12.1, State::InLimits, 0},
        {"at yellow high", battery, 14, State::InLimits, 0},
        {"just above yellow high", battery, std::nextafter(14.0, 20.0), State::YellowHigh, 14},
        {"at red high: yellow", battery, 14.5, State::YellowHigh, 14},
        {"just above red high", battery, std::nextafter(14.5, 20.0), State::RedHigh, 14.5},
        {"far above red high", battery, 1e300, State::RedHigh, 14.5},
        {"not set", battery, kNone, State::InLimits, 0},
        {"no low side: far below", hotOnly, -1000, State::InLimits, 0},
        {"no low side: warm", hotOnly, 41, State::YellowHigh, 40},
        {"no low side: hot", hotOnly, 46, State::RedHigh, 45},
        {"red low alone: below", redLowOnly, -11, State::RedLow, -10},
        {"red low alone: at", redLowOnly, -10, State::InLimits, 0},
        {"red low alone: high", redLowOnly, 1e9, State::InLimits, 0},
        {"yellow low alone: below", yellowLowOnly, 4, State::YellowLow, 5},
        {"no limit", none, -1e300, State::InLimits, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Check c = check(row.limit, row.value);
        EXPECT_EQ(c.state, row.state);
        // The table's 0 for rows in limits is a filler. The limit of a Check is compared only
        // where a side was crossed.
        if (row.state != State::InLimits) {
            EXPECT_EQ(c.limit, row.crossed);
        }
    }
    EXPECT_TRUE(battery.any());
    EXPECT_TRUE(yellowLowOnly.any());
    EXPECT_FALSE(none.any());
}

TEST(Limits, TextsOfAState)
{
    // The numbers in the texts are the shortest that read back as the same double, so 0.1 stays
    // 0.1. Moderate sizes are written without an exponent, such as -1000000 and 0.0000001, while
    // 1e+300 keeps one. Negative zero loses its sign. InLimits gives empty texts and is neither
    // red nor yellow.
    const struct {
        Check check;
        std::string_view name, described, tag;
        bool red, yellow;
    } rows[] = {
        {{State::RedLow, 10.5}, "red_low", "below red low 10.5", "RED LOW < 10.5", true, false},
        {{State::YellowLow, 11}, "yellow_low", "below yellow low 11", "YELLOW LOW < 11", false, true},
        {{State::YellowHigh, 14}, "yellow_high", "above yellow high 14", "YELLOW HIGH > 14", false, true},
        {{State::RedHigh, -0.25}, "red_high", "above red high -0.25", "RED HIGH > -0.25", true, false},
        {{State::RedHigh, 0.1}, "red_high", "above red high 0.1", "RED HIGH > 0.1", true, false},
        {{State::RedLow, -1e6}, "red_low", "below red low -1000000", "RED LOW < -1000000", true, false},
        {{State::RedHigh, 1e-7}, "red_high", "above red high 0.0000001", "RED HIGH > 0.0000001", true, false},
        {{State::RedHigh, 1e300}, "red_high", "above red high 1e+300", "RED HIGH > 1e+300", true, false},
        {{State::RedLow, -1.7976931348623157e308},
         "red_low",
         "below red low -1.7976931348623157e+308",
         "RED LOW < -1.7976931348623157e+308",
         true,
         false},
        {{State::RedLow, -0.0}, "red_low", "below red low 0", "RED LOW < 0", true, false},
        {{State::YellowHigh, 604800},
         "yellow_high",
         "above yellow high 604800",
         "YELLOW HIGH > 604800",
         false,
         true},
        {{State::InLimits, 0}, "", "", "", false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.described);
        EXPECT_EQ(stateName(row.check.state), row.name);
        EXPECT_EQ(describe(row.check), row.described);
        EXPECT_EQ(reportTag(row.check), row.tag);
        EXPECT_EQ(isRed(row.check.state), row.red);
        EXPECT_EQ(isYellow(row.check.state), row.yellow);
    }
}

// The decoder's values of a frame, by key, with "." as the separator.
class DecodedFrame {
public:
    // The input has to be in the display before run(), and the values are taken once the run is
    // over. They are copied into a member here, so a test can read them from a temporary
    // DecodedFrame, as in DecodedFrame(line).values.
    explicit DecodedFrame(const std::u16string& line)
    {
        m_display.input = line;
        m_decoder.run();
        values = valuesOf(m_decoder.values(), m_display);
    }
    Values values;

private:
    // A fixed "." keeps the decoded numbers independent of the locale of the machine that runs the
    // tests. The date is left empty because none of the numeric keys is a date.
    struct Dot final : RegionalFormat {
        [[nodiscard]] std::u16string_view decimalSeparator() const override { return u"."; }
        void appendDateTime(std::u16string&, std::chrono::sys_seconds) const override {}
    };
    // The order of these members matters: m_decoder is initialised with m_display and m_format,
    // and members are built in the order of their declaration and destroyed in reverse. The
    // decoder thus lies within the lifetime of both.
    MemoryDisplay m_display;
    Dot m_format;
    BeaconDecoder m_decoder{m_display, m_format};
};

TEST(Limits, ValuesOfADecoderRun)
{
    using samples::makeFrame;
    // The sample frame's fields, read by hand; volts are count x multiplier / divisor.
    const Values full = {1620,
                         345678.5,
                         -2345678.901,
                         4567890.123,
                         -3456789.012,
                         12.345,
                         -1.25,
                         0,
                         255 * 175540 / 4456448.0,
                         255,
                         255 * 110040 / 6553600.0,
                         255,
                         100 * 175540 / 4456448.0,
                         100,
                         25,
                         -12,
                         0,
                         100,
                         -999};
    const auto nan = kNone;
    // A value can be missing in two ways. A coordinate that does not parse as a plain number costs
    // its own key alone, and later fields are still read. A field that stops the run leaves its
    // keys and those after it NaN: with "2x5" at the 5 V bus, keys 0 to 9 hold values and keys 10
    // to 18 do not.
    const struct {
        const char* name;
        std::u16string line;
        Values expected;
    } rows[] = {
        {"a full frame", makeFrame({}), full},
        {"a coordinate that is no plain number is null",
         makeFrame({.y = u"+4567890.1e3"}),
         {1620, 345678.5, -2345678.901, nan, -3456789.012, 12.345, -1.25, 0, full[8], 255, full[10], 255,
          full[12], 100, 25, -12, 0, 100, -999}},
        {"a run stopped at the 5 V bus",
         makeFrame({.bus5v = u"2x5"}),
         {1620, 345678.5, -2345678.901, 4567890.123, -3456789.012, 12.345, -1.25, 0, full[8], 255, nan, nan,
          nan, nan, nan, nan, nan, nan, nan}},
        {"no housekeeping",
         samples::placeholderFrame(),
         {1621, 0, 1, 4567890.123, -3456789.012, 12.345, -1.25, 0, nan, nan, nan, nan, nan, nan, nan, nan,
          nan, nan, nan}},
        {"not a frame",
         u"F",
         {nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Values values = DecodedFrame(row.line).values;
        for (std::size_t k = 0; k < kKeyCount; ++k) {
            // A NaN is unequal to itself, so EXPECT_EQ would fail on a value that is rightly
            // missing. Those keys are tested with isnan() instead, which also fails if a 0 stands
            // in for a missing value.
            if (std::isnan(row.expected[k])) {
                EXPECT_TRUE(std::isnan(values[k])) << keyName(k) << " " << values[k];
            } else {
                EXPECT_EQ(values[k], row.expected[k]) << keyName(k);
            }
        }
    }
}

// The agreement table's cases as a window decodes them: check() gives each key the state the
// table gives it, and the green range holds every value in limits and none other, so that a
// path that skips it decides nothing. A NaN (not set, or null) lies outside it.
TEST(Limits, TheCaseTableThroughCheckAndTheGreenRange)
{
    const Loaded loaded = parse(limit_cases::limitsFile(), "cases.toml");
    // The streamed text is evaluated only when the assertion fails. That is what makes it possible
    // to dereference the error here, as a Loaded with limits carries no error. The same pattern
    // recurs in the tests below.
    ASSERT_TRUE(loaded.limits) << loaded.error->message();
    for (const limit_cases::Case& c : limit_cases::cases()) {
        SCOPED_TRACE(c.name);
        // The satellite is the second UTF-16 unit of the line. With "ORVE" in front it becomes the
        // name under which a satellite's own table is looked up, so each case is checked against
        // the table that belongs to its frame.
        const Table& table = loaded.limits->forSatellite(u"ORVE" + c.line.substr(1, 1));
        const Values values = DecodedFrame(c.line).values;
        const auto listed = limit_cases::statesOf(c.states);
        std::string states;
        // The states found are joined in record order as "key=state" with one blank between them,
        // and nothing is written for a key in limits. One comparison with the case's text then
        // catches a missing state, a surplus one and a wrong order.
        for (std::size_t k = 0; k < kKeyCount; ++k) {
            const State state = check(table[k], values[k]).state;
            if (state != State::InLimits)
                states += (states.empty() ? "" : " ") + std::string(keyName(k)) + '=' +
                          std::string(stateName(state));
            const bool out = std::any_of(listed.begin(), listed.end(),
                                         [&](const limit_cases::KeyState& s) { return s.key == keyName(k); });
            // For a NaN the two answers differ on purpose: check() says InLimits, yet the green
            // range does not contain it. A caller may therefore skip check() for a value inside
            // the range, but must not take a value outside it for a crossed limit.
            EXPECT_EQ(greenRange(table[k]).contains(values[k]), !out && !std::isnan(values[k]))
                << keyName(k) << " " << values[k];
        }
        EXPECT_EQ(states, c.states);
    }
}

TEST(Limits, CheckAllCountsTheColours)
{
    // Table{} starts with no limit on any key, so only the five keys set here can count. Four of
    // them are crossed. Key 17 sits exactly on a yellow and red limit of 100 and stays in limits,
    // which is why the totals are two red and two yellow.
    Table table{};
    table[8] = {10.5, 11, 14, 14.5};         // battery voltage: 10.04 V is red
    table[9] = {kNone, kNone, 200, kNone};   // its count: 255 is yellow
    table[14] = {kNone, kNone, 20, 30};      // battery temperature: 25 is yellow
    table[18] = {-40, kNone, kNone, kNone};  // VREG box: -999 is red
    table[17] = {kNone, kNone, 100, 100};    // COMM box: 100 is in limits
    const States states = checkAll(table, DecodedFrame(samples::makeFrame({})).values);
    EXPECT_EQ(states.red, 2u);
    EXPECT_EQ(states.yellow, 2u);
    EXPECT_TRUE(states.any());
    EXPECT_EQ(states.checks[8].state, State::RedLow);
    EXPECT_EQ(states.checks[9].state, State::YellowHigh);
    EXPECT_EQ(states.checks[14].state, State::YellowHigh);
    EXPECT_EQ(states.checks[17].state, State::InLimits);
    EXPECT_EQ(states.checks[18].state, State::RedLow);
    EXPECT_EQ(states.checks[18].limit, -40);
    // The five limits all belong to housekeeping keys, and in the placeholder frame those values
    // are NaN. Missing values must not be counted as crossed.
    const States none = checkAll(table, DecodedFrame(samples::placeholderFrame()).values);
    EXPECT_FALSE(none.any());
}

// The two battery_temp entries differ in every side, so a merge of sides would be visible: ORVE2
// has low sides that the common entry lacks, and its red_high of 40 is the common yellow_high. The
// loading tests at the end of this file use the same text as their good file.
constexpr std::string_view kExample = R"(# volts, degrees Celsius, metres, seconds: the records' units
[limits]
battery_voltage = { red_low = 10.5, yellow_low = 11.0, yellow_high = 14.0, red_high = 14.5 }
battery_temp    = { yellow_high = 40, red_high = 45 }

[satellite.ORVE2.limits]        # replaces the whole entry of a key, for this satellite only
battery_temp    = { red_low = -10, yellow_low = -5, yellow_high = 35, red_high = 40 }
)";

// Compares the four sides one by one, with kNone for a side that must be unset. Two NaNs count as
// the same here, which a plain EXPECT_EQ would reject.
void expectLimit(const Limit& limit, double redLow, double yellowLow, double yellowHigh, double redHigh)
{
    const auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
    EXPECT_TRUE(same(limit.redLow, redLow)) << limit.redLow;
    EXPECT_TRUE(same(limit.yellowLow, yellowLow)) << limit.yellowLow;
    EXPECT_TRUE(same(limit.yellowHigh, yellowHigh)) << limit.yellowHigh;
    EXPECT_TRUE(same(limit.redHigh, redHigh)) << limit.redHigh;
}

// Positions in record order, as KeysInRecordOrder pins them. If a column is inserted in front of
// them, these numbers have to move too.
constexpr std::size_t kBatteryVoltage = 8, kBatteryTemp = 14, kAvr1Temp = 15;

TEST(Limits, ASatellitesEntryReplacesTheWholeKey)
{
    const Loaded loaded = parse(kExample, "limits.toml");
    ASSERT_FALSE(loaded.error) << loaded.error->message();
    ASSERT_TRUE(loaded.limits);
    const LimitSet& set = *loaded.limits;
    EXPECT_FALSE(set.empty());

    // ORVE1 has no table of its own in the example, so its lookup falls back to the common limits.
    const Table& common = set.forSatellite("ORVE1");
    expectLimit(common[kBatteryVoltage], 10.5, 11, 14, 14.5);
    expectLimit(common[kBatteryTemp], kNone, kNone, 40, 45);
    EXPECT_FALSE(common[kAvr1Temp].any());

    // A satellite can be looked up by UTF-8 or by UTF-16 text, and both must lead to the same
    // limits. A key that the satellite does not list keeps its common entry, while a listed key
    // takes nothing from the common one.
    for (const Table* orve2 : {&set.forSatellite("ORVE2"), &set.forSatellite(u"ORVE2")}) {
        expectLimit((*orve2)[kBatteryVoltage], 10.5, 11, 14, 14.5);  // kept from [limits]
        expectLimit((*orve2)[kBatteryTemp], -10, -5, 35, 40);        // nothing left of 45
        EXPECT_FALSE((*orve2)[kAvr1Temp].any());
    }
    // The same value, 38 degrees, in two states by satellite.
    EXPECT_EQ(check(set.forSatellite("ORVE1")[kBatteryTemp], 38).state, State::InLimits);
    // 38 lies above ORVE2's yellow_high of 35 but not above its red_high of 40. The common entry's
    // yellow_high is 40, so for ORVE1 the same 38 is in limits.
    EXPECT_EQ(check(set.forSatellite("ORVE2")[kBatteryTemp], 38).state, State::YellowHigh);
    // Names are the box's text exactly.
    EXPECT_EQ(&set.forSatellite("orve2"), &set.common());
    // The addresses are compared, not the contents: a name without its own table gets a reference
    // to the common table itself. A longer name that merely begins with a known one is no match.
    EXPECT_EQ(&set.forSatellite("ORVE22"), &set.common());
    ASSERT_EQ(set.satellites().size(), 1u);
    EXPECT_EQ(set.satellites()[0].name, "ORVE2");
}

TEST(Limits, FilesThatAreRead)
{
    // empty() asks whether any side is set, not whether anything was written: an entry without
    // sides leaves the set empty, also under a satellite. The limits may be equal, since the
    // required order is <= and not <. A satellite's table works without a common [limits] table.
    const struct {
        const char* name;
        std::string_view toml;
        bool empty;
    } rows[] = {
        {"empty file", "", true},
        {"comments only", "# no limits yet\n", true},
        {"empty limits table", "[limits]\n", true},
        {"an entry without sides", "[limits]\nbattery_temp = {}\n", true},
        {"a dotted key", "[limits]\nbattery_temp.red_high = 45\n", false},
        {"a standard table per entry", "[limits.bus_5v_voltage]\nred_low = 4.5\nred_high = 5.5\n", false},
        {"equal limits", "[limits]\nx = { red_low = 1, yellow_low = 1, yellow_high = 1, red_high = 1 }\n",
         false},
        {"a satellite alone", "[satellite.ORVEx.limits]\ngps_week = { red_low = 1620 }\n", false},
        {"a satellite's empty entry", "[satellite.\"ORVE\u00e9\".limits]\nbattery_temp = {}\n", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Loaded loaded = parse(row.toml, "f.toml");
        ASSERT_TRUE(loaded.limits) << loaded.error->message();
        EXPECT_FALSE(loaded.error);
        EXPECT_EQ(loaded.limits->empty(), row.empty);
    }
    const Loaded dotted = parse("[limits.bus_5v_voltage]\nred_low = 4.5\nred_high = 5.5\n", "f.toml");
    // Key 10 is bus_5v_voltage. The standard table form leaves the two yellow sides unset, just as
    // an inline table that omits them would.
    expectLimit(dotted.limits->common()[10], 4.5, kNone, kNone, 5.5);
    const Loaded accented = parse("[satellite.\"ORVE\u00e9\".limits]\nbattery_temp = { red_low = 3 }\n", "f");
    EXPECT_EQ(check(accented.limits->forSatellite(u"ORVE\u00e9")[kBatteryTemp], 2).state, State::RedLow);
}

// A file with a table of `satellite`'s own: read, and found by the box's text `box`; or, for
// nullopt, refused as naming no satellite.
void expectSatelliteTable(std::string_view satellite, const std::optional<std::u16string>& box)
{
    // The name is put in quotes because a bare TOML key may hold only ASCII letters, digits, "-"
    // and "_". Without the quotes, the accented names would fail as bad TOML before the
    // satellite's name is looked at.
    const std::string toml =
        "[satellite.\"" + std::string(satellite) + "\".limits]\nbattery_temp = { red_low = 3 }\n";
    const Loaded loaded = parse(toml, "f.toml");
    if (!box) {
        ASSERT_TRUE(loaded.error);
        EXPECT_EQ(loaded.error->reason,
                  "unknown satellite \"" + std::string(satellite) +
                      "\": a satellite table is named by the Satellite box's text, as ORVE2");
        return;
    }
    ASSERT_TRUE(loaded.limits) << loaded.error->message();
    ASSERT_EQ(loaded.limits->satellites().size(), 1u);
    // The UTF-16 name is compared unit by unit with the box's text, which tests the conversion by
    // itself. The lookups below then go through both forms of the name, and 2 is below the red_low
    // of 3 only if the satellite's own table is found.
    EXPECT_EQ(loaded.limits->satellites()[0].name16, *box);
    EXPECT_EQ(check(loaded.limits->forSatellite(*box)[kBatteryTemp], 2).state, State::RedLow);
    EXPECT_EQ(check(loaded.limits->forSatellite(satellite)[kBatteryTemp], 2).state, State::RedLow);
}

// A satellite's table is named by the Satellite box's text: "ORVE" and the one UTF-16 unit of
// the frame's satellite field, which is a letter of one, two or three bytes of UTF-8. A letter of
// four bytes is two units, which no frame's field holds: such a name is refused rather than
// matched by a unit cut from it.
TEST(Limits, SatelliteNamesOfEachUtf8Length)
{
    // The rows sit at the edges of the UTF-8 conversion. U+0416 is the bytes D0 96: the lead
    // byte's low five bits give 0x10, shifted by six 0x400, and the second byte adds 0x16. A mask
    // of four bits would lose the 0x400, which U+00E9 with its lead byte C3 would not reveal.
    // U+0915 starts with E0 and U+FF21 with EF, the ends of the three-byte range. U+1F600 needs
    // two UTF-16 units and is refused.
    const struct {
        const char* name;
        std::string_view satellite;         // the table's name, UTF-8
        std::optional<std::u16string> box;  // the box's text it matches; nullopt: refused
    } rows[] = {
        {"one byte", "ORVE2", u"ORVE2"},
        {"two bytes", "ORVE\u00e9", u"ORVE\u00e9"},
        {"two bytes, the lead byte's fifth bit set", "ORVE\u0416", u"ORVE\u0416"},
        {"three bytes, the lowest lead byte", "ORVE\u0915", u"ORVE\u0915"},
        {"three bytes, the highest lead byte", "ORVE\uff21", u"ORVE\uff21"},
        {"four bytes", "ORVE\U0001F600", std::nullopt},
        {"four bytes, the last character", "ORVE\U0010FFFF", std::nullopt},
        {"the prefix alone", "ORVE", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        expectSatelliteTable(row.satellite, row.box);
    }
}

TEST(Limits, BadFilesNameTheirPlaceAndReason)
{
    // Lines and columns count from 1. An unknown key, or an entry of the wrong type, is placed at
    // the key, and a bad limit at its value: in "battery_temp = { red_high = ..." the value starts
    // at column 29. Two limits out of order are placed at whichever value is written later, so
    // with red_high = 5 before red_low = 6 it is the 6 at column 31. The reason still names the
    // lower side first.
    const struct {
        const char* name;
        std::string_view toml;
        std::size_t line, column;
        std::string_view reason;  // the start of the reason
    } rows[] = {
        {"not TOML: an unclosed table", "[limits\n", 1, 8, "not a TOML file: "},
        {"not TOML: a value missing", "[limits]\nbattery_temp =\n", 2, 15, "not a TOML file: "},
        // Letters outside ASCII where blanks may stand, which once ended in undefined behaviour.
        {"not TOML: a letter outside ASCII in a bare key", "[limits]\nbattery\u00e9 = {}\n", 2, 8,
         "not a TOML file: "},
        {"not TOML: a letter outside ASCII after a line-ending backslash",
         "s = \"\"\"\\\n\u00a7\"\"\"\n[limits\n", 3, 8, "not a TOML file: "},
        {"not TOML: a key twice", "[limits]\nx = {}\nx = {}\n", 3, 5, "not a TOML file: "},
        {"an unknown table", "[limit]\nx = {}\n", 1, 2, "unknown key \"limit\": a limits file holds"},
        {"an unknown key", "[limits]\nx = {}\nbatery_voltage = { red_low = 10 }\n", 3, 1,
         "unknown key \"batery_voltage\" in limits: not a numeric record key"},
        {"a key that is not numeric", "[limits]\nsatellite = { red_low = 1 }\n", 2, 1,
         "unknown key \"satellite\" in limits"},
        {"an unknown side", "[limits]\nx = { red_lo = 1 }\n", 2, 7, "unknown key \"red_lo\" in x: red_low,"},
        {"limits is not a table", "limits = 3\n", 1, 1, "limits must be a table"},
        {"limits is an array of tables", "[[limits]]\n", 1, 3, "limits must be a table"},
        {"an entry is not a table", "[limits]\nbattery_temp = 40\n", 2, 1,
         "battery_temp must be a table of red_low,"},
        {"a limit as text", "[limits]\nbattery_temp = { red_high = \"45\" }\n", 2, 29,
         "battery_temp.red_high is not a number"},
        {"a limit as a boolean", "[limits]\nx = { red_low = true }\n", 2, 17, "x.red_low is not a number"},
        {"a limit as an array", "[limits]\nx = { red_low = [1] }\n", 2, 17, "x.red_low is not a number"},
        {"a limit as a date", "[limits]\ngps_week = { red_low = 2011-01-27 }\n", 2, 24,
         "gps_week.red_low is not a number"},
        {"inf", "[limits]\nz = { red_high = inf }\n", 2, 18, "z.red_high is not a finite number"},
        {"minus inf", "[limits]\nz = { red_low = -inf }\n", 2, 17, "z.red_low is not a finite number"},
        {"nan", "[limits]\nz = { yellow_low = nan }\n", 2, 20, "z.yellow_low is not a finite number"},
        {"red low above yellow low", "[limits]\nx = { red_low = 11, yellow_low = 10.5 }\n", 2, 34,
         "x: red_low 11 is above yellow_low 10.5; limits go red_low <= yellow_low <= yellow_high <= "
         "red_high"},
        {"out of order across a missing side", "[limits]\nx = { red_high = 5, red_low = 6 }\n", 2, 31,
         "x: red_low 6 is above red_high 5"},
        {"yellow high above red high", "[limits]\ny = { yellow_high = 14.5, red_high = 14 }\n", 2, 38,
         "y: yellow_high 14.5 is above red_high 14"},
        {"out of order in a satellite's entry",
         "[satellite.ORVE2.limits]\ny = { yellow_low = 3, yellow_high = 2 }\n", 2, 37,
         "y: yellow_low 3 is above yellow_high 2"},
        {"a satellite without ORVE", "[satellite.2.limits]\n", 1, 12,
         "unknown satellite \"2\": a satellite table is named by the Satellite box's text, as ORVE2"},
        {"a satellite of two characters", "[satellite.ORVE12.limits]\n", 1, 12,
         "unknown satellite \"ORVE12\""},
        {"a satellite's unknown table", "[satellite.ORVE2.limit]\n", 1, 18,
         "unknown key \"limit\" in satellite.ORVE2: it holds a limits table only"},
        {"a satellite that is not a table", "[satellite]\nORVE2 = 1\n", 2, 1,
         "satellite.ORVE2 must be a table holding a limits table"},
        {"satellite is not a table", "satellite = \"ORVE2\"\n", 1, 1, "satellite must be a table"},
        {"an unknown key in a satellite's limits", "[satellite.ORVE2.limits]\nutc = {}\n", 2, 1,
         "unknown key \"utc\" in satellite.ORVE2.limits"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Loaded loaded = parse(row.toml, "station/limits.toml");
        // A bad file yields no limits at all, not the entries that were good, and the error
        // repeats the file name as it was passed in.
        EXPECT_FALSE(loaded.limits);
        ASSERT_TRUE(loaded.error);
        EXPECT_EQ(loaded.error->file, "station/limits.toml");
        EXPECT_EQ(loaded.error->line, row.line);
        EXPECT_EQ(loaded.error->column, row.column);
        // Only the start of the reason is compared. For text that is not TOML, what follows the
        // prefix is left open here, so its wording may change without breaking these rows.
        EXPECT_EQ(loaded.error->reason.substr(0, row.reason.size()), row.reason) << loaded.error->reason;
        EXPECT_EQ(loaded.error->message(), "station/limits.toml:" + std::to_string(row.line) + ':' +
                                               std::to_string(row.column) + ": " + loaded.error->reason);
    }
}

// `n` parts "a" joined by dots; `text` `n` times.
std::string parts(std::size_t n)
{
    // The first part is there before the loop, so n has to be at least 1; 0 would also give "a".
    // parts(3) is "a.a.a", and n parts take 2n - 1 characters, which the columns expected below
    // are built on.
    std::string joined = "a";
    for (std::size_t i = 1; i < n; ++i)
        joined += ".a";
    return joined;
}
std::string times(std::string_view text, std::size_t n)
{
    // Unlike parts(), this puts nothing between the copies, and 0 copies give an empty text.
    std::string repeated;
    for (std::size_t i = 0; i < n; ++i)
        repeated += text;
    return repeated;
}

// A file nested deeper than 100 levels is refused where its 101st level starts, before toml++
// reads it (350,000 parts overflow toml++'s recursion on Linux, 33,000 on Windows). Each part of
// a name is a level, and so is each inline table's key and each array's element: part k of
// "[a.a.…" starts at column 2k. Deep text in strings and comments is no level, and the deep name
// behind them is found.
TEST(Limits, DeepFilesAreRefusedBeforeToml)
{
    const std::string deep = "[" + parts(101) + "]\n";  // the 101st part at column 202
    const std::string tooDeep = "more than 100 levels of nested tables and arrays: not a limits file";
    const std::string unknownA = "unknown key \"a\": a limits file holds";
    // The texts are built at run time, so the rows own them as std::string; a string_view would be
    // left pointing at a destroyed temporary. The columns follow from the prefix. Without the
    // bracket, part k of a name starts at 2k - 1, so the 101st is at 201. Behind "x = { " x is
    // already one level, so the 100th part is the 101st level, at 6 + 199 = 205. The rows with
    // exactly 100 levels pass the depth check and fail later on the unknown key.
    const struct {
        const char* name;
        std::string toml;
        std::size_t line, column;
        std::string reason;  // the start of the reason
    } rows[] = {
        {"a table's name of 350,000 parts", "[" + parts(350'000) + "]\n", 1, 202, tooDeep},
        {"40,000 parts, past a Windows program's stack", "[" + parts(40'000) + "]\n", 1, 202, tooDeep},
        {"101 parts", deep, 1, 202, tooDeep},
        {"100 parts: for toml++ to read", "[" + parts(100) + "]\n", 1, 2, unknownA},
        {"a dotted key of 101 parts", parts(101) + " = 1\n", 1, 201, tooDeep},
        {"a dotted key of 100 parts in an inline table", "x = { " + parts(100) + " = 1 }\n", 1, 205, tooDeep},
        {"a table's 60 parts and a key's 41", "[" + parts(60) + "]\n" + parts(41) + " = 1\n", 2, 81, tooDeep},
        {"a table's 60 parts and a key's 40", "[" + parts(60) + "]\n" + parts(40) + " = 1\n", 1, 2, unknownA},
        // x is the first level; its 100th inner key, at column 1 + 5 * 100, the 101st.
        {"inline tables", "x = " + times("{a = ", 100) + "1" + times("}", 100) + "\n", 1, 501, tooDeep},
        {"arrays", "x = " + times("[", 101) + times("]", 101) + "\n", 1, 105, tooDeep},
        // Each "[{a = " two levels deeper, in six columns: the 50th key, at column 301, is the 101st.
        {"arrays holding inline tables", "x = " + times("[{a = ", 50) + "[]" + times("}]", 50) + "\n", 1, 301,
         tooDeep},
        // Header k names k arrays of tables, each with its last table: 2k levels.
        {"arrays of tables in arrays of tables",
         [] {
             std::string text;
             for (std::size_t k = 1; k <= 51; ++k)
                 text += "[[" + parts(k) + "]]\n";
             return text;
         }(),
         51, 103, tooDeep},
        {"a byte order mark", "\xEF\xBB\xBF" + deep, 1, 202, tooDeep},
        {"CR LF", "# limits\r\n" + deep, 2, 202, tooDeep},
        {"a letter outside ASCII: one column", "[\"\u00c5\"." + parts(100) + "]\n", 1, 204, tooDeep},
        {"dots in a quoted key", "\"" + parts(1000) + "\" = 1\n", 1, 1, "unknown key \"a.a.a"},
        {"brackets in a comment", "# " + times("[", 1000) + "\nx = 1\n", 2, 1, "unknown key \"x\""},
        {"a deep name in a multi-line string", "s = \"\"\"\n[" + parts(1000) + "]\n\"\"\"\n", 1, 1,
         "unknown key \"s\""},
        {"after a string with an escaped quote", "s = \"\\\" [x\"\n" + deep, 2, 202, tooDeep},
        {"after a literal string that ends in a backslash", "s = 'C:\\'\n" + deep, 2, 202, tooDeep},
        {"after a multi-line string that ends in five quotes", "s = \"\"\"a\"\"\"\"\"\n" + deep, 2, 202,
         tooDeep},
        {"after a multi-line literal string over lines", "s = '''\n''\n'''\n" + deep, 4, 202, tooDeep},
        {"after a comment with a quote", "# it's \"odd\n" + deep, 2, 202, tooDeep},
        {"after an array over lines, with comments", "s = [ # [\n  1, # {\n]\n" + deep, 4, 202, tooDeep},
        // toml++ reads "1979-05-27 07:32:00Z" as one date and time.
        {"after a date and time with a blank, in an inline table",
         "x = { d = 1979-05-27 07:32:00Z, " + parts(100) + " = 1 }\n", 1, 231, tooDeep},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Loaded loaded = parse(row.toml, "limits.toml");
        ASSERT_TRUE(loaded.error);
        EXPECT_EQ(loaded.error->line, row.line);
        EXPECT_EQ(loaded.error->column, row.column);
        EXPECT_EQ(loaded.error->reason.substr(0, row.reason.size()), row.reason) << loaded.error->reason;
    }
}

// The packaged sample: as it ships it holds no limit; with its entries uncommented it names every
// key once, in order, and ORVE2's own battery temperature.
TEST(Limits, TheSampleFile)
{
    // The sample's path comes from a macro set outside this code. The file is opened as a regular
    // file, and must load without an error even though it sets nothing.
    const Loaded shipped = load(ORVELLA_SAMPLE_LIMITS, Opening::RegularFile);
    ASSERT_TRUE(shipped.limits) << shipped.error->message();
    EXPECT_TRUE(shipped.limits->empty());

    std::ifstream in(ORVELLA_SAMPLE_LIMITS);
    std::string uncommented, line;
    std::vector<std::string> keys;
    // If the file cannot be opened, this loop does not run and the count of keys below fails, so a
    // missing sample is not taken for a good one.
    while (std::getline(in, line)) {
        // "# key = {" and "# [table]": an entry or a table; other comments stay.
        const std::size_t equals = line.find(" = {");
        // An entry is recognised by its shape, "# " at the start and " = {" somewhere behind it,
        // so the explanatory comments stay comments. The layout of the sample file is bound by
        // this: an entry written with other spacing would not be uncommented, and would be missing
        // from the count.
        const bool entry = line.starts_with("# ") && equals != std::string::npos;
        // The key is the text between "# " and the next blank. In "# battery_temp = {" that blank
        // is at index 14, and 14 - 2 gives the 12 letters of the name. A line that holds a "[" is
        // left out of the list of keys.
        if (entry && line.find('[') == std::string::npos)
            keys.push_back(line.substr(2, line.find(' ', 2) - 2));
        // The satellite's header has to be uncommented along with its entry. Otherwise the second
        // battery_temp would land in [limits], where a key given twice makes the file invalid
        // TOML.
        if (entry || line.starts_with("# [satellite."))
            line.erase(0, 2);
        // getline() drops the line's end, so it is put back; without it, a comment would swallow
        // the lines behind it.
        uncommented += line + "\n";
    }
    const Loaded loaded = parse(uncommented, "sample");
    ASSERT_TRUE(loaded.limits) << loaded.error->message();
    // The common keys once each, in record order; then ORVE2's.
    ASSERT_EQ(keys.size(), kKeyCount + 1);
    // Parsing alone would not show that the sample's entries say anything. Each common key must
    // also have at least one side set.
    for (std::size_t k = 0; k < kKeyCount; ++k) {
        EXPECT_EQ(keys[k], keyName(k));
        EXPECT_TRUE(loaded.limits->common()[k].any()) << keyName(k);
    }
    EXPECT_EQ(keys.back(), "battery_temp");
    expectLimit(loaded.limits->forSatellite("ORVE2")[kBatteryTemp], -10, -5, 35, 40);
}

// A folder of its own under the temporary folder, removed afterwards.
class LimitsFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs that run at the same time out of each other's
        // folders. A folder of that name can still be left over from an aborted run whose id was
        // reused, so it is removed first.
        m_dir = fs::temp_directory_path() / ("limits-test-" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    // The environment belongs to the whole process, so a test that changes HOME or XDG_CONFIG_HOME
    // would affect those that run after it. Both are put back here, also when the test ended early
    // at a failed ASSERT.
    void TearDown() override
    {
        fs::remove_all(m_dir);
        restore("HOME", m_home);
        restore("XDG_CONFIG_HOME", m_config);
    }
    static std::optional<std::string> saved(const char* name)
    {
        // The text is copied at once, because the pointer from getenv() may become invalid when
        // the variable is set again. nullopt stands for a variable that is not set, which differs
        // from one set to an empty text.
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void restore(const char* name, const std::optional<std::string>& value)
    {
        // A variable that was not set is removed again instead of being set to an empty text.
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    fs::path write(const fs::path& name, std::string_view text)
    {
        // The name is taken relative to the test's folder and may hold folders, as
        // "config/orvella/limits.toml" does.
        const fs::path file = m_dir / name;
        fs::create_directories(file.parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete when its path is returned. Binary mode keeps the bytes as given.
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    fs::path m_dir;
    // These are filled when the fixture is constructed, which happens anew for each test and
    // before SetUp(). They thus hold the environment as it was before the test's own setenv()
    // calls.
    std::optional<std::string> m_home = saved("HOME"), m_config = saved("XDG_CONFIG_HOME");
};

// What load() finds at a name, with each way of opening it. Where only a regular file is read,
// anything else is refused at once: a FIFO that held up the opening would be freed by a writer
// after two seconds and fail the test, instead of hanging it.
TEST_F(LimitsFiles, LoadReadsAFileOrSaysWhyNot)
{
    enum class Put { File, Folder, Fifo, Nothing, NullDevice };
    // The error column is the part of the message behind the file's name, so it starts with ":"
    // and, where a place in the file is known, the line and column. The file of comments is 2^20
    // characters and a line end, 1048577 bytes, one more than 1 MiB. It would otherwise be a valid
    // file without limits, so its size alone is what refuses it.
    const struct {
        const char* name;
        Put put;
        std::string text;  // the file's
        Opening opening;
        std::string error;  // behind the file's name; empty where it is read
    } rows[] = {
        {"a good file", Put::File, std::string(kExample), Opening::RegularFile, ""},
        {"a good file, as named", Put::File, std::string(kExample), Opening::AsNamed, ""},
        {"a bad file", Put::File, "[limits]\n\nbattery_temp = { red_low = nan }\n", Opening::RegularFile,
         ":3:28: battery_temp.red_low is not a finite number"},
        {"none", Put::Nothing, "", Opening::RegularFile, ": No such file or directory"},
        {"none, as named", Put::Nothing, "", Opening::AsNamed, ": No such file or directory"},
        {"a folder", Put::Folder, "", Opening::RegularFile, ": is a directory, not a limits file"},
        {"a folder, as named", Put::Folder, "", Opening::AsNamed, ": is a directory, not a limits file"},
        {"a FIFO", Put::Fifo, "", Opening::RegularFile, ": is a FIFO, not a limits file"},
        {"a device", Put::NullDevice, "", Opening::RegularFile, ": is a device, not a limits file"},
        {"a device, as named: read, and empty", Put::NullDevice, "", Opening::AsNamed, ""},
        {"comments alone, past 1 MiB", Put::File, std::string(1 << 20, '#') + "\n", Opening::RegularFile,
         ": larger than 1 MiB: not a limits file"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The device is the system's own /dev/null, and not something made in the test's folder.
        // It must therefore be kept out of the remove_all() below, which for the other rows clears
        // what the row before has left.
        const fs::path file = row.put == Put::NullDevice ? fs::path("/dev/null") : m_dir / "limits.toml";
        if (row.put != Put::NullDevice)
            fs::remove_all(file);
        if (row.put == Put::File)
            write("limits.toml", row.text);
        if (row.put == Put::Folder)
            fs::create_directory(file);
        // mkfifo() fails if the name already exists, so it depends on the removal above.
        if (row.put == Put::Fifo) {
            ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
        }
        // load() runs on a thread of its own so that this one can stop waiting for it. The lambda
        // refers to file and row, which is fine as get() is called before either goes out of
        // scope.
        auto loading = std::async(std::launch::async, [&] { return load(file, row.opening); });
        // A timeout is recorded with ADD_FAILURE and not with ASSERT, which would return at once.
        // The destructor of a future from std::async waits for its thread, so returning while
        // load() is still blocked would hang the test. The writer is let in first, and get() can
        // then finish.
        if (loading.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
            ADD_FAILURE() << "load() waited for the FIFO's writer";
            samples::log_steps::writerComesAndGoes(file);
        }
        const Loaded loaded = loading.get();
        // An empty error column means that the file is read. This includes /dev/null opened as
        // named, which reads as an empty file and so gives a set without limits.
        if (row.error.empty()) {
            EXPECT_TRUE(loaded.limits) << loaded.error->message();
        } else {
            ASSERT_TRUE(loaded.error);
            EXPECT_EQ(loaded.error->message(), file.string() + row.error);
        }
    }
}

// A FIFO that the user names is read once its writer comes, as `--limits <(...)` gives one.
TEST_F(LimitsFiles, AFifoAsNamedIsReadFromItsWriter)
{
    const fs::path fifo = m_dir / "limits.toml";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO blocks until its other end is opened too, so writer and reader need separate
    // threads. If load() refused the FIFO without opening it, the writer would keep waiting and
    // join() would not return.
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << kExample; });
    const Loaded loaded = load(fifo, Opening::AsNamed);
    // The thread is joined before the assertion: a failing ASSERT returns from the test, and
    // destroying a std::thread that is still joinable ends the program.
    writer.join();
    ASSERT_TRUE(loaded.limits) << loaded.error->message();
    EXPECT_EQ(check(loaded.limits->forSatellite("ORVE1")[kBatteryVoltage], 9.8).state, State::RedLow);
}

// Messages name the file in valid UTF-8, whatever bytes its name is.
TEST_F(LimitsFiles, MessagesNameTheFileInUtf8)
{
    // Valid UTF-8 is shown unchanged. In the last row the byte C5 would begin a two-byte letter,
    // but the "l" behind it cannot continue one, so the byte becomes U+FFFD and the "l" is kept.
    const struct {
        const char* name;
        std::string file;
        std::string shown;
    } rows[] = {
        {"Latin, Latin-1 and CJK letters", "\u00c5lesund-\u6771\u4eac.toml",
         "\u00c5lesund-\u6771\u4eac.toml"},
        {"Cyrillic", "\u041c\u043e\u0441\u043a\u0432\u0430.toml",
         "\u041c\u043e\u0441\u043a\u0432\u0430.toml"},
        {"Latin-1 bytes: U+FFFD each", "\xC5lesund-\xE9.toml", "\uFFFDlesund-\uFFFD.toml"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string dir = m_dir.string() + '/';
        // The missing file has to be tried before write() creates one of that name below. Together
        // the two loads cover both sources of a message, an error from opening the file and one
        // from parsing it.
        const Loaded missing = load(dir + row.file, Opening::RegularFile);
        ASSERT_TRUE(missing.error);
        EXPECT_EQ(missing.error->message(), dir + row.shown + ": No such file or directory");
        const Loaded bad = load(write(row.file, "[limits\n"), Opening::AsNamed);
        ASSERT_TRUE(bad.error);
        EXPECT_EQ(bad.error->file, dir + row.shown);
        EXPECT_EQ(bad.error->line, 1u);
    }
}

TEST_F(LimitsFiles, DefaultFileFromTheConfigFolders)
{
    const std::string home = (m_dir / "home").string();
    const std::string config = (m_dir / "config").string();
    // The paths are relative to the test's folder. The fifth row writes a file under ~/.config
    // that must not be found: once XDG_CONFIG_HOME names an absolute folder, that folder alone
    // counts, even if it holds no file. An empty or relative value is treated as if the variable
    // were not set.
    const struct {
        const char* name;
        const char* xdg;    // nullptr: unset
        const char* file;   // written, under m_dir; nullptr: none
        const char* found;  // nullptr: none
    } rows[] = {
        {"XDG_CONFIG_HOME", "config", "config/orvella/limits.toml", "config/orvella/limits.toml"},
        {"no XDG_CONFIG_HOME: ~/.config", nullptr, "home/.config/orvella/limits.toml",
         "home/.config/orvella/limits.toml"},
        {"empty XDG_CONFIG_HOME: ~/.config", "", "home/.config/orvella/limits.toml",
         "home/.config/orvella/limits.toml"},
        {"relative XDG_CONFIG_HOME is ignored", "relative", "home/.config/orvella/limits.toml",
         "home/.config/orvella/limits.toml"},
        {"XDG_CONFIG_HOME without the file: not ~/.config", "config", "home/.config/orvella/limits.toml",
         nullptr},
        {"no file", nullptr, nullptr, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Both folders are removed for each row; a file written for the row before would otherwise
        // be found in this one.
        fs::remove_all(m_dir / "home");
        fs::remove_all(m_dir / "config");
        fs::create_directories(m_dir / "home");
        if (row.file)
            write(row.file, "[limits]\n");
        // HOME points into the test's folder, so a limits file of whoever runs the tests cannot
        // influence the result.
        setenv("HOME", home.c_str(), 1);
        // The table's "config" stands for the absolute path of the test's config folder. Other
        // values, the empty text and "relative", are set just as they are written.
        if (!row.xdg)
            unsetenv("XDG_CONFIG_HOME");
        else if (std::string_view(row.xdg) == "config")
            setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        else
            setenv("XDG_CONFIG_HOME", row.xdg, 1);
        // defaultFile() reads the environment set just above. It answers with a path only where
        // the file exists, as the rows that expect nullopt show.
        const auto found = defaultFile();
        if (row.found) {
            EXPECT_EQ(found, m_dir / row.found);
        } else {
            EXPECT_EQ(found, std::nullopt);
        }
    }
}

}  // namespace
}  // namespace orvella::limits
