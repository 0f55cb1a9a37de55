#include "records/record_limits.h"

#include <algorithm>

#include "decoder/text_number.h"
#include "records/value_text.h"

namespace orvella::records {

using namespace limits;

namespace {

constexpr std::array<State, 4> kOutOfLimits{State::RedLow, State::YellowLow, State::YellowHigh,
                                            State::RedHigh};

constexpr std::size_t stateIndex(State state)
{
    return static_cast<std::size_t>(state) - 1;  // InLimits has no tag
}

// Each key's state as the records write it, made once: `"battery_voltage":"red_low"` for JSON
// and `battery_voltage=red_low` for the lists, so that a line copies one block a value.
struct StateTexts {
    std::array<std::array<std::string, 4>, kKeyCount> json, list;
    StateTexts()
    {
        for (std::size_t key = 0; key < kKeyCount; ++key)
            for (const State state : kOutOfLimits) {
                const std::string name(stateName(state));
                json[key][stateIndex(state)] = '"' + std::string(kKeys[key]) + "\":\"" + name + '"';
                list[key][stateIndex(state)] = std::string(kKeys[key]) + '=' + name;
            }
    }
};
const StateTexts& stateTexts()
{
    static const StateTexts texts;
    return texts;
}

// The text report's tag of each state a key can be in, by stateIndex: "RED LOW < 10.5".
std::array<std::string, 4> tagsOf(const Limit& limit)
{
    std::array<std::string, 4> tags;
    for (const State state : kOutOfLimits) {
        const double crossed = state == State::RedLow      ? limit.redLow
                               : state == State::YellowLow ? limit.yellowLow
                               : state == State::RedHigh   ? limit.redHigh
                                                           : limit.yellowHigh;
        tags[stateIndex(state)] = reportTag({state, crossed});
    }
    return tags;
}

}  // namespace

RecordLimits::Kind RecordLimits::kindOf(const KeySource& source)
{
    const Field& field = kFields[source.field];
    return source.count                       ? Kind::Count
           : isCoordinate(field)              ? Kind::Coordinate
           : field.type == ValueType::Integer ? Kind::Integer
                                              : Kind::Number;
}

RecordLimits::RecordLimits(const LimitSet& set) : m_set(set)
{
    const auto add = [&](const Table& table) {
        Checked checked{&table, {}, {}};
        for (std::size_t key = 0; key < kKeyCount; ++key) {
            if (!table[key].any())
                continue;
            const KeySource& source = kKeySources[key];
            checked.entries.push_back(
                {greenRange(table[key]), table[key], key, source.field, kindOf(source)});
            checked.tags[key] = tagsOf(table[key]);
        }
        m_tables.push_back(std::move(checked));
    };
    add(set.common());
    for (const LimitSet::Satellite& satellite : set.satellites())
        add(satellite.table);
    m_last = &m_tables.front();
}

const States& RecordLimits::check(const LineRecord& record)
{
    if (m_states.any()) {
        m_states = {};  // only the states out of limits are ever written
        m_fieldsOut = 0;
    }
    if (record.outcome == Outcome::NotAFrame)
        return m_states;
    const Table& table = m_set.forSatellite(record.text(kFields[0].slot));
    if (m_last->table != &table)
        m_last = &*std::find_if(m_tables.begin(), m_tables.end(),
                                [&](const Checked& c) { return c.table == &table; });
    const std::size_t fieldsSet = record.fieldsSet();
    for (const Entry& entry : m_last->entries) {
        if (entry.field >= fieldsSet)
            break;  // field order: the rest were not set either
        // The value as runValue gives it, by the kind found once; a null one is not checked.
        const FieldValue& v = record.values()[entry.field];
        double value = 0;
        if (entry.kind == Kind::Coordinate) [[unlikely]] {
            // As the records read it, whether or not the record's numbers were read.
            const auto number = parseDecimal(record.text(kFields[entry.field].slot));
            if (!number)
                continue;
            value = *number;
        } else {
            if (!v.valid && entry.kind != Kind::Count)
                continue;
            value = entry.kind == Kind::Number ? v.number : v.integer;
        }
        if (entry.green.contains(value))
            continue;
        const Check c = limits::check(entry.limit, value);
        if (c.state == State::InLimits)
            continue;  // NaN
        m_states.checks[entry.key] = c;
        ++(isRed(c.state) ? m_states.red : m_states.yellow);
        m_fieldsOut |= 1u << entry.field;
    }
    return m_states;
}

std::string_view RecordLimits::tag(std::size_t key) const
{
    const State state = m_states.checks[key].state;
    return state == State::InLimits ? std::string_view{} : m_last->tags[key][stateIndex(state)];
}

namespace {

// The texts of the values out of limits, in key order, `separator` between them.
WriteCursor putStates(WriteCursor p, const States& states,
                      const std::array<std::array<std::string, 4>, kKeyCount>& texts, char separator)
{
    bool first = true;
    for (std::size_t key = 0; key < kKeyCount; ++key) {
        const State state = states.checks[key].state;
        if (state == State::InLimits)
            continue;
        if (!first)
            *p++ = separator;
        first = false;
        p = put(p, texts[key][stateIndex(state)]);
    }
    return p;
}

}  // namespace

WriteCursor putLimitsList(WriteCursor p, const States& states)
{
    return states.any() ? putStates(p, states, stateTexts().list, ' ') : p;
}

WriteCursor putJsonLimits(WriteCursor p, const States& states)
{
    if (!states.any())
        return p;
    p = put(p, ",\"limits\":{");
    p = putStates(p, states, stateTexts().json, ',');
    *p++ = '}';
    return p;
}

WriteCursor putInfluxLimits(WriteCursor p, const States& states)
{
    if (!states.any())
        return put(p, ",limits=\"\",limits_red=0i,limits_yellow=0i");
    // The list holds neither quotes nor backslashes: it needs no escapes.
    p = put(p, ",limits=\"");
    p = putLimitsList(p, states);
    p = put(p, "\",limits_red=");
    p = putInteger(p, static_cast<std::int64_t>(states.red));
    p = put(p, "i,limits_yellow=");
    p = putInteger(p, static_cast<std::int64_t>(states.yellow));
    *p++ = 'i';
    return p;
}

WriteCursor putReportTags(WriteCursor p, const RecordLimits& limits, const Field& field)
{
    const FieldKeys& keys = kFieldKeys[static_cast<std::size_t>(field.slot)];
    for (const std::size_t key : {keys.value, keys.count}) {
        if (key == kKeyCount || limits.states().checks[key].state == State::InLimits)
            continue;
        p = put(p, "  [");
        if (key == keys.count) {  // the count, on its voltage's line
            p = put(p, kKeys[key]);
            *p++ = ' ';
        }
        p = put(p, limits.tag(key));
        *p++ = ']';
    }
    return p;
}

}  // namespace orvella::records
