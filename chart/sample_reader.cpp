#include "sample_reader.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "received_time.h"

namespace orvella::chart {
namespace {

QString latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<Sample> fromJson(std::string_view line)
{
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(line.data(), static_cast<qsizetype>(line.size())));
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject record = document.object();
    const QJsonValue utc = record.value(latin1(kTimeKey));
    if (!utc.isString())
        return std::nullopt;
    const QByteArray utcText = utc.toString().toLatin1();
    const auto time = cli::parseReceivedTime({utcText.data(), static_cast<std::size_t>(utcText.size())});
    if (!time)
        return std::nullopt;
    Sample sample;
    sample.utcSeconds = time->seconds;
    for (std::size_t c = 0; c < kChannelCount; ++c) {
        const QJsonValue value = record.value(latin1(kChannels[c].field->key));
        sample.present[c] = value.isDouble();
        sample.values[c] = value.toDouble();
    }
    return sample;
}

}  // namespace

std::optional<Sample> SampleReader::read(std::string_view line)
{
    if (line.starts_with('{'))
        return fromJson(line);
    const cli::LineRecord& record = m_decoder.decodeUtf8(line);
    if (record.outcome == Outcome::NotAFrame || !record.hasTime())
        return std::nullopt;
    Sample sample;
    sample.utcSeconds = record.instant.time_since_epoch().count();
    const std::size_t fieldsSet = record.fieldsSet();
    for (std::size_t c = 0; c < kChannelCount; ++c) {
        const Field& field = *kChannels[c].field;
        const auto slot = static_cast<std::size_t>(field.slot);
        sample.present[c] = slot < fieldsSet;
        const FieldValue& value = record.values[slot];
        sample.values[c] = field.type == ValueType::Integer ? value.integer : value.number;
    }
    return sample;
}

}  // namespace orvella::chart
