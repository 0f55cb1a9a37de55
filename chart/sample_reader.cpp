#include "chart/sample_reader.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "records/frame_identity.h"
#include "timescale/received_time.h"

namespace orvella::chart {
namespace {

constexpr std::string_view kSatelliteKey = kFields[0].key;
constexpr std::string_view kReceivedKey = "received";
constexpr std::string_view kStationKey = "station";
constexpr std::string_view kRawKey = "raw";

double secondsOf(const timescale::ReceivedTime& time)
{
    return time.unixSeconds();
}

QString latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The records of orvella-decode are flat objects of scalars: they are read here in one pass,
// the values of the keys that a chart needs taken on the way. `flat` is false where the line
// is anything else (a nested value, an escaped time, broken JSON): QJsonDocument then decides.
class FlatRecord {
public:
    FlatRecord(std::string_view text, std::string_view timeKey) : m_text(text), m_timeKey(timeKey) {}

    bool flat = false;
    std::string_view raw;  // the record's line, with its escapes

    std::optional<Sample> read()
    {
        Sample sample;
        bool timed = false;
        skipBlanks();
        if (!take('{'))
            return std::nullopt;
        skipBlanks();
        if (take('}'))
            return std::nullopt;  // no time
        for (;;) {
            skipBlanks();
            const auto key = string();
            skipBlanks();
            if (!key || key->find('\\') != std::string_view::npos || !take(':'))
                return std::nullopt;  // an escaped key may be any: the full parser reads it
            skipBlanks();
            if (m_at >= m_text.size())
                return std::nullopt;
            const char c = m_text[m_at];
            if (c == '"') {
                if (!textValue(*key, sample, timed))
                    return std::nullopt;
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                if (c == '-' &&
                    !(m_at + 1 < m_text.size() && m_text[m_at + 1] >= '0' && m_text[m_at + 1] <= '9'))
                    return std::nullopt;
                double number = 0;
                const auto [end, ec] =
                    std::from_chars(m_text.data() + m_at, m_text.data() + m_text.size(), number);
                if (ec != std::errc{})
                    return std::nullopt;
                m_at = static_cast<std::size_t>(end - m_text.data());
                for (std::size_t i = 0; i < kChannelCount; ++i)
                    if (*key == kChannels[i].field->key) {
                        sample.values[i] = number;
                        sample.present[i] = true;
                    }
            } else if (!literal("true") && !literal("false") && !literal("null")) {
                return std::nullopt;  // a nested value, or not JSON
            }
            skipBlanks();
            if (take('}'))
                break;
            if (!take(','))
                return std::nullopt;
        }
        skipBlanks();
        if (m_at != m_text.size())
            return std::nullopt;
        flat = true;
        if (!timed)
            return std::nullopt;  // a record without a time: not a frame, or stopped before it
        return sample;
    }

private:
    // A text's value, taken into `sample` where it is the time or the satellite: false where it
    // is not read here.
    bool textValue(std::string_view key, Sample& sample, bool& timed)
    {
        const auto value = string();
        if (!value)
            return false;
        if (key == m_timeKey) {
            const auto time = timescale::parseReceivedTime(*value);
            if (!time)
                return false;
            sample.time = secondsOf(*time);
            timed = true;
        } else if (key == kSatelliteKey) {
            sample.satellite = *value;  // with its escapes: no satellite's name has one
        } else if (key == kStationKey) {
            sample.station = *value;
        } else if (key == kRawKey) {
            raw = *value;
        }
        return true;
    }
    void skipBlanks()
    {
        while (m_at < m_text.size() &&
               (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\r' || m_text[m_at] == '\n'))
            ++m_at;
    }
    bool take(char c)
    {
        if (m_at >= m_text.size() || m_text[m_at] != c)
            return false;
        ++m_at;
        return true;
    }
    bool literal(std::string_view word)
    {
        if (m_text.substr(m_at, word.size()) != word)
            return false;
        m_at += word.size();
        return true;
    }
    // A string's contents; the escapes are stepped over and left in, so that an escaped key
    // or time matches nothing.
    std::optional<std::string_view> string()
    {
        if (!take('"'))
            return std::nullopt;
        const std::size_t start = m_at;
        for (; m_at < m_text.size(); ++m_at) {
            const char c = m_text[m_at];
            if (c == '\\')
                ++m_at;
            else if (c == '"')
                return m_text.substr(start, m_at++ - start);
            else if (static_cast<unsigned char>(c) < 0x20)
                return std::nullopt;
        }
        return std::nullopt;
    }

    std::string_view m_text;
    std::string_view m_timeKey;
    std::size_t m_at = 0;
};

// A record's beacon, by the line it was decoded from: the judge of which records are one
// beacon reads it as a beacon line's record.
std::uint64_t beaconOf(records::LineDecoder& decoder, std::string_view raw)
{
    if (raw.empty())
        return 0;
    const records::LineRecord& record = decoder.decodeUtf8(raw);
    return record.outcome == Outcome::NotAFrame ? 0 : beaconHash(records::beaconOf(record));
}

std::optional<Sample> fromJson(std::string_view line, std::string_view timeKey, records::LineDecoder& decoder)
{
    FlatRecord flat(line, timeKey);
    if (auto sample = flat.read(); sample || flat.flat) {
        if (sample)
            sample->beacon = beaconOf(decoder, flat.raw);
        return sample;
    }
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(line.data(), static_cast<qsizetype>(line.size())));
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject record = document.object();
    const QJsonValue utc = record.value(latin1(timeKey));
    if (!utc.isString())
        return std::nullopt;
    const QByteArray utcText = utc.toString().toLatin1();
    const auto time =
        timescale::parseReceivedTime({utcText.data(), static_cast<std::size_t>(utcText.size())});
    if (!time)
        return std::nullopt;
    Sample sample;
    sample.time = secondsOf(*time);
    sample.satellite = record.value(latin1(kSatelliteKey)).toString().toStdString();
    sample.station = record.value(latin1(kStationKey)).toString().toStdString();
    const std::string raw = record.value(latin1(kRawKey)).toString().toStdString();
    sample.beacon = beaconOf(decoder, raw);
    for (std::size_t c = 0; c < kChannelCount; ++c) {
        const QJsonValue value = record.value(latin1(kChannels[c].field->key));
        sample.present[c] = value.isDouble();
        sample.values[c] = value.toDouble();
    }
    return sample;
}

}  // namespace

std::uint64_t beaconHash(std::string_view beacon)
{
    const std::uint64_t hash = std::hash<std::string_view>{}(beacon);
    return hash == 0 ? 1 : hash;
}

std::optional<Sample> SampleReader::read(std::string_view line)
{
    if (const std::size_t first = line.find_first_not_of(" \t");
        first != std::string_view::npos && line[first] == '{')
        return fromJson(line, m_received ? kReceivedKey : kTimeKey, m_decoder);
    const records::LineRecord& record = m_decoder.decodeUtf8(line);
    if (record.outcome == Outcome::NotAFrame)
        return std::nullopt;
    Sample sample;
    sample.beacon = beaconHash(records::beaconOf(record));
    if (m_received) {
        if (!record.received)
            return std::nullopt;
        sample.time = secondsOf(*record.received);
    } else {
        if (!record.hasTime())
            return std::nullopt;
        const auto utc = timescale::UtcClock::to_sys(m_leapSeconds.utcOf(record.instant));
        sample.time = static_cast<double>(utc.time_since_epoch().count());
    }
    const std::size_t fieldsSet = record.fieldsSet();
    if (fieldsSet > 0) {
        const std::u16string_view name = record.text(kFields[0].slot);
        // The box's text, in UTF-8; beyond ASCII only where a bit error gave the satellite.
        if (std::all_of(name.begin(), name.end(), [](char16_t c) { return c < 0x80; }))
            sample.satellite.assign(name.begin(), name.end());
        else
            sample.satellite =
                QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size())).toStdString();
    }
    for (std::size_t c = 0; c < kChannelCount; ++c) {
        const Field& field = *kChannels[c].field;
        const auto slot = static_cast<std::size_t>(field.slot);
        sample.present[c] = slot < fieldsSet;
        const FieldValue& value = record.values()[slot];
        sample.values[c] = field.type == ValueType::Integer ? value.integer : value.number;
    }
    return sample;
}

}  // namespace orvella::chart
