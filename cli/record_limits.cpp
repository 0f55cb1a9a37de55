/*
 * Judges decoded records one at a time against the limit tables of a set and writes the resulting
 * states as a plain list, a JSON member, Influx fields or report tags. The constructor notes which
 * keys of each table have a limit, so that check() visits those alone. check() leaves its result
 * in m_states, which the next call overwrites; each writer returns the cursor past what it wrote.
 */
#include "record_limits.h"

#include <algorithm>
#include <cmath>

#include "value_text.h"

namespace orvella::cli {

using namespace limits;

RecordLimits::RecordLimits(const LimitSet& set) : m_set(set)
{
    const auto add = [&](const Table& table) {
        Checked checked{&table, {}};
        for (std::size_t key = 0; key < kKeyCount; ++key)
            if (table[key].any())
                checked.keys.push_back(key);
        m_tables.push_back(std::move(checked));
    };
    add(set.common());
    for (const LimitSet::Satellite& satellite : set.satellites())
        add(satellite.table);
}

const States& RecordLimits::check(const LineRecord& record)
{
    m_states = {};
    if (record.outcome == Outcome::NotAFrame)
        return m_states;
    const Table& table = m_set.forSatellite(record.text(kFields[0].slot));
    // Tables are matched by address, not content: forSatellite() must return one of the very
    // tables the constructor noted, as the result is used without a test for the end.
    const auto checked =
        std::find_if(m_tables.begin(), m_tables.end(), [&](const Checked& c) { return c.table == &table; });
    const std::size_t fieldsSet = record.fieldsSet();
    for (const std::size_t key : checked->keys) {
        const KeySource& source = kKeySources[key];
        // Decoding may have stopped early: with 3 fields set, fields 0 to 2 are judged and a key
        // of field 3 keeps its reset state.
        if (source.field >= fieldsSet)
            continue;
        const Field& field = kFields[source.field];
        double value = kNoLimit;
        if (isCoordinate(field)) {
            if (const auto number = record.coordinate(field.slot))
                value = *number;
        } else {
            value = runValue(source, record.values()[source.field]);
        }
        const Check c = limits::check(table[key], value);
        m_states.checks[key] = c;
        m_states.red += isRed(c.state) ? 1u : 0u;
        m_states.yellow += isYellow(c.state) ? 1u : 0u;
    }
    return m_states;
}

WriteCursor putLimitsList(WriteCursor p, const States& states)
{
    // The space goes before each entry but the first, so skipped keys leave no stray one:
    // key=state key=state.
    bool first = true;
    for (std::size_t key = 0; key < kKeyCount; ++key) {
        const State state = states.checks[key].state;
        if (state == State::InLimits)
            continue;
        if (!first)
            *p++ = ' ';
        first = false;
        p = put(p, kKeys[key]);
        *p++ = '=';
        p = put(p, stateName(state));
    }
    return p;
}

WriteCursor putJsonLimits(WriteCursor p, const States& states)
{
    // The member is left out whole here; otherwise its leading comma needs an earlier member in
    // the object.
    if (!states.any())
        return p;
    p = put(p, ",\"limits\":{");
    bool first = true;
    for (std::size_t key = 0; key < kKeyCount; ++key) {
        const State state = states.checks[key].state;
        if (state == State::InLimits)
            continue;
        if (!first)
            *p++ = ',';
        first = false;
        *p++ = '"';
        p = put(p, kKeys[key]);
        p = put(p, "\":\"");
        p = put(p, stateName(state));
        *p++ = '"';
    }
    *p++ = '}';
    return p;
}

WriteCursor putInfluxLimits(WriteCursor p, const States& states)
{
    // The list holds neither quotes nor backslashes: it needs no escapes.
    p = put(p, ",limits=\"");
    p = putLimitsList(p, states);
    // The i suffix marks an integer in line protocol: 2 red and 1 yellow end as
    // limits_red=2i,limits_yellow=1i.
    p = put(p, "\",limits_red=");
    p = putInteger(p, static_cast<std::int64_t>(states.red));
    p = put(p, "i,limits_yellow=");
    p = putInteger(p, static_cast<std::int64_t>(states.yellow));
    *p++ = 'i';
    return p;
}

WriteCursor putReportTags(WriteCursor p, const States& states, const Field& field)
{
    for (const auto& key : {valueKey(field), countKey(field)}) {
        if (!key || states.checks[*key].state == State::InLimits)
            continue;
        p = put(p, "  [");
        // The count's tag names its key, which tells it from the value's bare tag before it.
        if (key == countKey(field)) {
            p = put(p, kKeys[*key]);
            *p++ = ' ';
        }
        p = put(p, reportTag(states.checks[*key]));
        *p++ = ']';
    }
    return p;
}

}  // namespace orvella::cli
