/*
 * Asks the archive reader for one column per entry of kChannels and turns each frame it delivers
 * into a Sample for the callback.
 */
#include "chart/archive_samples.h"

#include "archive/archive_reader.h"
#include "chart/sample_reader.h"

namespace orvella::chart {

std::string readArchiveSamples(const std::string& file, const Selection& selection, bool received,
                               const std::function<void(const Sample&)>& onSample)
{
    archive::Query query{{selection}, received, {}};
    for (const Channel& channel : kChannels)
        query.columns.push_back(channel.field->key);
    // One object serves every frame, so a callback that keeps a sample must copy it.
    Sample sample;
    return archive::readArchive(file, query, [&](const archive::Frame& frame) {
        sample.time = frame.time;
        sample.satellite = frame.satellite;
        // A frame without bytes gets 0, which ChartData takes as new each time.
        sample.beacon = frame.frame.empty() ? 0 : beaconHash(frame.frame);
        for (std::size_t c = 0; c < kChannelCount; ++c) {
            sample.values[c] = frame.values[c];
            sample.present[c] = frame.present[c];
        }
        onSample(sample);
    });
}

}  // namespace orvella::chart
