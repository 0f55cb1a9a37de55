#pragma once

#include <functional>
#include <string>

#include "chart/chart_data.h"

namespace orvella::chart {

// Reads the samples of an archive that `selection` takes through the archive's reader, the
// charted values by their record keys: by the true UTC, or with `received` by the reception
// time. Returns an empty string, or what went wrong, as archive::readArchive does.
[[nodiscard]] std::string readArchiveSamples(const std::string& file, const Selection& selection,
                                             bool received,
                                             const std::function<void(const Sample&)>& onSample);

}  // namespace orvella::chart
