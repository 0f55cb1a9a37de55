#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "alarms/alarm_state.h"
#include "records/output_buffer.h"
#include "records/report_writer.h"
#include "timescale/received_time.h"

// The records of alarm events (orvella-decode --alarm-events, --alarm-list, --on-alarm's standard
// input): one an event, in each format of the frames' records.
namespace orvella::records {

// The frame an event belongs to: the frame that made it, or for stale the satellite's last frame.
struct EventPlace {
    std::string file;  // valid UTF-8, as the records give it; empty: none (an operator's act)
    std::uint64_t line = 0;
    std::optional<std::chrono::sys_seconds> utc;  // the frame's true UTC, where its time was set
    std::optional<timescale::ReceivedTime> received;
    std::string station;  // valid UTF-8 without control characters; empty: none
};

// JSON: {"event":"raised","satellite":"ORVE2","station":"kiruna","key":"battery_voltage",
// "from":"normal","to":"red_low","value":10.04,"limit":10.5,"time":"…","utc":"…","received":"…",
// "file":"a.log","line":3}, members left out where they have nothing (key for stale and fresh,
// from and to for stale, fresh and operators' acts, value and limit where NaN; user, comment and
// until for operators' acts alone). `time` is the event's: the frame's time it was judged by,
// for stale the moment it became stale, for an act when it was done.
[[nodiscard]] std::string eventJson(const alarms::Event& event, const EventPlace& place);

class EventWriter {
public:
    virtual ~EventWriter() = default;
    virtual void begin(OutputBuffer& out) = 0;
    virtual void write(OutputBuffer& out, const alarms::Event& event, const EventPlace& place) = 0;
};
// CSV has the JSON's members as columns, in that order, with a header; the line protocol a point
// of the measurement orvella_alarm (tags satellite, station, key) at the event's time; the text
// a line an event: "2026-01-05T00:33:46Z ORVE3 battery_voltage raised: normal -> red_low, 10.04
// below red low 10.5 (station.log, line 12)".
[[nodiscard]] std::unique_ptr<EventWriter> makeEventWriter(Format format);

}  // namespace orvella::records
