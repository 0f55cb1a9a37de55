// InfluxDB line protocol: one point per decoded frame that has a time.
#include <cmath>

#include "report_writer.h"
#include "utf8.h"
#include "value_text.h"

namespace orvella::cli {
namespace {

constexpr std::string_view kMeasurement = "orvella_beacon";
constexpr std::string_view kTagKey = "satellite";

// A tag value: commas, equal signs and blanks escaped with a backslash. A backslash at its end
// would escape the blank behind it and cannot be escaped itself (InfluxDB 1.x rejects the
// point), so it is written as U+FFFD; the raw line keeps it.
void appendTagValue(std::string& out, std::string_view utf8)
{
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c == '\\' && i + 1 == utf8.size()) {
            out += "\xEF\xBF\xBD";
            break;
        }
        if (c == ',' || c == '=' || c == ' ')
            out += '\\';
        out += c;
    }
}

// A string field value in quotes: quotes and backslashes escaped with a backslash.
void appendStringField(std::string& out, std::string_view utf8)
{
    out += '"';
    for (char c : utf8) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
}

class InfluxWriter final : public ReportWriter {
public:
    void begin(OutputBuffer&) override {}
    void write(OutputBuffer& output, const LineContext&, const LineRecord& record) override
    {
        if (record.outcome == Outcome::NotAFrame)
            return;
        if (!record.hasTime() && !record.received)
            return;  // a point needs a time; the server's clock would be a wrong one

        std::string& out = m_point;
        out.clear();
        out += kMeasurement;
        out += ',';
        out += kTagKey;
        out += '=';
        m_text.clear();
        appendUtf8(m_text, record.text(kFields[0].slot));
        appendTagValue(out, m_text);
        char separator = ' ';
        const auto key = [&](std::string_view name) {
            out += separator;
            separator = ',';
            out += name;
            out += '=';
        };
        char number[64];  // a number of a field's text (at most 16 characters), or a time
        key("outcome");
        appendStringField(out, outcomeName(record.outcome));
        if (record.outcome == Outcome::Stopped) {
            key("stopped_at");
            appendStringField(out, record.stoppedAt());
        }
        for (std::size_t i = 1; i < record.membersSet; ++i) {
            const Field* field = kMembers[i].field;
            if (!field) {
                if (record.received) {
                    key(kTimeKey);
                    appendStringField(out, {number, putUtc(number, record.instant)});
                }
                continue;
            }
            const FieldValue& value = record.values()[static_cast<std::size_t>(field->slot)];
            switch (field->type) {
            case ValueType::Text:
                key(field->key);
                m_text.clear();
                appendUtf8(m_text, record.text(field->slot));
                appendStringField(out, m_text);
                break;
            case ValueType::Boolean:
                key(field->key);
                out += value.flag ? "true" : "false";
                break;
            case ValueType::Integer:
                if (value.valid) {
                    key(field->key);
                    out.append(number, putInteger(number, value.integer));
                    out += 'i';
                }
                break;
            case ValueType::Number:
                if (value.valid && std::isfinite(value.number)) {
                    key(field->key);
                    out.append(number,
                               putNumberValue(number, *field, value,
                                              record.decimals[static_cast<std::size_t>(field->slot)]));
                }
                if (!field->countKey.empty()) {
                    key(field->countKey);
                    out.append(number, putInteger(number, value.integer));
                    out += 'i';
                }
                break;
            }
        }
        key("raw");
        appendStringField(out, record.raw);  // a frame's line is valid UTF-8
        out += ' ';
        const std::int64_t nanoseconds =
            record.received ? nanosecondsSinceEpoch(*record.received)
                            : std::int64_t{record.instant.time_since_epoch().count()} * 1'000'000'000;
        out.append(number, putInteger(number, nanoseconds));
        out += '\n';
        output.append(out);
    }

private:
    std::string m_point;
    std::string m_text;
};

}  // namespace

std::unique_ptr<ReportWriter> makeInfluxWriter()
{
    return std::make_unique<InfluxWriter>();
}

}  // namespace orvella::cli
