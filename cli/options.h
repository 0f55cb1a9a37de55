#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "geodesy/position.h"
#include "records/report_writer.h"
#include "timescale/time_option.h"

// orvella-decode's options, as GNU's conventions read them: -h/--help, -V/--version,
// unambiguous prefixes (--form=json), a value as the next argument (--format json), -- to end
// them.
namespace orvella::cli {

struct Options {
    records::Format format = records::Format::Text;
    bool formatGiven = false;
    bool geojson = false;  // --format=geojson: the records are JSON, as the features' properties
    std::string archive;   // the archive's file; empty: none
    bool all = false;
    bool follow = false;
    bool received = false;
    bool help = false;
    bool version = false;
    std::string limits;  // the limits file; empty: none
    bool alarms = false;
    std::string station;  // valid UTF-8 without control characters; empty: none
    // --satellite, --from and --to: only the frames they take, of logs and archives alike. An
    // archive's frames are also only those of --station, where it is given.
    timescale::FrameRange selection;
    std::optional<geodesy::Geodetic> stationLocation;  // --station-location
    bool passes = false;                               // a record per pass, not per frame
    std::optional<std::chrono::nanoseconds> gap;       // --gap; nullopt: the finder's own rule
    std::string influx;                                // --influx's URL; empty: none
    std::string postgres;                              // --postgres's connection string; empty: none
    std::string influxTokenFile;                       // empty: none
    std::size_t influxBatch = 5000;                    // points (or rows) in a batch at most
    unsigned feedTimeout = 60;                         // seconds a failing batch is retried
    bool alarmEvents = false;                          // one record an alarm event instead of one a frame
    // An operator's command on the archive's alarms, instead of decoding: its alarm
    // ("ORVE2/battery_voltage", "ORVE2/stale"), checked when it runs.
    enum class AlarmCommand { None, Acknowledge, Shelve, Unshelve, List, History };
    AlarmCommand alarmCommand = AlarmCommand::None;
    std::string alarm;
    std::string until;                  // --shelve's end, ISO 8601 or Unix seconds
    std::string comment;                // valid UTF-8
    std::string user;                   // empty: the login name
    std::string onAlarm;                // the program started for each event of a live run; empty: none
    long long actionTimeLimit = 10000;  // milliseconds
    std::string alertmanager;           // the Alertmanager's URL; empty: none
    bool actOnHistory = false;          // actions also for replayed and late frames
    std::vector<std::string> files;     // "-" for standard input, which is read where none is given
};

// Reads the options and file names of `argv` into `options`. Returns the usage error to tell,
// without "orvella-decode: " ("unknown option '--x'", "the station's name is empty"), or an
// empty text.
[[nodiscard]] std::string parseOptions(int argc, char** argv, Options& options);

// What --help and --version write.
[[nodiscard]] std::string usageText();
[[nodiscard]] std::string versionText();

}  // namespace orvella::cli
