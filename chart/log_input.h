#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "chart/sample_reader.h"
#include "logs/line_reader.h"

namespace orvella::chart {

// One input of a chart, a file or standard input ("-"), read by the same line reader as
// orvella-decode reads by, so that both programs find the same frames in any log.
class LogInput {
public:
    using OnSample = std::function<void(const Sample&)>;
    using Tell = std::function<void(const std::string&)>;  // a message, starting with the name
    // The followed file is read again from its start (truncated or rewritten): the samples
    // taken from it so far are void.
    using OnReread = std::function<void()>;

    // `follow`: at the end, follow the file by its name (standard input: by its descriptor,
    // where it is a regular file). `live`: for an event loop, read() never waits.
    // `received`: the samples are at their reception times (see SampleReader). A sample
    // whose record names no station takes the file's name without its ending as its station.
    LogInput(std::string name, bool follow, bool live, bool received, OnSample onSample, Tell tell,
             OnReread onReread = {});
    ~LogInput();
    LogInput(const LogInput&) = delete;
    LogInput& operator=(const LogInput&) = delete;

    // Reads on: to the end, or when live, as far as there is input now; at most `most` lines.
    // True when a sample came.
    bool read(std::size_t most = static_cast<std::size_t>(-1));
    // Nothing more will come: the end of an input that is not followed, or an error.
    [[nodiscard]] bool ended() const { return m_ended; }
    // The input could not be opened or read.
    [[nodiscard]] bool failed() const { return m_failed; }
    // The last read came to the end of what there is now (live: more may come later), not to
    // its count of lines.
    [[nodiscard]] bool caughtUp() const { return m_caughtUp || m_ended; }

private:
    struct Events;

    std::string m_name;
    bool m_live;
    OnSample m_onSample;
    Tell m_tell;
    OnReread m_onReread;
    SampleReader m_samples;
    std::string m_station;  // the file's name without its folder and ending, for samples without one
    std::unique_ptr<logs::LineReader> m_reader;
    bool m_ended = false;
    bool m_failed = false;
    bool m_caughtUp = false;
};

}  // namespace orvella::chart
