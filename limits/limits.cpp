#include "limits/limits.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <system_error>
#include <utility>

#include "decoder/text_number.h"
#include "logs/file_access.h"
#include "text/utf8.h"
#ifdef _WIN32
#include "text/wide_text.h"
#endif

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

// A row of kFields found by its address, in one step; a copy of a row by its key's name.
std::optional<std::size_t> fieldKey(const Field& field, std::size_t FieldKeys::*which, std::string_view name)
{
    const std::less<const Field*> before;  // a total order, whatever array the field is in
    if (!before(&field, kFields.data()) && before(&field, kFields.data() + kFields.size())) {
        const std::size_t key = kFieldKeys[static_cast<std::size_t>(&field - kFields.data())].*which;
        return key == kKeyCount ? std::nullopt : std::optional<std::size_t>(key);
    }
    if (name.empty() ||
        (which == &FieldKeys::value && field.type != ValueType::Integer && field.type != ValueType::Number))
        return std::nullopt;
    return keyIndex(name);
}

}  // namespace

std::optional<std::size_t> valueKey(const Field& field)
{
    return fieldKey(field, &FieldKeys::value, field.key);
}

std::optional<std::size_t> countKey(const Field& field)
{
    return fieldKey(field, &FieldKeys::count, field.countKey);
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

// The nesting of a file as toml++ would read it, found by one pass over its text before toml++
// sees it: toml++ makes a table of each part of a dotted name and a node of each inline table
// and array, then walks and frees that tree by recursion. Text in strings and comments does not
// count. The pass follows toml++'s reading where it can only go one way, and stops without a
// fault where toml++ would stop at a mistake of the file; where toml++ might read on, it reads
// on and counts rather more than less.
class NestingScan {
public:
    explicit NestingScan(std::string_view text) : m_text(text)
    {
        if (m_text.starts_with("\xEF\xBB\xBF"))
            m_i = 3;  // toml++ skips a byte order mark, and its columns start after it
    }

    // The place of the first part, table or array that nests deeper than kMaxNesting.
    std::optional<Failure> run()
    {
        while (statement()) {
        }
        return std::move(m_fault);
    }

private:
    struct Level {
        bool array;
        std::size_t depth;  // the container's own: its key's part, or its place in an array
    };

    std::string_view m_text;
    std::size_t m_i = 0;
    toml::source_position m_at{1, 1};
    std::size_t m_tableDepth = 0;  // of the table that the last header opened
    // Once a file has an array of tables, any part of a later table's name may be one: the
    // array and its last table, two levels.
    bool m_tableArrays = false;
    std::optional<Failure> m_fault;

    [[nodiscard]] bool atEnd() const { return m_i >= m_text.size(); }
    [[nodiscard]] char peek(std::size_t ahead = 0) const
    {
        return m_i + ahead < m_text.size() ? m_text[m_i + ahead] : '\0';
    }
    // toml++ counts columns in characters, from 1.
    void advance()
    {
        const auto c = static_cast<unsigned char>(m_text[m_i++]);
        if (c == '\n') {
            ++m_at.line;
            m_at.column = 1;
        } else if ((c & 0xC0u) != 0x80u) {
            ++m_at.column;
        }
    }
    void advance(std::size_t n)
    {
        for (std::size_t k = 0; k < n && !atEnd(); ++k)
            advance();
    }
    void skipBlanks()
    {
        while (peek() == ' ' || peek() == '\t')
            advance();
    }
    // A line's end, LF or CR LF; false elsewhere.
    bool lineEnd()
    {
        const std::size_t length = peek() == '\n' ? 1 : peek() == '\r' && peek(1) == '\n' ? 2 : 0;
        advance(length);
        return length > 0;
    }
    void skipComment()  // at '#'
    {
        while (!atEnd() && peek() != '\n')
            advance();
    }
    static bool isBareKey(char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-';
    }
    bool deeper(std::size_t depth, const toml::source_position& at)
    {
        if (depth <= kMaxNesting)
            return false;
        m_fault = Failure{at, "more than " + std::to_string(kMaxNesting) +
                                  " levels of nested tables and arrays: not a limits file"};
        return true;
    }

    // One line of the document: blanks, a comment, a table's header or a key and its value.
    bool statement()
    {
        skipBlanks();
        if (atEnd())
            return false;
        if (lineEnd())
            return true;
        if (peek() == '#') {
            skipComment();
            return true;
        }
        if (peek() == '[')
            return header();
        std::size_t depth = 0;
        if (!keyValue(m_tableDepth, depth))
            return false;
        // The rest of the line: toml++ allows a comment; a date and a time with a blank between
        // are one value. Anything else is read as values, which can only count more.
        while (true) {
            skipBlanks();
            if (atEnd() || peek() == '\n' || peek() == '\r')
                return true;
            if (peek() == '#') {
                skipComment();
                return true;
            }
            if (!value(depth))
                return false;
        }
    }

    // [a.b.c] or [[a.b.c]], and nothing but a comment after it on its line.
    bool header()
    {
        advance();
        const bool array = peek() == '[';
        if (array)
            advance();
        skipBlanks();
        std::size_t depth = 0;
        if (!key(0, m_tableArrays ? 2 : 1, depth))
            return false;
        // The array and its table; once parts count two, the last one's two are these.
        if (array && !m_tableArrays && deeper(++depth, m_at))
            return false;
        skipBlanks();
        for (int brackets = array ? 2 : 1; brackets > 0; --brackets) {
            if (peek() != ']')
                return false;
            advance();
        }
        m_tableDepth = depth;
        m_tableArrays = m_tableArrays || array;
        skipBlanks();
        if (peek() == '#')
            skipComment();
        return atEnd() || lineEnd();
    }

    // A dotted key whose first part goes into a table at `base`, each part `weight` levels
    // deeper; `depth`: its last part's.
    bool key(std::size_t base, std::size_t weight, std::size_t& depth)
    {
        depth = base;
        while (true) {
            const toml::source_position at = m_at;
            if (peek() == '"' || peek() == '\'') {
                if (!string())
                    return false;
            } else if (isBareKey(peek())) {
                while (isBareKey(peek()))
                    advance();
            } else {
                return false;
            }
            depth += weight;
            if (deeper(depth, at))
                return false;
            skipBlanks();
            if (peek() != '.')
                return true;
            advance();
            skipBlanks();
        }
    }

    // key = value, the value's depth in `depth`.
    bool keyValue(std::size_t base, std::size_t& depth)
    {
        if (!key(base, 1, depth))
            return false;
        skipBlanks();
        if (peek() != '=')
            return false;
        advance();
        skipBlanks();
        return value(depth);
    }

    // One value at `depth`, with all that it holds: the arrays and inline tables in it are kept
    // on a stack of their own, so that this pass nests nothing.
    bool value(std::size_t depth)
    {
        std::vector<Level> open;
        std::size_t next = depth;
        while (true) {
            const char c = peek();
            if (deeper(next, m_at))
                return false;
            if (c == '[' || c == '{') {
                advance();
                open.push_back({c == '[', next});
            } else if (c == '"' || c == '\'') {
                if (!string())
                    return false;
            } else if (!scalar()) {
                return false;
            }
            const After after = afterValue(open, next);
            if (after != After::NextValue)
                return after == After::Done;
        }
    }

    enum class After : std::uint8_t { NextValue, Done, Fault };
    // Up to the next value of the innermost array or inline table (its depth in `next`), closing
    // those that end; Done once the last has closed.
    After afterValue(std::vector<Level>& open, std::size_t& next)
    {
        while (true) {
            if (open.empty())
                return After::Done;
            const Level level = open.back();
            skipBlanks();
            // An array may go on over lines and comments; an inline table stays on its line.
            while (level.array) {
                if (peek() == '#')
                    skipComment();
                else if (!lineEnd())
                    break;
                skipBlanks();
            }
            if (atEnd())
                return After::Fault;
            if (peek() == (level.array ? ']' : '}')) {
                advance();
                open.pop_back();
            } else if (peek() == ',') {
                advance();
            } else if (level.array) {
                next = level.depth + 1;
                return After::NextValue;
            } else {
                if (!key(level.depth, 1, next))
                    return After::Fault;
                skipBlanks();
                if (peek() != '=')
                    return After::Fault;
                advance();
                skipBlanks();
                return After::NextValue;
            }
        }
    }

    // A number, a date or time, true, false, inf or nan: up to what ends a value. A date of 10
    // characters, a blank and a digit go on as a date and time, as toml++ reads them.
    bool scalar()
    {
        const auto ends = [](char c) {
            return c == '\0' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ']' ||
                   c == '}' || c == '#' || c == '[' || c == '{' || c == '"' || c == '\'' || c == '=';
        };
        const std::size_t start = m_i;
        while (!ends(peek()))
            advance();
        if (m_i - start == 10 && peek() == ' ' && peek(1) >= '0' && peek(1) <= '9') {
            advance();
            while (!ends(peek()))
                advance();
        }
        return m_i > start;
    }

    // A basic or literal string, on one line or on several; false where it does not end.
    bool string()
    {
        const char quote = peek();
        const bool basic = quote == '"';
        if (peek(1) != quote || peek(2) != quote) {  // one line, or the empty string
            advance();
            while (!atEnd() && peek() != '\n') {
                const char c = peek();
                advance();
                if (basic && c == '\\' && !atEnd())
                    advance();
                else if (c == quote)
                    return true;
            }
            return false;
        }
        advance(3);
        while (!atEnd()) {
            if (basic && peek() == '\\') {
                advance(2);
                continue;
            }
            if (peek() != quote) {
                advance();
                continue;
            }
            // One or two quotes belong to the text; three to five end it, the last three closing.
            std::size_t quotes = 0;
            while (quotes < 5 && peek(quotes) == quote)
                ++quotes;
            advance(quotes);
            if (quotes >= 3)
                return true;
        }
        return false;
    }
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
        if (auto deep = NestingScan(toml).run())
            return error(deep->at, std::move(deep->reason));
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

namespace {

using Kind = logs::FileStatus::Kind;

std::string notALimitsFile(Kind kind)
{
    const char* what = kind == Kind::Fifo        ? "is a FIFO"
                       : kind == Kind::Directory ? "is a directory"
                       : kind == Kind::Device    ? "is a device"
                       : kind == Kind::Socket    ? "is a socket"
                                                 : "is not a regular file";
    return std::string(what) + ", not a limits file";
}

}  // namespace

Loaded load(const std::filesystem::path& file, Opening opening)
{
#ifdef _WIN32
    // The name as Windows holds it, UTF-16, whose lone surrogates become U+FFFD.
    const std::string path = text::utf8FromWide(file.native());
    const std::string& name = path;
#else
    // A name is any bytes; the messages show it as UTF-8.
    const std::string& path = file.native();
    const std::string name = text::sanitizeUtf8(path);
#endif
    const auto failed = [&](std::string reason) {
        Loaded loaded;
        loaded.error = LoadError{name, 0, 0, std::move(reason)};
        return loaded;
    };
    const bool regularOnly = opening == Opening::RegularFile;
    logs::FileStatus status;
    if (regularOnly) {  // not opened at all unless it is one: a device's open may have effects
        if (const int error = logs::statusAt(path, status))
            return failed(std::generic_category().message(error));
        if (status.kind != Kind::Regular)
            return failed(notALimitsFile(status.kind));
    }
    // Without blocking, a FIFO put there meanwhile cannot hold up the opening; its status
    // tells it apart.
    int error = 0;
    const int fd = logs::openFile(path, regularOnly, error);
    if (fd < 0)
        return failed(error == EISDIR ? notALimitsFile(Kind::Directory)
                                      : std::generic_category().message(error));
    struct Closer {
        int fd;
        ~Closer() { logs::closeFile(fd); }
    } closer{fd};
    if (const int statusError = logs::statusOf(fd, status))
        return failed(std::generic_category().message(statusError));
    if (status.kind == Kind::Directory || (regularOnly && status.kind != Kind::Regular))
        return failed(notALimitsFile(status.kind));
    std::string text;
    std::array<char, 16384> block{};
    while (true) {
        const long long got = logs::readFile(fd, block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return failed("cannot be read: " + std::generic_category().message(errno));
        if (got == 0)
            break;
        text.append(block.data(), static_cast<std::size_t>(got));
        if (text.size() > kMaxFileSize)
            return failed("larger than 1 MiB: not a limits file");
    }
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
