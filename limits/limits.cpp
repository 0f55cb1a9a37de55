#include "limits/limits.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <system_error>
#include <utility>

#include "text_number.h"

// toml++ as a header alone, without exceptions: neither the package nor the Windows program
// gains a library, and a parse error is a value.
#define TOML_HEADER_ONLY 1
#define TOML_EXCEPTIONS 0
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

namespace orvella::limits {

std::string_view stateName(State state)
{
    switch (state) {
    case State::RedLow:
        return "red_low";
    case State::YellowLow:
        return "yellow_low";
    case State::YellowHigh:
        return "yellow_high";
    case State::RedHigh:
        return "red_high";
    case State::InLimits:
        break;
    }
    return "";
}

std::string_view keyName(std::size_t key)
{
    return key < kKeys.size() ? kKeys[key] : std::string_view{};
}

std::optional<std::size_t> keyIndex(std::string_view name)
{
    const auto* at = std::find(kKeys.begin(), kKeys.end(), name);
    if (at == kKeys.end())
        return std::nullopt;
    return static_cast<std::size_t>(at - kKeys.begin());
}

namespace {

constexpr std::size_t kNoKey = kKeyCount;
// Each field's value key and count key, kNoKey where it has none, by its place in kFields.
constexpr auto kFieldKeys = [] {
    std::array<std::array<std::size_t, 2>, kFields.size()> keys{};
    for (auto& k : keys)
        k = {kNoKey, kNoKey};
    for (std::size_t key = 0; key < kKeyCount; ++key)
        keys[kKeySources[key].field][kKeySources[key].count ? 1 : 0] = key;
    return keys;
}();

// A row of kFields found by its address, in one step; a copy of a row by its key's name.
std::optional<std::size_t> fieldKey(const Field& field, std::size_t which, std::string_view name)
{
    const std::less<const Field*> before;  // a total order, whatever array the field is in
    if (!before(&field, kFields.data()) && before(&field, kFields.data() + kFields.size())) {
        const std::size_t key = kFieldKeys[static_cast<std::size_t>(&field - kFields.data())][which];
        return key == kNoKey ? std::nullopt : std::optional<std::size_t>(key);
    }
    if (name.empty() || (which == 0 && field.type != ValueType::Integer && field.type != ValueType::Number))
        return std::nullopt;
    return keyIndex(name);
}

}  // namespace

std::optional<std::size_t> valueKey(const Field& field)
{
    return fieldKey(field, 0, field.key);
}

std::optional<std::size_t> countKey(const Field& field)
{
    return fieldKey(field, 1, field.countKey);
}

bool Limit::any() const
{
    return !std::isnan(redLow) || !std::isnan(yellowLow) || !std::isnan(yellowHigh) || !std::isnan(redHigh);
}

std::string limitText(double limit)
{
    if (limit == 0)
        return "0";  // not "-0"
    // Without an exponent where that fits 32 characters ("-1000000", not "-1e+06").
    std::array<char, 32> text{};
    char* const first = text.data();
    char* const last = first + text.size();
    std::to_chars_result result = std::to_chars(first, last, limit, std::chars_format::fixed);
    if (result.ec != std::errc{})
        result = std::to_chars(first, last, limit);
    return {first, result.ptr};
}

std::string describe(const Check& check)
{
    switch (check.state) {
    case State::RedLow:
        return "below red low " + limitText(check.limit);
    case State::YellowLow:
        return "below yellow low " + limitText(check.limit);
    case State::YellowHigh:
        return "above yellow high " + limitText(check.limit);
    case State::RedHigh:
        return "above red high " + limitText(check.limit);
    case State::InLimits:
        break;
    }
    return {};
}

std::string reportTag(const Check& check)
{
    switch (check.state) {
    case State::RedLow:
        return "RED LOW < " + limitText(check.limit);
    case State::YellowLow:
        return "YELLOW LOW < " + limitText(check.limit);
    case State::YellowHigh:
        return "YELLOW HIGH > " + limitText(check.limit);
    case State::RedHigh:
        return "RED HIGH > " + limitText(check.limit);
    case State::InLimits:
        break;
    }
    return {};
}

Values valuesOf(const BeaconValues& values, BeaconDisplay& display)
{
    Values out;
    for (std::size_t key = 0; key < kKeyCount; ++key) {
        const KeySource& source = kKeySources[key];
        out[key] = kNoLimit;
        if (source.field >= values.fieldsSet)
            continue;
        const Field& field = kFields[source.field];
        if (isCoordinate(field)) {
            if (const auto number = parseDecimal(display.text1(field.slot)))
                out[key] = *number;
        } else {
            out[key] = runValue(source, values.fields[source.field]);
        }
    }
    return out;
}

States checkAll(const Table& table, const Values& values)
{
    States states;
    for (std::size_t key = 0; key < kKeyCount; ++key) {
        states.checks[key] = check(table[key], values[key]);
        states.red += isRed(states.checks[key].state) ? 1u : 0u;
        states.yellow += isYellow(states.checks[key].state) ? 1u : 0u;
    }
    return states;
}

bool LimitSet::empty() const
{
    const auto none = [](const Table& table) {
        return std::none_of(table.begin(), table.end(), [](const Limit& limit) { return limit.any(); });
    };
    return none(m_common) && std::all_of(m_satellites.begin(), m_satellites.end(),
                                         [&](const Satellite& s) { return none(s.table); });
}

const Table& LimitSet::forSatellite(std::string_view satellite) const
{
    for (const Satellite& s : m_satellites)
        if (s.name == satellite)
            return s.table;
    return m_common;
}

const Table& LimitSet::forSatellite(std::u16string_view satellite) const
{
    for (const Satellite& s : m_satellites)
        if (s.name16 == satellite)
            return s.table;
    return m_common;
}

std::string LoadError::message() const
{
    if (line == 0)
        return file + ": " + reason;
    return file + ':' + std::to_string(line) + ':' + std::to_string(column) + ": " + reason;
}

namespace {

constexpr std::string_view kSatellitePrefix = "ORVE";
constexpr std::uintmax_t kMaxFileSize = 1 << 20;

// The sides of an entry, in the order their limits must keep.
struct Side {
    std::string_view name;
    double Limit::*member;
};
constexpr std::array<Side, 4> kSides{{
    {"red_low", &Limit::redLow},
    {"yellow_low", &Limit::yellowLow},
    {"yellow_high", &Limit::yellowHigh},
    {"red_high", &Limit::redHigh},
}};

struct Failure {
    toml::source_position at;
    std::string reason;
};

std::string quoted(std::string_view text)
{
    return '"' + std::string(text) + '"';
}

// The one character behind "ORVE" as UTF-16, or nullopt where the name is not "ORVE" and one
// character: a frame's satellite field is one character.
std::optional<std::u16string> satelliteName16(std::string_view name)
{
    if (!name.starts_with(kSatellitePrefix))
        return std::nullopt;
    const std::string_view rest = name.substr(kSatellitePrefix.size());
    const auto lead = rest.empty() ? 0u : static_cast<unsigned char>(rest[0]);
    // toml++ has already checked that keys are valid UTF-8.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (rest.size() != length || length == 4)  // beyond 16 bits: two UTF-16 characters
        return std::nullopt;
    char32_t c = length == 1 ? lead : lead & (0xFFu >> (length + 1));
    for (std::size_t i = 1; i < length; ++i)
        c = (c << 6) | (static_cast<unsigned char>(rest[i]) & 0x3Fu);
    return std::u16string(u"ORVE") + static_cast<char16_t>(c);
}

}  // namespace

// Reads a parsed document into a LimitSet, or the first fault in document order.
struct Parser {
    LimitSet set;

    std::optional<Failure> read(const toml::table& document)
    {
        for (const auto& [key, node] : document) {
            if (key.str() == "limits") {
                if (auto failure = readTable(key, node, "limits", set.m_common, nullptr))
                    return failure;
            } else if (key.str() == "satellite") {
                if (auto failure = readSatellites(key, node))
                    return failure;
            } else {
                return Failure{key.source().begin, "unknown key " + quoted(key.str()) +
                                                       ": a limits file holds [limits] and "
                                                       "[satellite.NAME.limits] tables"};
            }
        }
        for (std::size_t s = 0; s < set.m_satellites.size(); ++s)
            for (std::size_t k = 0; k < kKeyCount; ++k)
                if (!m_given[s][k])
                    set.m_satellites[s].table[k] = set.m_common[k];
        return std::nullopt;
    }

private:
    std::vector<std::array<bool, kKeyCount>> m_given;

    std::optional<Failure> readSatellites(const toml::key& key, const toml::node& node)
    {
        const toml::table* satellites = node.as_table();
        if (!satellites)
            return Failure{key.source().begin,
                           "satellite must be a table of satellites, as [satellite.ORVE2.limits]"};
        for (const auto& [name, entry] : *satellites) {
            const auto name16 = satelliteName16(name.str());
            if (!name16)
                return Failure{name.source().begin,
                               "unknown satellite " + quoted(name.str()) +
                                   ": a satellite table is named by the Satellite box's text, as ORVE2"};
            const toml::table* tables = entry.as_table();
            if (!tables)
                return Failure{name.source().begin, "satellite." + std::string(name.str()) +
                                                        " must be a table holding a limits table"};
            set.m_satellites.push_back({std::string(name.str()), *name16, {}});
            m_given.emplace_back();
            const std::string where = "satellite." + std::string(name.str());
            for (const auto& [inner, limits] : *tables) {
                if (inner.str() != "limits")
                    return Failure{inner.source().begin, "unknown key " + quoted(inner.str()) + " in " +
                                                             where + ": it holds a limits table only"};
                if (auto failure = readTable(inner, limits, where + ".limits", set.m_satellites.back().table,
                                             &m_given.back()))
                    return failure;
            }
        }
        return std::nullopt;
    }

    // A table of entries, key = { red_low = ..., ... }.
    static std::optional<Failure> readTable(const toml::key& key, const toml::node& node,
                                            const std::string& where, Table& table,
                                            std::array<bool, kKeyCount>* given)
    {
        const toml::table* entries = node.as_table();
        if (!entries)
            return Failure{key.source().begin, where + " must be a table"};
        for (const auto& [name, entry] : *entries) {
            const auto index = keyIndex(name.str());
            if (!index)
                return Failure{name.source().begin, "unknown key " + quoted(name.str()) + " in " + where +
                                                        ": not a numeric record key"};
            if (given)
                (*given)[*index] = true;
            if (auto failure = readEntry(name, entry, table[*index]))
                return failure;
        }
        return std::nullopt;
    }

    static std::optional<Failure> readEntry(const toml::key& key, const toml::node& node, Limit& limit)
    {
        const toml::table* sides = node.as_table();
        const std::string entry(key.str());
        if (!sides)
            return Failure{key.source().begin,
                           entry + " must be a table of red_low, yellow_low, yellow_high and red_high"};
        std::array<toml::source_position, kSides.size()> places{};
        for (const auto& [name, value] : *sides) {
            const std::string_view sideName = name.str();
            const auto* side =
                std::find_if(kSides.begin(), kSides.end(), [&](const Side& s) { return s.name == sideName; });
            if (side == kSides.end())
                return Failure{name.source().begin, "unknown key " + quoted(name.str()) + " in " + entry +
                                                        ": red_low, yellow_low, yellow_high or red_high"};
            const std::string what = entry + '.' + std::string(name.str());
            double number = 0;
            if (const auto* integer = value.as_integer())
                number = static_cast<double>(integer->get());
            else if (const auto* floating = value.as_floating_point())
                number = floating->get();
            else
                return Failure{value.source().begin, what + " is not a number"};
            if (!std::isfinite(number))
                return Failure{value.source().begin, what + " is not a finite number"};
            limit.*side->member = number;
            places[static_cast<std::size_t>(side - kSides.begin())] = value.source().begin;
        }
        // Each given limit against the given ones before it, reported where the later one stands.
        for (std::size_t high = 1; high < kSides.size(); ++high)
            for (std::size_t low = 0; low < high; ++low) {
                const double a = limit.*kSides[low].member;
                const double b = limit.*kSides[high].member;
                if (a > b) {
                    const bool lowLater = places[high] < places[low];
                    return Failure{lowLater ? places[low] : places[high],
                                   entry + ": " + std::string(kSides[low].name) + " " + limitText(a) +
                                       " is above " + std::string(kSides[high].name) + " " + limitText(b) +
                                       "; limits go red_low <= yellow_low <= yellow_high <= red_high"};
                }
            }
        return std::nullopt;
    }
};

Loaded parse(std::string_view toml, std::string_view fileName)
{
    Loaded loaded;
    const auto error = [&](const toml::source_position& at, std::string reason) {
        loaded.error = LoadError{std::string(fileName), at.line, at.column, std::move(reason)};
        return loaded;
    };
    try {
        toml::parse_result result = toml::parse(toml, fileName);
        if (!result)
            return error(result.error().source().begin,
                         "not a TOML file: " + std::string(result.error().description()));
        Parser parser;
        if (auto failure = parser.read(result.table()))
            return error(failure->at, std::move(failure->reason));
        loaded.limits = std::move(parser.set);
    } catch (const std::exception& e) {  // out of memory
        loaded.error = LoadError{std::string(fileName), 0, 0, e.what()};
    }
    return loaded;
}

Loaded load(const std::filesystem::path& file)
{
    const std::string name = file.string();
    const auto failed = [&](std::string reason) {
        Loaded loaded;
        loaded.error = LoadError{name, 0, 0, std::move(reason)};
        return loaded;
    };
    std::error_code code;
    if (std::filesystem::is_directory(file, code))
        return failed("is a directory, not a limits file");
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return failed(errno != 0 ? std::generic_category().message(errno) : "cannot be opened");
    std::string text;
    std::array<char, 16384> block{};
    while (in.read(block.data(), block.size()) || in.gcount() > 0) {
        text.append(block.data(), static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxFileSize)
            return failed("larger than 1 MiB: not a limits file");
    }
    if (in.bad())
        return failed("cannot be read");
    return parse(text, name);
}

std::optional<std::filesystem::path> defaultFile()
{
    std::filesystem::path file;
#ifdef _WIN32
    const wchar_t* appData = _wgetenv(L"APPDATA");
    if (!appData || !*appData)
        return std::nullopt;
    file = std::filesystem::path(appData) / L"Orvella" / L"limits.toml";
#else
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the XDG rules say.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (config && *config == '/')
        file = std::filesystem::path(config) / "orvella" / "limits.toml";
    else if (home && *home)
        file = std::filesystem::path(home) / ".config" / "orvella" / "limits.toml";
    else
        return std::nullopt;
#endif
    std::error_code code;
    if (!std::filesystem::exists(file, code))
        return std::nullopt;
    return file;
}

}  // namespace orvella::limits
