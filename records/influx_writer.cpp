// InfluxDB line protocol: one point per decoded frame that has a time.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "records/record_limits.h"
#include "records/record_room.h"
#include "records/report_writer.h"
#include "records/value_text.h"
#include "text/utf8.h"

namespace orvella::records {

using namespace text;
using namespace timescale;
namespace {

constexpr std::string_view kMeasurement = "orvella_beacon";
constexpr std::string_view kTagKey = "satellite";
constexpr std::string_view kStationTagKey = "station";  // after the satellite: tags in key order

// A tag value: commas, equal signs and blanks escaped with a backslash. A backslash at its end
// would escape the blank behind it and cannot be escaped itself (InfluxDB 1.x rejects the
// point), so it is written as U+FFFD; the raw line keeps it. At most 3 bytes a byte.
WriteCursor putTagValue(WriteCursor p, std::string_view utf8)
{
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c == '\\' && i + 1 == utf8.size())
            return put(p, "\xEF\xBF\xBD");
        if (c == ',' || c == '=' || c == ' ')
            *p++ = '\\';
        *p++ = c;
    }
    return p;
}

// A string field value in quotes: quotes and backslashes escaped with a backslash. At most
// twice its size and 2 bytes.
WriteCursor putStringField(WriteCursor p, std::string_view utf8)
{
    *p++ = '"';
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time while none is a quote or a backslash, as in a frame's line.
    for (; i + 16 <= utf8.size(); i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(utf8.data() + i));
        const __m128i hits =
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
        if (_mm_movemask_epi8(hits) != 0)
            break;
        std::memcpy(p.take(16), utf8.data() + i, 16);
        p += 16;
    }
#endif
    for (; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c == '"' || c == '\\')
            *p++ = '\\';
        *p++ = c;
    }
    *p++ = '"';
    return p;
}

// ",key=" for every field and raw count, the first field's key behind the tag set's blank.
constexpr auto kFieldKeys = [] {
    std::array<PaddedText, kMembers.size()> keys{};
    for (std::size_t i = 0; i < keys.size(); ++i)
        keys[i] = paddedKey(",", kMembers[i].key, "=");
    return keys;
}();
constexpr auto kCountKeys = [] {
    std::array<PaddedText, kMembers.size()> keys{};
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (kMembers[i].field && !kMembers[i].field->countKey.empty())
            keys[i] = paddedKey(",", kMembers[i].field->countKey, "=");
    return keys;
}();

// ",latitude=" and the others, behind z where the record has a position; ",elevation=" and the
// others behind them where a station's location gives them.
template <std::size_t N>
constexpr std::array<PaddedText, N> fieldKeys(const std::array<std::string_view, N>& names)
{
    std::array<PaddedText, N> keys{};
    for (std::size_t i = 0; i < N; ++i)
        keys[i] = paddedKey(",", names[i], "=");
    return keys;
}
constexpr auto kPositionKeys = fieldKeys(limits::kPositionKeys);
constexpr auto kLookFieldKeys = fieldKeys(kLookKeys);

class InfluxWriter final : public ReportWriter {
public:
    void begin(OutputBuffer&) override {}
    // Written straight into the output, its room reserved once per point.
    void write(OutputBuffer& output, const LineContext& where, const LineRecord& record) override
    {
        if (record.outcome == Outcome::NotAFrame)
            return;
        if (!record.hasTime() && !record.received)
            return;  // a point needs a time; the server's clock would be a wrong one

        // The raw line escaped at most doubles.
        // The station's tag value takes at most 3 bytes a byte.
        constexpr std::size_t kFixed =
            room::lengths({kMeasurement, ",", kTagKey, "=", ",", kStationTagKey, "=", " outcome=", "\"\"",
                           ",stopped_at=", "\"\"", ",raw=", "\"\"", " ", "\n"}) +
            room::kLongestOutcome + room::kLongestKey + room::kInteger + room::kAllMembers<room::influx>;
        const std::size_t room =
            kFixed + 3 * where.station.size() + 2 * record.raw.size() + (where.limits ? kLimitsRoom : 0);
        WriteCursor p = output.reserve(room);
        p = put(p, kMeasurement);
        *p++ = ',';
        p = put(p, kTagKey);
        *p++ = '=';
        p = putTagValue(p, utf8(record.text(kFields[0].slot)));
        if (!where.station.empty()) {
            *p++ = ',';
            p = put(p, kStationTagKey);
            *p++ = '=';
            p = putTagValue(p, where.station);
        }
        p = put(p, " outcome=");
        p = putStringField(p, outcomeName(record.outcome));
        if (record.outcome == Outcome::Stopped) {
            p = put(p, ",stopped_at=");
            p = putStringField(p, record.stoppedAt());
        }
        p = putFields(p, record, where, std::make_index_sequence<kMembers.size()>{});
        if (where.limits)
            p = putInfluxLimits(p, where.limits->states());
        p = put(p, ",raw=");
        p = putStringField(p, record.raw);  // a frame's line is valid UTF-8
        *p++ = ' ';
        // The exact instant, so that frames less than a second apart stay apart: InfluxDB keeps
        // one point per series and time, the fields of a later one replacing the earlier's.
        const std::int64_t nanoseconds =
            UtcClock::to_sys(record.received ? record.received->instant() : record.exactUtc())
                .time_since_epoch()
                .count();
        p = putInteger(p, nanoseconds);
        *p++ = '\n';
        output.commit(p);
    }

private:
    // Member I as a field where it has a value (the satellite is the tag, the time a field only
    // beside a reception time): one instance per member, so that its kind and slot are constants.
    template <std::size_t I>
    WriteCursor putField(WriteCursor p, const LineRecord& record, const LineContext& where)
    {
        constexpr const Field* field = kMembers[I].field;
        if constexpr (field == nullptr) {
            if (record.received) {
                p = putPadded(p, kFieldKeys[I]);
                *p++ = '"';
                p = putUtc(p, record.shownTime(kMembers[I].clock));
                *p++ = '"';
            }
        } else if constexpr (field->slot != kFields[0].slot) {
            const FieldValue& value = record.values()[static_cast<std::size_t>(field->slot)];
            if constexpr (field->type == ValueType::Text) {
                p = putPadded(p, kFieldKeys[I]);
                p = putStringField(p, utf8(record.text(field->slot)));
            } else if constexpr (field->type == ValueType::Boolean) {
                p = putPadded(p, kFieldKeys[I]);
                p = put(p, value.flag ? std::string_view("true") : std::string_view("false"));
            } else if constexpr (field->type == ValueType::Integer) {
                if (value.valid) {
                    p = putPadded(p, kFieldKeys[I]);
                    p = putInteger(p, value.integer);
                    *p++ = 'i';
                }
            } else {
                static_assert(field->type == ValueType::Number);
                if (value.valid && std::isfinite(value.number)) {
                    p = putPadded(p, kFieldKeys[I]);
                    p = putNumberValue(p, *field, value,
                                       record.decimals[static_cast<std::size_t>(field->slot)]);
                }
                if constexpr (!field->countKey.empty()) {
                    p = putPadded(p, kCountKeys[I]);
                    p = putInteger(p, value.integer);
                    *p++ = 'i';
                }
            }
        }
        if constexpr (I == kPositionMember) {
            if (record.position)
                for (std::size_t i = 0; i < kPositionKeys.size(); ++i) {
                    p = putPadded(p, kPositionKeys[i]);
                    p = putRounded(p, positionValue(*record.position, i), kRoundedPlaces[i]);
                }
            if (where.look)
                for (std::size_t i = 0; i < kLookFieldKeys.size(); ++i) {
                    p = putPadded(p, kLookFieldKeys[i]);
                    p = putRounded(p, lookValue(*where.look, i), kRoundedPlaces[i]);
                }
        }
        return p;
    }
    template <std::size_t... I>
    WriteCursor putFields(WriteCursor p, const LineRecord& record, const LineContext& where,
                          std::index_sequence<I...>)
    {
        const std::size_t set = record.membersSet;
        (void)((I < set && (p = putField<I>(p, record, where), true)) && ...);
        return p;
    }

    // A box's text in UTF-8, valid until the next call: ASCII, as nearly every satellite and
    // mode text, is narrowed without the general conversion.
    std::string_view utf8(std::u16string_view text)
    {
        if (text.size() <= m_ascii.size() &&
            std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; })) {
            std::transform(text.begin(), text.end(), m_ascii.begin(),
                           [](char16_t c) { return static_cast<char>(c); });
            return {m_ascii.data(), text.size()};
        }
        m_text.clear();
        appendUtf8(m_text, text);
        return m_text;
    }
    std::array<char, 16> m_ascii{};
    std::string m_text;
};

}  // namespace

std::unique_ptr<ReportWriter> makeInfluxWriter()
{
    return std::make_unique<InfluxWriter>();
}

}  // namespace orvella::records
